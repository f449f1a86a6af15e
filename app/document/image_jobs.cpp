/*
 * Runs the worker's image jobs: image operations, gradient masks, selection by color and the
 * full-size output render. Run turns a message into a typed request, and the handler leaves its
 * results in that request for the sender. An image operation passes through Transform for the
 * pixels, then gets a preview and histograms, and the geometric ones also carry each mask along
 * through TransformMask. The output render develops tiles into one buffer, resizes it if asked and
 * hands it to the watermark passes when there is a design. Failures are not returned: the sender
 * recognises them by absent images, a zero result or a target left unfilled.
 */
#include "app/document/image_jobs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/jobs/progress_state.h"
#include "app/jobs/work_thread.h"
#include "develop/lens_vignetting.h"
#include "develop/select_by_color.h"
#include "imageprocess/mask_ops.h"
#include "imageprocess/resize.h"
#include "imageprocess/rotate.h"
#include "imageview/tools/tool_switch.h"
#include "imageprocess/builtin_profiles.h"
#include "watermark/render/image_cache.h"
#include "watermark/render/render_model.h"

namespace LVCTRL {

// Maps percent to the 16-bit mask range, rounding down: 50 gives 3276750 / 100 = 32767, and 100
// gives 65535. Clamping first keeps the result within unsigned short.
void GradientStopValues(const GRADIENT_MASK_REQUEST& r, unsigned short values[3]) {
    const int opacities[3] = {r.opacity_start, r.opacity_middle, r.opacity_end};
    for (int i = 0; i < 3; ++i)
        values[i] = static_cast<unsigned short>(std::clamp(opacities[i], 0, 100) * 65535 / 100);
}

// Has to agree with the progress calls in ApplyOperation: one step for each of the two images and
// one per mask. Three masks make 5 steps for an operation that also changes the before image, and
// 4 for the lens.
int ImageOperationSteps(int operation, size_t masks) {
    if (ChangesBeforeImage(operation)) return static_cast<int>(masks) + 2;
    if (operation == IMGOP_LENS) return static_cast<int>(masks) + 1;
    return 1;
}

std::wstring StraightenHistoryText(double angle) {
    char text[32];
    // Only the plus sign needs adding, as the format writes the minus itself: 1.5 gives "+1.50",
    // -2 gives "-2.00" and 0 gives "0.00".
    std::snprintf(text, sizeof text, angle > 0 ? "+%.2f" : "%.2f", angle);
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

namespace {

// The size a resize request gives the image (its own resolution when the request
// carries none).
SIZE ResizeTarget(const IMAGE_OPERATION_REQUEST& r, int width, int height) {
    // Used for the image and for its masks, so both are scaled from the same target size. The size
    // goes in as the current one and comes back as the target.
    SIZE size{width, height};
    ComputeResizeTarget(&size, r.resize, width, height, r.resolution, r.resolution_unit);
    return size;
}

// The lens tool's result: vignetting first (into a copy), then the remap.
bool ApplyLens(const IMAGE_OPERATION_REQUEST& r, const CImageDataInfo& image, CImageDataInfo& out) {
    const CImageDataInfo* source = &image;
    CImageDataInfo vignetted;
    // With no vignetting the remap reads the input directly and the extra full-size copy is saved.
    if (r.vignetting_amount != 0) {
        vignetted.Create(image.width, image.height, image.channels, image.bytes_per_channel);
        if (!vignetted.IsValid(true) ||
            !ImageProcess::ApplyLensVignetting(vignetted, image, r.vignetting_amount, r.vignetting_range))
            return false;
        source = &vignetted;
    }
    out.Create(image.width, image.height, image.channels, image.bytes_per_channel);
    return out.IsValid(true) && ImageProcess::ApplyLensCorrection(out, *source, r.lens, OnImageProcessProgress);
}

// A mask through the lens transform: laid into a full-size plane, remapped (nothing
// maps to 0) and trimmed to what is left.
bool LensMask(const IMAGE_OPERATION_REQUEST& r, const CSelectedRegion& region, CSelectedRegion& out, int width,
              int height) {
    CImageDataInfo plane, moved;
    if (!plane.CreateGray16(width, height) || !moved.CreateGray16(width, height)) return false;
    for (int y = 0; y < region.mask.height; ++y) {
        const int ty = region.y + y;
        if (ty < 0 || ty >= height) continue;
        // The mask may reach past the image, so its columns are clipped. With region.x = -10, a
        // mask 50 wide and an image 100 wide, x0 = 0 and x1 = 40: 40 samples of 2 bytes are
        // copied, starting at mask column 10.
        const int x0 = std::max(0, region.x), x1 = std::min(width, region.x + region.mask.width);
        if (x0 < x1) std::copy_n(region.mask.GetPixelPtr(x0 - region.x, y), size_t(x1 - x0) * 2, plane.GetPixelPtr(x0, ty));
    }
    ImageProcess::LENS_CORRECTION_PARAMS params = r.lens;
    // The request's fill is meant for the picture; in a mask, areas the remap uncovers must count
    // as unselected.
    std::fill(std::begin(params.fill), std::end(params.fill), 0.0);
    if (!ImageProcess::ApplyLensCorrection(moved, plane, params, nullptr)) return false;
    return out.TakeMask(0, 0, moved) && out.TrimToContent();
}

// The liquify tool warped a copy of this very image: it is taken over as it is, unless
// its strokes cancelled each other out (an undone stroke), which is no edit step.
std::shared_ptr<CImageDataInfo> TakeLiquified(const IMAGE_OPERATION_REQUEST& r, const CImageDataInfo& image) {
    const std::shared_ptr<CImageDataInfo>& warped = r.liquified;
    // Size and layout must match before the rows are compared, or the comparison below would read
    // past one of the images.
    if (!warped || !warped->IsValid(true) || warped->width != image.width || warped->height != image.height ||
        warped->channels != image.channels || warped->bytes_per_channel != image.bytes_per_channel)
        return nullptr;
    const size_t row_bytes = size_t(image.width) * image.channels * image.bytes_per_channel;
    // Rows are compared without their stride padding. The first difference is enough to accept the
    // warped image, which is shared rather than copied.
    for (int y = 0; y < image.height; ++y)
        if (std::memcmp(warped->GetPixelPtr(0, y), image.GetPixelPtr(0, y), row_bytes) != 0) return warped;
    return nullptr;
}

}  // namespace

// A message without a request is ignored.
void CImageJobs::Run(UINT message, WPARAM wParam, LPARAM lParam, win32_lock&) {
    // Every job writes only images of its own request; nothing on screen changes.
    switch (message) {
    case WM_LV_WORKER_APPLY_OPERATION:
        if (lParam) {
            auto& request = *reinterpret_cast<IMAGE_OPERATION_REQUEST*>(lParam);
            try {
                ApplyOperation(request);
            } catch (const std::bad_alloc&) {
                // Both images are dropped together, so the sender cannot take up half an
                // operation.
                request.new_before.reset();
                request.new_edited.reset();
                request.short_of_memory = true;
            }
        }
        break;
    case WM_LV_WORKER_GRADIENT_MASK:
        if (lParam) GradientMask(*reinterpret_cast<GRADIENT_MASK_REQUEST*>(lParam));
        break;
    case WM_LV_WORKER_QUICKSELECT_MASK:
        // For this message wParam carries the combine mode.
        if (lParam) QuickSelectMask(*reinterpret_cast<QUICKSELECT_MASK_REQUEST*>(lParam), int(wParam));
        break;
    case WM_LV_WORKER_RENDER_OUTPUT:
        if (lParam) RenderOutput(*reinterpret_cast<RENDER_OUTPUT_REQUEST*>(lParam));
        break;
    default:
        break;
    }
}

// Returns a new image and leaves the input unchanged, or returns null. short_of_memory is set only
// when the output image itself could not be made; a refused crop rectangle or an empty spot list
// gives null without it.
std::shared_ptr<CImageDataInfo> CImageJobs::Transform(IMAGE_OPERATION_REQUEST& r, const CImageDataInfo& image) {
    if (r.operation == IMGOP_LIQUIFY) return TakeLiquified(r, image);
    auto out = std::make_shared<CImageDataInfo>();
    bool ok = false;
    switch (r.operation) {
    case IMGOP_ROTATE_RIGHT:
    case IMGOP_ROTATE_LEFT:
        ok = ImageProcess::RotateImage90(image, *out, r.operation == IMGOP_ROTATE_RIGHT, OnImageProcessProgress);
        break;
    case IMGOP_FLIP_HORIZONTAL:
    case IMGOP_FLIP_VERTICAL:
        // The flip works in place, so it is given a copy.
        out->CopyFrom(image);
        ok = out->IsValid(true) &&
             ImageProcess::FlipImage(*out, r.operation == IMGOP_FLIP_HORIZONTAL ? ImageProcess::FLIP_LEFT_RIGHT
                                                                                : ImageProcess::FLIP_TOP_BOTTOM,
                                     OnImageProcessProgress);
        break;
    case IMGOP_RESIZE: {
        const SIZE size = ResizeTarget(r, image.width, image.height);
        ok = ImageProcess::ResizeImage(image, *out, size.cx, size.cy, ImageProcess::RESIZE_LANCZOS3,
                                       OnImageProcessProgress);
        break;
    }
    case IMGOP_CROP: {
        const RECT& c = r.crop;
        // Right and bottom are exclusive, so right may equal the width. An empty or outlying
        // rectangle is refused here, before the copy reads the rows.
        if (c.left < 0 || c.top < 0 || c.right > image.width || c.bottom > image.height || c.left >= c.right ||
            c.top >= c.bottom)
            return nullptr;
        out->Create(c.right - c.left, c.bottom - c.top, image.channels, image.bytes_per_channel);
        // Leaving by break rather than return reaches the check at the end, which reports the
        // shortage of memory.
        if (!out->IsValid(true)) break;
        const size_t row_bytes = size_t(out->width) * image.channels * image.bytes_per_channel;
        for (int y = 0; y < out->height; ++y)
            std::copy_n(image.GetPixelPtr(c.left, c.top + y), row_bytes, out->GetPixelPtr(0, y));
        ok = true;
        break;
    }
    case IMGOP_STRAIGHTEN:
        ok = ImageProcess::RotateImageByAngle(image, *out, r.angle, r.auto_crop, r.fill, OnImageProcessProgress);
        break;
    case IMGOP_LENS: ok = ApplyLens(r, image, *out); break;
    case IMGOP_REDEYE: {
        out->CopyFrom(image);
        // The correction receives a writable array; a copy keeps the request's own list as it was
        // sent.
        std::vector<ImageProcess::REDEYE_AREA> eyes = r.eyes;
        ok = out->IsValid(true) && ImageProcess::ApplyRedEyeCorrection(*out, eyes.data(), static_cast<int>(eyes.size()));
        break;
    }
    case IMGOP_BLEMISH:
        out->CopyFrom(image);
        // Without spots there is nothing to record as an edit, so an empty list gives no image.
        ok = !r.spots.empty() && out->IsValid(true) &&
             ImageProcess::ApplyBlemishList(*out, image, 0, 0, r.spots.data(), static_cast<int>(r.spots.size()),
                                            nullptr, OnImageProcessProgress);
        break;
    case IMGOP_CLONE_HEAL:
        out->CopyFrom(image);
        // The stroke is a callable supplied by the sender; an empty one must be caught before the
        // call.
        ok = r.clone_stroke && out->IsValid(true) && r.clone_stroke(image, *out, r.changed);
        break;
    default:
        return nullptr;
    }
    if (ok && out->IsValid(true)) return out;
    // An operation that found its input sound and yet made no image found no memory for it.
    if (!out->IsValid(true)) r.short_of_memory = true;
    return nullptr;
}

// width and height are those of the edited image before the operation, the space in which the
// region's x and y are given. False means the mask is dropped, not that the operation failed.
bool CImageJobs::TransformMask(const IMAGE_OPERATION_REQUEST& r, const CSelectedRegion& region, CSelectedRegion& out,
                               int width, int height) {
    switch (r.operation) {
    case IMGOP_RESIZE: {
        const SIZE size = ResizeTarget(r, width, height);
        // One factor serves both directions, taken from the longer sides: 6000 x 4000 resized to
        // 1500 x 1000 gives 1500 / 6000 = 0.25.
        return region.Scale(out, double(std::max(size.cx, size.cy)) / std::max(width, height), nullptr);
    }
    case IMGOP_CROP:
        out.mask.CopyFrom(region.mask);
        out.x = region.x;
        out.y = region.y;
        // The cut is made in the old image's coordinates; only afterwards is the origin moved.
        // With crop.left = 100, a region left at x = 250 ends at 150.
        if (!out.IsValid() || !out.Crop(r.crop.left, r.crop.top, r.crop.right - r.crop.left, r.crop.bottom - r.crop.top,
                                        nullptr))
            return false;
        out.x -= r.crop.left;
        out.y -= r.crop.top;
        return true;
    case IMGOP_STRAIGHTEN: return region.RotateByAngle(out, r.angle, r.auto_crop, width, height, nullptr);
    case IMGOP_LENS: return LensMask(r, region, out, width, height);
    case IMGOP_ROTATE_RIGHT:
    case IMGOP_ROTATE_LEFT:
        return region.Rotate90(out, r.operation == IMGOP_ROTATE_RIGHT, width, height, nullptr);
    case IMGOP_FLIP_HORIZONTAL:
    case IMGOP_FLIP_VERTICAL: {
        out.mask.CopyFrom(region.mask);
        if (!out.mask.IsValid(true)) return false;
        const bool horizontal = r.operation == IMGOP_FLIP_HORIZONTAL;
        if (!ImageProcess::FlipImage(out.mask, horizontal ? ImageProcess::FLIP_LEFT_RIGHT : ImageProcess::FLIP_TOP_BOTTOM,
                                     nullptr))
            return false;
        // Mirroring the pixels is not enough, the box has to move too: in an image 1000 wide, a
        // mask 200 wide at x = 100 lands at 1000 - 100 - 200 = 700.
        out.x = horizontal ? width - region.x - region.mask.width : region.x;
        out.y = horizontal ? region.y : height - region.y - region.mask.height;
        return true;
    }
    default:
        return false;
    }
}

void CImageJobs::ApplyOperation(IMAGE_OPERATION_REQUEST& r) {
    // The range test, like the one before the masks below, depends on the order of the IMGOP
    // values.
    if (!r.before || !r.edited || r.operation < IMGOP_RESIZE || r.operation > IMGOP_LIQUIFY) return;
    // Taken before the transform, because the masks still lie in the old image's coordinates.
    const int width = r.edited->width, height = r.edited->height;
    SetProgressStep(1);
    if (ChangesBeforeImage(r.operation)) {
        r.new_before = Transform(r, *r.before);
        if (!r.new_before) return;
    }
    // When before and edited are the same image, one transform serves both. new_edited then stays
    // null, and new_before is the result for both.
    if (r.edited != r.before || !ChangesBeforeImage(r.operation)) {
        if (r.new_before) SetProgressStep(2);
        r.new_edited = Transform(r, *r.edited);
        if (!r.new_edited) {
            // A before image without its edited partner would leave the two out of step, so
            // neither is delivered.
            r.new_before.reset();
            return;
        }
    }
    const CImageDataInfo& result = r.new_edited ? *r.new_edited : *r.new_before;
    auto preview = std::make_shared<CImageDataInfo>();
    // The preview is part of the result: without it the finished images are given up as well.
    if (!ImageProcess::MakeHistogramPreview(*preview, result)) {
        r.new_before.reset();
        r.new_edited.reset();
        r.short_of_memory = true;
        return;
    }
    bridge_.ComputeDevelopHistograms(*preview, r.histogram1, r.histogram2);
    r.new_preview = preview;

    // The operations after IMGOP_LENS leave the geometry alone, so their masks need no change.
    if (r.operation > IMGOP_LENS) return;
    if (r.operation == IMGOP_STRAIGHTEN) r.history_text = StraightenHistoryText(r.angle);
    for (const MASK_ITEM& item : r.masks) {
        // Counted before the checks, so that skipped masks use up their step and the progress
        // still matches ImageOperationSteps.
        NextProgressStep();
        if (!item.region || !item.region->IsValid() || item.number == 0) continue;
        auto region = std::make_shared<CSelectedRegion>();
        if (!TransformMask(r, *item.region, *region, width, height)) continue;
        auto preview_region = std::make_shared<CSelectedRegion>();
        // The same mask at preview scale: a preview 1500 wide of a result 6000 wide gives 0.25. A
        // preview that is not smaller gets a plain copy.
        const double ratio = double(preview->width) / result.width;
        if (ratio < 1.0) {
            // The full-size mask is still delivered when only its preview fails; the receiver then
            // finds a null preview region.
            if (!region->Scale(*preview_region, ratio, nullptr)) preview_region.reset();
        } else {
            preview_region->mask.CopyFrom(region->mask);
            preview_region->x = region->x;
            preview_region->y = region->y;
        }
        r.regions.push_back({item.number, region, preview_region});
    }
}

void CImageJobs::GradientMask(GRADIENT_MASK_REQUEST& r) {
    if (!r.target || r.width <= 0 || r.height <= 0) return;
    CSelectedRegion region;
    unsigned short values[3];
    GradientStopValues(r, values);
    // The gradient is built in a local region, so a failure here or in the fill leaves the target
    // untouched.
    if (!region.Create(0, 0, r.width, r.height)) return;
    if (!region.FillLinearGradient(r.mode == 1, r.start_x, r.start_y, r.direction, r.middle, r.end, values[0],
                                   values[1], values[2], OnImageProcessProgress))
        return;
    // Trimming can move the region's origin, so x and y must be handed over along with the mask.
    region.TrimToContent();
    r.target->mask.Swap(region.mask);
    r.target->x = region.x;
    r.target->y = region.y;
}

// Measures a color range, from the stroke when there is a valid one, selects the matching pixels
// and combines them with the current region. Mode 1 subtracts, 2 intersects and other values add;
// with no current region the selection is taken as it is.
void CImageJobs::QuickSelectMask(QUICKSELECT_MASK_REQUEST& r, int mode) {
    if (!r.target || !r.image || !r.image->IsValid(true) || r.image->channels < 3) return;
    const bool has_region = r.current && r.current->IsValid();
    if (mode == 1 && !has_region) return;  // nothing to take away from
    const CImageDataInfo& image = *r.image;
    const bool wide = image.bytes_per_channel == 2;
    const CSelectedRegion* stroke = r.stroke && r.stroke->IsValid() ? r.stroke : nullptr;
    ImageProcess::COLOR_RANGE range;
    const bool measured =
        wide ? ImageProcess::GetSelectionColorRange16(image.width, image.height, image.channels, image.stride,
                                                      image.GetPixels(), range, stroke, OnImageProcessProgress)
             : ImageProcess::GetSelectionColorRange8(image.width, image.height, image.channels, image.stride,
                                                     image.GetPixels(), range, stroke, OnImageProcessProgress);
    if (!measured) return;
    NextProgressStep();
    // -1 stands for no seed. A contiguous selection starts from the first nonzero stroke sample in
    // row order: for a stroke at 300, 200 with its first hit in mask row 2, column 5, the seed is
    // 305, 202.
    int seed_x = -1, seed_y = -1;
    if (r.contiguous && stroke)
        for (int y = 0; y < stroke->mask.height && seed_x < 0; ++y) {
            const auto* row = reinterpret_cast<const uint16_t*>(stroke->mask.GetPixelPtr(0, y));
            const auto* hit = std::find_if(row, row + stroke->mask.width, [](uint16_t v) { return v != 0; });
            if (hit != row + stroke->mask.width) seed_x = stroke->x + int(hit - row), seed_y = stroke->y + y;
        }
    NextProgressStep();
    // The lower bound of 1 keeps the weight above zero (1 gives 655), so a selected pixel can
    // still be told from an unselected one.
    const auto weight = static_cast<unsigned short>(std::clamp(r.opacity, 1, 100) * 65535 / 100);
    const int tolerance = std::clamp(r.tolerance, 0, 100), compare = std::clamp(r.compare, 0, 2);
    CSelectedRegion selected;
    const bool found =
        wide ? ImageProcess::SelectByColor16(selected, image.width, image.height, image.channels, image.stride,
                                             image.GetPixels(), range, tolerance, compare, weight, seed_x, seed_y,
                                             OnImageProcessProgress)
             : ImageProcess::SelectByColor8(selected, image.width, image.height, image.channels, image.stride,
                                            image.GetPixels(), range, tolerance, compare, weight, seed_x, seed_y,
                                            OnImageProcessProgress);
    if (!found || !selected.IsValid()) return;
    if (has_region) {
        const int combine = mode == 1 ? REGION_COMBINE_SUBTRACT : mode == 2 ? REGION_COMBINE_INTERSECT : REGION_COMBINE_ADD;
        // The order matters for subtraction: the new selection is taken from the current region.
        const CSelectedRegion* inputs[2] = {r.current, &selected};
        r.target->Combine(inputs, 2, combine);
        return;
    }
    r.target->mask.Swap(selected.mask);
    r.target->x = selected.x;
    r.target->y = selected.y;
}

void CImageJobs::RenderOutput(RENDER_OUTPUT_REQUEST& r) {
    // Set first, so that each early return below reports failure.
    r.result = 0;
    if (!r.output || !r.source || !r.tiles || !r.source->IsValid(true)) return;
    const CImageDataInfo& source = *r.source;
    // A buffer of its own: the develop source on screen is never written while the
    // window paints it.
    CImageDataInfo full(source.width, source.height, source.channels, source.bytes_per_channel, IMAGE_STORAGE_BUFFER);
    if (!full.IsValid(true)) return;
    // The dehaze maps come from the whole source, as without options, but through the
    // bridge's cache: every tile, and every save of the same look, shares one analysis.
    DEVELOP_RENDER_OPTIONS options;
    options.full_image = &source;
    for (size_t i = 0; i < r.tiles->count; ++i) {
        const IntRect& tile = r.tiles->data[i];
        const int w = tile.right - tile.left, h = tile.bottom - tile.top;
        // A tile that is the whole image is developed straight into the result: a
        // second full-size buffer and its copy cost as much as a stage of the develop.
        const bool whole = w == source.width && h == source.height;
        CImageDataInfo part;
        if (!whole && !part.Create(w, h, source.channels, source.bytes_per_channel)) return;
        // The offset tells the develop where the tile lies in the source, while the output starts
        // at the tile's own corner. The copy below then puts it in place: a tile at left 3000 has
        // its first column written to column 3000 of `full`.
        if (!bridge_.ComputeDevelopImage(whole ? full : part, source, nullptr, nullptr, DEVELOP_KIND_ALL, &options,
                                         1.0, tile.left, tile.top, OnImageProcessStep, OnImageProcessProgress))
            return;
        if (whole) continue;
        const size_t row_bytes = size_t(w) * source.channels * source.bytes_per_channel;
        for (int y = 0; y < h; ++y) std::copy_n(part.GetPixelPtr(0, y), row_bytes, full.GetPixelPtr(tile.left, tile.top + y));
    }
    // Resizing comes after all tiles are joined, so the filter can read across their borders.
    if (r.target_width != source.width || r.target_height != source.height) {
        NextProgressStep();
        CImageDataInfo resized;
        if (!ImageProcess::ResizeImage(full, resized, r.target_width, r.target_height, ImageProcess::RESIZE_LANCZOS3,
                                       OnImageProcessProgress))
            return;
        full.Swap(resized);
    }
    // The watermark passes read `full` as the photo, write r.output themselves and set the result,
    // so the swap below is not for them.
    if (r.watermark) {
        NextProgressStep();
        RenderWatermarkPasses(r, full);
        return;
    }
    r.output->Swap(full);
    r.result = 1;
}

namespace {
void AdvanceProgressStep() { NextProgressStep(); }
}  // namespace

// Renders the design around the finished photo, then lists its pictures that could not be loaded.
void CImageJobs::RenderWatermarkPasses(RENDER_OUTPUT_REQUEST& r, const CImageDataInfo& photo) {
    namespace wf = WatermarkFrame;
    const ImageProcess::ColorProfile::Profile* profile = ImageProcess::ColorProfile::GetCameraRgbProfile();
    // Kept past the render so that the same cache can be asked below which pictures ended up as
    // the placeholder.
    wf::CWFImageCache cache;
    const bool rendered = wf::WFRenderModel(*r.watermark, *r.output, photo, cache, 1, profile, r.file_info, nullptr,
                                            AdvanceProgressStep, OnImageProcessProgress);
    // The placeholder stands in for a picture that no longer loads: the sender names it.
    std::vector<std::wstring> paths;
    // Only parts that use a picture are checked: a frame whose type is not 0 and layers whose type
    // is 0.
    if (r.watermark->frame.type != 0) paths.push_back(r.watermark->frame.image_file);
    for (const wf::WATERMARK_SETTINGS& layer : r.watermark->layers.items)
        if (layer.type == 0) paths.push_back(layer.file);
    // A picture used by several layers is listed once. The list is filled even if the render
    // failed.
    for (const std::wstring& path : paths)
        if (cache.Find(path, profile).IsDefault() &&
            std::find(r.missing_pictures.begin(), r.missing_pictures.end(), path) == r.missing_pictures.end())
            r.missing_pictures.push_back(path);
    r.result = rendered ? 1 : 0;
}

}  // namespace LVCTRL
