// LVCTRL::CNaviPanel: the "Navigator" section of the right-hand panels. Its body
// shows a small copy of the bound image window's picture with the outline of the part
// that window shows; pressing or dragging in it moves that window's view there. The
// copy is remade from the picture once it has been still for 500 ms (at once when the
// window asks), always from a reduced copy, never the full image. UI thread only.
#pragma once

#include "imageview/image_wnd.h"
#include "imageview/navi_rect_tool.h"
#include "imageview/navigator_ctrl.h"
#include "ui/controls/accordion.h"

namespace LVCTRL {

class CNaviSubPanel : public CSubPanel {
public:
    CImageWnd preview{0};
    IMGWND_TOOL::CNaviRectTool* tool = nullptr;  // attached to the preview; not owned
    CWnd* notify_wnd = nullptr;                  // told when a resize wants a new copy

    int CalcHeight(ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    void DestroyChildren() override;
};

class CNaviPanel : public CAccordionTitlePanel, public INavigatorCtrl {
public:
    // Posted by the body after a resize: the bound window sends codes 3 and 4 again.
    static constexpr UINT WM_LV_NAVI_RELAYOUT = WM_USER + 18;
    enum : UINT_PTR { IDT_REFRESH = 101 };
    static constexpr UINT kRefreshDelayMs = 500;

    CNaviSubPanel body;
    IMGWND_TOOL::CNaviRectTool rect_tool;
    // Makes the picture the preview copies instead of the bound window's own images: the
    // photo as edited, which those images are not until a frame renders them. Its pixels
    // are shown as they are (no raw-exposure tones). May be empty; false: the window's.
    std::function<bool(CImageDataInfo& picture)> develop;
    // Two copies each, so the preview never shows a buffer being rewritten.
    CImageDataInfo copies[2], mask_copies[2];
    int current_copy = 0;
    int pending_new_image = 0;

    CNaviPanel();
    ~CNaviPanel() override;

    // Follows the window (null: none) and has it send codes 3 and 4 when it does.
    void Bind(CImageWnd* wnd);
    // Remakes the copy from the bound window's picture now.
    void Refresh();

    void NotifyImageChanged(int new_image, int immediate) override;
    void NotifyViewChanged(const float view[4], int width, int height, int zoom_mode, int step) override;
    void SetDisabled(int disabled) override;
    void NotifyShowOriginal(int) override {}

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
};

}  // namespace LVCTRL
