/*
 * Lays out, draws and runs a strip of tool buttons in rows, with room below for the option panel
 * of the pressed one. A click goes through EntryAt to a button, changes its pressed state and
 * sends its command synchronously, so the target can call back into SetToolPressed before the
 * click handler has finished. The pressed flag of each entry, pressed_index and shown_panel
 * together hold the state. Rows are laid out before buttons, since PlaceButtons reads row_rects,
 * and hit testing and drawing both use the rectangles it stores.
 */
#include "imageview/tools/tools_panel.h"

#include <algorithm>
#include <cmath>

#include "platform/window/ui_loop.h"
#include "ui/controls/draw_helpers.h"
#include "ui/controls/panel_messages.h"
#include "ui/controls/panel_support.h"

namespace LVCTRL {

int CToolsPanel::Scaled(int n, UINT dpi) {
    // Once the window exists its own DPI replaces whatever the caller passed.
    if (m_hWnd) dpi = GetDpiForWindow();
    return int(std::lrint(n * double(dpi ? dpi : 96) / 96.0));
}

int CToolsPanel::Unit(UINT dpi) { return std::max(1, Scaled(1, dpi)); }

// Rows are separated by one unit, with none after the last. At 96 DPI one row ends at 2 + 33 - 1 =
// 34 and two rows end at 67.
int CToolsPanel::RowsBottom() { return Scaled(2) + row_count * (Scaled(32) + Unit()) - Unit(); }

int CToolsPanel::GetFixedHeight(ThemeFontSet* fs) {
    // Asked before the window exists too, when its height is set at creation.
    const UINT dpi = fs->dpi_y;
    // At 96 DPI one row gives 33 + 4 = 37 and two give 70. With a panel shown, the sum must match
    // the height ShowToolPanel passes to ResizeTo.
    int h = (Unit(dpi) + Scaled(32, dpi)) * row_count + 2 * Scaled(2, dpi);
    if (shown_panel) h += shown_panel->GetHeight() + fs->metrics[4];
    return h;
}

int64_t CToolsPanel::AddToolButton(CDpiAwareImage* normal, CDpiAwareImage* hot, uint16_t command, CSubPanel* panel,
                                   const std::wstring& tip, int row) {
    if (!normal || !hot) return -1;
    // A row past the end becomes the next new row, whatever number was asked for: row 5 on a
    // one-row strip turns into row 1. An existing window grows by one row's height.
    if (row >= row_count) {
        row = row_count++;
        row_rects.push_back(RECT{});
        if (m_hWnd) {
            const RECT r = RectInParent(this);
            ResizeTo(r.bottom - r.top + Scaled(32) + Unit());
        }
    }
    tagTOOL t;
    t.normal_image = normal;
    t.hot_image = hot;
    t.tooltip = tip;
    t.command = command;
    t.panel = panel;
    t.row = std::max(0, row);
    tools.push_back(std::move(t));
    const int64_t index = int64_t(tools.size()) - 1;
    if (m_hWnd) {
        if (tooltip.m_hWnd) tooltip.AddTool(this, tools.back().tooltip.c_str(), &tools.back().rect, UINT_PTR(index + 1));
        // A new button narrows the gaps in its row, so its neighbours are placed again too.
        LayoutRows(client_size[0]);
        PlaceButtons();
        InvalidateRect(nullptr, FALSE);
    }
    return index;
}

void CToolsPanel::ResizeTo(int height) {
    const RECT r = RectInParent(this);
    ResizeWindow(this, r.right - r.left, std::max(1, height));
}

void CToolsPanel::SendCommand(uint16_t command) {
    CWnd* target = command_target ? command_target : platform::window::GetMainWindow();
    // SendMessage returns after the target has handled the command, so state the target may read
    // or change must be set with that in mind.
    if (target) target->SendMessage(WM_COMMAND, command, 0);
}

void CToolsPanel::SetToolPressed(int64_t index, int pressed, int send) {
    if (index < 0 || index >= int64_t(tools.size())) return;
    // The button pressed before is released and its panel hidden without sending its command, even
    // when send is set; the target has to switch that tool off itself.
    if (pressed && pressed_index >= 0 && pressed_index != index && pressed_index < int64_t(tools.size())) {
        tagTOOL& other = tools[size_t(pressed_index)];
        if (other.pressed) {
            if (other.panel) ShowToolPanel(other.panel, 0);
            other.pressed = 0;
        }
    }
    tagTOOL& t = tools[size_t(index)];
    if ((t.pressed != 0) != (pressed != 0)) {
        if (t.panel) ShowToolPanel(t.panel, pressed);
        // Set before the command goes out: if the target answers with SetToolPressed for the same
        // state, the test above finds no difference, and neither the panel nor the command is
        // repeated.
        t.pressed = pressed ? 1 : 0;
        if (send) SendCommand(t.command);
    }
    active = pressed ? 1 : 0;
    pressed_index = pressed ? index : -1;
    if (m_hWnd) InvalidateRect(nullptr, FALSE);
}

void CToolsPanel::ShowToolPanel(CSubPanel* panel, int show) {
    if (!panel || !m_hWnd) return;
    ThemeFontSet* fs = ContextInUse()->font_set;
    const int s = Unit(), top = RowsBottom() + Scaled(2);
    if (show) {
        const int width = std::max(1, client_size[0] - 2 * s);
        // The option panel is created on its first show, with height 0, and gets its real height
        // from GetHeight in the move below.
        if (!panel->m_hWnd) panel->Create(s, top, width, 0, this);
        shown_panel = panel;
        separator.LayoutAt(RowsBottom() + Scaled(2) - fs->metrics[14]);
        separator.ShowWindow(SW_SHOW);
        panel->MoveWindow(s, top, width, panel->GetHeight(), TRUE);
        panel->UpdateControls();
        panel->ShowWindow(SW_SHOW);
        ResizeTo(top + panel->GetHeight() + s + fs->metrics[4]);
    } else {
        if (panel->m_hWnd) panel->ShowWindow(SW_HIDE);
        // Must come before GetFixedHeight, which would otherwise still add this panel's height.
        if (shown_panel == panel) shown_panel = nullptr;
        separator.ShowWindow(SW_HIDE);
        // Back to the height of the rows alone, the one the strip was made with.
        ResizeTo(GetFixedHeight(fs));
    }
}

// Reads the flags rather than pressed_index, which SetToolPressed updates after sending; a target
// asking during the command already sees the new state.
UINT CToolsPanel::GetActiveToolCommand() const {
    for (const tagTOOL& t : tools)
        if (t.pressed) return t.command;
    return 0;
}

BOOL CToolsPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    color_index = 21;
    if (!CFixedHeightPanel::CreateChildren(fs, colors)) return FALSE;
    if (!separator.Create(0, this)) return FALSE;
    separator.ShowWindow(SW_HIDE);
    // Buttons added before the window existed get their tooltips here. The ids are index + 1, the
    // same numbering AddToolButton and PlaceButtons use.
    for (size_t i = 0; i < tools.size(); ++i)
        if (tooltip.m_hWnd) tooltip.AddTool(this, tools[i].tooltip.c_str(), &tools[i].rect, UINT_PTR(i + 1));
    return TRUE;
}

void CToolsPanel::LayoutRows(int width) {
    row_rects.resize(size_t(row_count));
    for (int i = 0; i < row_count; ++i) {
        const int top = Scaled(2) + i * (Scaled(32) + Unit());
        row_rects[size_t(i)] = {Scaled(2), top, width - Scaled(2), top + Scaled(32)};
    }
}

void CToolsPanel::PlaceButtons() {
    const int side = Scaled(32);
    for (int r = 0; r < row_count; ++r) {
        const RECT& row = row_rects[size_t(r)];
        const int k = int(std::count_if(tools.begin(), tools.end(), [&](const tagTOOL& t) { return t.row == r; }));
        if (k == 0) continue;
        // Six 32-pixel buttons in a row 252 wide leave 60 pixels, so the gap is 60 / 12 = 5: the
        // buttons start 5, 47 and 89 from the row's left, 10 apart. In a row that is too narrow
        // the gap is 0 and the buttons run on past its right edge. The count of zero is skipped
        // above because it is the divisor.
        const float gap = std::max(0.0f, float((row.right - row.left) - k * side) / float(2 * k));
        int v = 0;
        for (size_t i = 0; i < tools.size(); ++i) {
            tagTOOL& t = tools[i];
            if (t.row != r) continue;
            // Spread from the row's left edge, equal gaps on both sides of every button.
            const int left = row.left + v * side + int(std::lrint((2 * v + 1) * gap));
            t.rect = {left, row.top, left + side, row.top + side};
            if (tooltip.m_hWnd) tooltip.SetToolRect(this, UINT_PTR(i + 1), &t.rect);
            ++v;
        }
    }
}

void CToolsPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CFixedHeightPanel::LayoutChildren(cx, cy, fs);
    LayoutRows(cx);
    PlaceButtons();
    // Every layout places the separator and the open panel again, so they follow a change of
    // width.
    if (shown_panel && shown_panel->m_hWnd) {
        const int s = Unit(), top = RowsBottom() + Scaled(2);
        separator.LayoutAt(top - fs->metrics[14]);
        separator.ShowWindow(SW_SHOW);
        shown_panel->MoveWindow(s, top, std::max(1, cx - 2 * s), shown_panel->GetHeight(), TRUE);
    } else if (separator.m_hWnd) {
        separator.ShowWindow(SW_HIDE);
    }
}

void CToolsPanel::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT*, ThemeFontSet*,
                           const ThemeColorTable* colors) {
    DrawPanelBackground(this, dc, cx, cy, colors->data[19], colors->data[21]);
    const int dpi = int(ContextInUse()->dpi_x), side = Scaled(32);
    const D2D1_MATRIX_3X2_F saved = dc->GetTransform();
    for (size_t i = 0; i < tools.size(); ++i) {
        const tagTOOL& t = tools[i];
        const bool hot = t.pressed || int64_t(i) == hot_index;
        // The button's offset is applied first and the saved transform after it, so each image is
        // drawn at its own origin and any outer transform still holds.
        dc->SetTransform(D2D1::Matrix3x2F::Translation(float(t.rect.left), float(t.rect.top)) * saved);
        image_renderer.Draw(dc, hot ? t.hot_image : t.normal_image, dpi, side, side, 0);
    }
    dc->SetTransform(saved);
}

int64_t CToolsPanel::EntryAt(POINT p) const {
    for (size_t i = 0; i < tools.size(); ++i) {
        const RECT& r = tools[i].rect;
        // Right and bottom edges are exclusive, and a point in a gap gives -1.
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return int64_t(i);
    }
    return -1;
}

void CToolsPanel::OnLButtonDown(UINT flags, CPoint point) {
    CFixedHeightPanel::OnLButtonDown(flags, point);
    const int64_t index = EntryAt(point);
    if (index < 0) return;
    tagTOOL& t = tools[size_t(index)];
    if (t.panel) {
        SetToolPressed(index, !t.pressed, 1);
        return;
    }
    // A one-shot command: the tool that is on goes off first.
    for (tagTOOL& other : tools) {
        if (!other.pressed) continue;
        if (other.panel) ShowToolPanel(other.panel, 0);
        other.pressed = 0;
        SendCommand(other.command);
    }
    // Cleared before this button's command is sent, because the target may press a button through
    // SetToolPressed during the call and clearing afterwards would undo that.
    pressed_index = -1;
    active = 0;
    SendCommand(t.command);
    InvalidateRect(nullptr, FALSE);
}

void CToolsPanel::OnMouseMove(UINT flags, CPoint point) {
    CFixedHeightPanel::OnMouseMove(flags, point);
    const int64_t hot = EntryAt(point);
    // Repaints when the pointer enters another button or a gap, not on each move.
    if (hot == hot_index) return;
    hot_index = hot;
    InvalidateRect(nullptr, FALSE);
}

void CToolsPanel::OnMouseLeave() {
    CFixedHeightPanel::OnMouseLeave();
    if (hot_index == -1) return;
    hot_index = -1;
    InvalidateRect(nullptr, FALSE);
}

LRESULT CToolsPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LV_SUBPANEL_DONE) {
        // An option panel has reported that it is done: its button is released as by a click, and
        // the command tells the target to switch the tool off. The flag is cleared before sending,
        // so a SetToolPressed call from the target does not hide the panel twice.
        if (pressed_index >= 0 && pressed_index < int64_t(tools.size()) && tools[size_t(pressed_index)].pressed) {
            tagTOOL& t = tools[size_t(pressed_index)];
            if (t.panel) ShowToolPanel(t.panel, 0);
            t.pressed = 0;
            SendCommand(t.command);
        }
        pressed_index = -1;
        active = 0;
        InvalidateRect(nullptr, FALSE);
        return 0;
    }
    return CFixedHeightPanel::WindowProc(message, wParam, lParam);
}

void CToolsPanel::DestroyChildren() {
    // The entries hold plain pointers to images and panels; clearing them deletes neither.
    tools.clear();
    pressed_index = hot_index = -1;
    shown_panel = nullptr;
    image_renderer.ReleaseResources();
    CFixedHeightPanel::DestroyChildren();
}

HRESULT CToolsPanel::CreateDeviceResources() {
    const HRESULT hr = CFixedHeightPanel::CreateDeviceResources();
    // The renderer's resources are created after the base class has succeeded, and
    // DiscardDeviceResources releases them in the reverse order.
    return FAILED(hr) ? hr : image_renderer.CreateResources(effect_context);
}

void CToolsPanel::DiscardDeviceResources() {
    image_renderer.ReleaseResources();
    CFixedHeightPanel::DiscardDeviceResources();
}

void CToolsPanel::OnMonitorProfileChanged(CWICColorContext* monitor_context) {
    image_renderer.SetMonitor(monitor_context);
    CFixedHeightPanel::OnMonitorProfileChanged(monitor_context);
}

}  // namespace LVCTRL
