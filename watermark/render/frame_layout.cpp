/*
 * Works out the size of the framed output and the rectangles in it by arithmetic alone. An inner
 * step lays out a photo of a given size as if there were no limit. The public function compares
 * that result with the limit, shrinks the photo and lays it out again from the start, because the
 * frame widths follow the photo's short side and change with it. The image frame's picture has to
 * be cached beforehand, or the placeholder's proportions are used.
 */
#include "watermark/render/frame_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "watermark/render/image_cache.h"

namespace WatermarkFrame {

namespace {

int Ceil(double v) { return int(std::clamp(std::ceil(v), -2147483647.0, 2147483647.0)); }
int Rint(double v) { return int(std::clamp(std::nearbyint(v), -2147483647.0, 2147483647.0)); }
int Add(long long v) { return int(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// Steps 1-4: the layout of an a x b photo without a limit.
void Unlimited(FRAME_LAYOUT& l, int a, int b, const FRAME_PARAMS& p, const CWFImageCache& cache,
               const ImageProcess::ColorProfile::Profile* profile) {
    l = FRAME_LAYOUT();
    const bool photo_outline = p.photo_outline_enable && p.photo_outline_width > 0;
    const int s = std::min(a, b);
    l.short_side = s;
    if (p.type == 1) {
        const CImageDataInfo& pic = cache.Find(p.image_file, profile).Pixels();
        const double pw = std::max(1, pic.width), ph = std::max(1, pic.height);
        double fw = a, fh = b;
        if (p.aspect != 1) {
            // Takes the largest box of the picture's proportions that fits in the photo: a 300 x
            // 200 photo with a square picture gives 200 x 200, and the photo overhangs it.
            if (b / ph >= a / pw) fh = std::max(1, Rint(a * ph / pw));
            else fw = std::max(1, Rint(b * pw / ph));
        }
        l.width = std::max(1, Rint(fw * p.scale));
        l.height = std::max(1, Rint(fh * p.scale));
        const int x = Rint(l.width * 0.5 * p.offset_h + l.width * 0.5 - a * 0.5);
        const int y = Rint(l.height * 0.5 - l.height * 0.5 * p.offset_v - b * 0.5);
        l.photo = l.shape = l.outer = {x, y, a, b};
        if (photo_outline) {
            l.photo_outline = Ceil(s * p.photo_outline_width);
            const int v = l.photo_outline;
            l.outer = {x - v, y - v, Add((long long)a + 2 * v), Add((long long)b + 2 * v)};
        }
        return;
    }
    l.left = Ceil(s * p.left);
    l.top = Ceil(s * p.top);
    l.right = Ceil(s * p.right);
    l.bottom = Ceil(s * p.bottom);
    int t = INT_MAX;
    for (int w : {l.left, l.top, l.right, l.bottom})
        if (w > 0) t = std::min(t, w);
    l.outline_width = p.outline_enable ? Ceil(s * p.outline_width) : 0;
    // Measured within the narrowest side that is not zero: with t = 40, an outline of 10 and a
    // factor of 0.5 the offset is 15.
    l.outline_offset = Ceil(std::max(0.0, double(t) - l.outline_width) * p.outline_offset);
    const int v = photo_outline ? Ceil(s * p.photo_outline_width) : 0;
    l.photo_outline = v;
    const bool square = p.photo_shape == 1 || p.photo_shape == 3;
    const int sw = square ? s : a, sh = square ? s : b;
    l.width = Add((long long)l.left + sw + l.right + 2LL * v);
    l.height = Add((long long)l.top + sh + l.bottom + 2LL * v);
    l.shape = {l.left + v, l.top + v, sw, sh};
    l.photo = l.shape;
    if (square) {
        // The photo keeps its full size and is centred on the square, so a 300 x 200 photo starts
        // 50 pixels left of its shape.
        if (s < a) {
            l.photo.w = a;
            l.photo.x = l.shape.x - (a - s) / 2;
        } else if (s < b) {
            l.photo.h = b;
            l.photo.y = l.shape.y - (b - s) / 2;
        }
    }
    l.outer = {l.shape.x - v, l.shape.y - v, l.shape.w + 2 * v, l.shape.h + 2 * v};
}

}  // namespace

void WFComputeFrameLayout(FRAME_LAYOUT& layout, int a, int b, const FRAME_PARAMS& params, const CWFImageCache& cache,
                          const ImageProcess::ColorProfile::Profile* profile, const int* limit) {
    layout = FRAME_LAYOUT();
    if (a < 1 || b < 1) return;
    const double Lw = limit ? limit[0] : 2147483647.0, Lh = limit ? limit[1] : 2147483647.0;
    Unlimited(layout, a, b, params, cache, profile);
    // Each round is what a nested computation with the limit would do for the photo
    // size it was given; the photo shrinks every round, so the rounds end.
    for (int round = 0; round < 1 << 16; ++round) {
        if (layout.width <= Lw && layout.height <= Lh) return;
        const double ratio = double(a) / b;
        // The side needing the stronger reduction decides: 1200 x 900 against 600 x 600 gives
        // factors 0.5 and 0.67, so the width does.
        const bool width_binds = Lh / layout.height >= Lw / layout.width;
        const int side = width_binds ? layout.photo.w : layout.photo.h;
        int n = std::max(1, Rint(side * (width_binds ? Lw / layout.width : Lh / layout.height)));
        if (n == side) {
            // A one-pixel side cannot shrink further; the layout is then returned although it
            // exceeds the limit.
            if (n <= 1) return;
            --n;
        }
        if (width_binds) {
            a = n;
            b = std::max(1, Rint(n / ratio));
        } else {
            a = std::max(1, Rint(ratio * n));
            b = n;
        }
        Unlimited(layout, a, b, params, cache, profile);
    }
}

}  // namespace WatermarkFrame
