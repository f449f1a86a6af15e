/*
 * Holds the row of add buttons and, below it, the panel for the selected layer's type followed by
 * the common panel. All parts work on one layer list, and the selected layer decides which type
 * panel is visible. Adding a layer appends it, selects it, refreshes the panel and the canvas, and
 * records a history step. RefreshState is the way to show a new selection: it updates visibility
 * first and then repeats the layout only if the height or the type panel has changed.
 */
#include "watermark/ui/wf_watermark_panel.h"

#include <algorithm>

#include "watermark/history/wf_operations.h"
#include "watermark/ui/wf_history_panel.h"
#include "watermark/ui/wf_picture_choice.h"

namespace WatermarkFrame {

namespace {

// In the order of the button ids from kAddTextId on, as is kAddKeys, so an id minus kAddTextId
// finds both the image and the caption.
constexpr const wchar_t* kAddImages[CWatermarkPanel::kAddButtons] = {L"wm_text", L"wm_image",  L"wm_rect",
                                                                      L"wm_ellipse", L"wm_tri", L"wm_poly"};
constexpr const wchar_t* kAddKeys[CWatermarkPanel::kAddButtons] = {
    L"IDS_WATERMARKEPANEL_TEXT", L"IDS_IMAGE",         L"IDS_SHAPE_RECTANGLE",
    L"IDS_SHAPE_ELLIPSE",        L"IDS_SHAPE_TRIANGLE", L"IDS_SHAPE_POLYGON"};

}  // namespace

// The four parts get the same list pointer as the panel itself, so the list must outlive them all.
// The panel also registers itself as the current watermark panel.
CWatermarkPanel::CWatermarkPanel(WATERMARK_LIST* layers)
    : CBaseWMPanel(layers), text(layers), image(layers), graphics(layers), common(layers) {
    SetTheWatermarkPanel(this);
}

CWatermarkPanel::~CWatermarkPanel() {
    // Another panel may have registered since, and its entry must stay.
    if (TheWatermarkPanel() == this) SetTheWatermarkPanel(nullptr);
}

void CWatermarkPanel::SetCanvas(CWFCanvas* target) {
    canvas = target;
    // Each part keeps its own canvas pointer, so setting only this panel's would leave the parts
    // with the old one.
    for (CBaseWMPanel* part : {static_cast<CBaseWMPanel*>(&text), static_cast<CBaseWMPanel*>(&image),
                               static_cast<CBaseWMPanel*>(&graphics), static_cast<CBaseWMPanel*>(&common)})
        part->canvas = target;
}

CBaseWMPanel* CWatermarkPanel::TypePanel() const {
    const WATERMARK_SETTINGS* layer = SelectedLayer();
    if (!layer) return nullptr;
    // The array order is the layer type: 0 image, 1 text, 2 shape. Any other type gives null and
    // is treated as if no layer were selected.
    CBaseWMPanel* const parts[3] = {const_cast<CImageWMPanel*>(&image), const_cast<CTextWMPanel*>(&text),
                                    const_cast<CGraphicsWMPanel*>(&graphics)};
    return layer->type >= 0 && layer->type < 3 ? parts[layer->type] : nullptr;
}

BOOL CWatermarkPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CBaseWMPanel::CreateChildren(fs, colors)) return FALSE;
    const RECT away{-100, 0, -10, 10};
    const std::wstring caption = std::wstring(WFText(L"IDS_ADD")) + L":";
    if (!add_label.Create(caption.c_str(), SS_LEFT | SS_CENTERIMAGE, away, this, 0xFFFF)) return FALSE;
    for (int i = 0; i < kAddButtons; ++i) {
        if (!add_buttons[i].Create(kAddImages[i], away, this, kAddTextId + UINT(i))) return FALSE;
        WFSetToolTip(add_buttons[i], kAddKeys[i]);
    }
    // Created with no height; LayoutChildren gives the visible ones their place and size.
    for (CSubPanel* part : {static_cast<CSubPanel*>(&text), static_cast<CSubPanel*>(&image),
                            static_cast<CSubPanel*>(&graphics), static_cast<CSubPanel*>(&common)})
        if (!part->Create(0, 0, client_size[0], 0, this)) return FALSE;
    for (LVCTRL::CSplitLine& line : separators)
        if (!line.Create(0, this)) return FALSE;
    UpdateRowVisibility();
    return TRUE;
}

int CWatermarkPanel::CalcHeight(ThemeFontSet* fs) {
    const int B = fs->ScaleY(28), margin = fs->ScaleY(6);
    CBaseWMPanel* part = TypePanel();
    if (!part) return B + 2 * margin;
    // The six margins are those above and below the add row, around the type panel and its two
    // lines, and the one left at the bottom. The sum has to follow LayoutChildren.
    return B + 6 * margin + 2 * fs->metrics[14] + common.CalcHeight(fs) + part->CalcHeight(fs);
}

void CWatermarkPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CBaseWMPanel::LayoutChildren(cx, cy, fs);
    const int B = fs->ScaleY(28), margin = fs->ScaleY(6);
    add_label.MoveWindow(margin, margin, B, B, TRUE);
    // The label may take what the six buttons leave over, with a floor of 1 for a narrow panel.
    // The buttons then start right after its fitted width.
    const int label_width = add_label.FitToText(fs, TRUE, 0, std::max(1, cx - margin - kAddButtons * B));
    for (int i = 0, x = margin + label_width + fs->ScaleX(4); i < kAddButtons; ++i, x += B)
        add_buttons[i].MoveWindow(x, margin, B, B, TRUE);
    CBaseWMPanel* part = TypePanel();
    // Remembered even when null, so RefreshState can tell that another type panel needs placing.
    laid_out_part_ = part;
    if (!part) return;
    int y = separators[0].LayoutAt(2 * margin + B) + margin;
    // Done before the height is read on the next line, so that the height is taken from the
    // refreshed panel.
    if (part == &graphics) graphics.RefreshState();
    const int part_height = part->CalcHeight(fs);
    part->MoveWindow(0, y, cx, part_height, TRUE);
    y = separators[1].LayoutAt(y + part_height + margin) + margin;
    common.MoveWindow(0, y, cx, common.CalcHeight(fs), TRUE);
}

void CWatermarkPanel::UpdateRowVisibility() {
    // The common panel is created after the three type panels, so without its window the parts
    // aren't ready yet.
    if (!common.m_hWnd) return;
    CBaseWMPanel* shown = TypePanel();
    for (LVCTRL::CSplitLine& line : separators) line.ShowWindow(shown ? SW_SHOW : SW_HIDE);
    if (shown) {
        common.UpdateRowVisibility();
        common.ShowWindow(SW_SHOW);
    } else {
        common.ShowWindow(SW_HIDE);
    }
    for (CBaseWMPanel* part : {static_cast<CBaseWMPanel*>(&text), static_cast<CBaseWMPanel*>(&image),
                               static_cast<CBaseWMPanel*>(&graphics)}) {
        // A hidden part is not refreshed. It catches up here when its type is selected again.
        if (part != shown) {
            part->ShowWindow(SW_HIDE);
            continue;
        }
        part->UpdateRowVisibility();
        part->ShowWindow(SW_SHOW);
    }
}

void CWatermarkPanel::RefreshState() {
    if (!m_hWnd) return;
    UpdateRowVisibility();
    // A new height lays the panel out again; another type panel of the same height needs
    // it too (the canvas refreshes often while it drags: nothing else moves then).
    const bool taller_or_shorter = client_size[1] != GetHeight();
    if (taller_or_shorter) UpdateHeight();
    if (taller_or_shorter || TypePanel() != laid_out_part_)
        if (ThemeFontSet* fs = ContextInUse()->font_set) LayoutChildren(client_size[0], client_size[1], fs);
    InvalidateRect(nullptr, FALSE);  // the gaps the parts left behind
}

void CWatermarkPanel::AddLayer(WATERMARK_SETTINGS layer, const std::wstring& description) {
    // A new layer starts with the shadow values last used, if there are any: opacity, offset,
    // radius and angle, in that order.
    if (const int* last = WFPanelSettings().last_shadow_values) {
        layer.shadow.opacity = last[0];
        layer.shadow.offset = last[1];
        layer.shadow.radius = last[2];
        layer.shadow.angle = last[3];
    }
    layers->items.push_back(std::move(layer));
    // The new layer goes to the end, so with three layers the selected index becomes 2. It has to
    // be selected before the refresh, which shows the selected layer.
    layers->selected = int(layers->count()) - 1;
    RefreshState();
    OnAdjusted();
    WFRecordChange(WF_OP_WM_ADD, description);
}

void CWatermarkPanel::OnAddText() {
    AddLayer(WATERMARK_SETTINGS(), WFText(L"IDS_WATERMARKEPANEL_TEXT"));
    // Typing replaces the whole default text.
    if (text.text_box.m_hWnd) {
        // Focus comes after AddLayer, so the text box notes the new layer as the one being edited
        // and not the one selected before.
        text.text_box.SetFocus();
        text.text_box.SetSel(0, -1);
    }
}

void CWatermarkPanel::OnAddImage() {
    std::wstring path;
    // When no picture is chosen, nothing has been changed yet and no layer is added.
    if (!WFChoosePicture(GetTopLevelWnd(), path, WFPanelSettings().last_wm_image_folder, std::wstring())) return;
    WATERMARK_SETTINGS layer;
    layer.type = 0;
    layer.file = path;
    AddLayer(std::move(layer), WFText(L"IDS_IMAGE"));
}

void CWatermarkPanel::OnAddShape(UINT id) {
    // Keeps both the kind, 0 to 3, and the kAddKeys index below within range.
    if (id < kFirstShapeId || id >= kFirstShapeId + 4) return;
    WATERMARK_SETTINGS layer;
    layer.type = 2;
    layer.kind = int(id - kFirstShapeId);
    AddLayer(std::move(layer), WFText(kAddKeys[id - kAddTextId]));
}

// Sends the id on to the common panel as if one of its own controls had sent it, and returns once
// it has been handled.
void CWatermarkPanel::OnCommonCommand(UINT id) {
    if (common.m_hWnd) common.SendMessage(WM_COMMAND, id, 0);
}

BOOL CWatermarkPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id == kAddTextId) OnAddText();
    else if (id == kAddImageId) OnAddImage();
    else if (id >= kFirstShapeId && id < kFirstShapeId + 4) OnAddShape(id);
    else return CBaseWMPanel::OnCommand(wParam, lParam);
    return TRUE;
}

}  // namespace WatermarkFrame
