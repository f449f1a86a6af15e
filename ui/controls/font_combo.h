// The font-family picker: a menu combo box of the installed families whose drop-down is a
// topmost popup list in which every name is drawn in its own typeface, scrolled, moved by
// the navigation keys and searched by typing the first letters of a name.
#pragma once

#include <string>

#include "ui/controls/menu_combo.h"
#include "ui/controls/scroll_wnd.h"

namespace LVCTRL {

class CFontComboBox;

class CFontPopupListChild : public CFixedHeightPanel {
public:
    static constexpr UINT_PTR kSearchTimer = 100;  // 500 ms: the typed search starts again

    CFontComboBox* combo = nullptr;
    int current_row = 0;
    std::wstring search;

    // Rows of 24 pixels at 96 DPI.
    static int RowHeight(ThemeFontSet* font_set) { return font_set->ScaleY(24); }
    // Shows the current row and the four below it.
    void EnsureVisible();

    int GetFixedHeight(ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

protected:
    void OnTimer(UINT_PTR id) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;

private:
    // Closes the popup, then chooses the row when it is new.
    void Commit(int row);
};

class CFontPopupList : public CD2DBaseWnd {
public:
    CScrollWnd scroll{0, 0};  // id 1000
    CFontPopupListChild list;
    CFontComboBox* combo = nullptr;
    int closing = 0;

    // Opens below (or above) the combo, right-aligned with it; false when the window
    // cannot be made.
    virtual BOOL Create();
    // Destroys the window and hands the focus back to the combo.
    void Close();

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;

protected:
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
};

class CFontComboBox : public CMenuComboBox {
public:
    CFontPopupList popup;
    int widest_name = 0;
    UINT measured_dpi = 0;

    CFontComboBox();

    // The widest family name at the current DPI (measured again only after a DPI change).
    void MeasureNames();
    // Makes the row the choice when it is a new one, and tells the parent.
    void ChooseRow(int row);

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
};

}  // namespace LVCTRL
