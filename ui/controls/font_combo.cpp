/*
 * Lets the user pick a font family from a popup that belongs to a combo box. A click on the combo
 * measures the names and creates the popup, which places the list inside a scroll window and gives
 * it the focus. Keys, typed letters and clicks move the list's current_row, and Commit closes the
 * popup before the combo stores the row. The names stay in the combo's first string group, and
 * popup and list read them through their combo pointers, which must be set before the windows are
 * created.
 */
#include "ui/controls/font_combo.h"

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <cwctype>

#include "platform/window/monitors.h"
#include "ui/controls/control_support.h"
#include "ui/controls/installed_fonts.h"
#include "ui/controls/panel_support.h"

namespace LVCTRL {

namespace {

constexpr UINT kSearchMs = 500;
constexpr int kVisibleRows = 10;

// An empty prefix matches every name, and a name shorter than the prefix is rejected before its
// characters are indexed.
bool StartsWithIgnoringCase(const std::wstring& name, const std::wstring& prefix) {
    if (name.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(name[i]) != std::towlower(prefix[i])) return false;
    return true;
}

// The result is null without a combo or without groups, but a group that exists and is empty still
// gives a pointer, so callers check the size too.
const CComboBoxStringGroup* Names(const CFontComboBox* combo) {
    return combo && !combo->groups.empty() ? &combo->groups[0] : nullptr;
}

int NameCount(const CFontComboBox* combo) {
    const CComboBoxStringGroup* names = Names(combo);
    return names ? static_cast<int>(names->size()) : 0;
}

}  // namespace

// ---- the list inside the popup ----

int CFontPopupListChild::GetFixedHeight(ThemeFontSet* fs) { return NameCount(combo) * RowHeight(fs); }

BOOL CFontPopupListChild::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CFixedHeightPanel::CreateChildren(font_set, colors)) return FALSE;
    color_index = 19;
    focusable = 1;
    // The list starts on the combo's present choice. A choice in another group, or none at all,
    // starts it at row 0.
    current_row = combo && combo->selected_group == 0 && combo->selected_index >= 0
                      ? static_cast<int>(combo->selected_index)
                      : 0;
    // The list object outlives its window, so letters typed in an earlier popup would otherwise
    // still count.
    search.clear();
    return TRUE;
}

void CFontPopupListChild::EnsureVisible() {
    auto* scroll = dynamic_cast<CScrollWnd*>(GetParent());
    if (!scroll || !m_hWnd) return;
    const int row = RowHeight(ContextInUse()->font_set);
    // The bottom is the lower edge of the fourth row after the current one. With rows of 24 pixels
    // and current row 10 the range is 240 to 360, handed to the scroll window in screen
    // coordinates.
    POINT top{0, current_row * row}, bottom{0, (current_row + 5) * row};
    ClientToScreen(&top);
    ClientToScreen(&bottom);
    scroll->EnsureVisible(top.y, bottom.y);
    InvalidateRect(nullptr, FALSE);
}

// Activating the owner's top-level window deactivates the popup, and OnActivate then closes it.
// The explicit Close covers the case where no deactivation came and otherwise returns at once. Row
// -1 closes without a choice, because ChooseRow ignores negative rows.
void CFontPopupListChild::Commit(int row) {
    CFontComboBox* owner = combo;
    if (!owner) return;
    if (CWnd* top = owner->GetTopLevelParent()) top->SetActiveWindow();
    owner->popup.Close();
    owner->ChooseRow(row);
}

void CFontPopupListChild::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    // This is -1 for an empty list. The outer max in the downward moves then keeps the row at 0:
    // min(0 + 1, -1) gives -1, and max(-1, 0) gives 0.
    const int last = NameCount(combo) - 1;
    switch (key) {
    case VK_RETURN: return Commit(current_row);
    case VK_ESCAPE: return Commit(-1);
    case VK_PRIOR: current_row = std::max(current_row - 10, 0); break;
    case VK_NEXT: current_row = std::max(std::min(current_row + 10, last), 0); break;
    case VK_HOME: current_row = 0; break;
    case VK_END: current_row = std::max(last, 0); break;
    case VK_UP: current_row = std::max(current_row - 1, 0); break;
    case VK_DOWN: current_row = std::max(std::min(current_row + 1, last), 0); break;
    default: return CFixedHeightPanel::OnKeyDown(key, repeat, flags);
    }
    EnsureVisible();
}

void CFontPopupListChild::OnChar(UINT ch, UINT, UINT) {
    KillTimer(kSearchTimer);
    if (ch == L'\r' || ch == L'\n') return;
    const wchar_t c = static_cast<wchar_t>(ch);
    // Repeating a single letter steps through the names that begin with it.
    if (!(search.size() == 1 && std::towlower(search[0]) == std::towlower(c))) search += c;
    const CComboBoxStringGroup* names = Names(combo);
    const int count = names ? static_cast<int>(names->size()) : 0;
    // A single letter looks from the next row on, a longer search from the current row, which may
    // still match. With Arial, Calibri, Cambria and current row 0, "c" goes to row 1, "ca" stays
    // there and "cam" goes to row 2.
    const int start = search.size() == 1 ? current_row + 1 : current_row;
    int found = -1;
    // The search wraps past the end and tries each row once; for a single letter the current row
    // comes last. With no names the loop does not run, so the remainder by count is not reached.
    for (int k = 0; k < count && found < 0; ++k) {
        const int i = (start + k) % count;
        if (StartsWithIgnoringCase((*names)[static_cast<size_t>(i)], search)) found = i;
    }
    if (found >= 0) {
        current_row = found;
        EnsureVisible();
    } else {
        QApplication::beep();
    }
    // The pause is counted from the latest character, since the timer was stopped on entry.
    SetTimer(kSearchTimer, kSearchMs);
}

void CFontPopupListChild::OnTimer(UINT_PTR id) {
    if (id != kSearchTimer) return CFixedHeightPanel::OnTimer(id);
    KillTimer(kSearchTimer);
    search.clear();
}

void CFontPopupListChild::OnLButtonDown(UINT flags, CPoint point) {
    CFixedHeightPanel::OnLButtonDown(flags, point);
    // The list window is as high as its rows together, so its client y needs no scroll offset: y =
    // 50 with rows of 24 pixels is row 2.
    const int row = point.y / RowHeight(ContextInUse()->font_set);
    current_row = row;
    Commit(row);
}

void CFontPopupListChild::OnMouseMove(UINT flags, CPoint point) {
    CFixedHeightPanel::OnMouseMove(flags, point);
    // The hovered row is not stored but worked out from the cursor while painting, so a move has
    // to cause a repaint.
    InvalidateRect(nullptr, FALSE);
}

void CFontPopupListChild::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                                   ThemeFontSet* fs, const ThemeColorTable* colors) {
    CFixedHeightPanel::OnRender(dc, cx, cy, update, fs, colors);
    const CComboBoxStringGroup* names = Names(combo);
    if (!names || names->empty()) return;
    // Only the rows in sight: inside the scroll window, this window and the update area.
    RECT own{}, view{};
    GetWindowRect(&own);
    RECT visible = own;
    if (CWnd* parent = GetParent()) {
        parent->GetWindowRect(&view);
        visible = {std::max(own.left, view.left), std::max(own.top, view.top), std::min(own.right, view.right),
                   std::min(own.bottom, view.bottom)};
    }
    ScreenToClient(&visible);
    if (update) {
        visible.top = std::max(visible.top, update->top);
        visible.bottom = std::min(visible.bottom, update->bottom);
    }
    if (visible.bottom <= visible.top) return;
    const int row_h = RowHeight(fs), s = DeviceUnit(fs->dpi_x), m = fs->metrics[5];
    // The bottom edge is exclusive, hence the - 1. A visible range of 30 to 100 with rows of 24
    // pixels draws rows 1 to 4.
    const int first = std::max(0, static_cast<int>(visible.top) / row_h);
    const int last = std::min(static_cast<int>(names->size()) - 1, static_cast<int>(visible.bottom - 1) / row_h);
    int hovered = -1;
    const POINT cursor = GetCursorPos();
    if (CRect(own).PtInRect(cursor)) hovered = (cursor.y - own.top) / row_h;
    LOGFONTW lf{};
    fs->gdi_fonts[2].GetLogFont(&lf);
    // A LOGFONT height may be negative, which means character height, so its magnitude is used,
    // and at least 1.
    const float size = static_cast<float>(std::max<LONG>(std::abs(lf.lfHeight), 1));
    const float width = static_cast<float>(std::max(cx - m, 1)), height = static_cast<float>(row_h);
    for (int i = first; i <= last; ++i) {
        const std::wstring& name = (*names)[static_cast<size_t>(i)];
        std::shared_ptr<platform::paint::DWriteTextFormat> format;
        // The name serves as the font family too. If no format can be made the row stays blank,
        // while the rows after it keep their places because y comes from i.
        if (FAILED(platform::paint::DWriteTextFormat::Create(name, 400, DWRITE_FONT_STYLE_NORMAL, 5, size, &format)))
            continue;
        format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
        format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
        format->SetTrimming({DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0}, false);
        std::unique_ptr<platform::paint::DWriteTextLayout> layout;
        if (FAILED(platform::paint::DWriteTextLayout::Create(name, *format, width, height, &layout))) continue;
        const float x = static_cast<float>(m), y = static_cast<float>(i * row_h);
        // The current row is drawn without the offset copy and without the hover fill, even when
        // the pointer is over it.
        if (i == current_row) {
            brush->SetColor(colors->data[42]);
            dc->DrawTextLayout({x, y}, *layout, *brush);
            continue;
        }
        if (i == hovered) {
            brush->SetColor(colors->data[34]);
            dc->FillRectangle({x, y, static_cast<float>(cx), y + height}, *brush);
        }
        // The copy shifted by one unit goes first, so that the real text lies on top of it.
        brush->SetColor(colors->data[44]);
        dc->DrawTextLayout({x + s, y + s}, *layout, *brush);
        brush->SetColor(colors->data[41]);
        dc->DrawTextLayout({x, y}, *layout, *brush);
    }
}

// ---- the popup ----

BOOL CFontPopupList::Create() {
    // With closing set, a deactivation during the destruction does not run Close, so the focus is
    // not handed to the combo while a new popup is being made.
    if (m_hWnd) {
        closing = 1;
        DestroyWindow();
        closing = 0;
    }
    const int count = NameCount(combo);
    if (!combo || !combo->m_hWnd || count < 1) return FALSE;
    ThemeFontSet* fs = combo->ContextInUse()->font_set;
    const int s = DeviceUnit(fs->dpi_x);
    const int width = combo->widest_name + fs->metrics[5] + fs->metrics[2] + fs->metrics[1] + 2 * s;
    // At one pixel per unit and rows of 24 pixels, 300 families give 2 + 240 = 242 pixels and 3
    // families give 74.
    const int height = 2 * s + CFontPopupListChild::RowHeight(fs) * std::min(count, kVisibleRows);
    RECT c{};
    combo->GetWindowRect(&c);
    MONITORINFOEXW monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(combo->m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& screen = monitor.rcMonitor;
    // The popup goes above the combo when the space below is too small: 180 pixels are left under
    // a combo ending at 900 on a screen ending at 1080, too few for 242. It aligns left when its
    // width does not fit between the screen's left edge and the combo's right edge.
    int x = c.right - width, y = c.bottom;
    if (screen.bottom - c.bottom < height) y = c.top - height;
    if (c.right - screen.left < width) x = c.left;
    if (!CreateWndEx(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_TOPMOST, {x, y, x + width, y + height},
                     L"FontPopupList", nullptr, 0))
        return FALSE;
    ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CFontPopupList::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(font_set, colors)) return FALSE;
    const int s = DeviceUnit(font_set->dpi_x);
    RECT c{};
    GetClientRect(&c);
    // The list takes its height and starting row from the combo, so the pointer is set before the
    // list goes into the scroll window.
    list.combo = combo;
    if (!scroll.Create({s, s, c.right - s, c.bottom - s}, this, 1000) || !scroll.SetContentWnd(&list)) return FALSE;
    list.EnsureVisible();
    list.SetFocus();
    return TRUE;
}

// Destroying the active popup can deactivate it and so call Close again through OnActivate;
// closing stops that second pass. The focus goes back once the window is gone.
void CFontPopupList::Close() {
    if (closing || !m_hWnd) return;
    closing = 1;
    DestroyWindow();
    closing = 0;
    if (combo) combo->SetDefaultFocus();
}

void CFontPopupList::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CD2DBaseWnd::OnActivate(state, other, minimized);
    // Losing activation, for instance by a click in another window, closes the popup and leaves
    // the choice as it was.
    if (state == WA_INACTIVE) Close();
}

// ---- the combo ----

CFontComboBox::CFontComboBox() { popup.combo = this; }

BOOL CFontComboBox::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CMenuComboBox::CreateChildren(font_set, colors)) return FALSE;
    for (const std::wstring& name : InstalledFontFamilies())
        if (!name.empty()) AddString(name, 0, false);
    // This follows the adding of names, because without a group MeasureNames returns before it
    // records the DPI.
    MeasureNames();
    return TRUE;
}

void CFontComboBox::MeasureNames() {
    ThemeFontSet* fs = ContextInUse()->font_set;
    if (fs->dpi_x == measured_dpi || groups.empty()) return;
    float widest = 0;
    for (const std::wstring& name : groups[0]) {
        std::unique_ptr<platform::paint::DWriteTextLayout> layout;
        if (FAILED(platform::paint::DWriteTextLayout::Create(name, *fs->text_formats[2], 1920, 1920, &layout))) continue;
        // Without this a name wider than the 1920 layout box would be broken, and its width would
        // come out too small.
        layout->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
        DWRITE_TEXT_METRICS metrics{};
        if (SUCCEEDED(layout->GetMetrics(&metrics))) widest = std::max(widest, metrics.width);
    }
    // Rounding up keeps a fraction from being cut off: 143.2 becomes 144. The measure uses a theme
    // format, not the family's own typeface.
    widest_name = static_cast<int>(std::ceil(widest));
    measured_dpi = fs->dpi_x;
}

void CFontComboBox::ChooseRow(int row) {
    const int count = NameCount(this);
    if (row < 0 || row >= count) return;
    // Choosing the present row again stops here, so ApplySelection runs just for a real change.
    if (selected_group == 0 && selected_index == row) return;
    selected_group = 0;
    selected_index = row;
    ApplySelection();
}

void CFontComboBox::OnLButtonDown(UINT flags, CPoint point) {
    // The click-focus rule of every window, not the menu of the base.
    CD2DBaseWnd::OnLButtonDown(flags, point);
    // The popup's width depends on widest_name, which is out of date if the DPI changed since the
    // last measurement.
    MeasureNames();
    if (NameCount(this) > 0) popup.Create();
}

}  // namespace LVCTRL
