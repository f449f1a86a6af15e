// LVCTRL::CImageDisplayArea: the editor's central window. Two linked image windows
// (the unedited "before" and the edited main window) laid out alone, side by side or
// one above the other, with the display-area bar along the bottom. The main window's
// render requests go to the area's render function. UI thread only.
#pragma once

#include "imageview/ida_panel.h"
#include "imageview/image_wnd.h"

class CWICColorContext;

namespace LVCTRL {

class CImageDisplayArea : public CD2DBaseWnd {
public:
    enum : UINT { ID_BEFORE = 1000, ID_MAIN = 1001, ID_BAR = 1002 };
    enum : int { VIEW_SINGLE = 0, VIEW_LEFT_RIGHT = 1, VIEW_TOP_BOTTOM = 2 };

    CImageWnd before_wnd{1};
    CImageWnd main_wnd{1};
    CIDAPanel bar;
    // Called for the main window's IWN_RENDER; may be empty (no frame is produced).
    RenderCallback render_callback;
    // Told the main window's new scale whenever its zoom changes; may be empty.
    std::function<void(double scale)> scale_callback;
    int view_mode = VIEW_SINGLE;
    // The last SetImages showed an unedited image beside the edited one.
    int has_before = 0;

    CImageDisplayArea();

    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    // Shows an edited image and its unedited counterpart (the source when there is no
    // unedited image); non-zero on success. A failure of the before window leaves the
    // main window unchanged. Images are not owned (the image window's rules).
    int SetImages(CImageDataInfo* display, CImageDataInfo* source, CImageDataInfo* unedited, int render_now);
    void ClearImages();
    void FlushRescale(int wait);
    // Colour-manages both windows from the working profile (null: none); the readout's
    // sRGB values follow the same profile.
    void SetMonitorProfile(const CWICColorContext* working_profile);
    // 0 single, 1 before and after left and right, 2 top and bottom; other values are ignored.
    void SetViewMode(int mode);

    // The rectangles (x, y, width, height) of the bar, the before and the main window
    // for a client of cx x cy at the DPI: the layout rules in one place.
    struct Layout {
        RECT bar, before, main;
    };
    static Layout ComputeLayout(int mode, int cx, int cy, UINT dpi);

    int SetDefaultFocus() override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void DestroyChildren() override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void ApplyViewMode(int mode);
    // Gives the before window the picture it was spared while hidden.
    void ShowPendingBefore();

    CImageDataInfo* pending_before_ = nullptr;  // the before picture, not yet handed over
};

}  // namespace LVCTRL
