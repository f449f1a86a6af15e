// The editor's one top-level window, base part: a panel host (four dock bars around the
// centre) with the image display area, the menu bar, the placeholder of the empty editor
// with its "Open" area, command forwarding to the application, dropped files and the
// start-up file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/window/main_menus.h"
#include "app/window/placeholder_wnd.h"
#include "develop/raw_tone_data.h"
#include "imageview/display_area.h"
#include "ui/controls/panel_host.h"

class CWICColorContext;
class CRenderBridge;

namespace LVCTRL {

// The main window opens the first path of the application's start-up list.
inline constexpr UINT WM_LV_OPEN_STARTUP_FILES = 0x429;
inline constexpr UINT WM_LV_SHOW_SHADOW_CLIPPING = 0x41A;
inline constexpr UINT WM_LV_SHOW_HIGHLIGHT_CLIPPING = 0x41B;

class CEditorMainWnd : public CPanelHost {
public:
    static constexpr UINT kCentreId = 1008;       // the image display area
    static constexpr UINT kPlaceholderId = 1009;

    CImageDisplayArea display_area;  // the before window and the main image window
    CPlaceholderWnd placeholder;      // the centre while no photo is open
    MainMenus menus;
    int empty_mode = 1;
    int clipping_flags = 0;

    CEditorMainWnd();
    ~CEditorMainWnd();

    // Hidden top-level window "PanelHost" at the rectangle (screen pixels).
    virtual BOOL CreateMainWnd(const RECT& rect);
    virtual void SetEmptyMode(bool empty);
    virtual void BuildMenu();
    // Opens the photo, or asks for one with the open dialog when the path is empty.
    virtual void OpenImage(const std::wstring&) {}
    // Stores the clipping flags (bit 0 shadows, bit 1 highlights) and shows them in both
    // image windows.
    void SetClippingFlags(int flags);
    // What the popups show (the editor overrides it with its document's state).
    virtual MenuState CurrentMenuState();
    // The View menu's layouts and zooms (300-307), as the display-area bar's buttons do
    // them; nothing while the centre is not the display area or its bar is disabled.
    void ViewCommand(WORD id);

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    BOOL CreateCenterWnds() override;
    // The display area's bar while the display area is the centre.
    int CenterBarHeight() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // The display area and the main image window render through the bridge (the base
    // renders nothing).
    void RenderThrough(CRenderBridge& bridge);
    // The window showing the edited photo (what the navigator follows).
    CImageWnd* MainImageWnd() { return &display_area.main_wnd; }
    // The window beside it showing the unedited photo.
    CImageWnd* BeforeImageWnd() { return &display_area.before_wnd; }
    // The edited photo (display, source, unedited), shown with the tone record and
    // colour-managed from the working profile; or nothing.
    void SetImages(CImageDataInfo* display, CImageDataInfo* source, CImageDataInfo* unedited,
                   const RAW_TONE_DATA& tone, const CWICColorContext* working_profile);
    void ClearImages();
    bool HasImage() const;
    // The render-thread priority of the main image window's next live preview.
    void SetRenderPriority(int priority);
    // Frames the main image window has painted (the automation's frame rate).
    uint64_t MainViewPaints() const;
    // On: the single view without tags, remembering the view it had; off: that view back.
    void ForceSingleView(int on);
    // Told of each frame the main image window renders, on the thread that rendered it;
    // may be empty.
    std::function<void(const CImageDataInfo& frame)> frame_rendered;
    // A render of the display area found no memory for its frame (on that render's thread).
    std::function<void()> render_failed;
    // One live-preview phase of the main image window (nothing without an image).
    void BeginLivePreview();
    void UpdateLivePreview();
    void EndLivePreview();

    // The keyboard focus to the centre: the main image window when the centre is the
    // display area (its tools take the keys), else the centre window itself.
    int SetDefaultFocus() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL system_menu) override;
    void OnSetFocus(CWnd* old_focus) override;
    void OnWindowPosChanged(WINDOWPOS* pos) override;
    // Enabled again (a dialog or a job let go of it): a close or a hand-over put off
    // meanwhile may go now.
    void OnEnable(BOOL enable) override;
    using CBaseWnd::OnDropFiles;
    void OnDropFiles(std::vector<std::wstring>* paths) override;
    // The four dock panels (those that exist) enabled or not.
    void EnableDockPanels(bool enable);

private:
    // The start-up photo waits for a maximise on its way, at most this many times this long.
    static constexpr UINT_PTR kStartupSizeTimer = 0x5157;
    static constexpr int kStartupSizeWaits = 50, kStartupSizeWaitMs = 20;

    void CountMainViewPaints();
    bool MaximiseOnItsWay();

    int startup_size_waits_ = 0;

    RAW_TONE_DATA tone_;  // the record both image windows point at
    int remembered_view_ = -1;
    void ShowClipping(int flags);
    class PaintCounter;
    std::unique_ptr<PaintCounter> paints_;
};

}  // namespace LVCTRL
