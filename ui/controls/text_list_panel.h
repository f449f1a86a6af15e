// A sub-panel that shows a list with one current item as rows of one or two texts (the
// undo histories: each step's operation and its value). It is as high as its rows, which
// fill it from the bottom up; the current row is highlighted, the row under the pointer
// tinted, and clicks, double clicks and right clicks on a row go to the derived panel.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "ui/controls/single_select_list.h"
#include "ui/controls/subpanel.h"

namespace LVCTRL {

class CTextListPanel : public CSubPanel {
public:
    int column_mode = 0;  // the second column's share: 1 a fifth, 2 a third, else a quarter
    int first_width = 0, second_width = 0;
    int64_t hover = -1;
    ISingleSelectList* source = nullptr;  // not owned

    CTextListPanel(ISingleSelectList* source, int column_mode);

    virtual void OnItemClick(int64_t /*index*/) {}
    virtual void OnItemContextMenu(int64_t /*index*/, int /*screen_x*/, int /*screen_y*/) {}
    virtual void OnItemDoubleClick(int64_t /*index*/) {}

    int CalcHeight(ThemeFontSet* font_set) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
    // The two texts of the row drawn last (the top row shown) as drawn, ellipses included;
    // empty ones where nothing was drawn.
    const std::wstring& ShownFirst() const { return shown_[0]; }
    const std::wstring& ShownSecond() const { return shown_[1]; }

protected:
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;

private:
    int64_t Count() const;
    bool HoverValid() const { return source && static_cast<uint64_t>(hover) < static_cast<uint64_t>(Count()); }
    // The widths of the two texts' boxes in a row: the value takes what the name leaves.
    std::pair<int, int> ColumnsFor(const std::wstring& first, const std::wstring& second, ThemeFontSet* fs);
    CTextLayoutCache first_layout_, second_layout_, measure_layout_;
    std::wstring shown_[2];
};

}  // namespace LVCTRL
