// The list of the open photo's masks in the mask panel, newest at the top: each row shows
// the mask's name and four command icons (delete, rename, feather, hide or show). The
// current mask is highlighted and the row under the pointer lit; over an icon the row
// shows the command's label. A click makes the row's mask current (the parent hears
// WM_COMMAND code 3) and runs the command under the pointer; a double click on the name
// renames the mask. The masks are read from the history's current edit state and changed
// only through the application's mask operations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/edit_state.h"
#include "editor/panels/editor_host.h"
#include "ui/controls/button_image.h"
#include "ui/framework/d2d_window.h"
#include "ui/framework/text_layout_cache.h"

class CMaskListPanel : public LVCTRL::CD2DBaseWnd {
public:
    static constexpr UINT kId = 1003;
    static constexpr WORD kMaskSelected = 3;  // the notification code of a click on a row
    static constexpr int kDelete = 0, kRename = 1, kFeather = 2, kHideShow = 3;
    static constexpr int kMaxNameLength = 50;

    struct Command {
        std::wstring label;
        const wchar_t* icon;
        const wchar_t* hot_icon;
    };

    IEditorHost* host;
    int name_width = 0;
    int64_t hover_row = -1;  // list index under the pointer
    int hover_command = -1;  // 0-3 over a command cell of the hover row
    EDIT_STATE* edit_state = nullptr;
    std::vector<MASK_ITEM>* masks = nullptr;
    Command commands[4];

    explicit CMaskListPanel(IEditorHost* host);

    virtual BOOL Create(CWnd* parent);
    // m + n (R + m) for n masks; 2 m without any.
    int GetHeight(ThemeFontSet* font_set);
    // Points the panel at the history's current edit state, lays out and repaints.
    void Refresh();
    // The row gap (3 pixels at 96 DPI).
    static int RowGap(const ThemeFontSet* font_set) { return font_set->ScaleY(3); }
    // The list index of a client point's row and the command cell under it (-1 for none).
    void HitTest(POINT point, int64_t& row, int& command);
    // The commands' labels as the row of `mask` shows them.
    std::wstring CommandLabel(int command, const MASK_ITEM& mask) const;

    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
    HRESULT CreateDeviceResources() override;
    void DiscardDeviceResources() override;
    void OnMonitorProfileChanged(CWICColorContext* monitor_context) override;

protected:
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;

private:
    size_t Count() const { return masks ? masks->size() : 0; }
    void RenameHoverMask();
    LVCTRL::CButtonImage icons_;
    LVCTRL::CTextLayoutCache layout_;
};
