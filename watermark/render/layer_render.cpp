/*
 * Draws watermark layers onto the target in list order, so a later layer covers or blends with the
 * earlier ones. Each layer is first measured into a geometry record, then drawn either once, in a
 * buffer cut to the target, or as repeated stamps of one prepared tile, a band of rows at a time.
 * Both ways follow the same sequence: draw the colours and their coverage, derive the shadow mask
 * from the coverage, blend the colours with the backdrop, paint the shadow, and composite the
 * layer over it. The blending has to come before the shadow, since it may read the target that the
 * shadow changes.
 */
#include "watermark/render/layer_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imageprocess/copy_blend.h"
#include "watermark/render/compositing.h"
#include "watermark/render/drawing.h"
#include "watermark/render/image_cache.h"
#include "watermark/render/placement.h"

namespace WatermarkFrame {

using namespace Gdiplus;

namespace {

// Padding around a picture turned by a free angle, so that its edges are smoothed.
constexpr int kPad = 6;

bool CreateZeroed(CImageDataInfo& image, int w, int h, int channels) {
    if (!image.Create(w, h, channels, 1)) return false;
    // Cleared row by row through the row pointers, so nothing is assumed about how the rows follow
    // each other in memory.
    for (int y = 0; y < h; ++y) std::memset(image.GetPixelPtr(0, y), 0, size_t(w) * channels);
    return true;
}

bool FreeAngle(const WATERMARK_LAYER& layer) {
    const double a = std::fabs(layer.rotate_angle);
    // Compared exactly: quarter and half turns map whole pixels to whole pixels and need no
    // smoothed edges. An angle such as 270 counts as free.
    return a != 0 && a != 90 && a != 180;
}

bool Visible(const WATERMARK_LAYER& l) {
    // An image layer always counts as visible. For text and shapes the top byte of the colour, its
    // alpha, decides, and an outline matters only when it is enabled.
    if (l.type == 0) return true;
    const bool text = l.type == 1;
    const uint32_t fill = text ? l.text_color : l.shape_color;
    const uint32_t line = text ? l.text_outline_color : l.shape_outline_color;
    const int outline = text ? l.text_outline_enable : l.shape_outline_enable;
    return (fill >> 24) != 0 || (outline && (line >> 24) != 0);
}

void Prepare(Graphics& g, int quality) {
    WFSetRenderQuality(g, quality);
    // Puts pixel centres at half coordinates, so a rectangle from 0 to w covers exactly w pixels
    // instead of being shifted by half a pixel.
    g.SetPixelOffsetMode(PixelOffsetModeHalf);
}

// The picture of an image layer, drawn into a tile of the layer's size (padded for a
// free angle), with the fill colour (already in the profile) applied when one is given.
bool PictureTile(CImageDataInfo& tile, const CImageDataInfo& pic, const uint32_t* fill, int w, int h, bool padded,
                 int quality) {
    // The padding has to be transparent, so a padded tile needs an alpha channel even when the
    // picture has none.
    const int channels = pic.channels == 4 || padded ? 4 : 3;
    const int pad = padded ? kPad : 0;
    if (!CreateZeroed(tile, w + 2 * pad, h + 2 * pad, channels)) return false;
    if (!WFDrawImageScaled(tile, pic, quality, RectF{float(pad), float(pad), float(w), float(h)})) return false;
    return !fill || WFFillRect8(tile, *fill);
}

}  // namespace

bool WFRenderWatermarks(CImageDataInfo& target, const CImageDataInfo& copy,
                        const ImageProcess::ColorProfile::Profile* profile, const std::vector<WATERMARK_LAYER>& layers,
                        const CWFImageCache& cache, int quality, const WF_RECT* reference,
                        ImageProcess::ProgressCallback progress) {
    if (!target.IsValid(true) || !copy.IsValid(true)) return false;
    if (layers.empty()) return true;
    bool ok = true;
    const int n = int(layers.size());
    for (int k = 0; k < n; ++k) {
        // After a failure the remaining layers are skipped, but the progress still runs to n.
        if (ok) ok = WFRenderWatermarkLayer(target, copy, profile, layers[k], cache, quality, reference);
        if (progress) progress(k + 1, n);
    }
    return ok;
}

bool WFRenderWatermarkLayer(CImageDataInfo& target, const CImageDataInfo& copy,
                            const ImageProcess::ColorProfile::Profile* profile, const WATERMARK_LAYER& layer,
                            const CWFImageCache& cache, int quality, const WF_RECT* reference) {
    if (!target.IsValid(true)) return false;
    // A reference rectangle that is empty or entirely off the target is an error, not a layer with
    // nothing to draw.
    if (reference && (reference->x + reference->w <= 0 || reference->y + reference->h <= 0 ||
                      reference->x >= target.width || reference->y >= target.height || reference->w <= 0 ||
                      reference->h <= 0))
        return false;
    // The record is set up before the layout and freed at the single exit below; a return placed
    // in between would skip the release.
    WATERMARK_GEOMETRY g;
    WFInitWatermarkGeometry(g);
    WFLayoutWatermarkLayer(g, target.width, target.height, layer, cache, profile, quality, reference);
    bool ok = true;
    if (g.bounds.w > 0 && g.bounds.h > 0 && Visible(layer)) {
        // A tile larger than the target several times over is not stamped: one copy covers.
        const long long tile = (long long)(g.rect.w + 2 * kPad) * (g.rect.h + 2 * kPad);
        // A 1000 x 1000 target accepts padded tiles of up to 4,000,000 + 1,048,576 pixels. The
        // constant part lets tiny targets still be tiled with tiles much larger than themselves.
        const bool tiled = layer.tile_enable && !g.tiles.empty() &&
                           tile <= 4LL * target.width * target.height + (1 << 20);
        ok = tiled ? WFRenderWatermarkTiled(target, copy, profile, layer, cache, quality, g)
                   : WFRenderWatermarkSingle(target, copy, profile, layer, cache, quality, g);
    }
    WFFreeWatermarkGeometry(g);
    return ok;
}

bool WFRenderWatermarkSingle(CImageDataInfo& target, const CImageDataInfo& copy,
                             const ImageProcess::ColorProfile::Profile* profile, const WATERMARK_LAYER& layer,
                             const CWFImageCache& cache, int quality, const WATERMARK_GEOMETRY& g) {
    int q = quality;
    // A small layer, up to 4096 pixels such as 64 x 64, is drawn one quality level higher, because
    // it costs little.
    if (q < 2 && (long long)g.rect.w * g.rect.h <= 4096) ++q;
    const int x0 = std::max(0, g.bounds.x), y0 = std::max(0, g.bounds.y);
    // Only the part on the target is buffered: bounds starting at -20 with width 100 give x0 = 0
    // and w1 = 80. The right edge is summed in 64 bits so that it cannot overflow.
    const int w1 = int(std::min<long long>((long long)g.bounds.x + g.bounds.w, target.width)) - x0;
    const int h1 = int(std::min<long long>((long long)g.bounds.y + g.bounds.h, target.height)) - y0;
    if (w1 <= 0 || h1 <= 0) return true;
    const bool free = FreeAngle(layer);
    const int m = layer.shadow_enable ? g.margin : 0;
    // S is the shadow mask with a margin on every side, C the layer's colours, M the coverage of
    // text and shapes, and P the padded picture for a free angle.
    CImageDataInfo S, C, M, P;
    if (layer.shadow_enable && !CreateZeroed(S, w1 + 2 * m, h1 + 2 * m, 3)) return false;
    const CImageDataInfo* pic = nullptr;
    if (layer.type == 0) {
        pic = &cache.Find(layer.file, profile).Pixels();
        // A picture turned by a free angle leaves the corners of its box uncovered, so the buffer
        // needs alpha there even for an opaque picture.
        if (!C.Create(w1, h1, pic->channels == 4 || free ? 4 : 3, 1)) return false;
        // No fill colour is passed here because it is applied to C after the drawing, for turned
        // and unturned pictures alike.
        if (free && !PictureTile(P, *pic, nullptr, g.rect.w, g.rect.h, true, q)) return false;
    } else if (!C.Create(w1, h1, 3, 1) || !M.Create(w1, h1, 3, 1)) {
        return false;
    }
    auto cb = WFBitmapOver(C);
    if (!cb) return false;
    {
        // This scope ends the Graphics objects before the buffers are read and changed directly
        // below.
        Graphics gc(cb.get());
        Prepare(gc, q);
        gc.Clear(Color(0x00FFFFFF));
        Matrix t;
        WFSetLayerTransform(t, layer);
        // Appended, so the layer turns about its own centre first and is then moved to its place,
        // counted from the buffer's corner instead of the target's.
        t.Translate(g.rcx - x0, g.rcy - y0, MatrixOrderAppend);
        gc.SetTransform(&t);
        if (layer.type == 0) {
            // Replaces the cleared pixels instead of blending with them, so a translucent picture
            // keeps its own alpha in C.
            gc.SetCompositingMode(CompositingModeSourceCopy);
            if (free) {
                auto pb = WFBitmapOver(P);
                if (!pb) return false;
                WFDrawBitmapCentered(gc, *pb, 0, 0);
            } else {
                auto pb = WFBitmapOver(*pic);
                if (!pb) return false;
                ImageAttributes attributes;
                // Mirrors the picture beyond its borders, so that interpolation at the edges does
                // not mix in pixels from outside and leave a faded rim.
                attributes.SetWrapMode(WrapModeTileFlipXY, Color(0xFF000000));
                gc.DrawImage(pb.get(), RectF{g.rect.x - g.cx, g.rect.y - g.cy, float(g.rect.w), float(g.rect.h)}, 0, 0,
                             float(pic->width), float(pic->height), UnitPixel, &attributes);
            }
        } else {
            auto mb = WFBitmapOver(M);
            if (!mb) return false;
            Graphics gm(mb.get());
            Prepare(gm, q);
            gm.Clear(Color(0xFF000000));
            // The coverage has to use the same transform as the colours, or the mask would not
            // line up with them.
            gm.SetTransform(&t);
            WFPaintLayerPaths(gc, gm, g, layer, profile);
        }
    }
    if (layer.type == 0) {
        if (layer.fill_enable && !WFFillRect8(C, WFColorToProfile(layer.fill_color, profile))) return false;
        // The shadow takes its form from the picture's alpha, or from the coverage mask for text
        // and shapes. Placing it at (m, m) leaves room for the blur to spread.
        if (layer.shadow_enable && !WFCopyAlpha(S, C, m, m, 0, 0)) return false;
    } else if (layer.shadow_enable && !ImageProcess::CopyImageRect(M, S, m, m, 0, 0, w1, h1)) {
        return false;
    }
    if (layer.shadow_enable && m > 0 && !WFBlurShadowMask(S, g.blur_radius, q)) return false;
    // Mode 7 blends with the separate copy, which the layers drawn here do not change; the other
    // modes see the target with the earlier layers on it.
    const CImageDataInfo& backdrop = layer.blend_mode == 7 ? copy : target;
    if (!WFBlendLayer(backdrop, C, x0, y0, layer.blend_mode)) return false;
    // The mask's margin is subtracted from its position so that the shadow itself lands at the
    // offset (dx, dy). The opacities multiply: 0.5 for the layer and 0.4 for the shadow give 0.2.
    if (layer.shadow_enable &&
        !WFFillColorMasked(target, WFColorToProfile(layer.shadow.color, profile), S, x0 + g.dx - m, y0 + g.dy - m,
                           layer.opacity * layer.shadow.opacity))
        return false;
    return WFCompositeImage(target, C, x0, y0, layer.type == 0 ? nullptr : &M, layer.opacity);
}

bool WFRenderWatermarkTiled(CImageDataInfo& target, const CImageDataInfo& copy,
                            const ImageProcess::ColorProfile::Profile* profile, const WATERMARK_LAYER& layer,
                            const CWFImageCache& cache, int quality, const WATERMARK_GEOMETRY& g) {
    const bool free = FreeAngle(layer);
    const int W = target.width, H = target.height;
    if (W <= 0 || H <= 0) return false;
    CImageDataInfo L, T, cover, shadow_tile, shadow;
    const int w = g.rect.w, h = g.rect.h;
    int pad = 0;
    if (layer.type == 0) {
        pad = free ? kPad : 0;
        const uint32_t fill = WFColorToProfile(layer.fill_color, profile);
        // The fill colour goes into the tile once, so the stamps need no recolouring.
        if (!PictureTile(T, cache.Find(layer.file, profile).Pixels(), layer.fill_enable ? &fill : nullptr, w, h, free,
                         quality))
            return false;
    } else {
        if (!T.Create(w, h, 4, 1) || !cover.Create(w, h, 3, 1)) return false;
        auto tb = WFBitmapOver(T);
        auto cvb = WFBitmapOver(cover);
        if (!tb || !cvb) return false;
        {
            Graphics gt(tb.get()), gv(cvb.get());
            Prepare(gt, quality);
            Prepare(gv, quality);
            // Moves the corner of the layer's rectangle to the tile's origin. The tile is painted
            // upright here; turning and mirroring happen when it is stamped.
            gt.TranslateTransform(g.cx - g.rect.x, g.cy - g.rect.y);
            gv.TranslateTransform(g.cx - g.rect.x, g.cy - g.rect.y);
            gv.Clear(Color(0xFF000000));
            WFPaintLayerPaths(gt, gv, g, layer, profile);
        }
        // The coverage becomes the tile's alpha, since a stamp carries no separate mask.
        if (!WFAlphaFromMask(T, cover)) return false;
    }
    const int m = layer.shadow_enable ? g.margin : 0;
    if (layer.shadow_enable) {
        if (!shadow_tile.Create(w + 2 * m, h + 2 * m, 4, 1)) return false;
        for (int y = 0; y < shadow_tile.height; ++y) {
            unsigned char* p = shadow_tile.GetPixelPtr(0, y);
            // White with zero alpha: the coverage then lives in the alpha alone, and stamping it
            // onto a black buffer gives a mask that is brighter where the shadow is denser.
            for (int x = 0; x < shadow_tile.width; ++x, p += 4) p[0] = p[1] = p[2] = 255, p[3] = 0;
        }
        // The source position skips the tile's transparent padding, which the shadow tile replaces
        // with its own margin.
        if (!WFCopyAlpha(shadow_tile, T, m, m, pad, pad)) return false;
        if (m > 0 && !WFBlurShadowMask(shadow_tile, g.blur_radius, quality)) return false;
    }
    // Tile offsets from the placed layer's centre; mirroring moves each tile's contents,
    // not the grid.
    int ax, ay;
    WFAnchorPoint(g.rect, 0, ax, ay);
    // The layer's transform acts on the offsets too, so they are negated beforehand: an offset of
    // 120 is passed as -120, and a horizontal mirror turns it back to 120.
    const float fx = layer.img_orient == 1 || layer.img_orient == 3 ? -1.f : 1.f;
    const float fy = layer.img_orient == 2 || layer.img_orient == 3 ? -1.f : 1.f;
    // Every stamp's offset from the placed layer's centre, the centre's own last.
    std::vector<PointF> offsets;
    for (const WF_RECT& tile : g.tiles)
        offsets.push_back(PointF{fx * float(tile.x + tile.w / 2 - ax), fy * float(tile.y + tile.h / 2 - ay)});
    // Coming last, the layer's own stamp lies on top wherever stamps overlap.
    offsets.push_back(PointF{0, 0});
    auto transform = [&](Matrix& t, float rx, float ry) {
        WFSetLayerTransform(t, layer);
        t.Translate(rx, ry, MatrixOrderAppend);
    };
    // Whether a stamp of the bitmap at `offset` can reach target rows [top, top + rows).
    auto reaches = [&](const Matrix& t, const CImageDataInfo& bitmap, PointF offset, int top, int rows) {
        // Half the height of the turned bitmap, and a pixel of smoothing on either side.
        const double reach = 0.5 * (std::fabs(t.Q().m12()) * bitmap.width + std::fabs(t.Q().m22()) * bitmap.height) + 2;
        // The offset was passed by value, so transforming it in place leaves the caller's list
        // unchanged.
        t.TransformPoints(&offset, 1);
        return offset.Y + reach >= float(top) && offset.Y - reach <= float(top + rows);
    };
    // These two transforms are in target coordinates and serve the row tests; the drawing itself
    // uses one shifted up to the band's first row.
    Matrix at_layer, at_shadow;
    transform(at_layer, g.rcx, g.rcy);
    transform(at_shadow, g.rcx + g.dx, g.rcy + g.dy);
    auto stamp = [&](CImageDataInfo& buffer, const CImageDataInfo& bitmap, const Matrix& at, float rx, float ry,
                     bool clear, int top) {
        auto bb = WFBitmapOver(buffer);
        auto tb = WFBitmapOver(bitmap);
        if (!bb || !tb) return false;
        Graphics gb(bb.get());
        Prepare(gb, quality);
        // Only the shadow buffer is cleared here, to black for no shadow; the layer's buffer
        // arrives already zeroed and must stay transparent.
        if (clear) gb.Clear(Color(0xFF000000));
        Matrix t;
        transform(t, rx, ry - float(top));
        gb.SetTransform(&t);
        for (const PointF& o : offsets)
            if (reaches(at, bitmap, o, top, buffer.height)) WFDrawBitmapCentered(gb, *tb, o.X, o.Y);
        return true;
    };
    // The layer is drawn and merged a band of rows at a time: no buffer of the target's
    // size, and bands that no stamp reaches are left alone. Each band changes only its
    // own rows, so the bands do not meet.
    constexpr int kBand = 256;
    const CImageDataInfo& backdrop = layer.blend_mode == 7 ? copy : target;
    for (int top = 0; top < H; top += kBand) {
        // The last band takes the remainder: 1000 rows give three bands of 256 and one of 232.
        const int rows = std::min(kBand, H - top);
        const bool ink = std::any_of(offsets.begin(), offsets.end(),
                                     [&](PointF o) { return reaches(at_layer, T, o, top, rows); });
        // Tested separately because an offset or blurred shadow can reach a band that no stamp of
        // the layer touches.
        const bool dark = layer.shadow_enable && std::any_of(offsets.begin(), offsets.end(), [&](PointF o) {
                              return reaches(at_shadow, shadow_tile, o, top, rows);
                          });
        if (!ink && !dark) continue;
        // Zeroed again for every band, since the buffer would otherwise still show the stamps of
        // the band before.
        if (!CreateZeroed(L, W, rows, 4) || !stamp(L, T, at_layer, g.rcx, g.rcy, false, top)) return false;
        if (layer.shadow_enable && (!shadow.Create(W, rows, 3, 1) ||
                                    !stamp(shadow, shadow_tile, at_shadow, g.rcx + g.dx, g.rcy + g.dy, true, top)))
            return false;
        // Blended before the shadow is painted, as in the single drawing, so that the layer does
        // not blend with its own shadow.
        if (!WFBlendLayer(backdrop, L, 0, top, layer.blend_mode)) return false;
        if (layer.shadow_enable &&
            !WFFillColorMasked(target, WFColorToProfile(layer.shadow.color, profile), shadow, 0, top,
                               layer.opacity * layer.shadow.opacity))
            return false;
        if (!WFCompositeImage(target, L, 0, top, nullptr, layer.opacity)) return false;
    }
    return true;
}

}  // namespace WatermarkFrame
