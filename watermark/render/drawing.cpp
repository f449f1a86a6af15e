/*
 * Draws the shapes, shadows and frame parts of a watermark with GDI+ into 8-bit image buffers,
 * mostly as pairs: one buffer holds plain colour, the other a grey coverage mask. GDI+ bitmaps are
 * laid over the buffers' own pixels, so a drawing call changes the image directly and the image
 * has to outlive its bitmap. Growing and outlining share one device: a pen strokes the path at
 * twice the wanted width, since half of a stroke falls inside the shape, and a later fill repaints
 * that inner half where it must not show. WFBuildShapePath has to run before WFPaintLayerPaths for
 * a shape layer, because it leaves both the path and the outline width in the geometry.
 */
#include "watermark/render/drawing.h"

#include <algorithm>
#include <cmath>

#include "imageprocess/blur.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/geometry.h"
#include "imageprocess/resize.h"
#include "watermark/render/compositing.h"
#include "watermark/render/frame_layout.h"

namespace WatermarkFrame {

using namespace Gdiplus;

namespace {

// WFPaintLayerPaths skips a path whose bounds are no larger than this in either direction.
constexpr float kNoInk = 1.0f / 8388608.0f;  // 2^-23
// The least blur radius a reduced shadow mask is blurred with: wide enough for the
// enlarged mask to stay within 5 levels of 255 of the full-size blur (the recursive
// blur is a little wider at small radii).
constexpr double kShadowSmallRadius = 16;

Color Opaque(uint32_t argb) { return Color(argb | 0xFF000000u); }

// A w x h coverage mask: the path, moved by (dx, dy), grown by `growth` and then scaled
// by `scale`, white on black.
bool ShapeMask(CImageDataInfo& mask, int w, int h, const GraphicsPath& path, int quality, float dx, float dy,
               int growth, float scale = 1) {
    // GDI+ puts each new transform in front of the earlier ones, so a point is moved first and
    // scaled second although the scale is set first. dx, dy and growth are therefore in unscaled
    // units: with scale 0.25 a growth of 8 widens the drawn shape by 2 mask pixels.
    if (!mask.Create(w, h, 3, 1)) return false;
    auto bitmap = WFBitmapOver(mask);
    if (!bitmap) return false;
    Graphics g(bitmap.get());
    WFSetRenderQuality(g, quality);
    g.Clear(Color(255, 0, 0, 0));
    // With the half offset, whole coordinates lie on pixel borders, so a rectangle at whole
    // coordinates fills whole pixels without half-covered edges.
    g.SetPixelOffsetMode(PixelOffsetModeHalf);
    if (scale != 1) g.ScaleTransform(scale, scale);
    g.TranslateTransform(dx, dy);
    SolidBrush white(Color(255, 255, 255, 255));
    g.FillPath(&white, &path);
    // The pen is centred on the path, so a width of 2 x growth adds exactly `growth` outside it;
    // the inner half falls on pixels that are already white.
    if (growth > 0) {
        Pen pen(Color(255, 255, 255, 255), float(2 * growth));
        g.DrawPath(&pen, &path);
    }
    return true;
}

}  // namespace

void WFInitWatermarkGeometry(WATERMARK_GEOMETRY& g) { g = WATERMARK_GEOMETRY(); }
void WFFreeWatermarkGeometry(WATERMARK_GEOMETRY& g) {
    g.path.reset();
    g.line_paths.clear();
    g.tiles.clear();
}

// The bitmap uses the image's pixels, so the image must not be freed or created anew while the
// bitmap is in use. Callers test for null before they make a Graphics.
std::unique_ptr<Bitmap> WFBitmapOver(const CImageDataInfo& image) {
    auto bitmap = std::make_unique<Bitmap>(image.ToPixelView());
    return bitmap->GetLastStatus() == Ok ? std::move(bitmap) : nullptr;
}

// A missing or invalid profile, or a failed transform, gives the colour back unchanged, so callers
// need no error path.
uint32_t WFColorToProfile(uint32_t argb, const ImageProcess::ColorProfile::Profile* profile) {
    if (!profile || !profile->IsValid()) return argb;
    unsigned char bgr[3] = {(unsigned char)argb, (unsigned char)(argb >> 8), (unsigned char)(argb >> 16)};
    using namespace ImageProcess::ColorProfile;
    if (!TransformColor(bgr, GetBuiltinProfile(BUILTIN_PROFILE_SRGB), *profile)) return argb;
    return (argb & 0xFF000000u) | (uint32_t(bgr[2]) << 16) | (uint32_t(bgr[1]) << 8) | bgr[0];
}

// Builds the outline as unit-sized corner points with y upwards, picks the scale, then flips and
// centres the path on the origin. The result is the rectangle around shape and outline relative to
// that centre. A kind outside 0..3 adds no corners and leaves the path empty.
WF_RECT WFBuildShapePath(const WATERMARK_LAYER& layer, double s, int tw, int th, WATERMARK_GEOMETRY& g) {
    const double gw = layer.shape_outline_enable ? layer.shape_outline_width : 0;
    const double t = layer.stretch;
    // Stretch only ever enlarges one axis: 0.5 makes the shape 1.5 times as wide, -0.5 makes it
    // 1.5 times as high.
    const double sx = t > 0 ? 1 + t : 1, sy = t < 0 ? 1 - t : 1;
    int count = 0;
    double r = 0, step = 0, c = 0;
    switch (layer.kind) {
    case 0:
    // Four corners at radius sqrt(2)/2, starting at 135 degrees, give a square of side 1; kinds 0
    // and 1 use only its bounds.
    case 1: count = 4, r = std::sqrt(2.0) / 2, step = M_PI / 2, c = 3 * M_PI / 4; break;
    case 2: count = 3, r = 0.5, step = 2 * M_PI / 3, c = M_PI / 2; break;
    case 3: {
        const int n = std::clamp(layer.polygon_sides, 3, 64);
        // An odd count starts with a corner at the top, an even one is turned by half a step so
        // that a flat side lies there: 6 sides start at 120 degrees and the next corners follow
        // every 60.
        count = n, r = 0.5, step = 2 * M_PI / n, c = n % 2 ? M_PI / 2 : M_PI / 2 + M_PI / n;
        break;
    }
    default: break;
    }
    std::vector<CVector> v;
    double minx = 0, maxx = 0, miny = 0, maxy = 0;
    for (int k = 0; k < count; ++k) {
        CVector p(r, 0);
        p.Rotate(c + k * step);
        p.x *= sx;
        p.y *= sy;
        v.push_back(p);
        minx = k ? std::min(minx, p.x) : p.x;
        maxx = k ? std::max(maxx, p.x) : p.x;
        miny = k ? std::min(miny, p.y) : p.y;
        maxy = k ? std::max(maxy, p.y) : p.y;
    }
    const double W = maxx - minx, H = maxy - miny;
    if (layer.scale_mode == 1 || layer.scale_mode == 2) {
        // Mode 1 fits the outlined shape inside the target, mode 2 makes it cover the target; both
        // replace the scale passed in. For a 1 x 1 shape without outline on a 400 x 200 target,
        // `wide` is false (1 < 2), so mode 1 takes the height and s = 200, while mode 2 takes the
        // width and s = 400.
        const bool wide = (W + 2 * gw) / (H + 2 * gw) >= double(tw) / th;
        const bool by_width = layer.scale_mode == 1 ? wide : !wide;
        s = by_width ? tw / (W + 2 * gw) : th / (H + 2 * gw);
    }
    // The outline width is a fraction of the unit shape and grows with the scale. It is kept in
    // the geometry for WFPaintLayerPaths, which doubles it for its pen.
    const double E = s * gw;
    g.outline_width = float(E);
    // y grows downwards on the target: the triangle's apex ends at the top.
    std::vector<PointF> pts;
    for (const CVector& p : v) pts.push_back(PointF{float(s * p.x), float(-(s * p.y))});
    const float l = float(s * minx), tp = float(-(s * maxy)), w = float(s * W), h = float(s * H);
    if (!g.path) g.path = std::make_unique<GraphicsPath>(FillModeWinding);
    g.path->Reset();
    // Roundness is the corner diameter as a share of the shorter side, so 1 turns the short ends
    // into half circles.
    if (layer.kind == 0) WFAddRoundedRectPath(*g.path, RectF{l, tp, w, h}, float(std::min(w, h) * layer.roundness));
    else if (layer.kind == 1) g.path->AddEllipse(RectF{l, tp, w, h});
    else if (pts.size() >= 3) g.path->AddPolygon(pts.data(), int(pts.size()));
    // Reset puts a path back to alternate filling, and the rounded rectangle resets it once more,
    // so the winding mode has to be set again here.
    g.path->SetFillMode(FillModeWinding);
    const double I = w + 2 * E, J = h + 2 * E;
    Matrix m;
    // Centres the bounding box, not the point the corners were turned around. An unstretched
    // triangle at s = 100 without outline has its top at -50 and a height of 75; moving it by
    // -37.5 + 50 = 12.5 puts it between -37.5 and 37.5.
    m.Translate(float(-I / 2 - (l - E)), float(-J / 2 - (tp - E)));
    g.path->Transform(&m);
    return {int(std::floor(-I / 2)), int(std::floor(-J / 2)), int(std::lrint(I)), int(std::lrint(J))};
}

// Whatever the path held is dropped. `d` is the diameter of the corner arcs, not their radius;
// GDI+ joins consecutive arcs with straight lines, which become the sides. Zero, a negative value
// or NaN gives square corners.
void WFAddRoundedRectPath(GraphicsPath& path, const RectF& r, float d) {
    path.Reset();
    if (!(d > 0)) {
        path.AddRectangle(r);
        return;
    }
    path.AddArc(RectF{r.X, r.Y, d, d}, 180, 90);
    path.AddArc(RectF{r.X + r.Width - d, r.Y, d, d}, 270, 90);
    path.AddArc(RectF{r.X + r.Width - d, r.Y + r.Height - d, d, d}, 0, 90);
    path.AddArc(RectF{r.X, r.Y + r.Height - d, d, d}, 90, 90);
    path.CloseFigure();
}

void WFAddRoundedRectPathI(GraphicsPath& path, const Rect& r, int d) {
    WFAddRoundedRectPath(path, RectF{float(r.X), float(r.Y), float(r.Width), float(r.Height)}, float(d));
}

// Paints colours opaque into `color` and their alpha as grey levels into `coverage`, so an alpha
// of 128 becomes a mask value of 128. The coverage buffer is not cleared here: the caller decides
// what lies outside the paths. If neither fill nor outline would show, both buffers stay
// untouched.
void WFPaintLayerPaths(Graphics& color, Graphics& coverage, const WATERMARK_GEOMETRY& g, const WATERMARK_LAYER& layer,
                       const ImageProcess::ColorProfile::Profile* profile) {
    const bool text = layer.type == 1;
    const uint32_t fill = WFColorToProfile(text ? layer.text_color : layer.shape_color, profile);
    const uint32_t line =
        WFColorToProfile(text ? layer.text_outline_color : layer.shape_outline_color, profile);
    const bool outline_on = text ? layer.text_outline_enable : layer.shape_outline_enable;
    const unsigned Fa = fill >> 24, Oa = line >> 24;
    const float E = g.outline_width;
    const bool outline = outline_on && Oa != 0 && E > 0;
    if (!Fa && !outline) return;
    Pen pen(Color(255, BYTE(Oa), BYTE(Oa), BYTE(Oa)), 2 * E);
    pen.SetLineJoin(LineJoinRound);
    SolidBrush fill_brush(Opaque(fill)), grey(Color(255, BYTE(Fa), BYTE(Fa), BYTE(Fa))), black(Color(255, 0, 0, 0));
    // The ground takes the outline colour, or the fill colour without an outline, so softened edge
    // pixels carry the right colour and only the coverage fades.
    color.Clear(outline ? Opaque(line) : Opaque(fill));
    std::vector<const GraphicsPath*> paths;
    if (text)
        for (const GraphicsPath& p : g.line_paths) paths.push_back(&p);
    else if (layer.type == 2 && g.path)
        paths.push_back(g.path.get());
    for (const GraphicsPath* p : paths) {
        RectF b;
        p->GetBounds(&b);
        // Written as a negated test so that bounds of NaN are skipped too.
        if (!(b.Width > kNoInk && b.Height > kNoInk)) continue;
        const GraphicsPath copy = *p;
        if (Fa) {
            // The outline goes first and the fill then replaces its inner half in both buffers,
            // which leaves a ring of width E outside the path with the outline's alpha and the
            // fill's alpha inside.
            if (outline) {
                coverage.DrawPath(&pen, &copy);
                color.FillPath(&fill_brush, &copy);
            }
            coverage.FillPath(&grey, &copy);
        } else {
            // Without a fill the inside is painted back to black, so only the outer ring remains
            // and the interior stays transparent.
            coverage.DrawPath(&pen, &copy);
            coverage.FillPath(&black, &copy);
        }
    }
}

void WFSetRenderQuality(Graphics& g, int quality) {
    if (quality <= 0) {
        g.SetSmoothingMode(SmoothingModeNone);
        g.SetTextRenderingHint(TextRenderingHintSingleBitPerPixelGridFit);
        g.SetInterpolationMode(InterpolationModeNearestNeighbor);
    } else {
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        g.SetTextRenderingHint(TextRenderingHintAntiAlias);
        g.SetInterpolationMode(quality == 1 ? InterpolationModeBilinear : InterpolationModeHighQualityBilinear);
    }
}

bool WFDrawImageScaled(CImageDataInfo& target, const CImageDataInfo& source, int quality, const RectF& rect) {
    auto t = WFBitmapOver(target);
    auto s = WFBitmapOver(source);
    if (!t || !s) return false;
    Graphics g(t.get());
    WFSetRenderQuality(g, quality);
    // Source copy replaces the target's pixels, alpha included, instead of blending over them.
    g.SetCompositingMode(CompositingModeSourceCopy);
    ImageAttributes attributes;
    // Mirrored tiling gives the filter real picture pixels beyond the border; otherwise the edges
    // would mix with empty surroundings.
    attributes.SetWrapMode(WrapModeTileFlipXY, Color(0xFF000000));
    return g.DrawImage(s.get(), rect, 0, 0, float(source.width), float(source.height), UnitPixel, &attributes) == Ok;
}

// Giving the size in pixels keeps GDI+ from scaling by the bitmap's resolution. Samples beyond the
// border are transparent, so the edges of a rotated picture fade out.
void WFDrawBitmapCentered(Graphics& g, const Image& bitmap, float cx, float cy) {
    const float w = float(bitmap.GetWidth()), h = float(bitmap.GetHeight());
    ImageAttributes attributes;
    attributes.SetWrapMode(WrapModeClamp, Color(0x00FFFFFF));
    g.DrawImage(&bitmap, RectF{cx - w / 2, cy - h / 2, w, h}, 0, 0, w, h, UnitPixel, &attributes);
}

// Appending makes the mirroring act before the rotation, both about the origin. Orientation 1
// flips left to right, 2 top to bottom, 3 both.
void WFSetLayerTransform(Matrix& m, const WATERMARK_LAYER& layer) {
    m = Matrix();
    if (layer.img_orient == 1 || layer.img_orient == 3) m.Scale(-1, 1, MatrixOrderAppend);
    if (layer.img_orient == 2 || layer.img_orient == 3) m.Scale(1, -1, MatrixOrderAppend);
    if (layer.rotate_angle != 0) m.Rotate(float(layer.rotate_angle), MatrixOrderAppend);
}

void WFBuildPhotoShapePath(GraphicsPath& path, const WF_RECT& r, int s, const FRAME_PARAMS& p) {
    path.Reset();
    const RectF rf{float(r.x), float(r.y), float(r.w), float(r.h)};
    if (p.type != 0) path.AddRectangle(rf);
    else if (p.photo_shape == 2 || p.photo_shape == 3) path.AddEllipse(rf);
    else WFAddRoundedRectPathI(path, Rect{r.x, r.y, r.w, r.h}, int(std::ceil(std::max(0, s - 2) * p.roundness)));
}

bool WFRenderSimpleFrame(CImageDataInfo& target, const ImageProcess::ColorProfile::Profile* profile,
                         const FRAME_LAYOUT& l, const FRAME_PARAMS& p, int quality) {
    if (!target.Create(l.width, l.height, 3, 1)) return false;
    auto bitmap = WFBitmapOver(target);
    if (!bitmap) return false;
    Graphics g(bitmap.get());
    WFSetRenderQuality(g, quality);
    const uint32_t frame = WFColorToProfile(p.color, profile);
    g.Clear(Opaque(frame));
    const int u = l.outline_width, o = l.outline_offset, W = l.width, H = l.height;
    if (u <= 0) return true;
    const Color outline = Opaque(WFColorToProfile(p.outline_color, profile));
    if (p.outline_shape == 1) {
        g.SetPixelOffsetMode(PixelOffsetModeHalf);
        GraphicsPath path;
        WFBuildPhotoShapePath(path, l.shape, l.short_side, p);
        const int v = l.photo_outline;
        Pen pen(outline, float(2 * (v + u + o)));
        g.DrawPath(&pen, &path);
        // Without an offset the line starts one pixel further in, so it reaches under the photo
        // outline and no frame colour shows between them.
        const int k = v + o - (o == 0 ? 1 : 0);
        if (k > 0) {
            Pen inner(Opaque(frame), float(2 * k));
            g.DrawPath(&inner, &path);
        }
        return true;
    }
    // A bar stops at the offset where the neighbouring side has a margin and runs to the image
    // edge where it has none: H = 100, o = 5, a top but no bottom margin give bars from 5 to 100.
    const int y0 = l.top > 0 ? o : 0, y1 = l.bottom > 0 ? H - o : H;
    const int x0 = l.left > 0 ? o : 0, x1 = l.right > 0 ? W - o : W;
    SolidBrush brush(outline);
    if (l.left > 0) g.FillRectangle(&brush, Rect{o, y0, u, y1 - y0});
    if (l.right > 0) g.FillRectangle(&brush, Rect{W - o - u, y0, u, y1 - y0});
    if (l.top > 0) g.FillRectangle(&brush, Rect{x0, o, x1 - x0, u});
    if (l.bottom > 0) g.FillRectangle(&brush, Rect{x0, H - o - u, x1 - x0, u});
    return true;
}

bool WFRenderPhotoOutline(CImageDataInfo& target, const ImageProcess::ColorProfile::Profile* profile,
                          const FRAME_LAYOUT& l, const FRAME_PARAMS& p, int quality) {
    const int v = l.photo_outline;
    if (!p.photo_outline_enable || v <= 0) return true;
    GraphicsPath path;
    // The path lies one pixel inside the photo's shape and the pen reaches v + 1 outwards from it.
    // For v = 4 the ring covers 4 pixels outside the shape and 1 on the photo, which closes any
    // gap along the edge.
    WFBuildPhotoShapePath(path, WF_RECT{l.shape.x + 1, l.shape.y + 1, l.shape.w - 2, l.shape.h - 2}, l.short_side, p);
    CImageDataInfo color, mask;
    if (!color.Create(l.outer.w, l.outer.h, 3, 1) || !mask.Create(l.outer.w, l.outer.h, 3, 1)) return false;
    auto cb = WFBitmapOver(color);
    auto mb = WFBitmapOver(mask);
    if (!cb || !mb) return false;
    {
        // The block ends both Graphics objects, which completes their drawing, before the pixels
        // are read for compositing.
        Graphics gc(cb.get());
        gc.Clear(Opaque(WFColorToProfile(p.photo_outline_color, profile)));
        Graphics gm(mb.get());
        WFSetRenderQuality(gm, quality);
        gm.Clear(Color(255, 0, 0, 0));
        gm.SetPixelOffsetMode(PixelOffsetModeHalf);
        // Frame coordinates are moved so that the corner of the outer rectangle falls on the
        // buffer's first pixel.
        gm.TranslateTransform(float(-l.outer.x), float(-l.outer.y));
        Pen pen(Color(255, 255, 255, 255), float(2 * (v + 1)));
        gm.DrawPath(&pen, &path);
        SolidBrush black(Color(255, 0, 0, 0));
        gm.FillPath(&black, &path);
    }
    return WFCompositeImage(target, color, l.outer.x, l.outer.y, &mask, 1.0);
}

// A radius of 0, below 0 or NaN leaves the mask as it is and counts as success.
bool WFBlurShadowMask(CImageDataInfo& mask, double radius, int quality) {
    if (!(radius > 0)) return true;
    const long long pixels = (long long)mask.width * mask.height;
    if (quality > 0 || pixels <= 1024) return ImageProcess::GaussianBlur(mask, mask, 0, 0, radius, nullptr);
    CImageDataInfo small, blurred, back;
    // Sizes round up, so a side never becomes 0: 101 x 50 is blurred as 26 x 13. The radius
    // shrinks by the same 4.
    const int sw = int(std::ceil(mask.width * 0.25)), sh = int(std::ceil(mask.height * 0.25));
    if (!ImageProcess::ResizeImage(mask, small, sw, sh, ImageProcess::RESIZE_NEAREST, nullptr) ||
        !blurred.Create(sw, sh, small.channels, small.bytes_per_channel) ||
        !ImageProcess::GaussianBlur(small, blurred, 0, 0, radius / 4, nullptr) ||
        !ImageProcess::ResizeImage(blurred, back, mask.width, mask.height, ImageProcess::RESIZE_NEAREST, nullptr))
        return false;
    // The swap comes last, so a failed step leaves the caller's mask unchanged.
    mask.Swap(back);
    return true;
}

int WFShadowReduction(double radius, int quality) {
    if (quality <= 0) return 1;
    // Doubles while the next step still leaves a radius of 16: for 100 it passes 50 and 25, stops
    // before 12.5 and returns 4.
    int k = 1;
    while (k < 8 && radius / (2 * k) >= kShadowSmallRadius) k *= 2;
    return k;
}

// The offset goes only into `position`, in whole pixels; the mask itself depends on the shape,
// growth and blur. `position` is written before any buffer is made, so it is set even when false
// is returned.
bool WFRenderShadowMask(int position[2], CImageDataInfo& mask, const GraphicsPath& path, const SHADOW_PARAMS& shadow,
                        double a, int quality, int growth, int reduction) {
    const double t = shadow.angle * M_PI / 180, f = a * shadow.offset, r = a * shadow.radius;
    const int dx = int(std::lrint(std::cos(t) * f)), dy = int(std::lrint(std::sin(t) * f));
    // A margin of the rounded-up radius on every side gives the blur room to spread.
    const int m = int(std::ceil(r));
    RectF b;
    path.GetBounds(&b);
    int bx = int(std::floor(b.X)), by = int(std::floor(b.Y));
    int bw = int(std::ceil(b.X + b.Width)) - bx, bh = int(std::ceil(b.Y + b.Height)) - by;
    if (growth > 0) bx -= growth, by -= growth, bw += 2 * growth, bh += 2 * growth;
    position[0] = bx + dx - m;
    position[1] = by + dy - m;
    // Without a blur a reduction would only coarsen the edge, so the mask is then drawn at full
    // size.
    const int k = m > 0 ? std::max(1, reduction) : 1;
    // Only the first channel is read: the others are not blurred. A wide blur is made at
    // 1/k of the size and enlarged: the mask may then reach k - 1 pixels further right
    // and down, where it is all but 0.
    const int w = (bw + 2 * m + k - 1) / k, h = (bh + 2 * m + k - 1) / k;
    CImageDataInfo small;
    {
        // The inner block frees the three-channel drawing before the blur allocates its own
        // buffers.
        CImageDataInfo drawn;
        if (!ShapeMask(drawn, w, h, path, quality, float(m - bx), float(m - by), growth, 1.0f / float(k)) ||
            !WFFirstChannel(drawn, k == 1 ? mask : small))
            return false;
    }
    if (k == 1) return m <= 0 || WFBlurShadowMask(mask, r, quality);
    return WFBlurShadowMask(small, r / k, quality) &&
           ImageProcess::ResizeImage(small, mask, w * k, h * k, ImageProcess::RESIZE_BILINEAR, nullptr);
}

bool WFScalePhoto(CImageDataInfo& scaled, const CImageDataInfo& photo, const WF_RECT& rect, int quality) {
    const int mode = quality <= 0 ? ImageProcess::RESIZE_NEAREST
                                  : quality == 1 ? ImageProcess::RESIZE_AUTO : ImageProcess::RESIZE_LANCZOS3;
    return ImageProcess::ResizeImage(photo, scaled, rect.w, rect.h, mode, nullptr);
}

// The path uses the same coordinates as `rect`; shifting it by the rectangle's corner lines the
// mask up with the scaled photo. Both come out the same size, as WFCompositeImage requires of a
// source and its mask.
bool WFRenderPhotoAndMask(CImageDataInfo& scaled, CImageDataInfo& mask, const CImageDataInfo& photo, const WF_RECT& rect,
                          const GraphicsPath& path, int quality) {
    return WFScalePhoto(scaled, photo, rect, quality) &&
           ShapeMask(mask, rect.w, rect.h, path, quality, float(-rect.x), float(-rect.y), 0);
}

}  // namespace WatermarkFrame
