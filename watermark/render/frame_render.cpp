/*
 * Composes the framed picture in one output buffer, each pass painting over the ones before it.
 * The layout comes first because it fixes the buffer's size, then an opaque base colour, then the
 * passes in the order the frame type asks for. The shadow and photo passes share one test for an
 * opaque rectangular photo, so that the shadow leaves out exactly the area the photo will replace.
 * Once the base is filled, a failed pass stops further drawing while the progress steps are still
 * reported.
 */
#include "watermark/render/frame_render.h"

#include <algorithm>
#include <cmath>

#include "imageprocess/copy_blend.h"
#include "imageprocess/resize.h"
#include "watermark/render/compositing.h"
#include "watermark/render/drawing.h"
#include "watermark/render/image_cache.h"

namespace WatermarkFrame {

using namespace Gdiplus;

namespace {

// A NaN fails both comparisons, so it counts as out of range.
bool In(double v, double lo, double hi) { return v >= lo && v <= hi; }

// A rectangle on whole pixels covers them fully, so the photo's mask would be all or
// nothing: an opaque photo is then copied, not blended.
bool OpaqueRectangle(const CImageDataInfo& photo, const FRAME_LAYOUT& l, const FRAME_PARAMS& p) {
    if (photo.channels != 3) return false;
    if (p.type != 0) return true;
    // The radius is rounded up, so on a short side above 2 pixels even a tiny roundness counts as
    // rounded: 98 * 0.001 gives a radius of 1, and the photo is blended.
    return (p.photo_shape == 0 || p.photo_shape == 1) && int(std::ceil(std::max(0, l.short_side - 2) * p.roundness)) == 0;
}

// The part of the output an opaque rectangular photo replaces: its rectangle within the shape.
void Covered(const FRAME_LAYOUT& l, int hole[4]) {
    // The rectangle is in output coordinates and may start at a negative position when an image
    // frame's photo overhangs the output. Without an overlap its size is zero.
    const int x0 = std::max(l.photo.x, l.shape.x), y0 = std::max(l.photo.y, l.shape.y);
    const int x1 = std::min(l.photo.x + l.photo.w, l.shape.x + l.shape.w);
    const int y1 = std::min(l.photo.y + l.photo.h, l.shape.y + l.shape.h);
    hole[0] = x0, hole[1] = y0, hole[2] = std::max(0, x1 - x0), hole[3] = std::max(0, y1 - y0);
}

// The shadow of the photo's shape, widened by the photo outline.
// What the photo drawn later replaces is left out.
bool Shadow(CImageDataInfo& output, const CImageDataInfo& photo, const GraphicsPath& shape, const FRAME_LAYOUT& l,
            const FRAME_PARAMS& p, const ImageProcess::ColorProfile::Profile* profile, int quality) {
    CImageDataInfo mask;
    int position[2];
    const int reduction = WFShadowReduction(l.short_side * p.shadow.radius, quality);
    if (!WFRenderShadowMask(position, mask, shape, p.shadow, l.short_side, quality, l.photo_outline, reduction))
        return false;
    // The hole stays empty for a translucent or rounded photo, because the shadow beneath it can
    // still show through.
    int hole[4] = {0, 0, 0, 0};
    if (OpaqueRectangle(photo, l, p)) Covered(l, hole);
    return WFFillColorMaskedAround(output, WFColorToProfile(p.shadow.color, profile), mask, position[0], position[1],
                                   p.shadow.opacity, hole);
}

bool Photo(CImageDataInfo& output, const CImageDataInfo& photo, const GraphicsPath& shape, const FRAME_LAYOUT& l,
           const FRAME_PARAMS& p, int quality) {
    if (!OpaqueRectangle(photo, l, p)) {
        CImageDataInfo scaled, mask;
        return WFRenderPhotoAndMask(scaled, mask, photo, l.photo, shape, quality) &&
               WFCompositeImage(output, scaled, l.photo.x, l.photo.y, &mask, 1.0);
    }
    int hole[4];
    Covered(l, hole);
    // A photo with no visible part is a success with nothing to draw.
    if (hole[2] <= 0 || hole[3] <= 0) return true;
    // Turns the output position into one inside the laid-out photo: for a 300 x 200 photo cut to a
    // square, sx is 50, which skips the overhanging left part.
    const int sx = hole[0] - l.photo.x, sy = hole[1] - l.photo.y;
    if (photo.width == l.photo.w && photo.height == l.photo.h)
        return ImageProcess::CopyImageRect(photo, output, hole[0], hole[1], sx, sy, hole[2], hole[3]);
    CImageDataInfo scaled;
    return WFScalePhoto(scaled, photo, l.photo, quality) &&
           ImageProcess::CopyImageRect(scaled, output, hole[0], hole[1], sx, sy, hole[2], hole[3]);
}

bool Picture(CImageDataInfo& output, const CImageDataInfo& picture, int mode) {
    CImageDataInfo scaled;
    // Stretches the picture to both output dimensions; its proportions survive only because the
    // layout chose the output's size from them when the aspect setting asks for it.
    return ImageProcess::ResizeImage(picture, scaled, output.width, output.height, mode, nullptr) &&
           WFCompositeImage(output, scaled, 0, 0, nullptr, 1.0);
}

}  // namespace

bool WFFrameParamsInRange(const FRAME_PARAMS& p) {
    return In(p.top, 0, 1) && In(p.bottom, 0, 1) && In(p.left, 0, 1) && In(p.right, 0, 1) &&
           (p.outline_shape == 0 || p.outline_shape == 1) && In(p.outline_width, 0, 0.1) &&
           In(p.outline_offset, 0, 1) && p.photo_shape >= 0 && p.photo_shape <= 3 && In(p.roundness, 0, 1) &&
           (p.aspect == 0 || p.aspect == 1) && In(p.scale, 1, 3) && In(p.offset_h, -1, 1) &&
           In(p.offset_v, -1, 1) && In(p.photo_outline_width, 0, 0.1) && In(p.shadow.opacity, 0, 1) &&
           In(p.shadow.offset, 0, 0.2) && In(p.shadow.radius, 0, 0.2) && std::isfinite(p.shadow.angle);
}

bool WFRenderFrame(FRAME_LAYOUT* layout_out, CImageDataInfo& output, const CImageDataInfo& photo,
                   const ImageProcess::ColorProfile::Profile* profile, const FRAME_PARAMS& p,
                   const CWFImageCache& cache, int quality, const int* limit,
                   ImageProcess::ProgressCallback progress) {
    if (!WFFrameParamsInRange(p)) return false;
    if (!photo.IsValid(true) || (photo.channels != 3 && photo.channels != 4) ||
        (photo.bytes_per_channel != 1 && photo.bytes_per_channel != 2))
        return false;
    const int picture_mode = quality != 0 ? ImageProcess::RESIZE_AUTO : ImageProcess::RESIZE_NEAREST;
    FRAME_LAYOUT l;
    WFComputeFrameLayout(l, photo.width, photo.height, p, cache, profile, limit);
    // Handed out before the buffer is made, so the caller has the layout even if a later step
    // fails.
    if (layout_out) *layout_out = l;
    // The output takes the photo's channels and depth, which lets an opaque photo be copied
    // straight in.
    if (!output.Create(l.width, l.height, photo.channels, photo.bytes_per_channel)) return false;
    // A new output holds no defined pixels: it starts as the frame's colour, fully opaque,
    // so that an alpha channel and the parts a translucent photo lets through are defined.
    if (!WFFillOpaque(output, WFColorToProfile(p.type == 0 ? p.color : p.bkg_color, profile))) return false;
    auto report = [&](int step) {
        if (progress) progress(step, 5);
    };
    GraphicsPath shape;
    WFBuildPhotoShapePath(shape, l.shape, l.short_side, p);
    bool ok = true;
    // With no frame sides and a plain rectangular shape, the photo and its outline cover the whole
    // output, so drawing the frame and the shadow would be wasted work.
    if (p.type == 0) {
        const bool visible = l.left > 0 || l.top > 0 || l.right > 0 || l.bottom > 0 || p.photo_shape >= 2 ||
                             p.roundness > 0;
        report(1);
        // Without an outline the frame is its colour alone, which the output already has.
        if (visible && l.outline_width > 0) {
            CImageDataInfo frame;
            ok = WFRenderSimpleFrame(frame, profile, l, p, quality) && WFCompositeImage(output, frame, 0, 0, nullptr, 1.0);
        }
        report(2);
        if (ok && visible && p.shadow_enable && p.shadow.opacity > 0) ok = Shadow(output, photo, shape, l, p, profile, quality);
        report(3);
        ok = ok && WFRenderPhotoOutline(output, profile, l, p, quality);
        report(4);
        ok = ok && Photo(output, photo, shape, l, p, quality);
        report(5);
        return ok;
    }
    // This reference lasts only as long as the cache entry. A caller whose cache other threads may
    // change has to hold the cache's lock during the whole render.
    const CImageDataInfo& picture = cache.Find(p.image_file, profile).Pixels();
    // At scale 1 without offsets the output is no larger than the photo centred on it, so no
    // shadow could appear around the photo.
    const bool shadow = (p.scale > 1 || p.offset_h != 0 || p.offset_v != 0) && p.shadow_enable && p.shadow.opacity > 0;
    report(1);
    // The background colour is the output's first fill.
    report(2);
    if (p.photo_on_top) {
        ok = ok && Picture(output, picture, picture_mode);
        report(3);
        if (ok && shadow) ok = Shadow(output, photo, shape, l, p, profile, quality);
        report(4);
        ok = ok && WFRenderPhotoOutline(output, profile, l, p, quality) && Photo(output, photo, shape, l, p, quality);
        report(5);
    } else {
        // Here the picture goes on last, over the shadow, the outline and the photo, which are
        // visible only where the picture lets them through.
        if (ok && shadow) ok = Shadow(output, photo, shape, l, p, profile, quality);
        report(3);
        ok = ok && WFRenderPhotoOutline(output, profile, l, p, quality) && Photo(output, photo, shape, l, p, quality);
        report(4);
        ok = ok && Picture(output, picture, picture_mode);
        report(5);
    }
    return ok;
}

}  // namespace WatermarkFrame
