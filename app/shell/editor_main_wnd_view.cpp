// The main window's display area: the photo it shows, its live previews and the single
// view that the crop, straighten and lens tools force.
#include "app/shell/editor_main_wnd.h"
#include "app/render/render_bridge.h"

namespace LVCTRL {

void CEditorMainWnd::RenderThrough(CRenderBridge& bridge) {
    display_area.render_callback = [&bridge, this](CImageWnd*, CImageDataInfo* destination, CImageDataInfo* source,
                                                   double scale, int x, int y, CImageDataInfo* full_image) {
        if (!bridge.RenderEditorImage(destination, source, scale, x, y, full_image)) {
            CImageWnd::RejectFrame();
            if (render_failed) render_failed();
            return;
        }
        // Thumbnail renders (no full image) are not frames of the view.
        if (full_image && frame_rendered) frame_rendered(*destination);
    };
    // The main window's own copy makes its live previews render on its render thread;
    // through the area alone they would render on the UI thread, one frame per move.
    display_area.main_wnd.render_callback = display_area.render_callback;
    display_area.main_wnd.render_margin_callback = [&bridge](double scale, int width, int height) {
        return bridge.GetEditorRenderMargin(scale, width, height);
    };
    // The render threads read the zoom from the bridge, never from the window.
    display_area.scale_callback = [&bridge](double scale) { bridge.SetMainWindowZoom(scale); };
}

void CEditorMainWnd::SetImages(CImageDataInfo* display, CImageDataInfo* source, CImageDataInfo* unedited,
                               const RAW_TONE_DATA& tone, const CWICColorContext* working_profile) {
    tone_ = tone;
    display_area.SetMonitorProfile(working_profile);
    display_area.before_wnd.SetRawExposurePreview(&tone_);
    display_area.main_wnd.SetRawExposurePreview(&tone_);
    display_area.SetImages(display, source, unedited, 1);
}

void CEditorMainWnd::ClearImages() {
    display_area.ClearImages();
    display_area.before_wnd.SetRawExposurePreview(nullptr);
    display_area.main_wnd.SetRawExposurePreview(nullptr);
}

bool CEditorMainWnd::HasImage() const { return display_area.main_wnd.GetDisplayImage() != nullptr; }

void CEditorMainWnd::ForceSingleView(int on) {
    if (on) {
        if (remembered_view_ < 0) remembered_view_ = display_area.view_mode;
        display_area.SetViewMode(CImageDisplayArea::VIEW_SINGLE);
        display_area.main_wnd.EnableTags(0);
        return;
    }
    if (remembered_view_ >= 0) display_area.SetViewMode(remembered_view_);
    remembered_view_ = -1;
    display_area.main_wnd.EnableTags(1);
}

void CEditorMainWnd::SetRenderPriority(int priority) { display_area.main_wnd.render_priority = priority; }

void CEditorMainWnd::BeginLivePreview() {
    if (HasImage()) display_area.main_wnd.BeginLivePreview();
}

void CEditorMainWnd::UpdateLivePreview() {
    if (HasImage()) display_area.main_wnd.UpdateLivePreview();
}

void CEditorMainWnd::EndLivePreview() {
    if (HasImage()) display_area.main_wnd.EndLivePreview();
}

}  // namespace LVCTRL
