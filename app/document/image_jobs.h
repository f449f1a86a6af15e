// The image jobs the worker runs for the open document: image operations (resize,
// quarter turns, flips, and the results of the crop, straighten, lens, red-eye,
// blemish, clone and liquify tools), the gradient mask and the full-size output render. The sender
// builds a request on its stack with everything the job reads, so the worker never
// reaches into a window or the document while the UI thread waits; the results come
// back through the request's out fields only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/render/render_bridge.h"
#include "develop/blemish.h"
#include "develop/lens_correction.h"
#include "develop/red_eye.h"
#include "editor/history.h"
#include "imageprocess/geometry.h"
#include "imageprocess/histogram.h"
#include "platform/base/win_types.h"
#include "ui/controls/resize_params.h"
#include "utils/locks.h"
#include "watermark/render/file_info.h"
#include "watermark/wf_model.h"

namespace LVCTRL {

// Image operation codes (also the history operation numbers); 6-10 are the tools'
// (named with the tool toggles).
enum IMAGE_OPERATION : int {
    IMGOP_RESIZE = 1,
    IMGOP_ROTATE_RIGHT = 2,
    IMGOP_ROTATE_LEFT = 3,
    IMGOP_FLIP_HORIZONTAL = 4,
    IMGOP_FLIP_VERTICAL = 5,
    IMGOP_CLONE_HEAL = 11,
    IMGOP_LIQUIFY = 12,
};

struct IMAGE_OPERATION_REQUEST {
    int operation = 0;
    // In: the document's images (the same object when there is no separate before
    // image) and its masks.
    std::shared_ptr<CImageDataInfo> before, edited;
    std::vector<MASK_ITEM> masks;
    // In: what the operation applies, read on the UI thread before the job is posted.
    RESIZE_PARAMS resize;                               // 1
    double resolution = 96.0;                           // 1: the image's, per resolution unit
    int resolution_unit = 8;
    RECT crop{};                                        // 6: right and bottom exclusive
    double angle = 0;                                   // 7: degrees
    bool auto_crop = true;
    unsigned int fill = 0;                              // 7: uncovered corners, red in the low byte
    ImageProcess::LENS_CORRECTION_PARAMS lens;          // 8
    float vignetting_amount = 0, vignetting_range = 0;  // 8
    std::vector<ImageProcess::REDEYE_AREA> eyes;        // 9
    std::vector<ImageProcess::BLEMISH> spots;           // 10
    // 11: applies the clone tool's painted canvas to the edited image into `copy`, which
    // holds a copy of it, and gives the rectangle it wrote; false when nothing was
    // applied. Runs on the worker while the UI thread waits.
    std::function<bool(const CImageDataInfo& image, CImageDataInfo& copy, RECT& changed)> clone_stroke;
    std::shared_ptr<CImageDataInfo> liquified;          // 12: the tool's finished image
    // Out: new images (null when not made), the histogram preview of the result, its
    // histograms, the masks' transformed regions and the history text.
    std::shared_ptr<CImageDataInfo> new_before, new_edited, new_preview;
    ImageProcess::HISTOGRAM histogram1, histogram2;
    std::vector<CHistory::MASK_REGIONS> regions;
    std::wstring history_text;
    // Out: the only pixels the operation changed when it keeps the size (empty: any).
    RECT changed{0, 0, 0, 0};
    // Out: no image was made because memory ran short.
    bool short_of_memory = false;
};

// Operations 1-7 change both images; the others the edited image only.
inline bool ChangesBeforeImage(int operation) { return operation >= 1 && operation <= 7; }
// The steps a job of the operation reports: one per processed image and one per mask
// it transforms.
int ImageOperationSteps(int operation, size_t masks);
// "+1.50", "-2.25", "0.00": the straighten step's history text.
std::wstring StraightenHistoryText(double angle);

// The gradient mask; every value read on the UI thread before the job is posted.
struct GRADIENT_MASK_REQUEST {
    int width = 0, height = 0;  // of the develop source
    double start_x = 0, start_y = 0;
    CVector direction;
    double middle = 0, end = 0;                         // distances from the start
    int opacity_start = 0, opacity_middle = 0, opacity_end = 0;  // percent
    int mode = 0;                                       // 0 linear, 1 radial
    CSelectedRegion* target = nullptr;                  // out
};

// The quick selection from a stroke; every value read on the UI thread before the job
// is posted (the combine mode travels as the message's wParam).
struct QUICKSELECT_MASK_REQUEST {
    const CImageDataInfo* image = nullptr;      // the develop source, whose colours are compared
    const CSelectedRegion* stroke = nullptr;    // the painted canvas; none or empty: the whole image
    const CSelectedRegion* current = nullptr;   // the current mask's region, or null
    int compare = 0;     // 0 luminance and colour, 1 luminance, 2 colour
    int tolerance = 20;  // 0..100
    int opacity = 100;   // 1..100, the selected pixels' weight
    int contiguous = 1;  // only what connects to the stroke's first pixel
    CSelectedRegion* target = nullptr;  // out
};

struct RENDER_OUTPUT_REQUEST {
    int result = 0;  // out: non-zero on success
    CImageDataInfo* output = nullptr;
    const CImageDataInfo* source = nullptr;
    int target_width = 0, target_height = 0;
    const fast_array<IntRect, 1>* tiles = nullptr;
    // The frame and watermarks drawn around and over the result at its target size (null:
    // none): the sender's own copy, which nothing else changes while the job runs; the
    // file information that text tokens expand from (may be null).
    const WatermarkFrame::WF_SETTINGS* watermark = nullptr;
    const WatermarkFrame::FILE_INFO* file_info = nullptr;
    // out: the design's pictures that no longer load (drawn as the placeholder).
    std::vector<std::wstring> missing_pictures;
};

// The three stop values of a gradient of opacities in percent.
void GradientStopValues(const GRADIENT_MASK_REQUEST& request, unsigned short values[3]);

class CImageJobs {
public:
    explicit CImageJobs(CRenderBridge& bridge) : bridge_(bridge) {}
    // The worker's handler (CWorkThread::ImageJobHandler).
    void Run(UINT message, WPARAM wParam, LPARAM lParam, win32_lock& display_lock);

    void ApplyOperation(IMAGE_OPERATION_REQUEST& request);
    void GradientMask(GRADIENT_MASK_REQUEST& request);
    // `mode`: 1 subtract, 2 intersect, anything else add; an empty selection leaves the
    // target untouched.
    void QuickSelectMask(QUICKSELECT_MASK_REQUEST& request, int mode);
    void RenderOutput(RENDER_OUTPUT_REQUEST& request);

private:
    // The frame and watermark passes from the rendered photo into the request's output,
    // in the rendered image's CameraRGB, with pictures decoded for this job alone.
    void RenderWatermarkPasses(RENDER_OUTPUT_REQUEST& request, const CImageDataInfo& photo);
    // Fills the request's `changed` when the operation tells it.
    std::shared_ptr<CImageDataInfo> Transform(IMAGE_OPERATION_REQUEST& request, const CImageDataInfo& image);
    bool TransformMask(const IMAGE_OPERATION_REQUEST& request, const CSelectedRegion& region,
                       CSelectedRegion& out, int width, int height);

    CRenderBridge& bridge_;
};

}  // namespace LVCTRL
