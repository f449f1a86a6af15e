/*
 * Edits the settings of a frame made from a picture: the file, its aspect and scale, the photo's
 * place and the background colour. ChooseFrameImage is the central step, called by the change
 * button here and by the frame panel when the image type is picked without a file. It sets the new
 * picture's starting values and leaves the history step to its caller. The other handlers write
 * one setting, refresh and record it themselves. Whether the picture has transparency decides
 * which controls are enabled.
 */
#include "watermark/ui/wf_image_frame_panel.h"

#include <algorithm>

#include "imageprocess/builtin_profiles.h"
#include "ui/controls/graph_messages.h"
#include "ui/framework/language_files.h"
#include "ui/framework/layout_helpers.h"
#include "watermark/history/wf_operations.h"
#include "watermark/render/image_cache.h"
#include "watermark/ui/wf_canvas.h"
#include "watermark/ui/wf_history_panel.h"
#include "watermark/ui/wf_picture_choice.h"

namespace WatermarkFrame {

namespace {

// The order must match the ROW_ constants, the field table in OnValueChanged and the history
// operations that start at WF_OP_FRAME_SCALE.
constexpr WF_ROW_RANGE kRows[CImageFramePanel::ROW_COUNT] = {
    {L"IDS_SCALE", 100, 300, 10, 2}, {L"IDS_HORIZONTAL", -1000, 1000, 50, 1}, {L"IDS_VERTICAL", -1000, 1000, 50, 1}};

}  // namespace

BOOL CImageFramePanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CBaseFramePanel::CreateChildren(fs, colors)) return FALSE;
    const RECT away{-100, 0, -10, 10};
    const DWORD label_style = SS_LEFT | SS_CENTERIMAGE;
    if (!change_button.Create(AppendEllipsis(WFText(L"IDS_CHANGE_IMAGE")).c_str(), away, this, kChangeId) ||
        !background_label.Create(WFText(L"IDS_FRAMEPANEL_BKG_COLOR"), label_style, away, this, 0xFFFF) ||
        !background.Create(away, this, kBackgroundId,
                           &ImageProcess::ColorProfile::GetBuiltinProfile(
                               ImageProcess::ColorProfile::BUILTIN_PROFILE_SRGB)) ||
        !aspect_label.Create(WFText(L"IDS_ASPECT_RATIO"), label_style, away, this, 0xFFFF) ||
        !aspect_original.Create(WFText(L"IDS_FRAMEPANEL_ASPECT_ORIGINAL"), away, this, kAspectOriginalId) ||
        !aspect_photo.Create(WFText(L"IDS_PHOTO"), away, this, kAspectPhotoId) ||
        !photo_on_top.Create(WFText(L"IDS_FRAMEPANEL_PHOTO_ON_TOP"), away, this, kPhotoOnTopId) ||
        !layout_label.Create(WFText(L"IDS_FRAMEPANEL_LAYOUT"), label_style, away, this, 0xFFFF))
        return FALSE;
    background.opens_dialog = 1;
    // Opens the radio group of the two aspect buttons; the same style on photo_on_top closes it.
    aspect_original.ModifyStyle(0, WS_GROUP);
    photo_on_top.ModifyStyle(0, WS_GROUP);
    UINT id = kFirstRowId;
    if (!WFCreateSliderRows(rows, kRows, ROW_COUNT, this, &id)) return FALSE;
    for (LVCTRL::CSplitLine& line : separators)
        if (!line.Create(0, this)) return FALSE;
    UpdateRowVisibility();
    return TRUE;
}

int CImageFramePanel::CalcHeight(ThemeFontSet* fs) {
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5];
    // Eight lines have seven gaps, and the two separators replace two of them, which leaves five.
    // With R 20, gap 6 and margin 10 the height is 20 + 160 + 30 + 42 = 252.
    const int lines = 8;  // change, aspect, scale | layout, on top, horizontal, vertical | background
    // Two separators stand in for two of the gaps between lines.
    return 2 * margin + lines * R + (lines - 3) * gap + 2 * (2 * margin + 1);
}

void CImageFramePanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CBaseFramePanel::LayoutChildren(cx, cy, fs);
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5], swatch = fs->metrics[6];
    const int label = fs->metrics[8];
    int y = margin;
    change_button.MoveWindow(margin, y, std::max(1, cx - 2 * margin), R, TRUE);
    y += R + gap;
    aspect_label.MoveWindow(margin, y, label, R, TRUE);
    LayoutCheckPairLeft(&aspect_original, &aspect_photo, y, margin + label + gap);
    y += R + gap;
    y = rows[ROW_SCALE].Layout(y, cx);
    // The row's trailing gap is taken off first, so the line has exactly one margin above and one
    // below.
    y = separators[0].LayoutAt(y - gap + margin) + margin;
    layout_label.MoveWindow(margin, y, std::max(1, cx - 2 * margin), R, TRUE);
    y += R + gap;
    photo_on_top.MoveWindow(margin, y, std::max(1, cx - 2 * margin), R, TRUE);
    y += R + gap;
    y = rows[ROW_OFFSET_H].Layout(y, cx);
    y = rows[ROW_OFFSET_V].Layout(y, cx);
    y = separators[1].LayoutAt(y - gap + margin) + margin;
    background_label.MoveWindow(margin, y, std::max(1, cx - 3 * margin - swatch), R, TRUE);
    background.MoveWindow(cx - margin - swatch, y, swatch, R, TRUE);
}

void CImageFramePanel::UpdateRowVisibility() {
    // The background swatch is not there until CreateChildren has made it, and before that there
    // is nothing to fill.
    if (!background.m_hWnd) return;
    const FRAME_SETTINGS& f = model->frame;
    (f.aspect == 1 ? aspect_photo : aspect_original).SetCheck(1);
    photo_on_top.SetCheck(f.photo_on_top ? 1 : 0);
    background.SetColor(RGB((f.bkg_color >> 16) & 0xFF, (f.bkg_color >> 8) & 0xFF, f.bkg_color & 0xFF));
    rows[ROW_SCALE].slider.SetPos(f.scale);
    rows[ROW_OFFSET_H].slider.SetPos(f.offset_h);
    rows[ROW_OFFSET_V].slider.SetPos(f.offset_v);
    // Only a picture with transparency shows the background, or lets the photo go under it.
    const bool see_through = f.type == 0 || WFEditorImageCache().Find(f.image_file, &WFEditorProfile()).Pixels().channels > 3;
    // The controls are disabled and not hidden, so the height stays the same for every picture.
    // For frame type 0 the test above ends early and looks up no picture.
    for (CWnd* w : {static_cast<CWnd*>(&photo_on_top), static_cast<CWnd*>(&background_label),
                    static_cast<CWnd*>(&background)})
        w->EnableWindow(see_through);
}

void CImageFramePanel::OnValueChanged(CWnd* control) {
    // Each row has two ids, and the second one maps to the row: the first id plus 1, 3 and 5 give
    // 0, 1 and 2.
    const int index = (int(control->GetDlgCtrlID()) - int(kFirstRowId) - 1) / 2;
    FRAME_SETTINGS& f = model->frame;
    int* fields[ROW_COUNT] = {&f.scale, &f.offset_h, &f.offset_v};
    if (index >= 0 && index < ROW_COUNT) *fields[index] = rows[index].slider.position;
}

int CImageFramePanel::WFGetControlOperation(CWnd* control) {
    // The ids are compared as signed numbers, and those below the first row have no operation.
    if (!control || int(control->GetDlgCtrlID()) < int(kFirstRowId)) return -1;
    // Either id of a row gives its index: the first id plus 4 or plus 5 gives 2, the vertical
    // offset.
    const int index = (int(control->GetDlgCtrlID()) - int(kFirstRowId)) / 2;
    return index < ROW_COUNT ? WF_OP_FRAME_SCALE + index : -1;
}

bool CImageFramePanel::ChooseFrameImage() {
    FRAME_SETTINGS& f = model->frame;
    // The choice works on a copy of the path, so the old one is still there to compare with.
    std::wstring path = f.image_file;
    if (WFChoosePicture(GetTopLevelWnd(), path, WFPanelSettings().last_frame_image_folder, f.image_file)) {
        const std::wstring before = f.image_file;
        // The placement was set for the previous picture, so a new choice starts from the
        // defaults, even when the same file is picked again.
        f.aspect = 0;
        f.scale = 100;
        f.photo_on_top = 0;
        f.offset_h = f.offset_v = 0;
        f.image_file = path;
        // A picture without transparency would hide the photo: it goes on top, a little
        // smaller than the picture.
        if (WFEditorImageCache().Find(path, &WFEditorProfile()).Pixels().channels <= 3) {
            f.photo_on_top = 1;
            // The scale was set to 100 a few lines above, so this makes it 110.
            f.scale = std::max(f.scale, 110);
        }
        RefreshState();
        OnAdjusted();
        // The canvas gets this extra call only when the file is a different one and its window
        // exists.
        if (path != before && canvas && canvas->m_hWnd) canvas->OnWatermarksChanged();
        return true;
    }
    // Cancelling with no picture to fall back on returns the frame to the simple type, so an image
    // frame is not left without a file. The frame panel relies on this when it compares types.
    if (f.image_file.empty()) {
        f.type = 0;
        UpdateHeight();
    }
    return false;
}

BOOL CImageFramePanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    FRAME_SETTINGS& f = model->frame;
    switch (id) {
    case kChangeId:
        // Only a confirmed choice is recorded. The step is added here and not in ChooseFrameImage,
        // because the frame panel calls that too and records a change of type instead.
        if (ChooseFrameImage()) WFRecordChange(WF_OP_FRAME_IMAGE, std::wstring());
        return TRUE;
    case kAspectOriginalId:
    case kAspectPhotoId:
        f.aspect = id == kAspectPhotoId ? 1 : 0;
        RefreshState();
        OnAdjusted();
        // The step's text names the aspect that was chosen, read from the setting just written.
        WFRecordChange(WF_OP_FRAME_ASPECT, WFText(f.aspect ? L"IDS_PHOTO" : L"IDS_FRAMEPANEL_ASPECT_ORIGINAL"));
        return TRUE;
    case kPhotoOnTopId:
        f.photo_on_top = photo_on_top.GetCheck() ? 1 : 0;
        RefreshState();
        OnAdjusted();
        WFRecordChange(WF_OP_PHOTO_ON_TOP, std::wstring());
        return TRUE;
    default: return CBaseFramePanel::OnCommand(wParam, lParam);
    }
}

BOOL CImageFramePanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == kBackgroundId && (hdr->code == NM_LV_COLOR_CHANGED || hdr->code == NM_LV_COLOR_COMMITTED)) {
        // Stored with a full top byte, so the background is opaque.
        model->frame.bkg_color = 0xFF000000u | background.color;
        OnAdjusted();
        // A colour still being tried out changes the design at once; the history gets a step only
        // when it is committed.
        if (hdr->code == NM_LV_COLOR_COMMITTED) WFRecordChange(WF_OP_FRAME_BKG_COLOR, std::wstring());
        *result = 0;
        return TRUE;
    }
    return CBaseFramePanel::OnNotify(wParam, lParam, result);
}

}  // namespace WatermarkFrame
