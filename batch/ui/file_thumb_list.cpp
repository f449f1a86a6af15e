/*
 * Shows image files as a scrollable grid of thumbnails, which a worker thread makes and hands back
 * through a posted message. Layout and scrolling set the range of cells in view, and that range
 * decides which thumbnails are kept, requested and accepted. A refresh queues one request for the
 * first cell in view; the worker then queues the following cells itself. A generation number voids
 * requests and results that a later change has overtaken. The worker meets the window's side under
 * two locks, items_lock for the items and queue_lock_ for requests and results.
 */
#include "batch/ui/file_thumb_list.h"

#include <algorithm>
#include <cmath>

#include <QApplication>

#include "platform/window/ui_loop.h"
#include "platform/window/menu.h"
#include "ui/controls/dialog_controls.h"
#include "utils/dictionary.h"
#include "utils/shell_functions.h"
#include "utils/text_format.h"
#include "utils/text_functions.h"

namespace LVCTRL {
namespace {

constexpr UINT kBarId = 0xFFFF;
// Posted to the list by its thread when results wait.
constexpr UINT WM_LV_THUMB_RESULTS = WM_USER + 0x1A0;

// Divides by 1024 until the value is below 1024 or the unit is TB. Bytes and KB are shown whole,
// larger units with one decimal: 2048 gives 2KB and 1572864 gives 1.5MB.
std::wstring SizeText(uint64_t bytes) {
    static const wchar_t* const kUnits[] = {L"B", L"KB", L"MB", L"GB", L"TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 4) value /= 1024, ++unit;
    return localization::FormatText(unit >= 2 ? L"%.1f%s" : L"%.0f%s", {value, kUnits[unit]});
}

D2D1_RECT_F F(const RECT& r) {
    return {float(r.left), float(r.top), float(r.right), float(r.bottom)};
}

}  // namespace

CFileThumbList::CFileThumbList() : CD2DBaseWnd(0) {
    focusable = 1;
    accepts_files = 1;
}

CFileThumbList::~CFileThumbList() {
    std::lock_guard<std::recursive_mutex> hold(items_lock);
    items.RemoveAll();
}

BOOL CFileThumbList::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP, 0, rect,
                       L"FileThumbList", parent, id);
}

BOOL CFileThumbList::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(fs, colors)) return FALSE;
    color_index = 11;
    if (!bar_.Create(1, {1, 1, 1 + fs->metrics[2], 100}, this, kBarId)) return FALSE;
    bar_.ShowWindow(SW_HIDE);
    // The handle and the quit flag are set before the thread starts, because the thread reads
    // both.
    hwnd_for_thread_ = m_hWnd;
    quit_ = false;
    thread_ = std::thread([this] { ThreadBody(); });
    return TRUE;
}

// The order matters: the worker is told to stop, then joined, and only then are its results and
// the thumbnails dropped.
void CFileThumbList::DestroyChildren() {
    {
        std::lock_guard<std::mutex> hold(queue_lock_);
        // Set under the queue lock, so the worker cannot miss it between testing its wait
        // condition and falling asleep. The lock is released before the join, since the worker
        // needs it to wake up.
        quit_ = true;
        requests_.clear();
    }
    queue_ready_.notify_all();
    if (thread_.joinable()) thread_.join();
    {
        // The worker may have added a result right up to the join, so the results are cleared
        // after it. Resetting the flag lets a new thread post its first message.
        std::lock_guard<std::mutex> hold(queue_lock_);
        results_.clear();
        results_posted_ = false;
    }
    {
        std::lock_guard<std::recursive_mutex> hold(items_lock);
        for (auto& item : items.order) item->thumb.clear();
    }
    // With no cells in view, RefreshPreviews does nothing until the next layout.
    first_in_view_ = last_in_view_ = -1;
    CD2DBaseWnd::DestroyChildren();
}

void CFileThumbList::Notify(UINT code) {
    CWnd* parent = GetParent();
    if (!parent) return;
    NMHDR header{m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID()), code};
    // Sent, not posted, because the header lives on this stack frame. The callers here end their
    // own hold on items_lock first, so the parent's handler does not keep the worker waiting.
    parent->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&header));
}

int CFileThumbList::ItemCount() const {
    std::lock_guard<std::recursive_mutex> hold(items_lock);
    return items.Count();
}

int CFileThumbList::SelectedCount() const {
    std::lock_guard<std::recursive_mutex> hold(items_lock);
    return items.selected_count;
}

int CFileThumbList::ThumbnailsHeld() const {
    std::lock_guard<std::recursive_mutex> hold(items_lock);
    return static_cast<int>(std::count_if(items.order.begin(), items.order.end(),
                                          [](const auto& item) { return !item->thumb.empty(); }));
}

// ---- layout ----

void CFileThumbList::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    client_size[0] = cx;
    client_size[1] = cy;
    label_h_ = fs->metrics[12];
    pad_ = fs->metrics[4];
    spacing_ = fs->metrics[11];
    // The three sizes follow the label height and so the font scale: a label of 20 gives 80, 160
    // and 240.
    sizes_[0] = 4 * label_h_;
    sizes_[1] = 8 * label_h_;
    sizes_[2] = 12 * label_h_;
    // Thumbnails are made at the largest side whatever size is shown, so switching between the
    // three sizes alone does not void them.
    if (large_side_ != sizes_[2]) {
        // Thumbnails of another DPI are made again.
        large_side_ = sizes_[2];
        std::lock_guard<std::recursive_mutex> hold(items_lock);
        for (auto& item : items.order) item->thumb.clear();
    }
    const int bar_w = fs->metrics[2];
    area_[0] = 1;
    area_[1] = 1;
    area_[2] = std::max(cx - 1, bar_w + 1);
    area_[3] = std::max(cy - 1, 2);
    UpdateLayout();
    bar_.MoveWindow(area_[2] - bar_w, 1, bar_w, area_[3] - 1, TRUE);
}

void CFileThumbList::UpdateLayout() {
    // The label height is zero until LayoutChildren has run, and without it the cells have no
    // size.
    if (!m_hWnd || label_h_ == 0) return;
    thumb_ = sizes_[std::clamp(thumb_size_index, 0, 2)];
    cell_w_ = thumb_ + 2 * pad_;
    cell_h_ = cell_w_ + label_h_;
    const int n = ItemCount();
    const int visible_h = area_[3] - area_[1];
    const int bar_w = ContextInUse()->font_set->metrics[2];
    bar_shown_ = false;
    columns_ = rows_ = content_h_ = 0;
    if (n > 0) {
        // Cells of 100 by 120 with a spacing of 10 in a width of 450 give 4 columns, so 10 items
        // take 3 rows and a content height of 3 * 130 + 10 = 400.
        const auto fit = [&](int width) {
            columns_ = std::max(1, width / (cell_w_ + spacing_));
            rows_ = (n + columns_ - 1) / columns_;
            content_h_ = rows_ * (cell_h_ + spacing_) + spacing_;
        };
        const int available = std::max(area_[2] - area_[0] - spacing_, 0);
        fit(available);
        // The bar takes width from the cells, so the columns are fitted again. With 300 visible
        // and a bar of 17, the width of 433 holds 3 columns, making 4 rows and a height of 530.
        // Fewer columns cannot mean fewer rows, so the bar stays needed.
        if (content_h_ > visible_h) {
            bar_shown_ = true;
            fit(available - bar_w);
        }
    }
    // The range and the page are kept at 1 or more, so an empty list still gives the bar usable
    // values.
    bar_.SetScrollRange(0, std::max(content_h_, 1), std::max(1, std::min(visible_h, std::max(content_h_, 1))));
    bar_.ShowWindow(bar_shown_ ? SW_SHOW : SW_HIDE);
    bar_.EnableWindow(bar_shown_);
    UpdateVisibleItems();
}

void CFileThumbList::ReleaseOutOfView(int first, int last) {
    std::lock_guard<std::recursive_mutex> hold(items_lock);
    for (int i = 0; i < items.Count(); ++i)
        if ((i < first || i > last) && !items.order[i]->thumb.empty()) {
            items.order[i]->thumb.clear();
            // Clearing a vector keeps its memory, so the buffer must be shrunk to give it back.
            // With first and last at -1 this releases the thumbnails of the whole list.
            items.order[i]->thumb.shrink_to_fit();
        }
}

// Works out the cells in view from the scroll position, then brings everything that depends on
// them up to date: held thumbnails, tooltips and requests to the worker. It must run after each
// change of position, layout or contents.
void CFileThumbList::UpdateVisibleItems() {
    const int y = bar_shown_ ? std::max(bar_.position, 0) : 0;
    const int pitch = cell_h_ + spacing_;
    const int n = ItemCount();
    int first = -1, last = -1;
    // The pitch is zero before the first layout, so this also guards the divisions below.
    if (n > 0 && pitch > 0) {
        const int first_row = y / pitch;
        // With a pitch of 130, a position of 200 and 300 visible, the rows run from 1 to 499 / 130
        // = 3. For 10 items in 3 columns that is items 3 to 9, the last row being cut at the item
        // count.
        const int last_row = std::min((area_[3] - area_[1] + y - 1) / pitch, rows_ - 1);
        first = first_row * columns_;
        last = std::min(columns_ * (last_row + 1), n) - 1;
        if (first > last) first = last = -1;
    }
    first_in_view_ = first;
    last_in_view_ = last;
    ReleaseOutOfView(first, last);
    // Tooltips: one tool per cell in view.
    if (tooltip.m_hWnd) {
        const int count = tooltip.GetToolCount();
        // Tool rectangles are in window coordinates and go stale on scrolling, so the tools are
        // all replaced. Their ids count from 1 at the first cell in view; GetToolTipText turns
        // them back into item indexes.
        for (int id = 1; id <= count; ++id) tooltip.DelTool(this, id);
        for (int i = first; i >= 0 && i <= last; ++i) {
            const RECT cell = CellRect(i);
            tooltip.AddTool(this, LPSTR_TEXTCALLBACKW, &cell, i - first + 1);
        }
    }
    bool missing = false;
    {
        std::lock_guard<std::recursive_mutex> hold(items_lock);
        for (int i = first; i >= 0 && i <= last; ++i) {
            const THUMB_ITEM& item = *items.order[i];
            // One missing or wrong-quality thumbnail is enough to start a refresh, because the
            // worker skips the items that already have what is wanted.
            if (item.thumb.empty() || item.thumb_high_quality != high_quality_) missing = true;
        }
    }
    if (missing) RefreshPreviews();
    if (IsWindowVisible()) Invalidate(FALSE);
}

RECT CFileThumbList::CellRect(int index) const {
    // Gives window coordinates, with the scroll position taken off. In the 3 column example, item
    // 7 is in row 2, column 1, so at position 200 its corner is x = 10 + 110 = 120 and y = 260 +
    // 10 - 200 = 70.
    if (columns_ <= 0 || index < 0) return {};
    const int y0 = bar_shown_ ? std::max(bar_.position, 0) : 0;
    const int row = index / columns_, column = index % columns_;
    const int x = spacing_ + column * (cell_w_ + spacing_);
    const int y = row * (cell_h_ + spacing_) + spacing_ - y0;
    return {x, y, x + cell_w_, y + cell_h_};
}

int CFileThumbList::HitTest(CPoint point) const {
    // Only cells in view are tried. A point in the spacing between cells belongs to no item and
    // gives -1.
    for (int i = first_in_view_; i >= 0 && i <= last_in_view_; ++i) {
        const RECT r = CellRect(i);
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return i;
    }
    return -1;
}

void CFileThumbList::EnsureVisible(int index) {
    if (index < 0 || index >= ItemCount() || columns_ <= 0) return;
    const int top = spacing_ + (index / columns_) * (cell_h_ + spacing_);
    const int position = bar_.position, page = bar_.page;
    // Nothing to scroll, but the repaint is still needed to show a changed focus or selection.
    if (top >= position && top + cell_h_ <= position + page) {
        Invalidate(FALSE);
        return;
    }
    // Scrolls as little as possible: an item above is aligned to the top, one below to the bottom.
    // Item 9 in the example has its top at 400, so with a page of 300 the position becomes 400 +
    // 120 - 300 = 220.
    ScrollTo(top < position ? top : top + cell_h_ - page);
}

void CFileThumbList::ScrollTo(int position) {
    if (!bar_shown_) return;
    bar_.SetScrollPos(position);
    // The range in view must follow the new position before the window is drawn at once by
    // UpdateWindow.
    UpdateVisibleItems();
    UpdateWindow();
}

// ---- drawing ----

void CFileThumbList::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                              ThemeFontSet* fs, const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, fs, colors);
    // Line width in whole pixels: 1 at 120 DPI, 2 at 192 DPI. Half of it, o, insets the frames so
    // that a stroke centred on its edge stays inside the cell.
    const float s = fs->dpi_x == 96 ? 1.0f : std::nearbyint(fs->dpi_x / 96.0f), o = s / 2;
    D2D1_COLOR_F fill = colors->data[13], border = colors->data[13];
    fill.a = focused_ ? 0.5f : 0.25f;
    border.a = focused_ ? 0.75f : 0.5f;
    const D2D1_COLOR_F text = colors->data[15];
    // Keeps cells and labels from being painted under the scroll bar.
    dc->PushAxisAlignedClip({0, 0, float(area_[2] - (bar_shown_ ? fs->metrics[2] : 0)), float(cy)},
                            D2D1_ANTIALIAS_MODE_ALIASED);
    // One text layout per position in view, not per item. The vector only grows here, so the slots
    // are used again after scrolling.
    if (labels_.size() < size_t(std::max(0, last_in_view_ - first_in_view_ + 1)))
        labels_.resize(size_t(last_in_view_ - first_in_view_ + 1));
    {
        // Held while painting, because the pixels are read straight from the items.
        std::lock_guard<std::recursive_mutex> hold(items_lock);
        for (int i = first_in_view_; i >= 0 && i <= last_in_view_ && i < items.Count(); ++i) {
            const RECT cell = CellRect(i);
            if (update && (cell.right <= update->left || cell.left >= update->right || cell.bottom <= update->top ||
                           cell.top >= update->bottom))
                continue;
            const THUMB_ITEM& item = *items.order[i];
            const D2D1_RECT_F inset{cell.left + o, cell.top + o, cell.right - o, cell.bottom - o};
            if (item.selected) {
                brush->SetColor(fill);
                dc->FillRectangle(F(cell), *brush);
                brush->SetColor(border);
                dc->DrawRectangle(inset, *brush, s);
            }
            if (focused_ && i == items.focus) {
                brush->SetColor(colors->data[13]);
                // On a selected item the focus frame is twice as thick, to stand out from the
                // selection's own border.
                dc->DrawRectangle(inset, *brush, item.selected ? 2 * s : s);
            }
            // The thumbnail, centred in its square and never drawn larger than it is.
            const int x = cell.left + pad_, y = cell.top + pad_;
            if (!item.thumb.empty()) {
                const int w = item.thumb_width, h = item.thumb_height;
                // The longer side is limited to the square and the other follows in proportion:
                // 240 by 160 in a square of 80 becomes 80 by 53. A 50 by 40 thumbnail keeps its
                // size. The minimum of 1 keeps very long, thin pictures from vanishing.
                const int tw = w >= h ? std::min(w, thumb_) : std::max(1, int(std::lrint(double(std::min(h, thumb_)) * w / h)));
                const int th = w >= h ? std::max(1, int(std::lrint(double(h) / w * tw))) : std::min(h, thumb_);
                const D2D1_RECT_F dest{float(x + (thumb_ - tw) / 2), float(y + (thumb_ - th) / 2),
                                       float(x + (thumb_ - tw) / 2 + tw), float(y + (thumb_ - th) / 2 + th)};
                std::shared_ptr<platform::paint::D2DBitmap> bitmap;
                // The stride is four bytes per pixel without padding, so the buffer must hold
                // width * height * 4 bytes.
                if (SUCCEEDED(dc->CreateBitmap({uint32_t(w), uint32_t(h)}, item.thumb.data(), uint32_t(w) * 4, false,
                                               &bitmap))) {
                    dc->DrawBitmap(*bitmap, &dest, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR);
                    brush->SetColor(text);
                    // Pushed out by half a stroke, so the frame surrounds the picture without
                    // covering its edge.
                    dc->DrawRectangle({dest.left - o, dest.top - o, dest.right + o, dest.bottom + o}, *brush, s);
                }
            } else {
                // No thumbnail yet: a sheet with a folded corner stands for the file.
                brush->SetColor(colors->data[17]);
                const float q = thumb_ / 4.0f;
                dc->DrawRectangle({x + q, y + q * 0.5f, x + 3 * q, y + 3.5f * q}, *brush, s);
            }
            const D2D1_RECT_F label{float(cell.left + pad_), float(cell.top + 2 * pad_ + thumb_),
                                    float(cell.left + pad_ + thumb_), float(cell.top + 2 * pad_ + thumb_ + label_h_)};
            DrawTextLayoutColor(&labels_[size_t(i - first_in_view_)], dc, DisplayText(item.name).c_str(), font_index,
                                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX, &label,
                                &text, fs, FALSE);
        }
    }
    dc->PopAxisAlignedClip();
    brush->SetColor(colors->data[focused_ ? 16 : 17]);
    dc->DrawRectangle({o, o, cx - o, cy - o}, *brush, s);
}

void CFileThumbList::GetToolTipText(UINT id) {
    tooltip_text.clear();
    // Reverses the numbering of UpdateVisibleItems: with item 3 first in view, tool 2 means item
    // 4. An index outside the list leaves the text empty.
    const int index = first_in_view_ + int(id) - 1;
    std::lock_guard<std::recursive_mutex> hold(items_lock);
    if (index < 0 || index >= items.Count()) return;
    const THUMB_ITEM& item = *items.order[index];
    const SYSTEMTIME& t = item.capture.local;
    std::wstring date = localization::FormatText(L"%d-%.2d-%.2d %.2d:%.2d:%.2d",
                                                 {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond});
    if (item.capture.hasZone) {
        // The zone is in minutes. The sign is written apart, so -210 gives -03:30 and the division
        // works on a positive number.
        const int z = std::abs(item.capture.zone);
        date += localization::FormatText(L" %c%.2d:%.2d", {item.capture.zone < 0 ? L'-' : L'+', z / 60, z % 60});
    }
    const size_t slash = item.path.rfind(L'/');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : item.path.substr(0, slash);
    // Megapixels come from the pixel count times 0.000001: 4000 by 3000 is shown as 12.0MP.
    tooltip_text = localization::FormatText(
        L"%s: %s\n%s: %d\u00D7%d(%.1fMP), %s\n%s: %s\n%s: %s",
        {DictText(L"IDS_NAME"), DisplayText(item.name), DictText(L"IDS_SIZE"), item.width, item.height,
         item.width * double(item.height) * 0.000001, SizeText(item.size), DictText(L"IDS_DATE"), date,
         DictText(L"IDS_FOLDER"), DisplayText(folder)});
}

// ---- scrolling and input ----

void CFileThumbList::OnVScroll(UINT code, UINT pos, CWnd* bar) {
    CD2DBaseWnd::OnVScroll(code, pos, bar);
    // The base goes first, as the range in view is computed from the bar's position.
    UpdateVisibleItems();
}

BOOL CFileThumbList::OnMouseWheel(UINT flags, short delta, CPoint point) {
    if (!bar_shown_ || delta == 0) return CD2DBaseWnd::OnMouseWheel(flags, delta, point);
    // Moves one row for each wheel message, however large the delta; a negative delta goes down.
    // Without a bar the message is left to the base.
    ScrollTo(bar_.position + (delta < 0 ? 1 : -1) * (cell_h_ + spacing_));
    return TRUE;
}

void CFileThumbList::OnSetFocus(CWnd* old_focus) {
    CD2DBaseWnd::OnSetFocus(old_focus);
    focused_ = true;
    Invalidate(FALSE);
}

void CFileThumbList::OnKillFocus(CWnd* new_focus) {
    CD2DBaseWnd::OnKillFocus(new_focus);
    focused_ = false;
    Invalidate(FALSE);
}

void CFileThumbList::OnLButtonDown(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonDown(flags, point);
    SetFocus();
    const int hit = HitTest(point);
    {
        std::lock_guard<std::recursive_mutex> hold(items_lock);
        if (items.Count() == 0) return;
        // Shift extends a range and Ctrl on an item toggles it. Any other click starts afresh,
        // including a Ctrl click between cells, which just clears the selection.
        if (flags & MK_SHIFT) {
            items.SelectRange(hit);
        } else if ((flags & MK_CONTROL) && hit >= 0) {
            items.Toggle(hit);
        } else {
            items.SelectAll(false);
            if (hit >= 0) items.SelectOnly(hit);
            // Later Shift selections start from the anchor, so it follows a plain click.
            items.anchor = items.focus;
        }
    }
    Invalidate(FALSE);
    if (hit >= 0) EnsureVisible(hit);
    Notify(FTLN_SELCHANGED);
}

void CFileThumbList::OnRButtonUp(UINT flags, CPoint point) {
    CD2DBaseWnd::OnRButtonUp(flags, point);
    const int hit = HitTest(point);
    if (hit < 0) return;
    bool changed = false;
    {
        std::lock_guard<std::recursive_mutex> hold(items_lock);
        // A right click on an item that is already selected keeps the whole selection, so that the
        // menu applies to all of it. On another item, that item is selected alone first.
        if (!items.order[hit]->selected) {
            items.SelectOnly(hit);
            changed = true;
        }
        items.anchor = items.focus = hit;
    }
    if (changed) Notify(FTLN_SELCHANGED);
    Invalidate(FALSE);
    EnsureVisible(hit);
    ShowContextMenu(hit, point);
}

void CFileThumbList::ShowContextMenu(int hit, CPoint point) {
    bool rotatable = false;
    int selected = 0;
    std::wstring path;
    {
        std::lock_guard<std::recursive_mutex> hold(items_lock);
        // Rotation is offered as soon as one selected item is not raw, even in a mixed selection.
        for (const auto& item : items.order)
            if (item->selected) rotatable = rotatable || !item->raw, ++selected;
        // Copied out, because the lock is not held while the menu is open and the list may change
        // meanwhile.
        path = items.order[hit]->path;
    }
    CMenu menu;
    if (!menu.CreatePopupMenu()) return;
    if (rotatable) {
        menu.AppendMenu(MF_STRING, kMenuRotateLeft, DictText(L"IDS_ROTATEL").c_str());
        menu.AppendMenu(MF_STRING, kMenuRotateRight, DictText(L"IDS_ROTATER").c_str());
        menu.AppendMenu(MF_SEPARATOR);
    }
    menu.AppendMenu(MF_STRING, kMenuRemove, DictText(L"IDS_REMOVE").c_str());
    if (selected == 1)
        menu.AppendMenu(MF_STRING, kMenuShow, (DictText(L"IDS_FOLDERBROWSER_COMMAND_SHOWINEXP") + L"\u2026").c_str());
    POINT screen = point;
    ClientToScreen(&screen);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command. Closing the
    // menu without a choice gives 0, which falls to the default case.
    const UINT choice = menu.TrackPopupMenu(TPM_RETURNCMD, screen.x, screen.y, GetParent());
    switch (choice) {
        case kMenuRotateLeft:
        case kMenuRotateRight: RotateSelected(choice == kMenuRotateRight); break;
        case kMenuRemove: RemoveSelected(); break;
        case kMenuShow: ShowInExplorer(path.c_str(), FALSE); break;
        default: break;
    }
}

BOOL CFileThumbList::PreTranslateMessage(MSG* msg) {
    if (msg->hwnd == m_hWnd && msg->message == WM_KEYDOWN) {
        switch (msg->wParam) {
            case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME:
            case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: {
                const int before = items.focus;
                OnKeyDown(UINT(msg->wParam), 1, 0);
                // The key is consumed only if it moved the focus. Otherwise, as with Left on the
                // first item, the message goes on to the base.
                if (items.focus != before) return TRUE;
                break;
            }
            default: break;
        }
    }
    return CD2DBaseWnd::PreTranslateMessage(msg);
}

void CFileThumbList::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    if (ctrl && key == 'A') {
        SelectAll(true);
        return;
    }
    if (key == VK_BACK || key == VK_DELETE) {
        RemoveSelected();
        return;
    }
    int target = -1;
    {
        std::lock_guard<std::recursive_mutex> hold(items_lock);
        const int n = items.Count(), f = items.focus;
        if (n == 0) return CD2DBaseWnd::OnKeyDown(key, repeat, flags);
        // A page is the number of whole rows that fit, at least one, times the columns: 300 / 120
        // gives 2 rows, so 6 items in 3 columns.
        const int page = columns_ * std::max(1, (area_[3] - area_[1]) / std::max(cell_h_, 1));
        switch (key) {
            case VK_PRIOR: target = std::max(f - page, 0); break;
            case VK_NEXT: target = std::min(f + page, n - 1); break;
            case VK_END: target = n - 1; break;
            case VK_HOME: target = 0; break;
            case VK_LEFT: target = f - 1; break;
            case VK_UP: target = f - columns_; break;
            case VK_RIGHT: target = f + 1; break;
            case VK_DOWN: target = f + columns_; break;
            default: return CD2DBaseWnd::OnKeyDown(key, repeat, flags);
        }
        // Page keys were clamped above, but arrow keys that would leave the list do nothing. In 10
        // items of 3 columns, Down from item 8 would be 11 and is ignored.
        if (target < 0 || target >= n) return;
        if (shift) items.SelectRange(target);
        else items.SelectOnly(target);
    }
    EnsureVisible(target);
    Invalidate(FALSE);
    Notify(FTLN_SELCHANGED);
}

void CFileThumbList::OnChar(UINT ch, UINT, UINT) {
    // Control characters such as Tab, Enter and Escape are not part of a name.
    if (ch < 0x20) return;
    int found = -1;
    {
        std::lock_guard<std::recursive_mutex> hold(items_lock);
        if (items.Count() == 0) return;
        if (type_ahead_start_ < 0) type_ahead_start_ = items.focus;
        const std::wstring typed(1, wchar_t(ch));
        // Repeating a single letter searches for it again from the focused item, so it can move on
        // to another match. Other letters lengthen the prefix and keep the first start: D then O
        // looks for "do" from where typing began.
        if (type_ahead_.size() == 1 && std::towlower(type_ahead_[0]) == std::towlower(wchar_t(ch)))
            type_ahead_start_ = items.focus;
        else
            type_ahead_ += typed;
        found = items.FindByPrefix(type_ahead_, type_ahead_start_);
        if (found >= 0) items.SelectOnly(found);
    }
    if (found >= 0) {
        EnsureVisible(found);
        Invalidate(FALSE);
        Notify(FTLN_SELCHANGED);
    } else {
        QApplication::beep();  // no name starts so
    }
    // Set again at each character, so the prefix lasts until 500 ms after the last one.
    SetTimer(kTypeAheadTimer, 500);
}

void CFileThumbList::OnTimer(UINT_PTR id) {
    if (id != kTypeAheadTimer) return CD2DBaseWnd::OnTimer(id);
    KillTimer(kTypeAheadTimer);
    // The next character then begins a new prefix, with the search start taken from the focus of
    // that moment.
    type_ahead_.clear();
    type_ahead_start_ = -1;
}

LRESULT CFileThumbList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LV_THUMB_RESULTS) {
        TakeResults();
        return 0;
    }
    return CD2DBaseWnd::WindowProc(message, wParam, lParam);
}

// ---- order, selection and removal ----

void CFileThumbList::Sort(int key, bool ascending) {
    bool changed;
    {
        std::lock_guard<std::recursive_mutex> hold(items_lock);
        // Requests and results name items by index, and sorting changes what an index means. Older
        // ones are voided under the same lock that covers the sort, so the worker cannot read a
        // new order with an old request.
        NextGeneration();
        changed = items.Sort(key, ascending);
        if (changed)
            for (auto& item : items.order) item->thumb.clear();
    }
    // Finds the emptied thumbnails missing and so starts the refresh.
    UpdateLayout();
    if (changed) Notify(FTLN_SELCHANGED);
}

void CFileThumbList::SelectAll(bool select) {
    {
        std::lock_guard<std::recursive_mutex> hold(items_lock);
        if (items.Count() == 0) return;
        items.SelectAll(select);
    }
    if (IsWindowVisible()) Invalidate(FALSE);
    Notify(FTLN_SELCHANGED);
}

void CFileThumbList::RemoveSelected() {
    {
        std::lock_guard<std::recursive_mutex> hold(items_lock);
        if (items.Count() == 0 || items.selected_count == 0) return;
        // Marks that are already set are kept, so those items leave in the same pass as the
        // selected ones.
        for (auto& item : items.order) item->remove_mark = item->remove_mark || item->selected;
    }
    RemoveMarked();
}

void CFileThumbList::RemoveMarked() {
    int focus;
    {
        std::lock_guard<std::recursive_mutex> hold(items_lock);
        if (items.Count() == 0) return;
        // Removal shifts the indexes, so waiting requests and results must be voided before the
        // items move.
        NextGeneration();
        items.RemoveMarked();
        focus = items.focus;
    }
    // Without a window only the items change; there is nothing to lay out and no parent to tell.
    if (!m_hWnd) return;
    UpdateLayout();
    // The focus was copied under the lock, and it is brought into view only after the layout has
    // the new row count.
    EnsureVisible(focus);
    Notify(FTLN_CONTENTCHANGED);
    Notify(FTLN_SELCHANGED);
}

void CFileThumbList::RemoveAll() {
    {
        std::lock_guard<std::recursive_mutex> hold(items_lock);
        NextGeneration();
        if (items.Count() == 0) return;
        items.RemoveAll();
    }
    if (!m_hWnd) return;
    UpdateLayout();
    Notify(FTLN_CONTENTCHANGED);
    Notify(FTLN_SELCHANGED);
}

void CFileThumbList::OnFileProcessed(const std::wstring& path) {
    std::lock_guard<std::recursive_mutex> hold(items_lock);
    // Only marks the item; it stays in the list until RemoveMarked runs.
    items.MarkPath(path);
}

// ---- thumbnails ----

void CFileThumbList::SetHighQualityPreview(bool on) {
    // The exchange stores the new value and returns the old one in a single step, so setting the
    // same value again costs nothing.
    if (high_quality_.exchange(on) == on) return;
    // This finds thumbnails of the other quality and starts a refresh. The old ones stay on screen
    // until their replacements arrive.
    if (m_hWnd) UpdateVisibleItems();
}

void CFileThumbList::RefreshPreviews() {
    if (!thread_.joinable() || first_in_view_ < 0) return;
    // The new generation voids the chain in progress, and this one request starts another from the
    // first cell in view. Callers that want existing thumbnails made again must clear them first.
    Post(first_in_view_, NextGeneration());
}

void CFileThumbList::Post(int index, unsigned generation) {
    {
        std::lock_guard<std::mutex> hold(queue_lock_);
        requests_.push_back({index, generation});
    }
    queue_ready_.notify_one();
}

// The worker's loop handles one cell per request and then queues the next, so that a scroll or a
// new refresh can take over between two thumbnails.
void CFileThumbList::ThreadBody() {
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> hold(queue_lock_);
            // The condition is tested again after each wake-up, so a wake-up without work just
            // goes back to waiting. Quit is looked at first and leaves any queued requests undone.
            queue_ready_.wait(hold, [&] { return quit_ || !requests_.empty(); });
            if (quit_) return;
            request = requests_.front();
            requests_.pop_front();
        }
        // A newer request voids the rest of an older chain.
        if (request.generation != generation_) continue;
        THUMB_RESULT result;
        result.generation = request.generation;
        result.index = request.index;
        std::wstring path;
        bool wanted = false;
        // Read once, so the test for a wanted thumbnail and the making of it use the same quality
        // even if the setting changes in between.
        const bool quality = high_quality_;
        {
            // The lock covers only the copying of id and path. The slow work in MakeThumbnail runs
            // without it, so the window can go on painting and taking input.
            std::lock_guard<std::recursive_mutex> hold(items_lock);
            if (request.index >= items.Count()) continue;
            const THUMB_ITEM& item = *items.order[request.index];
            result.id = item.id;
            path = item.path;
            wanted = item.thumb.empty() || item.thumb_high_quality != quality;
        }
        if (wanted && MakeThumbnail(path, large_side_, quality, result)) {
            bool post = false;
            {
                std::lock_guard<std::mutex> hold(queue_lock_);
                results_.push_back(std::move(result));
                // One message serves a whole batch: if five results are ready before the window
                // gets to it, only the first posts. The flag stays set until TakeResults collects
                // them.
                post = !results_posted_;
                results_posted_ = true;
            }
            if (post) ::PostMessage(hwnd_for_thread_, WM_LV_THUMB_RESULTS, 0, 0);
        }
        // The chain goes on even if this thumbnail was not needed or could not be made. It ends at
        // the last cell in view, or when scrolling has moved this cell out of the range.
        if (request.index >= first_in_view_ && request.index < last_in_view_)
            Post(request.index + 1, request.generation);
    }
}

void CFileThumbList::TakeResults() {
    std::vector<THUMB_RESULT> taken;
    {
        std::lock_guard<std::mutex> hold(queue_lock_);
        // The swap keeps the queue lock short. The flag is reset under the same lock, so a result
        // added afterwards posts a new message instead of being left waiting.
        taken.swap(results_);
        results_posted_ = false;
    }
    const int first = first_in_view_, last = last_in_view_;
    std::lock_guard<std::recursive_mutex> hold(items_lock);
    for (THUMB_RESULT& r : taken) {
        // The list may have changed or scrolled since the thumbnail was made. Taking one for a
        // cell out of view would also bring back memory that ReleaseOutOfView had freed.
        if (r.generation != generation_ || r.index < first || r.index > last || r.index >= items.Count()) continue;
        THUMB_ITEM& item = *items.order[r.index];
        // The index alone does not prove it is the same file, so the id copied when the request
        // was handled must match too.
        if (item.id != r.id) continue;
        item.thumb = std::move(r.pixels);
        item.thumb_width = r.width;
        item.thumb_height = r.height;
        item.thumb_high_quality = r.high_quality;
        const RECT cell = CellRect(r.index);
        // Only the cell that got a picture is repainted.
        InvalidateRect(&cell, FALSE);
    }
}

}  // namespace LVCTRL
