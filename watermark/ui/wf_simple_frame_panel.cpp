/*
 * Edits the plain frame: its colour, four side widths with links between them, the photo's shape
 * and roundness, and an optional outline. Slider rows write the model in OnValueChanged, and their
 * history step comes later through the base class and WFGetControlOperation. Buttons and colours
 * are handled in OnCommand and OnNotify, which store, redraw and record by themselves.
 * UpdateRowVisibility copies the model back into the controls. The row index ties together the
 * ranges, control ids, side order and operation numbers, so a new or moved row touches all of
 * them.
 */
#include "watermark/ui/wf_simple_frame_panel.h"

#include <algorithm>

#include "imageprocess/builtin_profiles.h"
#include "ui/controls/graph_messages.h"
#include "ui/framework/layout_helpers.h"
#include "watermark/history/wf_operations.h"
#include "watermark/ui/wf_history_panel.h"

namespace WatermarkFrame {

namespace {

// Indexed by the ROW_ values, with the four sides first as top, bottom, left, right. Ranges are in
// stored units, so a side of 0 to 1000 with one decimal reads as 0.0 to 100.0. All sides share one
// range, which lets linked sides take each other's value without clamping.
constexpr WF_ROW_RANGE kRows[CSimpleFramePanel::ROW_COUNT] = {
    {L"IDS_TOP", 0, 1000, 10, 1},   {L"IDS_BOTTOM", 0, 1000, 10, 1}, {L"IDS_LEFT", 0, 1000, 10, 1},
    {L"IDS_RIGHT", 0, 1000, 10, 1}, {L"IDS_ROUNDNESS", 0, 100, 5, 0}, {L"IDS_WIDTH", 1, 100, 5, 1},
    {L"IDS_OFFSET", 0, 100, 5, 0},
};
// Both shape tables are indexed by the stored photo_shape, 0 to 3.
constexpr const wchar_t* kShapeImages[4] = {L"shape_rect", L"shape_square", L"shape_ellipse", L"shape_round"};
constexpr const wchar_t* kShapeKeys[4] = {L"IDS_SHAPE_RECTANGLE", L"IDS_SHAPE_SQUARE", L"IDS_SHAPE_ELLIPSE",
                                          L"IDS_SHAPE_ROUND"};
// The bits of the frame's link mask, in the order of the side rows; all four together make 15.
constexpr uint8_t kSideBits[4] = {1, 2, 4, 8};

// RGB puts red in the lowest byte, so 0xFF112233 becomes 0x00332211; the alpha is dropped.
COLORREF Swatch(uint32_t argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

}  // namespace

// Creation order matters for the radio buttons. A group runs from one WS_GROUP control to the
// next, so the outline switch closes the shapes' group and outline_frame opens the next one. A
// control created in between would join the group before it.
BOOL CSimpleFramePanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CBaseFramePanel::CreateChildren(fs, colors)) return FALSE;
    const RECT away{-100, 0, -10, 10};
    const auto* srgb = &ImageProcess::ColorProfile::GetBuiltinProfile(ImageProcess::ColorProfile::BUILTIN_PROFILE_SRGB);
    const DWORD label_style = SS_LEFT | SS_CENTERIMAGE;
    if (!color_label.Create(WFText(L"IDS_COLOR"), label_style, away, this, 0xFFFF) ||
        !color.Create(away, this, kColorId, srgb) ||
        !width_label.Create(WFText(L"IDS_WIDTH"), label_style, away, this, 0xFFFF) ||
        !link_all.Create(WFText(L"IDS_FRAMEPANEL_LINKALL"), away, this, kLinkAllId))
        return FALSE;
    for (UINT i = 0; i < 4; ++i)
        if (!links[i].Create(L"", away, this, kFirstLinkId + i)) return FALSE;
    UINT id = kFirstRowId;
    if (!WFCreateSliderRows(rows, kRows, ROW_COUNT, this, &id)) return FALSE;
    if (!shape_label.Create(WFText(L"IDS_FRAMEPANEL_PHOTOSHAPE"), label_style, away, this, 0xFFFF)) return FALSE;
    for (UINT i = 0; i < 4; ++i) {
        if (!shapes[i].Create(kShapeImages[i], away, this, kFirstShapeId + i)) return FALSE;
        shapes[i].SetToolTipText(WFText(kShapeKeys[i]));
    }
    if (!outline_check.Create(WFText(L"IDS_OUTLINE"), away, this, kOutlineId) ||
        !outline_color.Create(away, this, kOutlineColorId, srgb) ||
        !outline_shape_label.Create(WFText(L"IDS_SHAPE"), label_style, away, this, 0xFFFF) ||
        !outline_frame.Create(WFText(L"IDS_FRAME"), away, this, kOutlineFrameId) ||
        !outline_photo.Create(WFText(L"IDS_PHOTO"), away, this, kOutlinePhotoId))
        return FALSE;
    color.opens_dialog = outline_color.opens_dialog = 1;
    // Two radio groups: the shapes, and the outline's shape.
    for (CWnd* first : {static_cast<CWnd*>(&shapes[0]), static_cast<CWnd*>(&outline_check),
                        static_cast<CWnd*>(&outline_frame)})
        first->ModifyStyle(0, WS_GROUP);
    for (LVCTRL::CSplitLine& line : separators)
        if (!line.Create(0, this)) return FALSE;
    UpdateRowVisibility();
    return TRUE;
}

// Must match the positions LayoutChildren reaches. With R 20, gap 4 and margin 8, nine lines take
// 16 + 180 + 24 + 34 = 254, and twelve lines with the outline on take 326. Each separator counts
// as a margin above, one pixel and a margin below.
int CSimpleFramePanel::CalcHeight(ThemeFontSet* fs) {
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5];
    const bool outline = model->frame.outline_enable != 0;
    // colour, width title, four sides | shape, roundness | outline [, shape, width, offset]
    const int lines = 6 + 2 + 1 + (outline ? 3 : 0);
    // Two separators stand in for two of the gaps between lines.
    return 2 * margin + lines * R + (lines - 3) * gap + 2 * (2 * margin + 1);
}

void CSimpleFramePanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CBaseFramePanel::LayoutChildren(cx, cy, fs);
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5], swatch = fs->metrics[6];
    int y = margin;
    color_label.MoveWindow(margin, y, std::max(1, cx - 3 * margin - swatch), R, TRUE);
    color.MoveWindow(cx - margin - swatch, y, swatch, R, TRUE);
    y += R + gap;
    width_label.MoveWindow(margin, y, fs->metrics[8], R, TRUE);
    link_all.MoveWindow(margin + fs->metrics[8] + gap, y, std::max(1, cx - 2 * margin - fs->metrics[8] - gap), R, TRUE);
    y += R + gap;
    for (int i = 0; i < 4; ++i) {
        // The link button is placed before the row's Layout moves y on, so that both share the
        // same top.
        links[i].MoveWindow(margin, y, R, R, TRUE);
        y = rows[i].Layout(y, cx);
    }
    // Layout returns the next row's top, so its trailing gap is removed before the separator's
    // margin is added.
    y = separators[0].LayoutAt(y - gap + margin) + margin;
    shape_label.MoveWindow(margin, y, fs->metrics[8], R, TRUE);
    const int button = R + 2 * gap;
    // The buttons are a gap taller than the line at both top and bottom, so they start a gap
    // higher to stay centred on it. They are placed from the right edge: with R 20, gap 4, margin
    // 8 and cx 300 they are 28 wide and start at 164, 196, 228 and 260.
    for (int i = 0; i < 4; ++i) shapes[i].MoveWindow(cx - margin - (4 - i) * (button + gap), y - gap, button, button, TRUE);
    y += R + gap;
    y = rows[ROW_ROUNDNESS].Layout(y, cx);
    y = separators[1].LayoutAt(y - gap + margin) + margin;
    outline_check.MoveWindow(margin, y, std::max(1, cx - 3 * margin - swatch), R, TRUE);
    outline_color.MoveWindow(cx - margin - swatch, y, swatch, R, TRUE);
    y += R + gap;
    outline_shape_label.MoveWindow(margin, y, fs->metrics[8], R, TRUE);
    LayoutCheckPairLeft(&outline_frame, &outline_photo, y, margin + fs->metrics[8] + gap);
    y += R + gap;
    // The outline rows get their places even while hidden, and CalcHeight then leaves them out of
    // the height.
    rows[ROW_OUTLINE_OFFSET].Layout(rows[ROW_OUTLINE_WIDTH].Layout(y, cx), cx);
}

void CSimpleFramePanel::UpdateRowVisibility() {
    if (!color.m_hWnd) return;
    const FRAME_SETTINGS& f = model->frame;
    color.SetColor(Swatch(f.color));
    link_all.SetCheck(f.link == 15 ? 1 : 0);
    const int sides[4] = {f.top, f.bottom, f.left, f.right};
    for (int i = 0; i < 4; ++i) {
        links[i].SetCheck((f.link & kSideBits[i]) ? 1 : 0);
        rows[i].slider.SetPos(sides[i]);
    }
    // A stored shape outside 1 to 3 is shown as the rectangle; the model itself is not corrected.
    const int shape = f.photo_shape >= 1 && f.photo_shape <= 3 ? f.photo_shape : 0;
    shapes[shape].SetCheck(1);
    rows[ROW_ROUNDNESS].slider.SetPos(f.roundness);
    rows[ROW_ROUNDNESS].Enable(shape <= 1);  // only corners can be rounded
    const bool outline = f.outline_enable != 0;
    // The colour button's enabled state tells whether the outline controls are already shown, so
    // they are switched only when the setting differs.
    if (bool(outline_color.IsWindowEnabled()) != outline) {
        outline_color.EnableWindow(outline);
        for (CWnd* w : {static_cast<CWnd*>(&outline_shape_label), static_cast<CWnd*>(&outline_frame),
                        static_cast<CWnd*>(&outline_photo)}) {
            w->ShowWindow(outline ? SW_SHOW : SW_HIDE);
            w->EnableWindow(outline);
        }
        for (int i : {ROW_OUTLINE_WIDTH, ROW_OUTLINE_OFFSET}) rows[i].Show(outline);
    }
    outline_check.SetCheck(outline ? 1 : 0);
    outline_color.SetColor(Swatch(f.outline_color));
    (f.outline_shape == 1 ? outline_photo : outline_frame).SetCheck(1);
    rows[ROW_OUTLINE_WIDTH].slider.SetPos(f.outline_width);
    rows[ROW_OUTLINE_OFFSET].slider.SetPos(f.outline_offset);
}

void CSimpleFramePanel::OnValueChanged(CWnd* control) {
    // Expects the row's edit, whose id is one above its slider's: the third row's edit is
    // kFirstRowId + 5, giving 4 / 2 = 2. A slider's id would land on the row before, except for
    // the first row.
    const int index = (int(control->GetDlgCtrlID()) - int(kFirstRowId) - 1) / 2;
    if (index < 0 || index >= ROW_COUNT) return;
    FRAME_SETTINGS& f = model->frame;
    const int value = rows[index].slider.position;
    int* sides[4] = {&f.top, &f.bottom, &f.left, &f.right};
    if (index < 4) {
        *sides[index] = value;
        // A linked side takes the other linked sides along. With link 5, top and left, setting the
        // top to 30 also makes the left 30; an unlinked side moves alone.
        if (f.link & kSideBits[index])
            for (int i = 0; i < 4; ++i)
                if (f.link & kSideBits[i]) *sides[i] = value;
    } else if (index == ROW_ROUNDNESS) {
        f.roundness = value;
    } else if (index == ROW_OUTLINE_WIDTH) {
        f.outline_width = value;
    } else {
        f.outline_offset = value;
    }
}

int CSimpleFramePanel::WFGetControlOperation(CWnd* control) {
    if (!control) return -1;
    const int index = (int(control->GetDlgCtrlID()) - int(kFirstRowId)) / 2;
    // Ids below the first row are tested on their own because integer division rounds toward zero:
    // -1 / 2 is 0 and would pass for the top row.
    if (int(control->GetDlgCtrlID()) < int(kFirstRowId) || index >= ROW_COUNT) return -1;
    // Relies on the operations from WF_OP_FRAME_TOP on being numbered in row order. Here the
    // slider's id and the edit's id both give their row.
    return WF_OP_FRAME_TOP + index;
}

// Updates the link mask, then levels the linked sides to the first of them in the order top,
// bottom, left, right. With bottom 50 and left 20 linked, the left becomes 50. If no side has to
// move, only the controls are refreshed, so a link change alone adds no history step.
void CSimpleFramePanel::LinkCommand(UINT id) {
    FRAME_SETTINGS& f = model->frame;
    if (id == kLinkAllId) {
        f.link = link_all.GetCheck() ? 15 : 0;
    } else {
        const uint8_t bit = kSideBits[id - kFirstLinkId];
        f.link = links[id - kFirstLinkId].GetCheck() ? uint8_t(f.link | bit) : uint8_t(f.link & ~bit);
    }
    int* sides[4] = {&f.top, &f.bottom, &f.left, &f.right};
    // -1 stands for no linked side, which works because the side rows start at 0. With link 0 the
    // levelling loop is then skipped.
    int common = -1;
    for (int i = 0; i < 4 && common < 0; ++i)
        if (f.link & kSideBits[i]) common = *sides[i];
    bool moved = false;
    for (int i = 0; common >= 0 && i < 4; ++i)
        if ((f.link & kSideBits[i]) && *sides[i] != common) *sides[i] = common, moved = true;
    if (!moved) {
        UpdateRowVisibility();
        return;
    }
    RefreshState();
    OnAdjusted();
    WFRecordChange(WF_OP_FRAME_WIDTH, std::wstring());
}

BOOL CSimpleFramePanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    FRAME_SETTINGS& f = model->frame;
    // Needs kFirstLinkId to follow kLinkAllId directly, as LinkCommand subtracts it from every
    // other id to index the side.
    if (id >= kLinkAllId && id < kFirstLinkId + 4) {
        LinkCommand(id);
        return TRUE;
    }
    if (id >= kFirstShapeId && id < kFirstShapeId + 4) {
        f.photo_shape = int(id - kFirstShapeId);
        RefreshState();
        OnAdjusted();
        WFRecordChange(WF_OP_PHOTO_SHAPE, WFText(kShapeKeys[f.photo_shape]));
        return TRUE;
    }
    if (id == kOutlineId) {
        f.outline_enable = outline_check.GetCheck() ? 1 : 0;
        // CalcHeight reads outline_enable, so the flag is stored before the height is worked out
        // again.
        UpdateHeight();
        RefreshState();
        OnAdjusted();
        WFRecordChange(WF_OP_FRAME_OUTLINE, std::wstring());
        return TRUE;
    }
    if (id == kOutlineFrameId || id == kOutlinePhotoId) {
        f.outline_shape = id == kOutlinePhotoId ? 1 : 0;
        RefreshState();
        OnAdjusted();
        WFRecordChange(WF_OP_FRAME_OUTLINE_SHAPE, std::wstring());
        return TRUE;
    }
    return CBaseFramePanel::OnCommand(wParam, lParam);
}

BOOL CSimpleFramePanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && (hdr->idFrom == kColorId || hdr->idFrom == kOutlineColorId) &&
        (hdr->code == NM_LV_COLOR_CHANGED || hdr->code == NM_LV_COLOR_COMMITTED)) {
        const bool frame_color = hdr->idFrom == kColorId;
        (frame_color ? model->frame.color : model->frame.outline_color) =
            0xFF000000u | (frame_color ? color.color : outline_color.color);
        OnAdjusted();
        // Both notices store the colour and redraw, but only the commit records, so trying out
        // several colours leaves one history step.
        if (hdr->code == NM_LV_COLOR_COMMITTED)
            WFRecordChange(frame_color ? WF_OP_FRAME_COLOR : WF_OP_FRAME_OUTLINE_COLOR, std::wstring());
        *result = 0;
        return TRUE;
    }
    return CBaseFramePanel::OnNotify(wParam, lParam, result);
}

}  // namespace WatermarkFrame
