#include "platform/paint/gdiplus.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QPainter>
#include <QSet>
#include <cmath>
#include <mutex>

#include "platform/imaging/pixel_format.h"
#include "platform/paint/font_map.h"
#include "platform/paint/gdi.h"

namespace Gdiplus {

namespace {

QColor ToQColor(const Color& c) { return QColor(c.GetR(), c.GetG(), c.GetB(), c.GetA()); }
QRectF ToQ(const RectF& r) { return QRectF(r.X, r.Y, r.Width, r.Height); }
QRectF ToQ(const Rect& r) { return QRectF(r.X, r.Y, r.Width, r.Height); }

QTransform Combined(const QTransform& current, const QTransform& m, MatrixOrder order) {
    // Prepend applies m first, then the current transform.
    return order == MatrixOrderPrepend ? m * current : current * m;
}

QImage::Format QtFormat(PixelFormat f) {
    switch (f) {
    case PixelFormat24bppRGB: return QImage::Format_BGR888;
    case PixelFormat32bppRGB: return QImage::Format_RGB32;
    case PixelFormat32bppARGB: return QImage::Format_ARGB32;
    case PixelFormat32bppPARGB: return QImage::Format_ARGB32_Premultiplied;
    default: return QImage::Format_Invalid;
    }
}

// Text outlines are made at this pixel size without hinting and scaled to the asked
// size, so fractional sizes keep their exact proportions.
constexpr int kReferenceEm = 256;

// Installed families, case-folded, as fontconfig lists them (read once, any thread).
bool IsInstalledFamily(const QString& family) {
    static std::once_flag once;
    static QSet<QString> families;
    std::call_once(once, [] {
        for (const QString& f : QFontDatabase::families()) families.insert(f.toCaseFolded());
    });
    return !family.isEmpty() && families.contains(family.toCaseFolded());
}

QString InstalledName(const QString& family) {
    for (const QString& f : QFontDatabase::families())
        if (f.compare(family, Qt::CaseInsensitive) == 0) return f;
    return family;
}

QPainterPath HugeRect() {
    QPainterPath p;
    p.addRect(QRectF(-4194304, -4194304, 8388608, 8388608));
    return p;
}

}  // namespace

// ---- matrix ----

Status Matrix::Translate(float dx, float dy, MatrixOrder order) {
    t_ = Combined(t_, QTransform::fromTranslate(dx, dy), order);
    return Ok;
}
Status Matrix::Scale(float sx, float sy, MatrixOrder order) {
    t_ = Combined(t_, QTransform::fromScale(sx, sy), order);
    return Ok;
}
Status Matrix::Rotate(float degrees, MatrixOrder order) {
    QTransform r;
    r.rotate(degrees);
    t_ = Combined(t_, r, order);
    return Ok;
}
Status Matrix::Multiply(const Matrix* m, MatrixOrder order) {
    if (!m) return InvalidParameter;
    t_ = Combined(t_, m->t_, order);
    return Ok;
}
Status Matrix::Invert() {
    bool ok = false;
    const QTransform inv = t_.inverted(&ok);
    if (!ok) return InvalidParameter;
    t_ = inv;
    return Ok;
}
Status Matrix::TransformPoints(PointF* points, int count) const {
    if (!points || count < 0) return InvalidParameter;
    for (int i = 0; i < count; ++i) {
        const QPointF p = t_.map(QPointF(points[i].X, points[i].Y));
        points[i] = {static_cast<float>(p.x()), static_cast<float>(p.y())};
    }
    return Ok;
}

// ---- brushes and pens ----

QBrush SolidBrush::Q() const { return QBrush(ToQColor(color_)); }

Pen::Pen(const Color& color, float width) : pen_(ToQColor(color), width) {
    pen_.setCapStyle(Qt::FlatCap);
    pen_.setJoinStyle(Qt::MiterJoin);
}
Pen::Pen(const Brush* brush, float width) : pen_(brush ? brush->Q() : QBrush(Qt::black), width) {
    pen_.setCapStyle(Qt::FlatCap);
    pen_.setJoinStyle(Qt::MiterJoin);
}
Status Pen::SetColor(const Color& color) {
    pen_.setColor(ToQColor(color));
    return Ok;
}
Status Pen::SetWidth(float width) {
    if (!(width >= 0)) return InvalidParameter;
    pen_.setWidthF(width);
    return Ok;
}
Status Pen::SetDashStyle(DashStyle style) {
    static const Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine};
    if (style < DashStyleSolid || style > DashStyleDashDot) return InvalidParameter;
    pen_.setStyle(kStyles[style]);
    return Ok;
}
Status Pen::SetLineJoin(LineJoin join) {
    pen_.setJoinStyle(join == LineJoinRound ? Qt::RoundJoin : (join == LineJoinBevel ? Qt::BevelJoin : Qt::MiterJoin));
    return Ok;
}
Status Pen::SetStartCap(LineCap cap) {
    pen_.setCapStyle(cap == LineCapRound ? Qt::RoundCap : (cap == LineCapSquare ? Qt::SquareCap : Qt::FlatCap));
    return Ok;
}
Status Pen::SetEndCap(LineCap cap) { return SetStartCap(cap); }

// ---- fonts ----

FontFamily::FontFamily(const wchar_t* name) {
    const std::wstring face = name ? name : L"";
    const QString direct = QString::fromStdWString(face);
    if (IsInstalledFamily(direct) && platform::paint::MapFontFamily(face).compare(direct, Qt::CaseInsensitive) == 0) {
        family_ = InstalledName(direct);
        return;
    }
    const QString mapped = platform::paint::MapFontFamily(face);
    if (IsInstalledFamily(mapped)) family_ = InstalledName(mapped);
    else if (IsInstalledFamily(direct)) family_ = InstalledName(direct);
    else status_ = FontFamilyNotFound;
}

BOOL FontFamily::IsStyleAvailable(int style) const {
    if (status_ != Ok) return FALSE;
    const bool bold = style & FontStyleBold, italic = style & FontStyleItalic;
    if (!bold && !italic) return TRUE;
    for (const QString& s : QFontDatabase::styles(family_)) {
        if (bold && QFontDatabase::weight(family_, s) < QFont::DemiBold) continue;
        if (italic && !QFontDatabase::italic(family_, s)) continue;
        return TRUE;
    }
    return FALSE;
}

Font::Font(const FontFamily* family, float em_size, int style, Unit) : size_(em_size), style_(style) {
    if (!family || family->GetLastStatus() != Ok || !(em_size > 0) || !std::isfinite(em_size)) {
        status_ = InvalidParameter;
        return;
    }
    font_ = QFont(family->Q());
    font_.setPixelSize(kReferenceEm);
    font_.setHintingPreference(QFont::PreferNoHinting);
    font_.setWeight((style & FontStyleBold) ? QFont::Bold : QFont::Normal);
    font_.setItalic((style & FontStyleItalic) != 0);
    font_.setKerning(true);
}

float Font::Scale() const { return size_ / kReferenceEm; }

// ---- paths ----

GraphicsPath::GraphicsPath(FillMode mode) { SetFillMode(mode); }

// GDI+ joins each added line to the open figure's last point.
void GraphicsPath::LineFrom(QPointF a) {
    if (open_figure_) path_.lineTo(a);
    else path_.moveTo(a);
    open_figure_ = true;
}

Status GraphicsPath::AddLine(float x1, float y1, float x2, float y2) {
    LineFrom(QPointF(x1, y1));
    path_.lineTo(x2, y2);
    return Ok;
}
Status GraphicsPath::AddLines(const PointF* points, int count) {
    if (!points || count < 1) return InvalidParameter;
    LineFrom(QPointF(points[0].X, points[0].Y));
    for (int i = 1; i < count; ++i) path_.lineTo(points[i].X, points[i].Y);
    return Ok;
}
Status GraphicsPath::AddLines(const Point* points, int count) {
    std::vector<PointF> f;
    for (int i = 0; points && i < count; ++i) f.push_back({float(points[i].X), float(points[i].Y)});
    return AddLines(f.data(), count);
}
Status GraphicsPath::AddPolygon(const PointF* points, int count) {
    if (!points || count < 3) return InvalidParameter;
    path_.moveTo(points[0].X, points[0].Y);
    for (int i = 1; i < count; ++i) path_.lineTo(points[i].X, points[i].Y);
    path_.closeSubpath();
    open_figure_ = false;
    return Ok;
}
Status GraphicsPath::AddPolygon(const Point* points, int count) {
    std::vector<PointF> f;
    for (int i = 0; points && i < count; ++i) f.push_back({float(points[i].X), float(points[i].Y)});
    return AddPolygon(f.data(), count);
}
Status GraphicsPath::AddRectangle(const RectF& r) {
    path_.addRect(ToQ(r));
    open_figure_ = false;
    return Ok;
}
Status GraphicsPath::AddRectangle(const Rect& r) { return AddRectangle(RectF{float(r.X), float(r.Y), float(r.Width), float(r.Height)}); }
Status GraphicsPath::AddEllipse(const RectF& r) {
    path_.addEllipse(ToQ(r));
    open_figure_ = false;
    return Ok;
}
Status GraphicsPath::AddArc(const RectF& r, float start_angle, float sweep_angle) {
    // Qt measures counter-clockwise; GDI+ clockwise on screen.
    QPainterPath arc;
    arc.arcMoveTo(ToQ(r), -start_angle);
    arc.arcTo(ToQ(r), -start_angle, -sweep_angle);
    LineFrom(arc.elementAt(0));
    arc.setElementPositionAt(0, arc.elementAt(0).x, arc.elementAt(0).y);
    for (int i = 1; i < arc.elementCount(); ++i) {
        const auto e = arc.elementAt(i);
        if (e.type == QPainterPath::CurveToElement) {
            const auto c2 = arc.elementAt(i + 1), end = arc.elementAt(i + 2);
            path_.cubicTo(e, c2, end);
            i += 2;
        } else {
            path_.lineTo(e);
        }
    }
    return Ok;
}
Status GraphicsPath::AddBezier(const PointF& p1, const PointF& p2, const PointF& p3, const PointF& p4) {
    LineFrom(QPointF(p1.X, p1.Y));
    path_.cubicTo(p2.X, p2.Y, p3.X, p3.Y, p4.X, p4.Y);
    return Ok;
}
Status GraphicsPath::AddPath(const GraphicsPath* path, BOOL connect) {
    if (!path) return InvalidParameter;
    if (connect && open_figure_ && !path->path_.isEmpty()) path_.connectPath(path->path_);
    else path_.addPath(path->path_);
    open_figure_ = path->open_figure_;
    return Ok;
}
Status GraphicsPath::AddString(const wchar_t* text, int length, const FontFamily* family, int style,
                               float em_size, const PointF& origin, const StringFormat* format) {
    const Font font(family, em_size, style);
    if (!text || font.GetLastStatus() != Ok) return InvalidParameter;
    const QString line = length < 0 ? QString::fromWCharArray(text) : QString::fromWCharArray(text, length);
    const QFontMetricsF metrics(font.Q());
    QPainterPath glyphs;
    glyphs.addText(0, metrics.ascent(), font.Q(), line);
    const double k = font.Scale();
    QTransform t;
    if (format && format->Vertical()) {
        // A quarter turn clockwise: the glyphs' tops face right, the line runs down.
        t = QTransform(0, k, -k, 0, origin.X + metrics.height() * k, origin.Y);
    } else {
        t = QTransform(k, 0, 0, k, origin.X, origin.Y);
    }
    QPainterPath mapped = t.map(glyphs);
    mapped.setFillRule(path_.fillRule());
    path_.addPath(mapped);
    path_.setFillRule(mapped.fillRule());
    open_figure_ = false;
    return Ok;
}

Status GraphicsPath::StartFigure() {
    open_figure_ = false;
    return Ok;
}
Status GraphicsPath::CloseFigure() {
    path_.closeSubpath();
    open_figure_ = false;
    return Ok;
}
Status GraphicsPath::CloseAllFigures() {
    // Every figure closed: rebuild the path closing each subpath.
    QPainterPath closed;
    closed.setFillRule(path_.fillRule());
    for (int i = 0; i < path_.elementCount(); ++i) {
        const auto e = path_.elementAt(i);
        if (e.type == QPainterPath::MoveToElement) {
            if (i > 0) closed.closeSubpath();
            closed.moveTo(e);
        } else if (e.type == QPainterPath::LineToElement) {
            closed.lineTo(e);
        } else if (e.type == QPainterPath::CurveToElement) {
            closed.cubicTo(e, path_.elementAt(i + 1), path_.elementAt(i + 2));
            i += 2;
        }
    }
    if (!path_.isEmpty()) closed.closeSubpath();
    path_ = closed;
    open_figure_ = false;
    return Ok;
}
Status GraphicsPath::Reset() {
    const Qt::FillRule rule = path_.fillRule();
    path_ = QPainterPath();
    path_.setFillRule(rule);
    open_figure_ = false;
    return Ok;
}
Status GraphicsPath::SetFillMode(FillMode mode) {
    path_.setFillRule(mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
    return Ok;
}
FillMode GraphicsPath::GetFillMode() const {
    return path_.fillRule() == Qt::WindingFill ? FillModeWinding : FillModeAlternate;
}
Status GraphicsPath::GetBounds(RectF* bounds) const {
    if (!bounds) return InvalidParameter;
    const QRectF r = path_.boundingRect();
    *bounds = {float(r.x()), float(r.y()), float(r.width()), float(r.height())};
    return Ok;
}
BOOL GraphicsPath::IsVisible(float x, float y) const { return path_.contains(QPointF(x, y)) ? TRUE : FALSE; }
Status GraphicsPath::Transform(const Matrix* matrix) {
    if (!matrix) return Ok;
    path_ = matrix->Q().map(path_);
    return Ok;
}

// ---- regions ----

Region::Region() : infinite_(true) {}
Region::Region(const RectF& r) { path_.addRect(ToQ(r)); }
Region::Region(const Rect& r) { path_.addRect(ToQ(r)); }
Region::Region(const GraphicsPath* path) {
    if (path) path_ = path->Q();
}
Status Region::MakeEmpty() {
    path_ = QPainterPath();
    infinite_ = false;
    return Ok;
}
Status Region::MakeInfinite() {
    path_ = QPainterPath();
    infinite_ = true;
    return Ok;
}
QPainterPath Region::Q() const { return infinite_ ? HugeRect() : path_; }

Status Region::Combine(const QPainterPath& other, CombineMode mode) {
    const QPainterPath self = Q();
    switch (mode) {
    case CombineModeReplace: path_ = other; break;
    case CombineModeIntersect: path_ = self.intersected(other); break;
    case CombineModeUnion: path_ = self.united(other); break;
    case CombineModeXor: path_ = self.united(other).subtracted(self.intersected(other)); break;
    case CombineModeExclude: path_ = self.subtracted(other); break;
    case CombineModeComplement: path_ = other.subtracted(self); break;
    default: return InvalidParameter;
    }
    infinite_ = false;
    return Ok;
}

Status Region::Union(const RectF& r) { return Combine(Region(r).Q(), CombineModeUnion); }
Status Region::Union(const GraphicsPath* p) { return p ? Combine(p->Q(), CombineModeUnion) : InvalidParameter; }
Status Region::Union(const Region* r) { return r ? Combine(r->Q(), CombineModeUnion) : InvalidParameter; }
Status Region::Intersect(const RectF& r) { return Combine(Region(r).Q(), CombineModeIntersect); }
Status Region::Intersect(const GraphicsPath* p) { return p ? Combine(p->Q(), CombineModeIntersect) : InvalidParameter; }
Status Region::Intersect(const Region* r) { return r ? Combine(r->Q(), CombineModeIntersect) : InvalidParameter; }
Status Region::Exclude(const RectF& r) { return Combine(Region(r).Q(), CombineModeExclude); }
Status Region::Exclude(const GraphicsPath* p) { return p ? Combine(p->Q(), CombineModeExclude) : InvalidParameter; }
Status Region::Exclude(const Region* r) { return r ? Combine(r->Q(), CombineModeExclude) : InvalidParameter; }
Status Region::Xor(const Region* r) { return r ? Combine(r->Q(), CombineModeXor) : InvalidParameter; }
Status Region::Complement(const Region* r) { return r ? Combine(r->Q(), CombineModeComplement) : InvalidParameter; }

BOOL Region::IsEmpty() const {
    if (infinite_) return FALSE;
    const QRectF b = path_.boundingRect();
    return path_.isEmpty() || b.width() <= 0 || b.height() <= 0 ? TRUE : FALSE;
}
BOOL Region::IsVisible(float x, float y) const {
    return infinite_ || path_.contains(QPointF(x, y)) ? TRUE : FALSE;
}
Status Region::GetBounds(RectF* bounds) const {
    if (!bounds) return InvalidParameter;
    const QRectF r = Q().boundingRect();
    *bounds = {float(r.x()), float(r.y()), float(r.width()), float(r.height())};
    return Ok;
}

// ---- images ----

Bitmap::Bitmap(int width, int height, PixelFormat format) {
    format_ = format;
    const QImage::Format qf = QtFormat(format);
    if (width <= 0 || height <= 0 || qf == QImage::Format_Invalid) {
        status_ = InvalidParameter;
        return;
    }
    image_ = QImage(width, height, qf);
    if (image_.isNull()) {
        status_ = OutOfMemory;
        return;
    }
    image_.fill(Qt::transparent);
}

Bitmap::Bitmap(const platform::imaging::PixelView& view) {
    using namespace platform::imaging;
    if (view.data && view.format == GUID_WICPixelFormat24bppBGR) format_ = PixelFormat24bppRGB;
    else if (view.data && view.format == GUID_WICPixelFormat32bppBGRA) format_ = PixelFormat32bppARGB;
    else {
        status_ = InvalidParameter;
        return;
    }
    const int bpp = format_ == PixelFormat24bppRGB ? 3 : 4;
    if (view.width < 1 || view.height < 1 || view.width > 0x7FFFFFFF / 4 || view.height > 0x7FFFFFFF ||
        view.stride < view.width * bpp) {
        status_ = InvalidParameter;
        return;
    }
    image_ = QImage(view.data, int(view.width), int(view.height), qsizetype(view.stride), QtFormat(format_));
}

Bitmap::Bitmap(int width, int height, int stride, PixelFormat format, BYTE* scan0) {
    format_ = format;
    const QImage::Format qf = QtFormat(format);
    const int bpp = format == PixelFormat24bppRGB ? 3 : 4;
    if (!scan0 || width <= 0 || height <= 0 || qf == QImage::Format_Invalid || stride < width * bpp) {
        status_ = InvalidParameter;
        return;
    }
    image_ = QImage(scan0, width, height, stride, qf);
}

Status Bitmap::GetPixel(int x, int y, Color* color) const {
    if (!color || !image_.valid(x, y)) return InvalidParameter;
    const QColor c = image_.pixelColor(x, y);
    *color = Color(BYTE(c.alpha()), BYTE(c.red()), BYTE(c.green()), BYTE(c.blue()));
    return Ok;
}

Status Bitmap::SetPixel(int x, int y, const Color& color) {
    if (!image_.valid(x, y)) return InvalidParameter;
    image_.setPixelColor(x, y, ToQColor(color));
    return Ok;
}

Status Bitmap::LockBits(const Rect* rect, UINT, PixelFormat format, BitmapData* data) {
    if (!data || image_.isNull() || format != format_) return InvalidParameter;
    const QRect r = rect ? QRect(rect->X, rect->Y, rect->Width, rect->Height) : image_.rect();
    if (!image_.rect().contains(r)) return InvalidParameter;
    const int bpp = format_ == PixelFormat24bppRGB ? 3 : 4;
    data->Width = static_cast<UINT>(r.width());
    data->Height = static_cast<UINT>(r.height());
    data->Stride = static_cast<int>(image_.bytesPerLine());
    data->PixelFormat = format_;
    data->Scan0 = image_.scanLine(r.top()) + size_t(r.left()) * bpp;
    return Ok;
}

Status Bitmap::UnlockBits(BitmapData* data) { return data ? Ok : InvalidParameter; }

Status Image::SavePng(const wchar_t* path) const {
    if (!path || image_.isNull()) return InvalidParameter;
    std::string utf8 = QString::fromWCharArray(path).toStdString();
    QImageWriter writer(QString::fromStdString(utf8), "png");
    return writer.write(image_) ? Ok : (writer.error() == QImageWriter::DeviceError ? AccessDenied : GenericError);
}

Status Image::EncodePng(std::vector<uint8_t>& bytes) const {
    bytes.clear();
    if (image_.isNull()) return InvalidParameter;
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image_.save(&buffer, "PNG")) return GenericError;
    bytes.assign(data.begin(), data.end());
    return Ok;
}

Status Image::RotateFlip(RotateFlipType type) {
    QTransform t;
    switch (type) {
    case RotateNoneFlipNone: return Ok;
    case Rotate90FlipNone: t.rotate(90); break;
    case Rotate180FlipNone: t.rotate(180); break;
    case Rotate270FlipNone: t.rotate(270); break;
    case RotateNoneFlipX: image_ = image_.mirrored(true, false); return Ok;
    case RotateNoneFlipY: image_ = image_.mirrored(false, true); return Ok;
    default: return InvalidParameter;
    }
    image_ = image_.transformed(t);
    return Ok;
}

// ---- graphics ----

Graphics::Graphics(CDC* dc) {
    painter_ = dc ? dc->Painter() : nullptr;
    if (!painter_) status_ = InvalidParameter;
}

Graphics::Graphics(Image* image) {
    if (!image || image->Q().isNull()) {
        status_ = InvalidParameter;
        return;
    }
    owned_ = std::make_unique<QPainter>(&image->Q());
    painter_ = owned_.get();
}

Graphics::~Graphics() {
    if (owned_ && owned_->isActive()) owned_->end();
}

QPainter* Graphics::Begin() {
    if (!painter_ || !painter_->isActive()) return nullptr;
    painter_->save();
    QTransform device = painter_->worldTransform();
    if (clipped_) {
        painter_->setWorldTransform(QTransform());
        painter_->setClipPath(clip_, painter_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    const double shift = PixelShift();
    painter_->setWorldTransform(transform_ * QTransform::fromTranslate(shift, shift) * device);
    painter_->setRenderHint(QPainter::Antialiasing,
                            smoothing_ == SmoothingModeAntiAlias || smoothing_ == SmoothingModeHighQuality);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, interpolation_ != InterpolationModeNearestNeighbor);
    painter_->setCompositionMode(compositing_ == CompositingModeSourceCopy ? QPainter::CompositionMode_Source
                                                                          : QPainter::CompositionMode_SourceOver);
    return painter_;
}

void Graphics::End() { painter_->restore(); }

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
    smoothing_ = mode;
    return Done(Ok);
}
Status Graphics::SetInterpolationMode(InterpolationMode mode) {
    interpolation_ = mode;
    return Done(Ok);
}
Status Graphics::SetPixelOffsetMode(PixelOffsetMode mode) {
    offset_ = mode;
    return Done(Ok);
}
Status Graphics::SetCompositingMode(CompositingMode mode) {
    compositing_ = mode;
    return Done(Ok);
}

Status Graphics::Clear(const Color& color) {
    QPainter* p = Begin();
    if (!p) return Done(WrongState);
    p->setWorldTransform(QTransform());
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->fillRect(QRect(0, 0, p->device()->width(), p->device()->height()), ToQColor(color));
    End();
    return Done(Ok);
}

Status Graphics::FillRectangle(const Brush* brush, const RectF& r) {
    if (!brush) return Done(InvalidParameter);
    QPainter* p = Begin();
    if (!p) return Done(WrongState);
    p->fillRect(ToQ(r), brush->Q());
    End();
    return Done(Ok);
}

Status Graphics::FillRectangle(const Brush* brush, const Rect& r) {
    return FillRectangle(brush, RectF{float(r.X), float(r.Y), float(r.Width), float(r.Height)});
}

Status Graphics::DrawRectangle(const Pen* pen, const RectF& r) {
    GraphicsPath path;
    path.AddRectangle(r);
    return DrawPath(pen, &path);
}

Status Graphics::FillEllipse(const Brush* brush, const RectF& r) {
    GraphicsPath path;
    path.AddEllipse(r);
    return FillPath(brush, &path);
}

Status Graphics::DrawEllipse(const Pen* pen, const RectF& r) {
    GraphicsPath path;
    path.AddEllipse(r);
    return DrawPath(pen, &path);
}

Status Graphics::DrawLine(const Pen* pen, float x1, float y1, float x2, float y2) {
    GraphicsPath path;
    path.AddLine(x1, y1, x2, y2);
    return DrawPath(pen, &path);
}

Status Graphics::DrawLines(const Pen* pen, const PointF* points, int count) {
    GraphicsPath path;
    if (path.AddLines(points, count) != Ok) return Done(InvalidParameter);
    return DrawPath(pen, &path);
}

Status Graphics::FillPolygon(const Brush* brush, const PointF* points, int count) {
    GraphicsPath path;
    if (path.AddPolygon(points, count) != Ok) return Done(InvalidParameter);
    return FillPath(brush, &path);
}

Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path) {
    if (!brush || !path) return Done(InvalidParameter);
    QPainter* p = Begin();
    if (!p) return Done(WrongState);
    p->fillPath(path->Q(), brush->Q());
    End();
    return Done(Ok);
}

Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path) {
    if (!pen || !path) return Done(InvalidParameter);
    QPainter* p = Begin();
    if (!p) return Done(WrongState);
    p->strokePath(path->Q(), pen->Q());
    End();
    return Done(Ok);
}

Status Graphics::FillRegion(const Brush* brush, const Region* region) {
    if (!brush || !region) return Done(InvalidParameter);
    QPainter* p = Begin();
    if (!p) return Done(WrongState);
    p->fillPath(region->Q(), brush->Q());
    End();
    return Done(Ok);
}

Status Graphics::DrawImage(const Image* image, float x, float y) {
    if (!image) return Done(InvalidParameter);
    return DrawImage(image, RectF{x, y, float(image->GetWidth()), float(image->GetHeight())});
}

Status Graphics::DrawImage(const Image* image, const RectF& dest) {
    if (!image) return Done(InvalidParameter);
    return DrawImage(image, dest, 0, 0, float(image->GetWidth()), float(image->GetHeight()), UnitPixel);
}

Status Graphics::MeasureString(const wchar_t* text, int length, const Font* font, const PointF& origin,
                               const StringFormat* format, RectF* box) const {
    if (!text || !font || !box || font->GetLastStatus() != Ok) return InvalidParameter;
    const QString line = length < 0 ? QString::fromWCharArray(text) : QString::fromWCharArray(text, length);
    const QFontMetricsF metrics(font->Q());
    const float along = float(metrics.horizontalAdvance(line) * font->Scale());
    const float across = float(metrics.height() * font->Scale());
    if (format && format->Vertical()) *box = {origin.X, origin.Y, across, along};
    else *box = {origin.X, origin.Y, along, across};
    return Ok;
}

Status Graphics::DrawImage(const Image* image, const RectF& dest, float sx, float sy, float sw, float sh, Unit,
                           const ImageAttributes*) {
    if (!image || image->Q().isNull()) return Done(InvalidParameter);
    QPainter* p = Begin();
    if (!p) return Done(WrongState);
    // Image pixels are areas, not centres: undo the centre shift so whole-pixel
    // positions copy pixels exactly.
    const double shift = PixelShift();
    p->drawImage(ToQ(dest).translated(-shift, -shift), image->Q(), QRectF(sx, sy, sw, sh));
    End();
    return Done(Ok);
}

GraphicsState Graphics::Save() {
    saved_.push_back({transform_, clipped_, clip_, smoothing_, interpolation_, offset_, compositing_});
    return static_cast<GraphicsState>(saved_.size());
}

Status Graphics::Restore(GraphicsState state) {
    if (state < 1 || state > saved_.size()) return Done(InvalidParameter);
    const State s = saved_[state - 1];
    saved_.resize(state - 1);
    transform_ = s.transform;
    clipped_ = s.clipped;
    clip_ = s.clip;
    smoothing_ = s.smoothing;
    interpolation_ = s.interpolation;
    offset_ = s.offset;
    compositing_ = s.compositing;
    return Done(Ok);
}

Status Graphics::ClipTo(const QPainterPath& world, CombineMode mode) {
    const QPainterPath device = transform_.map(world);
    const QPainterPath current = clipped_ ? clip_ : HugeRect();
    switch (mode) {
    case CombineModeReplace: clip_ = device; break;
    case CombineModeIntersect: clip_ = current.intersected(device); break;
    case CombineModeUnion: clip_ = current.united(device); break;
    case CombineModeXor: clip_ = current.united(device).subtracted(current.intersected(device)); break;
    case CombineModeExclude: clip_ = current.subtracted(device); break;
    case CombineModeComplement: clip_ = device.subtracted(current); break;
    default: return Done(InvalidParameter);
    }
    clipped_ = true;
    return Done(Ok);
}

Status Graphics::SetClip(const RectF& r, CombineMode mode) {
    QPainterPath path;
    path.addRect(ToQ(r));
    return ClipTo(path, mode);
}
Status Graphics::SetClip(const GraphicsPath* path, CombineMode mode) {
    return path ? ClipTo(path->Q(), mode) : Done(InvalidParameter);
}
Status Graphics::SetClip(const Region* region, CombineMode mode) {
    return region ? ClipTo(region->Q(), mode) : Done(InvalidParameter);
}
Status Graphics::ResetClip() {
    clipped_ = false;
    clip_ = QPainterPath();
    return Done(Ok);
}

Status Graphics::TranslateTransform(float dx, float dy, MatrixOrder order) {
    transform_ = Combined(transform_, QTransform::fromTranslate(dx, dy), order);
    return Done(Ok);
}
Status Graphics::ScaleTransform(float sx, float sy, MatrixOrder order) {
    transform_ = Combined(transform_, QTransform::fromScale(sx, sy), order);
    return Done(Ok);
}
Status Graphics::RotateTransform(float degrees, MatrixOrder order) {
    QTransform r;
    r.rotate(degrees);
    transform_ = Combined(transform_, r, order);
    return Done(Ok);
}
Status Graphics::SetTransform(const Matrix* matrix) {
    if (!matrix) return Done(InvalidParameter);
    transform_ = matrix->Q();
    return Done(Ok);
}
Status Graphics::ResetTransform() {
    transform_ = QTransform();
    return Done(Ok);
}
Status Graphics::GetTransform(Matrix* matrix) const {
    if (!matrix) return InvalidParameter;
    matrix->Set(transform_);
    return Ok;
}

}  // namespace Gdiplus
