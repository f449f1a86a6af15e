/*
 * Draws the entries of a list source from the bottom up, index 0 lowest, and turns pointer
 * positions back into indices. CalcHeight, OnRender and OnMouseMove share one row pitch, the row
 * height plus three scaled pixels, and have to change together. LayoutChildren sets the column
 * shares that ColumnsFor adapts to the two texts of a row while drawing. OnMouseMove stores the
 * row under the pointer in hover, and the click handlers act on that stored index rather than on
 * their own point.
 */
#include "ui/controls/text_list_panel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace LVCTRL {

CTextListPanel::CTextListPanel(ISingleSelectList* list, int mode) : column_mode(mode), source(list) { veil = 1; }

namespace {

constexpr float kUnboundedWidth = 65535.0f;

// An empty text was not drawn, so the cache may still hold the layout of an earlier row; returning
// early keeps that row's text from being reported.
std::wstring ShownText(const CTextLayoutCache& cache, const std::wstring& text) {
    if (text.empty() || !cache.layout) return {};
    const std::vector<std::wstring> lines = cache.layout->ShownLines();
    return lines.empty() ? std::wstring() : lines.front();
}

}  // namespace

// A missing source or a negative count reads as an empty list. A result above 0 therefore also
// proves that source is set, which OnRender relies on.
int64_t CTextListPanel::Count() const { return source ? std::max<int64_t>(source->GetCount(), 0) : 0; }

int CTextListPanel::CalcHeight(ThemeFontSet* fs) {
    const int64_t n = Count();
    const int p = fs->ScaleY(1);
    if (n < 1) return fs->ScaleY(6);
    // Computed in 64 bits and capped, so a very long list cannot overflow the int. With p = 1 and
    // a row height of 20, two rows need 3 + 2 * 23 = 49 pixels.
    const int64_t h = 3 * p + n * (3 * p + fs->metrics[3]);
    return static_cast<int>(std::min<int64_t>(h, 0x7FFFFFF));
}

void CTextListPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSubPanel::LayoutChildren(cx, cy, fs);
    const double share = column_mode == 1 ? 0.2 : column_mode == 2 ? 1.0 / 3.0 : 0.25;
    // Three margins come off: left, right and the one between the columns. In mode 1 with cx = 230
    // and a margin of 10, 200 pixels remain and split into 160 and 40.
    const int available = cx - 3 * fs->metrics[5];
    first_width = static_cast<int>(std::nearbyint((1.0 - share) * available));
    second_width = available - first_width;
}

void CTextListPanel::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                              ThemeFontSet* fs, const ThemeColorTable* colors) {
    CSubPanel::OnRender(dc, cx, cy, update, fs, colors);
    const int64_t n = Count();
    if (n < 1) return;
    const int p = fs->ScaleY(1), row = fs->metrics[3], m = fs->metrics[5], pitch = row + 3 * p;
    const int64_t current = source->GetCurrentIndex();
    const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
    D2D1_COLOR_F tint = colors->data[1];
    tint.a = 0.0625f;
    std::wstring first, second;
    shown_[0].clear();
    shown_[1].clear();
    for (int64_t i = 0; i < n; ++i) {
        // With cy = 49 and a pitch of 23, row 0 starts at 26 and row 1 at 3.
        const int64_t y64 = cy - (i + 1) * static_cast<int64_t>(pitch);
        if (y64 + row < 0) break;  // the rest lies above the panel
        const float y = static_cast<float>(y64);
        ISingleSelectListItem* item = source->GetItem(i);
        if (!item) continue;
        first.clear();
        second.clear();
        item->GetText(first);
        item->GetValueText(second);
        const D2D1_RECT_F rect{0, y, static_cast<float>(cx), y + row};
        int text_color = 46;
        // The current row keeps its highlight under the pointer too, since the tint is tried only
        // for other rows.
        if (i == current) {
            brush->SetColor(colors->data[24]);
            dc->FillRectangle(rect, *brush);
            text_color = 47;
        } else if (i == hover) {
            brush->SetColor(tint);
            dc->FillRectangle(rect, *brush);
        }
        const D2D1_COLOR_F color = colors->data[text_color];
        // Without a second text the first may run to the right margin; otherwise it ends at its
        // own column.
        float first_right = static_cast<float>(cx - m);
        if (!second.empty()) {
            const auto [first_w, second_w] = ColumnsFor(first, second, fs);
            const D2D1_RECT_F box{static_cast<float>(cx - m - second_w), y, static_cast<float>(cx - m), y + row};
            DrawTextLayoutColor(&second_layout_, dc, second.c_str(), 3, flags | DT_RIGHT, &box, &color, fs, FALSE);
            first_right = static_cast<float>(m + first_w);
        }
        const D2D1_RECT_F box{static_cast<float>(m), y, first_right, y + row};
        DrawTextLayoutColor(&first_layout_, dc, first.c_str(), 3, flags | DT_LEFT, &box, &color, fs, FALSE);
        shown_[0] = ShownText(first_layout_, first);
        shown_[1] = ShownText(second_layout_, second);
        // The separator takes the middle third of the space above the row. For the row at y = 26
        // with p = 1, the line covers 24 to 25; the row at y = 3 gives a gap of 0 and gets none.
        const float gap = y - 3 * p;
        if (gap > 0) {
            brush->SetColor(tint);
            dc->FillRectangle({static_cast<float>(m), gap + p, static_cast<float>(cx - m), gap + 2 * p}, *brush);
        }
    }
}

std::pair<int, int> CTextListPanel::ColumnsFor(const std::wstring& first, const std::wstring& second,
                                               ThemeFontSet* fs) {
    const auto natural = [&](const std::wstring& text) {
        // The width is practically unbounded, so the metrics give the text's full width, rounded
        // up to whole pixels.
        const float box[2] = {kUnboundedWidth, static_cast<float>(fs->metrics[3])};
        if (text.empty() || FAILED(measure_layout_.UpdateLayout(text.c_str(), -1, 3, DT_SINGLELINE | DT_NOPREFIX, box,
                                                                  fs, FALSE)))
            return 0;
        DWRITE_TEXT_METRICS metrics{};
        if (FAILED(measure_layout_.layout->GetMetrics(&metrics))) return 0;
        return static_cast<int>(std::ceil(metrics.width));
    };
    // The shares hold only where both texts are too long for the row together; a short name
    // leaves its room to the value, and a short value to the name.
    const int room = first_width + second_width, name = natural(first), value = natural(second);
    int first_w = first_width;
    // Example with shares 150 and 50: texts of 100 and 90 fit and get 110 and 90; 180 and 30 get
    // 170 and 30; 120 and 100 get 120 and 80; 170 and 70 fall back to 150 and 50.
    if (name + value <= room || (value < second_width && name > first_width)) first_w = room - value;
    else if (name < first_width) first_w = name;
    return {first_w, room - first_w};
}

void CTextListPanel::OnMouseMove(UINT flags, CPoint point) {
    CSubPanel::OnMouseMove(flags, point);
    const int64_t n = Count();
    int64_t index = -1;
    if (n > 0 && point.x >= 0 && point.y >= 0 && point.x < client_size[0] && point.y < client_size[1]) {
        ThemeFontSet* fs = ContextInUse()->font_set;
        const int pitch = fs->metrics[3] + 3 * fs->ScaleY(1);
        // Counts from the top, while OnRender counts from the bottom, so the two agree when the
        // panel has the height from CalcHeight. With n = 2 and a pitch of 23, y = 10 gives index 1
        // and y = 30 gives index 0; the cap gives the last few pixels to index 0.
        const int64_t row = std::min<int64_t>(point.y / pitch, n - 1);
        index = n - 1 - row;
    }
    // Repaints only when the row changes, not on every move.
    if (index != hover) {
        hover = index;
        InvalidateRect(nullptr, FALSE);
    }
}

void CTextListPanel::OnMouseLeave() {
    CSubPanel::OnMouseLeave();
    if (Count() > 0) {
        hover = -1;
        InvalidateRect(nullptr, FALSE);
    }
}

void CTextListPanel::OnLButtonDown(UINT flags, CPoint point) {
    CSubPanel::OnLButtonDown(flags, point);
    // A hover of -1 turns into a huge unsigned number in HoverValid, so one comparison rejects
    // both no row and an index past a list that has shrunk.
    if (HoverValid()) OnItemClick(hover);
}

void CTextListPanel::OnRButtonUp(UINT flags, CPoint point) {
    CSubPanel::OnRButtonUp(flags, point);
    if (!HoverValid()) return;
    POINT screen = point;
    // The handler receives screen coordinates, while the message carries client ones.
    ClientToScreen(&screen);
    OnItemContextMenu(hover, screen.x, screen.y);
}

void CTextListPanel::OnLButtonDblClk(UINT flags, CPoint point) {
    CSubPanel::OnLButtonDblClk(flags, point);
    if (HoverValid()) OnItemDoubleClick(hover);
}

}  // namespace LVCTRL
