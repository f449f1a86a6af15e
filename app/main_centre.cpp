#include "app/main_centre.h"

#include "app/render_bridge.h"
#include "imageview/display_area.h"

namespace LVCTRL {

CMainCentre::CMainCentre() : area_(std::make_unique<CImageDisplayArea>()) {}

CMainCentre::~CMainCentre() = default;

bool CMainCentre::Create(CWnd* parent, UINT id, CRenderBridge& bridge) {
    if (!area_->Create({0, 0, 10, 10}, parent, id)) return false;
    area_->render_callback = [&bridge](CImageWnd*, CImageDataInfo* destination, CImageDataInfo* source, double scale,
                                       int x, int y, CImageDataInfo* full_image) {
        bridge.RenderEditorImage(destination, source, scale, x, y, full_image);
    };
    area_->main_wnd.render_margin_callback = [&bridge](double scale, int width, int height) {
        return bridge.GetEditorRenderMargin(scale, width, height);
    };
    return true;
}

CWnd* CMainCentre::Window() { return area_.get(); }

CImageWnd* CMainCentre::MainImageWnd() { return area_ ? &area_->main_wnd : nullptr; }

void CMainCentre::SetImages(CImageDataInfo* display, CImageDataInfo* source, CImageDataInfo* unedited,
                            const RAW_TONE_DATA& tone, const CWICColorContext* working_profile) {
    tone_ = tone;
    area_->SetMonitorProfile(working_profile);
    area_->before_wnd.SetRawExposurePreview(&tone_);
    area_->main_wnd.SetRawExposurePreview(&tone_);
    area_->SetImages(display, source, unedited, 1);
}

void CMainCentre::ClearImages() {
    area_->ClearImages();
    area_->before_wnd.SetRawExposurePreview(nullptr);
    area_->main_wnd.SetRawExposurePreview(nullptr);
}

bool CMainCentre::HasImage() const { return area_->main_wnd.GetDisplayImage() != nullptr; }

void CMainCentre::SetRenderPriority(int priority) { area_->main_wnd.render_priority = priority; }

void CMainCentre::BeginLivePreview() {
    if (HasImage()) area_->main_wnd.BeginLivePreview();
}

void CMainCentre::UpdateLivePreview() {
    if (HasImage()) area_->main_wnd.UpdateLivePreview();
}

void CMainCentre::EndLivePreview() {
    if (HasImage()) area_->main_wnd.EndLivePreview();
}

}  // namespace LVCTRL
