/*
 * Wraps the image display area as the centre of the main window and connects it to the render
 * bridge. Create wires the callbacks once; afterwards a render request goes from a window through
 * the bridge, and `frame_rendered` hears of full-view frames. SetImages and ClearImages switch the
 * picture together with the tone data the windows point to, and the live preview calls do nothing
 * while no image is shown.
 */
#include "app/main_centre.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include "app/render_bridge.h"
#include "imageview/display_area.h"

namespace LVCTRL {

// Counts the main view's paint events from outside the widget and passes each event on, so
// painting is not affected.
class CMainCentre::PaintCounter : public QObject {
public:
    uint64_t count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return QObject::eventFilter(watched, event);
    }
};

CMainCentre::CMainCentre() : area_(std::make_unique<CImageDisplayArea>()) {}

CMainCentre::~CMainCentre() = default;

bool CMainCentre::Create(CWnd* parent, UINT id, CRenderBridge& bridge) {
    if (!area_->Create({0, 0, 10, 10}, parent, id)) return false;
    // The callbacks keep a reference to the bridge and this object's address, so both must outlive
    // any render. `frame_rendered` is looked up at each call and can therefore be set after
    // Create.
    area_->render_callback = [&bridge, this](CImageWnd*, CImageDataInfo* destination, CImageDataInfo* source,
                                             double scale, int x, int y, CImageDataInfo* full_image) {
        bridge.RenderEditorImage(destination, source, scale, x, y, full_image);
        // Thumbnail renders (no full image) are not frames of the view.
        if (full_image && frame_rendered) frame_rendered(*destination);
    };
    // The main window's own copy makes its live previews render on its render thread;
    // through the area alone they would render on the UI thread, one frame per move.
    area_->main_wnd.render_callback = area_->render_callback;
    area_->main_wnd.render_margin_callback = [&bridge](double scale, int width, int height) {
        return bridge.GetEditorRenderMargin(scale, width, height);
    };
    // The render threads read the zoom from the bridge, never from the window.
    area_->scale_callback = [&bridge](double scale) { bridge.SetMainWindowZoom(scale); };
    if (QWidget* widget = area_->main_wnd.GetWidget()) {
        paints_ = std::make_unique<PaintCounter>();
        widget->installEventFilter(paints_.get());
    }
    return true;
}

CWnd* CMainCentre::Window() { return area_.get(); }

// Reads 0 until Create has found a widget to watch.
uint64_t CMainCentre::MainViewPaints() const { return paints_ ? paints_->count : 0; }

CImageWnd* CMainCentre::MainImageWnd() { return area_ ? &area_->main_wnd : nullptr; }

CImageWnd* CMainCentre::BeforeImageWnd() { return area_ ? &area_->before_wnd : nullptr; }

void CMainCentre::SetImages(CImageDataInfo* display, CImageDataInfo* source, CImageDataInfo* unedited,
                            const RAW_TONE_DATA& tone, const CWICColorContext* working_profile) {
    // The windows are given the address of this member, not of the caller's data, so the caller's
    // tone data need not outlive the call. It is filled before the images are set, so they arrive
    // with their own tone data in place.
    tone_ = tone;
    area_->SetMonitorProfile(working_profile);
    area_->before_wnd.SetRawExposurePreview(&tone_);
    area_->main_wnd.SetRawExposurePreview(&tone_);
    area_->SetImages(display, source, unedited, 1);
}

void CMainCentre::ClearImages() {
    // The images go first, so that neither window still has a picture when its tone pointer
    // becomes null.
    area_->ClearImages();
    area_->before_wnd.SetRawExposurePreview(nullptr);
    area_->main_wnd.SetRawExposurePreview(nullptr);
}

bool CMainCentre::HasImage() const { return area_->main_wnd.GetDisplayImage() != nullptr; }

void CMainCentre::ForceSingleView(int on) {
    if (!area_) return;
    if (on) {
        // Only the first call stores the mode: with view_mode 2, a second call with `on` set keeps
        // the 2 instead of storing the forced single view, and switching off then restores 2.
        if (remembered_view_ < 0) remembered_view_ = area_->view_mode;
        area_->SetViewMode(CImageDisplayArea::VIEW_SINGLE);
        area_->main_wnd.EnableTags(0);
        return;
    }
    // Switching off with nothing remembered leaves the view as it is and just enables the tags.
    if (remembered_view_ >= 0) area_->SetViewMode(remembered_view_);
    remembered_view_ = -1;
    area_->main_wnd.EnableTags(1);
}

void CMainCentre::SetRenderPriority(int priority) { area_->main_wnd.render_priority = priority; }

void CMainCentre::BeginLivePreview() {
    // The display image is the test for all three preview calls, so an end that comes after
    // ClearImages is dropped.
    if (HasImage()) area_->main_wnd.BeginLivePreview();
}

void CMainCentre::UpdateLivePreview() {
    if (HasImage()) area_->main_wnd.UpdateLivePreview();
}

void CMainCentre::EndLivePreview() {
    if (HasImage()) area_->main_wnd.EndLivePreview();
}

}  // namespace LVCTRL
