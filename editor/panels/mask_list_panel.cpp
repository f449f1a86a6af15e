/*
 * Draws the mask list and turns pointer input into mask operations. Refresh caches pointers into
 * the host's current edit state, and painting, hit testing and clicks all work from them, so it
 * has to run again when that state is replaced. Mouse moves store the row and command under the
 * pointer, and a click acts on those stored values. The operations carry no mask number, so a
 * click first makes its row's mask current and only then asks the host for the change. The vector
 * runs from oldest to newest while the rows run the other way.
 */
#include "editor/panels/mask_list_panel.h"

#include <algorithm>

#include "editor/history_operations.h"
#include "platform/window/cursors.h"
#include "ui/controls/text_input_dialog.h"
#include "ui/framework/dpi_images.h"
#include "ui/framework/message_box.h"
#include "utils/dictionary.h"

namespace {

using localization::dictionary;

constexpr UINT kFeatherCommand = 243;  // ID_LV_MASK_FEATHER: asks for a radius, then feathers

// A missing text becomes an empty string, as a wstring must not be built from a null pointer.
std::wstring Text(const wchar_t* key) {
    const wchar_t* text = dictionary::LookupText(key);
    return text ? text : L"";
}

}  // namespace

CMaskListPanel::CMaskListPanel(IEditorHost* host) : host(host) {
    commands[kDelete] = {Text(L"IDS_DELETE") + L"\u2026", L"region_cmd_delete", L"region_cmd_delete_hot"};
    commands[kRename] = {Text(L"IDS_RENAME") + L"\u2026", L"region_cmd_rename", L"region_cmd_rename_hot"};
    commands[kFeather] = {Text(L"IDS_FEATHER") + L"[Ctrl+F]...", L"region_cmd_feather", L"region_cmd_feather_hot"};
    // This label stays empty because CommandLabel chooses hide or show for each mask.
    commands[kHideShow] = {L"", L"region_cmd_hide", L"region_cmd_hide_hot"};
}

BOOL CMaskListPanel::Create(CWnd* parent) {
    color_index = 20;
    return CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, {0, 0, 10, 10}, L"MaskListPanel",
                       parent, kId);
}

// With a row height of 20 and a gap of 3, two masks need 3 + 2 * 23 = 49 pixels.
int CMaskListPanel::GetHeight(ThemeFontSet* fs) {
    const int m = RowGap(fs);
    const size_t n = Count();
    if (n == 0) return 2 * m;
    return m + static_cast<int>(n) * (fs->metrics[3] + m);
}

void CMaskListPanel::Refresh() {
    EDIT_STATE* state = host->CurrentEditState();
    edit_state = state;
    masks = state ? &state->masks : nullptr;
    // The cast turns -1 into a huge number, so one comparison catches both no row and a row beyond
    // a shortened list.
    if (static_cast<uint64_t>(hover_row) >= Count()) {
        hover_row = -1;
        hover_command = -1;
    }
    // The state pointers and hover are updated even without a window; only layout and repaint need
    // one.
    if (!m_hWnd) return;
    LayoutChildren(client_size[0], client_size[1], ContextInUse()->font_set);
    InvalidateRect(nullptr, FALSE);
}

void CMaskListPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CD2DBaseWnd::LayoutChildren(cx, cy, fs);
    // Leaves room for four icons and five gaps. With cx = 300, icons of 20 and gaps of 6 the name
    // gets 190 pixels, from 6 to 196, which is where the leftmost icon begins.
    name_width = std::max(cx - 4 * fs->metrics[3] - 5 * fs->metrics[5], 0);
}

std::wstring CMaskListPanel::CommandLabel(int command, const MASK_ITEM& mask) const {
    if (command == kHideShow) return Text(mask.shown ? L"IDS_HIDE" : L"IDS_SHOW");
    return commands[command].label;
}

// Rows count from the top but the result is an index into masks, so it is mirrored. With three
// masks, height 20 and gap 3, y = 30 gives c = 1 and index 1, whose icons span y 26 to 45. The gap
// above a row counts as part of that row.
void CMaskListPanel::HitTest(POINT p, int64_t& row, int& command) {
    row = -1;
    command = -1;
    const size_t n = Count();
    if (n == 0 || p.x < 0 || p.y < 0 || p.x >= client_size[0] || p.y >= client_size[1]) return;
    ThemeFontSet* fs = ContextInUse()->font_set;
    const int R = fs->metrics[3], g6 = fs->metrics[5], m = RowGap(fs);
    // A point below the last row belongs to the bottom row (the oldest mask).
    const int64_t c = std::min<int64_t>(p.y / (R + m), static_cast<int64_t>(n) - 1);
    row = static_cast<int64_t>(n) - 1 - c;
    const int top = m + static_cast<int>(c) * (R + m);
    for (int k = 0; k < 4; ++k) {
        // Cells are numbered from the right edge, so delete is the rightmost; OnRender uses the
        // same formula and both must change together.
        const int left = client_size[0] - (k + 1) * (R + g6);
        if (p.x >= left && p.x < left + R && p.y >= top && p.y < top + R) {
            command = k;
            return;
        }
    }
}

void CMaskListPanel::OnMouseMove(UINT flags, CPoint point) {
    CD2DBaseWnd::OnMouseMove(flags, point);
    int64_t row;
    int command;
    HitTest(point, row, command);
    // Repaints only when the row or command changes, and at once through UpdateWindow, so the
    // highlight keeps up with the pointer.
    if (row != hover_row || command != hover_command) {
        hover_row = row;
        hover_command = command;
        InvalidateRect(nullptr, FALSE);
        UpdateWindow();
    }
}

void CMaskListPanel::OnMouseLeave() {
    CD2DBaseWnd::OnMouseLeave();
    if (Count() == 0) return;
    hover_row = -1;
    hover_command = -1;
    InvalidateRect(nullptr, FALSE);
}

BOOL CMaskListPanel::OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) {
    if (hover_command >= 0) {
        SetCursor(LoadCursor(nullptr, IDC_HAND));
        return TRUE;
    }
    return CD2DBaseWnd::OnSetCursor(wnd, hit_test, message);
}

void CMaskListPanel::OnLButtonDown(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonDown(flags, point);
    // The list may have shrunk since the pointer last moved.
    if (!edit_state || static_cast<uint64_t>(hover_row) >= Count()) return;
    const MASK_ITEM& mask = (*masks)[static_cast<size_t>(hover_row)];
    // Must come before the command, because the host's operations and the feather command are not
    // told which row was clicked.
    edit_state->current_mask = mask.number;
    // Copied now because the message below lets the parent run code that may refresh the list,
    // after which the mask reference may no longer be valid.
    const bool shown = mask.shown != 0;
    InvalidateRect(nullptr, FALSE);
    // SendMessage returns only after the parent has handled the selection, so the command below
    // runs with that done.
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, MAKEWPARAM(kId, kMaskSelected), 0);
    switch (hover_command) {
    case kDelete:
        if (ShowMessageBox(Text(L"IDS_MSG_DELETE_MASK").c_str(), MB_YESNO | MB_ICONQUESTION, nullptr) == IDYES)
            host->UpdateRegionMask(HISTORY_MASK_DELETE, nullptr, {});
        break;
    case kRename: RenameHoverMask(); break;
    case kFeather: host->SendCommand(kFeatherCommand); break;
    case kHideShow:
        // The state before the click decides: a shown mask is hidden and a hidden one is shown.
        host->UpdateRegionMask(shown ? HISTORY_MASK_HIDE : HISTORY_MASK_SHOW, nullptr, {});
        InvalidateRect(nullptr, FALSE);
        break;
    default: break;
    }
}

void CMaskListPanel::OnLButtonDblClk(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonDblClk(flags, point);
    // Limited to the part left of the icons, so fast clicks on an icon do not open the rename
    // dialog.
    if (masks && hover_row >= 0 && point.x < ContextInUse()->font_set->metrics[5] + name_width) RenameHoverMask();
}

// The new name goes to the current mask, which is the hovered one because the click before has
// selected it. The mask reference is not used after the dialog, during which the list may change.
void CMaskListPanel::RenameHoverMask() {
    if (static_cast<uint64_t>(hover_row) >= Count()) return;
    const MASK_ITEM& mask = (*masks)[static_cast<size_t>(hover_row)];
    LVCTRL::CTextInputDlg dialog;
    dialog.title = Text(L"IDS_MASKPANEL_RENAMEDLG_TITLE");
    dialog.forbidden_chars = LVCTRL::kFileNameForbiddenChars;
    dialog.max_length = kMaxNameLength;
    dialog.initial_text = mask.name ? *mask.name : L"";
    if (dialog.DoModal() != IDOK) return;
    host->UpdateRegionMask(HISTORY_MASK_RENAME, nullptr, dialog.text);
}

void CMaskListPanel::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                              ThemeFontSet* fs, const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, fs, colors);
    const size_t n = Count();
    if (n == 0 || !brush) return;
    const int R = fs->metrics[3], g6 = fs->metrics[5], m = RowGap(fs);
    const int dpi = static_cast<int>(ContextInUse()->dpi_x);
    const D2D1_COLOR_F hover_color = colors->data[34];
    const D2D1_MATRIX_3X2_F saved = dc->GetTransform();
    for (size_t i = 0; i < n; ++i) {
        const MASK_ITEM& mask = (*masks)[i];
        // Mirrors the index as HitTest does: the last mask lands in row 0.
        const int row = static_cast<int>(n - 1 - i);
        const float y = static_cast<float>(m + row * (R + m));
        const bool hovered = static_cast<int64_t>(i) == hover_row;
        const D2D1_RECT_F rect{0, y, static_cast<float>(cx), y + R};
        D2D1_COLOR_F text_color = colors->data[46];
        // The current mask's colours take precedence over the hover colour.
        if (edit_state && mask.number == edit_state->current_mask) {
            brush->SetColor(colors->data[24]);
            dc->FillRectangle(rect, *brush);
            text_color = colors->data[47];
        } else if (hovered) {
            brush->SetColor(hover_color);
            dc->FillRectangle(rect, *brush);
        }
        const std::wstring text =
            hovered && hover_command >= 0 ? CommandLabel(hover_command, mask) : (mask.name ? *mask.name : L"");
        const D2D1_RECT_F box{static_cast<float>(g6), y, static_cast<float>(g6 + name_width), y + R};
        DrawTextLayoutColor(&layout_, dc, text.c_str(), 3, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX,
                            &box, &text_color, fs, FALSE);
        for (int k = 0; k < 4; ++k) {
            std::wstring icon = commands[k].icon, hot_icon = commands[k].hot_icon;
            if (k == kHideShow && !mask.shown) {
                icon = L"region_cmd_show";
                hot_icon = L"region_cmd_show_hot";
            }
            const bool hot = hovered && hover_command == k;
            const float left = static_cast<float>(cx - (k + 1) * (R + g6));
            // Icons are drawn at the origin, so each is moved to its cell first and the window's
            // own transform is applied after.
            dc->SetTransform(D2D1::Matrix3x2F::Translation(left, y) * saved);
            icons_.Draw(dc, GetIconImage((hot ? hot_icon : icon).c_str()), dpi, R, R, 0);
        }
        // The line below and the next row use client coordinates, so the icon offset must be gone
        // by then.
        dc->SetTransform(saved);
        // A faint line in the middle third of the gap above every row but the top one.
        if (row > 0) {
            brush->SetColor(hover_color);
            // With y = 26 and m = 3 the gap runs from 23 to 26 and the line fills 24 to 25.
            const float line = y - m + static_cast<float>(m / 3);
            dc->FillRectangle({static_cast<float>(g6), line, static_cast<float>(cx), line + static_cast<float>(m / 3)},
                              *brush);
        }
    }
}

HRESULT CMaskListPanel::CreateDeviceResources() {
    const HRESULT hr = CD2DBaseWnd::CreateDeviceResources();
    // The icons are built on effect_context, so they wait for the base class to succeed.
    return FAILED(hr) ? hr : icons_.CreateResources(effect_context);
}

void CMaskListPanel::DiscardDeviceResources() {
    // Released before the base class drops its own resources, the reverse of creation.
    icons_.ReleaseResources();
    CD2DBaseWnd::DiscardDeviceResources();
}

void CMaskListPanel::OnMonitorProfileChanged(CWICColorContext* monitor_context) {
    icons_.SetMonitor(monitor_context);
    CD2DBaseWnd::OnMonitorProfileChanged(monitor_context);
}
