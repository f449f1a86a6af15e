// The system's drop-down selector: a field showing the chosen text right-aligned beside a
// small pair of up/down arrows, opening a popup menu of every choice when clicked. The
// choices are held in groups (menu sections between separators), a choice addressed by
// group and index; a changed choice reaches the parent as WM_COMMAND CBN_SELCHANGE, except
// between BeginUpdate and EndUpdate, which report at most one change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/controls/connected_ctrl.h"
#include "ui/framework/d2d_window.h"

class CMenu;

namespace LVCTRL {

using CComboBoxStringGroup = std::vector<std::wstring>;

class CMenuComboBox : public CD2DBaseWnd, public IConnectedCtrl {
public:
    static constexpr int kGroupStride = 1000;  // menu command = index + 1000 x group + 1

    int show_text = 1;
    int auto_size = 0;
    int keep_left_edge = 1;
    int maximum_width = 0xffff;
    int silent = 0;
    int arrow_size = 2;
    std::vector<CComboBoxStringGroup> groups;
    int64_t selected_index = -1;
    int64_t selected_group = -1;
    CMenu* menu = nullptr;  // exists only while the menu is shown
    int locked = 0;
    int64_t saved_index = -1, saved_group = -1;

    // The rectangle at least 10 high; no window name.
    virtual BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    // How a choice reads in the field and the menu; unchanged in the base.
    virtual void FormatChoiceText(std::wstring& /*text*/) {}
    // Whether a choice from the menu may become the selection.
    virtual BOOL CanSelect(int64_t index, int64_t group);

    // Appends (or puts first) a string in a group, creating missing groups; the first string
    // of an empty box becomes the choice. The new string's index.
    int64_t AddString(const std::wstring& text, int64_t group, bool at_front);
    // Shows the chosen text, sizes the box when asked, and tells the parent unless silent.
    void ApplySelection();
    // Between the two, choices change only the fields; EndUpdate reports a changed choice once.
    void BeginUpdate();
    void EndUpdate();
    // Removes group 2 when more than two groups exist; 0 otherwise.
    int RemoveGroup();
    void AutoSizeToText(ThemeFontSet* font_set, BOOL keep_left, int max_width);
    // The chosen string, or null.
    const std::wstring* SelectedString() const;
    // Chooses the pair when it is valid, allowed and new, and applies it; whether it did.
    bool ChooseFromMenu(UINT command);

    int OnConnectedNotify(IConnectedCtrl* source, int code, int* value) override;
    void SetHot(int on) override;
    void OnMouseEnter(UINT flags, CPoint point) override;
    UINT GetDrawTextFlags() override;
    void GetHorzTextMargins(int margins[2], ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;

    // The device unit of the window's DPI.
    int Unit();

private:
    void ShowText(bool notify);
};

}  // namespace LVCTRL
