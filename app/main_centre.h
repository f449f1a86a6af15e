// The centre of the main window: the image display area with its two image windows.
#pragma once

#include <functional>
#include <memory>

#include "develop/raw_tone_data.h"
#include "imageprocess/image_buffer.h"
#include "platform/base/win_types.h"

class CWnd;
class CWICColorContext;
class CRenderBridge;

namespace LVCTRL {

class CImageDisplayArea;
class CImageWnd;

class CMainCentre {
public:
    CMainCentre();
    ~CMainCentre();

    // Creates the display area as the parent's centre window `id`, rendering through the bridge.
    bool Create(CWnd* parent, UINT id, CRenderBridge& bridge);
    CWnd* Window();
    // The window showing the edited photo (what the navigator follows).
    CImageWnd* MainImageWnd();
    // The window beside it showing the unedited photo.
    CImageWnd* BeforeImageWnd();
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
    // One live-preview phase of the main image window (nothing without an image).
    void BeginLivePreview();
    void UpdateLivePreview();
    void EndLivePreview();

private:
    std::unique_ptr<CImageDisplayArea> area_;
    RAW_TONE_DATA tone_;
    int remembered_view_ = -1;
    class PaintCounter;
    std::unique_ptr<PaintCounter> paints_;
};

}  // namespace LVCTRL
