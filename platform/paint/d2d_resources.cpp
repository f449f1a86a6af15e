/*
 * Backs Direct2D-shaped bitmaps, brushes, stroke styles and path geometries with Qt painting
 * types. Bitmaps hold their pixels in a QImage; brushes and stroke styles keep Direct2D parameters
 * and turn them into a QBrush or QPen on request. A path geometry is filled either at once, by the
 * rectangle or ellipse factory, or through a sink: Open hands out the one sink, segments are added
 * between BeginFigure and EndFigure, and Close copies the finished path into the geometry. The
 * sink remembers calls made out of order and lets Close fail for them.
 */
#include "platform/paint/d2d_resources.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::paint {

QTransform ToQTransform(const D2D1_MATRIX_3X2_F& m) { return QTransform(m.m11, m.m12, m.m21, m.m22, m.dx, m.dy); }

D2D1_MATRIX_3X2_F FromQTransform(const QTransform& t) {
    return {static_cast<float>(t.m11()), static_cast<float>(t.m12()), static_cast<float>(t.m21()),
            static_cast<float>(t.m22()), static_cast<float>(t.dx()), static_cast<float>(t.dy())};
}

QColor ToQColor(const D2D1_COLOR_F& c) {
    // Infinite and NaN channels become 0, not the nearest limit: +infinity gives 0, while 2.5
    // gives 1.
    auto clamp = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    return QColor::fromRgbF(clamp(c.r), clamp(c.g), clamp(c.b), clamp(c.a));
}

QRectF ToQRectF(const D2D1_RECT_F& r) { return QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom)); }

// ---- bitmaps ----

HRESULT D2DBitmap::Create(D2D1_SIZE_U size, const void* pixels, uint32_t stride, bool opaque,
                          std::shared_ptr<D2DBitmap>* out) {
    if (!out) return E_POINTER;
    out->reset();
    if (size.width == 0 || size.height == 0 || size.width > 32768 || size.height > 32768) return E_INVALIDARG;
    if (pixels && stride < size.width * 4) return E_INVALIDARG;
    QImage image(static_cast<int>(size.width), static_cast<int>(size.height),
                 opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return E_OUTOFMEMORY;
    if (pixels) {
        // Copied row by row, because the caller's rows may be padded: a 10-pixel row holds 40
        // bytes even if stride is 64.
        for (uint32_t y = 0; y < size.height; ++y)
            std::memcpy(image.scanLine(static_cast<int>(y)), static_cast<const uint8_t*>(pixels) + size_t{y} * stride,
                        size_t{size.width} * 4);
    } else {
        image.fill(Qt::transparent);
    }
    out->reset(new D2DBitmap(std::move(image)));
    return S_OK;
}

std::shared_ptr<D2DBitmap> D2DBitmap::Wrap(const D2DImageView& view) {
    if (!view.pixels || view.width <= 0 || view.height <= 0 || view.stride < view.width * 4) return nullptr;
    // This constructor copies no pixels: the view's memory must stay valid for as long as the
    // bitmap, or an unmodified copy of its image, uses it.
    QImage image(view.pixels, view.width, view.height, view.stride,
                 view.opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    return std::shared_ptr<D2DBitmap>(new D2DBitmap(std::move(image)));
}

std::shared_ptr<D2DBitmap> D2DBitmap::FromImage(QImage image) {
    if (image.isNull()) return nullptr;
    // Create and Wrap use the same two formats; CopyFromMemory counts on their four bytes per
    // pixel.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    return std::shared_ptr<D2DBitmap>(new D2DBitmap(std::move(image)));
}

D2D1_SIZE_U D2DBitmap::GetPixelSize() const {
    return {static_cast<uint32_t>(image_.width()), static_cast<uint32_t>(image_.height())};
}

D2D1_SIZE_F D2DBitmap::GetSize() const {
    return {static_cast<float>(image_.width()), static_cast<float>(image_.height())};
}

HRESULT D2DBitmap::CopyFromBitmap(const D2D1_POINT_2F* dest, const D2DBitmap& source, const RECT* source_rect) {
    // RECT excludes its right and bottom edges while QRect's corner is inclusive, hence the -1:
    // left 0 and right 10 become columns 0 to 9, width 10.
    const QRect src = source_rect ? QRect(QPoint(source_rect->left, source_rect->top),
                                          QPoint(source_rect->right - 1, source_rect->bottom - 1))
                                  : source.image_.rect();
    const QPoint at = dest ? QPoint(static_cast<int>(dest->x), static_cast<int>(dest->y)) : QPoint(0, 0);
    if (!source.image_.rect().contains(src) || !image_.rect().contains(QRect(at, src.size())))
        return E_INVALIDARG;
    QPainter p(&image_);
    // Source mode replaces the target pixels, alpha included; the default mode would blend
    // translucent ones over the old content.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(at, source.image_, src);
    return S_OK;
}

HRESULT D2DBitmap::CopyFromMemory(const RECT* dest, const void* pixels, uint32_t stride) {
    if (!pixels) return E_POINTER;
    const QRect r = dest ? QRect(QPoint(dest->left, dest->top), QPoint(dest->right - 1, dest->bottom - 1))
                         : image_.rect();
    if (!image_.rect().contains(r) || stride < static_cast<uint32_t>(r.width()) * 4) return E_INVALIDARG;
    // pixels points at the rectangle's own first row, so left and top offset only the target, not
    // the source.
    for (int y = 0; y < r.height(); ++y)
        std::memcpy(image_.scanLine(r.top() + y) + size_t(r.left()) * 4,
                    static_cast<const uint8_t*>(pixels) + size_t(y) * stride, size_t(r.width()) * 4);
    return S_OK;
}

// ---- brushes ----

QBrush D2DSolidColorBrush::ToQBrush() const { return QBrush(ToQColor(color_)); }

D2DBitmapBrush::D2DBitmapBrush(std::shared_ptr<D2DBitmap> bitmap, D2D1_EXTEND_MODE extend_x,
                               D2D1_EXTEND_MODE extend_y, D2D1_BITMAP_INTERPOLATION_MODE interpolation)
    : bitmap_(std::move(bitmap)), extend_x_(extend_x), extend_y_(extend_y), interpolation_(interpolation) {
    // The tile depends on the bitmap and both extend modes, so it is built here and again in the
    // setter of each.
    MakeTile();
}

void D2DBitmapBrush::SetBitmap(std::shared_ptr<D2DBitmap> bitmap) {
    bitmap_ = std::move(bitmap);
    MakeTile();
}

void D2DBitmapBrush::SetExtendModeX(D2D1_EXTEND_MODE m) {
    extend_x_ = m;
    MakeTile();
}

void D2DBitmapBrush::SetExtendModeY(D2D1_EXTEND_MODE m) {
    extend_y_ = m;
    MakeTile();
}

// Qt brushes only tile; a mirroring extend mode becomes a tile of the bitmap and its
// mirror image. Clamping is drawn as tiling (no caller of the system relies on it).
void D2DBitmapBrush::MakeTile() {
    // Without a bitmap the tile stays null, which ToQBrush turns into an empty brush.
    tile_ = QImage();
    if (!bitmap_) return;
    const QImage& img = bitmap_->Image();
    const bool mx = extend_x_ == D2D1_EXTEND_MODE_MIRROR, my = extend_y_ == D2D1_EXTEND_MODE_MIRROR;
    if (!mx && !my) {
        tile_ = img;
        return;
    }
    // A mirrored axis doubles the tile: a 10x6 bitmap mirrored both ways gives 20x12, with the
    // original at the top left. Each copy meets its neighbour at the same edge pixels, so the
    // repeated tile has no jump along a mirrored axis.
    tile_ = QImage(img.width() * (mx ? 2 : 1), img.height() * (my ? 2 : 1), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&tile_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, img);
    if (mx) p.drawImage(img.width(), 0, img.mirrored(true, false));
    if (my) p.drawImage(0, img.height(), img.mirrored(false, true));
    if (mx && my) p.drawImage(img.width(), img.height(), img.mirrored(true, true));
}

QBrush D2DBitmapBrush::ToQBrush() const {
    if (tile_.isNull()) return QBrush();
    QBrush brush(tile_);
    brush.setTransform(ToQTransform(transform_));
    return brush;
}

namespace {

QGradientStops ToStops(const std::vector<D2D1_GRADIENT_STOP>& stops) {
    QGradientStops out;
    // Qt gradients take positions from 0 to 1 in ascending order. The stable sort below keeps
    // stops that share a position in the order they were given.
    for (const auto& s : stops) out.push_back({std::clamp(s.position, 0.0f, 1.0f), ToQColor(s.color)});
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

QGradient::Spread ToSpread(D2D1_EXTEND_MODE m) {
    return m == D2D1_EXTEND_MODE_WRAP ? QGradient::RepeatSpread
                                      : (m == D2D1_EXTEND_MODE_MIRROR ? QGradient::ReflectSpread : QGradient::PadSpread);
}

}  // namespace

D2DLinearGradientBrush::D2DLinearGradientBrush(D2D1_POINT_2F start, D2D1_POINT_2F end,
                                               std::vector<D2D1_GRADIENT_STOP> stops, D2D1_EXTEND_MODE extend)
    : start_(start), end_(end), stops_(std::move(stops)), extend_(extend) {}

QBrush D2DLinearGradientBrush::ToQBrush() const {
    QLinearGradient g(QPointF(start_.x, start_.y), QPointF(end_.x, end_.y));
    g.setStops(ToStops(stops_));
    g.setSpread(ToSpread(extend_));
    QBrush brush(g);
    brush.setTransform(ToQTransform(transform_));
    return brush;
}

D2DRadialGradientBrush::D2DRadialGradientBrush(D2D1_POINT_2F center, D2D1_POINT_2F origin_offset, float radius_x,
                                               float radius_y, std::vector<D2D1_GRADIENT_STOP> stops,
                                               D2D1_EXTEND_MODE extend)
    : center_(center), offset_(origin_offset), radius_x_(radius_x), radius_y_(radius_y), stops_(std::move(stops)),
      extend_(extend) {}

QBrush D2DRadialGradientBrush::ToQBrush() const {
    // An elliptical gradient: a circular one of radius rx, squeezed vertically.
    const float rx = radius_x_ > 0 ? radius_x_ : 1e-3f;
    // The focal point is set before the vertical scaling, so its y offset is stretched by rx /
    // radius_y_ beforehand: with radii 100 and 50, an offset of 10 becomes 20 here and 10 again
    // after scaling by 0.5.
    QRadialGradient g(QPointF(0, 0), rx, QPointF(offset_.x, offset_.y * rx / (radius_y_ > 0 ? radius_y_ : rx)));
    g.setStops(ToStops(stops_));
    g.setSpread(ToSpread(extend_));
    QBrush brush(g);
    QTransform local;
    local.translate(center_.x, center_.y);
    // QTransform puts each new step in front, so points are scaled about the origin first and
    // moved to the center after that.
    local.scale(1, radius_y_ / rx);
    brush.setTransform(local * ToQTransform(transform_));
    return brush;
}

// ---- stroke styles ----

D2DStrokeStyle::D2DStrokeStyle(const D2D1_STROKE_STYLE_PROPERTIES& props, std::vector<float> dashes)
    : props_(props), dashes_(std::move(dashes)) {}

QPen D2DStrokeStyle::MakePen(const QBrush& brush, float width) const {
    QPen pen(brush, width);
    // QPen has one cap style for both ends of a line; the start cap decides it.
    pen.setCapStyle(props_.startCap == D2D1_CAP_STYLE_ROUND    ? Qt::RoundCap
                    : props_.startCap == D2D1_CAP_STYLE_SQUARE ? Qt::SquareCap
                                                               : Qt::FlatCap);
    // The fallback, SvgMiterJoin, turns into a bevel once the miter limit is passed; MiterJoin is
    // trimmed at the limit instead.
    pen.setJoinStyle(props_.lineJoin == D2D1_LINE_JOIN_ROUND   ? Qt::RoundJoin
                     : props_.lineJoin == D2D1_LINE_JOIN_BEVEL ? Qt::BevelJoin
                     : props_.lineJoin == D2D1_LINE_JOIN_MITER ? Qt::MiterJoin
                                                               : Qt::SvgMiterJoin);
    pen.setMiterLimit(props_.miterLimit);
    // Dash lengths are in stroke widths, as in Qt.
    QList<qreal> pattern;
    switch (props_.dashStyle) {
    case D2D1_DASH_STYLE_DASH: pattern = {2, 2}; break;
    case D2D1_DASH_STYLE_DOT: pattern = {0, 2}; break;
    case D2D1_DASH_STYLE_DASH_DOT: pattern = {2, 2, 0, 2}; break;
    case D2D1_DASH_STYLE_DASH_DOT_DOT: pattern = {2, 2, 0, 2, 0, 2}; break;
    case D2D1_DASH_STYLE_CUSTOM:
        for (float d : dashes_) pattern.push_back(d);
        break;
    default: break;
    }
    // Qt wants dashes and gaps in pairs, so an empty or odd-length custom list leaves the pen
    // solid.
    if (pattern.size() >= 2 && pattern.size() % 2 == 0) {
        // Zero-length dashes are dots drawn by the dash cap.
        const bool flat_dashes = props_.dashCap == D2D1_CAP_STYLE_FLAT;
        // Even positions are dashes, odd ones gaps. A zero-length dash with flat caps has no
        // extent to draw, so {0, 2} becomes {1, 2}.
        for (qsizetype i = 0; i < pattern.size(); i += 2)
            if (pattern[i] == 0 && flat_dashes) pattern[i] = 1;
        pen.setDashPattern(pattern);
        pen.setDashOffset(props_.dashOffset);
    }
    return pen;
}

// ---- geometries ----

HRESULT D2DPathGeometry::Open(std::unique_ptr<D2DGeometrySink>* sink) {
    if (!sink) return E_POINTER;
    sink->reset();
    // A geometry is opened once: a second Open fails even if the first sink was never closed or
    // its Close failed.
    if (opened_) return D2DERR_WRONG_STATE;
    opened_ = true;
    sink->reset(new D2DGeometrySink(this));
    return S_OK;
}

std::shared_ptr<D2DPathGeometry> D2DPathGeometry::FromRectangle(const D2D1_RECT_F& r) {
    auto g = std::make_shared<D2DPathGeometry>();
    g->path_.addRect(ToQRectF(r));
    g->figures_ = 1;
    g->opened_ = true;
    return g;
}

std::shared_ptr<D2DPathGeometry> D2DPathGeometry::FromEllipse(const D2D1_ELLIPSE& e) {
    auto g = std::make_shared<D2DPathGeometry>();
    g->path_.addEllipse(QPointF(e.point.x, e.point.y), e.radiusX, e.radiusY);
    g->figures_ = 1;
    g->opened_ = true;
    return g;
}

HRESULT D2DPathGeometry::GetBounds(const D2D1_MATRIX_3X2_F* transform, D2D1_RECT_F* bounds) const {
    if (!bounds) return E_POINTER;
    // The path is mapped before it is measured. Mapping its bounding box instead would overshoot:
    // a circle of radius 1 turned by 45 degrees keeps a box 2 wide, not one of about 2.83.
    const QRectF r = transform ? ToQTransform(*transform).map(path_).boundingRect() : path_.boundingRect();
    if (path_.isEmpty()) {
        // Direct2D's bounds of an empty geometry: an inverted infinite rectangle.
        const float inf = INFINITY;
        *bounds = {inf, inf, -inf, -inf};
        return S_OK;
    }
    *bounds = {static_cast<float>(r.left()), static_cast<float>(r.top()), static_cast<float>(r.right()),
               static_cast<float>(r.bottom())};
    return S_OK;
}

// Uses the fill rule stored with the path, so SetFillMode decides whether a point in an overlap is
// inside. Until the sink's Close succeeds, an opened geometry's path is empty and contains no
// point.
HRESULT D2DPathGeometry::FillContainsPoint(D2D1_POINT_2F point, BOOL* contains) const {
    if (!contains) return E_POINTER;
    *contains = path_.contains(QPointF(point.x, point.y)) ? TRUE : FALSE;
    return S_OK;
}

D2DGeometrySink::~D2DGeometrySink() = default;

void D2DGeometrySink::SetFillMode(D2D1_FILL_MODE mode) {
    path_.setFillRule(mode == D2D1_FILL_MODE_WINDING ? Qt::WindingFill : Qt::OddEvenFill);
}

void D2DGeometrySink::BeginFigure(D2D1_POINT_2F start, D2D1_FIGURE_BEGIN) {
    // The drawing methods return nothing, so a misplaced call leaves the path alone and sets
    // error_, which is not reset; Close reports it.
    if (closed_ || in_figure_) {
        error_ = true;
        return;
    }
    in_figure_ = true;
    path_.moveTo(start.x, start.y);
    current_ = start;
}

void D2DGeometrySink::AddLine(D2D1_POINT_2F p) {
    if (!in_figure_) {
        error_ = true;
        return;
    }
    path_.lineTo(p.x, p.y);
    current_ = p;
}

void D2DGeometrySink::AddLines(const D2D1_POINT_2F* points, uint32_t count) {
    for (uint32_t i = 0; points && i < count; ++i) AddLine(points[i]);
}

void D2DGeometrySink::AddBezier(const D2D1_BEZIER_SEGMENT& b) {
    if (!in_figure_) {
        error_ = true;
        return;
    }
    path_.cubicTo(b.point1.x, b.point1.y, b.point2.x, b.point2.y, b.point3.x, b.point3.y);
    current_ = b.point3;
}

void D2DGeometrySink::AddQuadraticBezier(D2D1_POINT_2F control, D2D1_POINT_2F end) {
    if (!in_figure_) {
        error_ = true;
        return;
    }
    path_.quadTo(control.x, control.y, end.x, end.y);
    current_ = end;
}

// An elliptical arc from the current point to arc.point (the SVG arc construction).
void D2DGeometrySink::AddArc(const D2D1_ARC_SEGMENT& arc) {
    if (!in_figure_) {
        error_ = true;
        return;
    }
    // The chord is halved and rotated into the ellipse's axes (xp, yp), the center is found there
    // and rotated back. Example: a small clockwise arc of radius 1 from (1, 0) to (0, 1) has xp =
    // 0.5, yp = -0.5, coef = 1, center (0, 0), theta1 = 0 and delta = pi / 2.
    const double x1 = current_.x, y1 = current_.y, x2 = arc.point.x, y2 = arc.point.y;
    double rx = std::fabs(arc.size.width), ry = std::fabs(arc.size.height);
    if ((x1 == x2 && y1 == y2)) return;
    if (rx == 0 || ry == 0) {
        AddLine(arc.point);
        return;
    }
    const double phi = arc.rotationAngle * M_PI / 180.0, cs = std::cos(phi), sn = std::sin(phi);
    const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
    const double xp = cs * dx + sn * dy, yp = -sn * dx + cs * dy;
    const double lambda = (xp * xp) / (rx * rx) + (yp * yp) / (ry * ry);
    // Radii too small to span the chord grow evenly until they just do: radius 1 for a chord of 4
    // gives lambda = 4, so both radii become 2.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const bool large = arc.arcSize == D2D1_ARC_SIZE_LARGE;
    const bool clockwise = arc.sweepDirection == D2D1_SWEEP_DIRECTION_CLOCKWISE;
    double num = rx * rx * ry * ry - rx * rx * yp * yp - ry * ry * xp * xp;
    double den = rx * rx * yp * yp + ry * ry * xp * xp;
    // After such growth num is 0 in theory, and rounding may push it just below; max keeps the
    // square root from becoming NaN.
    double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    // Two ellipses of this size can pass through both points, and the sign picks one. In the
    // example above, a counterclockwise sweep flips coef to -1 and puts the center at (1, 1).
    if (large == clockwise) coef = -coef;
    const double cxp = coef * rx * yp / ry, cyp = -coef * ry * xp / rx;
    const double cx = cs * cxp - sn * cyp + (x1 + x2) / 2, cy = sn * cxp + cs * cyp + (y1 + y2) / 2;
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta1 = angle(1, 0, (xp - cxp) / rx, (yp - cyp) / ry);
    double delta = angle((xp - cxp) / rx, (yp - cyp) / ry, (-xp - cxp) / rx, (-yp - cyp) / ry);
    // atan2 gives -pi to pi, so a full turn is added or taken off when the sign disagrees with the
    // sweep. Positive angles run clockwise because y points down: -pi / 2 swept clockwise becomes
    // 3 * pi / 2.
    if (clockwise && delta < 0) delta += 2 * M_PI;
    if (!clockwise && delta > 0) delta -= 2 * M_PI;
    // Cubic pieces of at most a quarter turn each.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (M_PI / 2) - 1e-9)));
    const double step = delta / pieces;
    // Scales the tangents so that each cubic follows its arc. For a quarter turn k is about
    // 0.5523, which gives the example the control points (1, 0.5523) and (0.5523, 1).
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double t = theta1;
    auto point = [&](double a, double& px, double& py) {
        const double ex = rx * std::cos(a), ey = ry * std::sin(a);
        px = cs * ex - sn * ey + cx;
        py = sn * ex + cs * ey + cy;
    };
    auto deriv = [&](double a, double& px, double& py) {
        const double ex = -rx * std::sin(a), ey = ry * std::cos(a);
        px = cs * ex - sn * ey;
        py = sn * ex + cs * ey;
    };
    for (int i = 0; i < pieces; ++i) {
        double ax, ay, bx, by, dax, day, dbx, dby;
        point(t, ax, ay);
        point(t + step, bx, by);
        deriv(t, dax, day);
        deriv(t + step, dbx, dby);
        // The last piece ends on the requested point itself, not on a rounded one, so the path
        // agrees with current_.
        if (i == pieces - 1) {
            bx = x2;
            by = y2;
        }
        path_.cubicTo(ax + k * dax, ay + k * day, bx - k * dbx, by - k * dby, bx, by);
        t += step;
    }
    current_ = arc.point;
}

void D2DGeometrySink::EndFigure(D2D1_FIGURE_END end) {
    if (!in_figure_) {
        error_ = true;
        return;
    }
    if (end == D2D1_FIGURE_END_CLOSED) path_.closeSubpath();
    in_figure_ = false;
    ++figures_;
}

HRESULT D2DGeometrySink::Close() {
    if (closed_) return D2DERR_WRONG_STATE;
    // Set before the check below: a failed Close cannot be repeated, and the geometry then stays
    // empty.
    closed_ = true;
    if (in_figure_ || error_) return D2DERR_WRONG_STATE;
    geometry_->path_ = path_;
    geometry_->figures_ = figures_;
    return S_OK;
}

}  // namespace platform::paint
