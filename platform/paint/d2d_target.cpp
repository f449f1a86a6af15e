/*
 * Carries out Direct2D-style drawing calls through one QPainter, on a given paint device, on an
 * image the target owns or on memory the caller lends. Transform, antialias modes and blend are
 * kept in members and handed to the painter by ApplyState, because a painter starts each session
 * with its own defaults; their setters therefore also work between sessions, while clips last for
 * one session. Each drawing call first asks Check whether a session is open. Failures do not
 * interrupt the caller: the first is held in error_ until EndDraw returns and clears it.
 */
#include "platform/paint/d2d_target.h"

#include "platform/display/effect.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QRegion>
#include <cmath>

namespace platform::paint {

D2DRenderTarget::D2DRenderTarget(QPaintDevice* device) : device_(device) {}

D2DRenderTarget::~D2DRenderTarget() {
    if (painter_.isActive()) painter_.end();
}

// Resets the output before checking the size, so a failed call leaves it null rather than holding
// an older target. A side of 32768 is accepted, 32769 is not.
HRESULT D2DRenderTarget::CreateBitmapTarget(D2D1_SIZE_U size, std::unique_ptr<D2DRenderTarget>* out) {
    if (!out) return E_POINTER;
    out->reset();
    if (size.width == 0 || size.height == 0 || size.width > 32768 || size.height > 32768) return E_INVALIDARG;
    auto image = std::make_unique<QImage>(static_cast<int>(size.width), static_cast<int>(size.height),
                                          QImage::Format_ARGB32_Premultiplied);
    // QImage reports a failed allocation as a null image, not by an exception.
    if (image->isNull()) return E_OUTOFMEMORY;
    image->fill(Qt::transparent);
    // Qt wants dots per metre: 3780 * 0.0254 is about 96 dots per inch, so fonts sized in points
    // come out as they would at 96 DPI.
    image->setDotsPerMeterX(3780);
    image->setDotsPerMeterY(3780);
    std::unique_ptr<D2DRenderTarget> target(new D2DRenderTarget());
    // The raw pointer is taken before the move and stays valid after it, since only ownership of
    // the heap image changes hands.
    target->device_ = image.get();
    target->own_image_ = std::move(image);
    *out = std::move(target);
    return S_OK;
}

// The QImage made here only refers to the caller's memory, which must outlive the target. Rows may
// be padded, but a stride under four bytes per pixel is refused with null.
std::unique_ptr<D2DRenderTarget> D2DRenderTarget::CreateForPixels(uint8_t* pixels, int width, int height,
                                                                  int stride) {
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4) return nullptr;
    std::unique_ptr<D2DRenderTarget> target(new D2DRenderTarget());
    target->own_image_ =
        std::make_unique<QImage>(pixels, width, height, stride, QImage::Format_ARGB32_Premultiplied);
    target->device_ = target->own_image_.get();
    return target;
}

void D2DRenderTarget::SetDevice(QPaintDevice* device) {
    // The session may be painting on own_image_, so it has to end before that image is freed.
    if (painter_.isActive()) painter_.end();
    own_image_.reset();
    device_ = device;
}

// A second BeginDraw leaves the running session as it is and only records the error. error_ is not
// cleared here, so a drawing call made too early still fails the next EndDraw.
void D2DRenderTarget::BeginDraw() {
    if (painter_.isActive() || !device_ || !painter_.begin(device_)) {
        if (error_ == S_OK) error_ = D2DERR_WRONG_STATE;
        return;
    }
    clips_.clear();
    ApplyState();
    ApplyClip();
}

// Reports by priority: a recorded error, then clips left on the stack, then a session that was not
// open. Clips and error are cleared in every case, so the next session starts fresh.
HRESULT D2DRenderTarget::EndDraw() {
    HRESULT hr = error_;
    if (!clips_.empty() && hr == S_OK) hr = D2DERR_PUSH_POP_UNBALANCED;
    clips_.clear();
    if (painter_.isActive()) painter_.end();
    else if (hr == S_OK) hr = D2DERR_WRONG_STATE;
    error_ = S_OK;
    return hr;
}

QPainter* D2DRenderTarget::Painter() { return painter_.isActive() ? &painter_ : nullptr; }

D2D1_SIZE_U D2DRenderTarget::GetPixelSize() const {
    if (!device_) return {0, 0};
    return {static_cast<uint32_t>(device_->width()), static_cast<uint32_t>(device_->height())};
}

D2D1_SIZE_F D2DRenderTarget::GetSize() const {
    const D2D1_SIZE_U s = GetPixelSize();
    return {static_cast<float>(s.width), static_cast<float>(s.height)};
}

// copy() duplicates the pixels, so later drawing does not show in the returned bitmap, and for a
// target over lent memory the bitmap may outlive that memory. Null when the target paints on a
// device it does not own.
std::shared_ptr<D2DBitmap> D2DRenderTarget::GetBitmap() const {
    return own_image_ ? D2DBitmap::FromImage(own_image_->copy()) : nullptr;
}

HRESULT D2DRenderTarget::CreateSolidColorBrush(const D2D1_COLOR_F& color, std::shared_ptr<D2DSolidColorBrush>* out) {
    if (!out) return E_POINTER;
    *out = std::make_shared<D2DSolidColorBrush>(color);
    return S_OK;
}

HRESULT D2DRenderTarget::CreateBitmap(D2D1_SIZE_U size, const void* pixels, uint32_t stride, bool opaque,
                                      std::shared_ptr<D2DBitmap>* out) {
    return D2DBitmap::Create(size, pixels, stride, opaque, out);
}

HRESULT D2DRenderTarget::CreateBitmapBrush(std::shared_ptr<D2DBitmap> bitmap, D2D1_EXTEND_MODE extend_x,
                                           D2D1_EXTEND_MODE extend_y, D2D1_BITMAP_INTERPOLATION_MODE interpolation,
                                           std::shared_ptr<D2DBitmapBrush>* out) {
    if (!out) return E_POINTER;
    *out = std::make_shared<D2DBitmapBrush>(std::move(bitmap), extend_x, extend_y, interpolation);
    return S_OK;
}

HRESULT D2DRenderTarget::CreateCompatibleRenderTarget(D2D1_SIZE_F size, std::unique_ptr<D2DRenderTarget>* out) {
    // NaN and infinity are stopped here because converting them to an unsigned integer is
    // undefined. Fractions round up (10.2 becomes 11); negative sizes become 0, which
    // CreateBitmapTarget refuses.
    if (!(std::isfinite(size.width) && std::isfinite(size.height))) return E_INVALIDARG;
    return CreateBitmapTarget({static_cast<uint32_t>(std::ceil(std::max(0.0f, size.width))),
                               static_cast<uint32_t>(std::ceil(std::max(0.0f, size.height)))},
                              out);
}

// Guards the drawing and clip calls. It records its error only when none is held, so the first
// failure is the one EndDraw reports.
bool D2DRenderTarget::Check() {
    if (painter_.isActive()) return true;
    if (error_ == S_OK) error_ = D2DERR_WRONG_STATE;
    return false;
}

// Hands over the whole stored state at once. Without a session it does nothing, and BeginDraw
// calls it again once the painter is open.
void D2DRenderTarget::ApplyState() {
    if (!painter_.isActive()) return;
    painter_.setWorldTransform(ToQTransform(state_.transform));
    painter_.setRenderHint(QPainter::Antialiasing, state_.antialiasMode == D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    // The target's own mode wins; its default follows the monitor's rendering.
    const D2D1_TEXT_ANTIALIAS_MODE text = state_.textAntialiasMode == D2D1_TEXT_ANTIALIAS_MODE_DEFAULT
                                              ? rendering_antialias_
                                              : state_.textAntialiasMode;
    painter_.setRenderHint(QPainter::TextAntialiasing, text != D2D1_TEXT_ANTIALIAS_MODE_ALIASED);
    painter_.setCompositionMode(blend_ == D2D1_PRIMITIVE_BLEND_COPY ? QPainter::CompositionMode_Source
                                                                     : QPainter::CompositionMode_SourceOver);
}

// Setting only the top of the stack is enough, because PushAxisAlignedClip has already cut each
// entry to the one below it.
void D2DRenderTarget::ApplyClip() {
    if (!painter_.isActive()) return;
    if (clips_.empty()) {
        painter_.setClipping(false);
        return;
    }
    // Clips are kept in device space: set them without the target's transform.
    painter_.setWorldTransform(QTransform());
    painter_.setClipRect(clips_.back(), Qt::ReplaceClip);
    painter_.setWorldTransform(ToQTransform(state_.transform));
}

// Brush opacity is not part of ToQBrush, so it goes through the painter. The painter keeps it
// until the next change, so each brush drawing must set its own or it would inherit the last
// one's.
void D2DRenderTarget::Prepare(const D2DBrush& brush) { painter_.setOpacity(brush.GetOpacity()); }

QPen D2DRenderTarget::MakePen(const D2DBrush& brush, float width, const D2DStrokeStyle* style) const {
    if (style) return style->MakePen(brush.ToQBrush(), width);
    // Without a style the pen is set up explicitly, because Qt's own defaults are square caps and
    // bevel joins.
    QPen pen(brush.ToQBrush(), width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

void D2DRenderTarget::Clear(const D2D1_COLOR_F& color) {
    if (!Check()) return;
    // Clear ignores transform, opacity and blend mode, and save/restore brings them back
    // afterwards. Source mode makes a transparent color erase what was there, where blending would
    // leave it. Clips pushed earlier still limit the cleared area.
    painter_.save();
    painter_.setWorldTransform(QTransform());
    painter_.setOpacity(1.0);
    painter_.setCompositionMode(QPainter::CompositionMode_Source);
    painter_.fillRect(QRect(0, 0, device_->width(), device_->height()), ToQColor(color));
    painter_.restore();
}

void D2DRenderTarget::FillRectangle(const D2D1_RECT_F& rect, const D2DBrush& brush) {
    if (!Check()) return;
    Prepare(brush);
    painter_.fillRect(ToQRectF(rect), brush.ToQBrush());
}

void D2DRenderTarget::DrawRectangle(const D2D1_RECT_F& rect, const D2DBrush& brush, float width,
                                    const D2DStrokeStyle* style) {
    if (!Check()) return;
    Prepare(brush);
    QPainterPath path;
    path.addRect(ToQRectF(rect));
    // The stroke is centered on the outline: with width 2, a left edge at x = 10 covers 9 to 11.
    painter_.strokePath(path, MakePen(brush, width, style));
}

void D2DRenderTarget::FillRoundedRectangle(const D2D1_ROUNDED_RECT& rect, const D2DBrush& brush) {
    if (!Check()) return;
    Prepare(brush);
    QPainterPath path;
    // The radii are absolute lengths; Qt limits one that exceeds half the side to that half.
    path.addRoundedRect(ToQRectF(rect.rect), rect.radiusX, rect.radiusY);
    painter_.fillPath(path, brush.ToQBrush());
}

void D2DRenderTarget::DrawRoundedRectangle(const D2D1_ROUNDED_RECT& rect, const D2DBrush& brush, float width,
                                           const D2DStrokeStyle* style) {
    if (!Check()) return;
    Prepare(brush);
    QPainterPath path;
    path.addRoundedRect(ToQRectF(rect.rect), rect.radiusX, rect.radiusY);
    painter_.strokePath(path, MakePen(brush, width, style));
}

void D2DRenderTarget::FillEllipse(const D2D1_ELLIPSE& ellipse, const D2DBrush& brush) {
    if (!Check()) return;
    Prepare(brush);
    QPainterPath path;
    path.addEllipse(QPointF(ellipse.point.x, ellipse.point.y), ellipse.radiusX, ellipse.radiusY);
    painter_.fillPath(path, brush.ToQBrush());
}

void D2DRenderTarget::DrawEllipse(const D2D1_ELLIPSE& ellipse, const D2DBrush& brush, float width,
                                  const D2DStrokeStyle* style) {
    if (!Check()) return;
    Prepare(brush);
    QPainterPath path;
    path.addEllipse(QPointF(ellipse.point.x, ellipse.point.y), ellipse.radiusX, ellipse.radiusY);
    painter_.strokePath(path, MakePen(brush, width, style));
}

void D2DRenderTarget::DrawLine(D2D1_POINT_2F p0, D2D1_POINT_2F p1, const D2DBrush& brush, float width,
                               const D2DStrokeStyle* style) {
    if (!Check()) return;
    Prepare(brush);
    QPainterPath path(QPointF(p0.x, p0.y));
    path.lineTo(p1.x, p1.y);
    // A horizontal line of width 1 at y = 10 covers 9.5 to 10.5, touching two pixel rows when
    // antialiased; at y = 10.5 it fills exactly one.
    painter_.strokePath(path, MakePen(brush, width, style));
}

void D2DRenderTarget::FillGeometry(const D2DPathGeometry& geometry, const D2DBrush& brush) {
    if (!Check()) return;
    Prepare(brush);
    painter_.fillPath(geometry.Path(), brush.ToQBrush());
}

void D2DRenderTarget::DrawGeometry(const D2DPathGeometry& geometry, const D2DBrush& brush, float width,
                                   const D2DStrokeStyle* style) {
    if (!Check()) return;
    Prepare(brush);
    painter_.strokePath(geometry.Path(), MakePen(brush, width, style));
}

void D2DRenderTarget::DrawBitmap(const D2DBitmap& bitmap, const D2D1_RECT_F* dest, float opacity,
                                 D2D1_BITMAP_INTERPOLATION_MODE mode, const D2D1_RECT_F* source) {
    if (!Check()) return;
    const QImage& image = bitmap.Image();
    const QRectF src = source ? ToQRectF(*source) : QRectF(image.rect());
    // Without a destination the size comes from the source part, not the whole bitmap: a 16 x 8
    // source is drawn 16 x 8 at 0, 0.
    const QRectF dst = dest ? ToQRectF(*dest) : QRectF(QPointF(0, 0), src.size());
    painter_.setOpacity(opacity);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, mode == D2D1_BITMAP_INTERPOLATION_MODE_LINEAR);
    painter_.drawImage(dst, image, src);
}

void D2DRenderTarget::DrawImage(const D2DImageView& image, D2D1_POINT_2F offset, D2D1_BITMAP_INTERPOLATION_MODE mode) {
    if (!Check()) return;
    // The wrapper borrows the pixels for this call only; a view it cannot wrap gives null.
    auto bitmap = D2DBitmap::Wrap(image);
    if (!bitmap) {
        if (error_ == S_OK) error_ = E_INVALIDARG;
        return;
    }
    painter_.setOpacity(1.0);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, mode == D2D1_BITMAP_INTERPOLATION_MODE_LINEAR);
    painter_.drawImage(QPointF(offset.x, offset.y), bitmap->Image());
}

void D2DRenderTarget::DrawImage(platform::display::Effect& image, D2D1_POINT_2F offset,
                                D2D1_BITMAP_INTERPOLATION_MODE mode) {
    if (!Check()) return;
    int w = 0, h = 0;
    image.GetSize(&w, &h);
    // An empty output is not an error; there is just nothing to draw.
    if (w <= 0 || h <= 0) return;
    // The product is taken in 64 bits because it can overflow an int. 16384 x 16384 is exactly
    // 2^28 and passes, which limits the scratch buffer to 1 GiB.
    if (int64_t(w) * h > (int64_t(1) << 28)) {
        if (error_ == S_OK) error_ = E_INVALIDARG;
        return;
    }
    // The part that can show: under a translation, what lies inside the clip.
    QRect part(0, 0, w, h);
    const D2D1_MATRIX_3X2_F& m = state_.transform;
    // Only a pure translation lets the clip be shifted back into image coordinates. Under scaling
    // or rotation the whole image is worked out.
    if (m.m11 == 1 && m.m12 == 0 && m.m21 == 0 && m.m22 == 1) {
        // With offset 100, dx 20 and a clip from 0 to 200, the clip covers -120 to 80 in the
        // image, so columns 0 to 79 are needed. toAlignedRect rounds outward to keep partly
        // covered pixels.
        const QRectF clip = CurrentClip().translated(-(offset.x + m.dx), -(offset.y + m.dy));
        part &= clip.toAlignedRect();
        if (part.isEmpty()) return;
    }
    // Must come before the scratch work: true means the image is already in place, and painting it
    // again would blend it twice.
    if (DrawImageInPlace(image, offset)) return;
    const size_t stride = size_t(part.width()) * 4;
    // The buffer may still hold an earlier image, which is why the effect is drawn in Replace
    // mode. It is shifted by minus the part's corner, so image column part.x() lands in column 0;
    // the final draw adds that corner back.
    if (scratch_.size() < stride * size_t(part.height())) scratch_.resize(stride * size_t(part.height()));
    platform::display::Surface surface{scratch_.data(), part.width(), part.height(), static_cast<int>(stride)};
    // An output without transparency is copied rather than blended.
    const bool opaque =
        platform::display::DrawImage(image, surface, -part.x(), -part.y(), platform::display::DrawMode::Replace);
    DrawImage(D2DImageView{scratch_.data(), part.width(), part.height(), static_cast<int>(stride), opaque},
              {offset.x + static_cast<float>(part.x()), offset.y + static_cast<float>(part.y())}, mode);
}

// All conditions are tested before the first write, so false leaves the pixels untouched and the
// caller can still paint normally. Keep any new condition above the loop.
bool D2DRenderTarget::DrawImageInPlace(platform::display::Effect& image, D2D1_POINT_2F offset) {
    // Only where the painter would copy pixel for pixel: a raster image in the
    // chain's byte order, whole-pixel translations, no opacity, source over.
    QPaintEngine* engine = painter_.paintEngine();
    // The opacity is whatever the previous drawing call left: after a brush of 0.5 the image takes
    // the scratch path, which sets opacity to 1 itself.
    if (!engine || engine->type() != QPaintEngine::Raster || blend_ != D2D1_PRIMITIVE_BLEND_SOURCE_OVER ||
        painter_.opacity() != 1.0)
        return false;
    QPaintDevice* raster = engine->paintDevice();
    if (!raster || raster->devType() != QInternal::Image) return false;
    auto* pixels = static_cast<QImage*>(raster);
    // Both formats use four bytes per pixel, which the address arithmetic below relies on.
    if (pixels->format() != QImage::Format_ARGB32_Premultiplied && pixels->format() != QImage::Format_RGB32)
        return false;
    const D2D1_MATRIX_3X2_F& m = state_.transform;
    const QTransform device = painter_.deviceTransform();
    // The device transform is checked as well as the target's own, since it can add a scale that
    // the state does not show.
    if (m.m11 != 1 || m.m12 != 0 || m.m21 != 0 || m.m22 != 1 || device.type() > QTransform::TxTranslate) return false;
    // Where the image's corner lands among the pixels, and where the target's own
    // origin does (a child window paints into its top-level window's pixels).
    const QPointF corner = device.map(QPointF(offset.x, offset.y));
    // Example: a child at x = 30 in its window, dx = 5 and offset 10 give a device dx of 35, so
    // corner.x is 45 and origin.x is 30. The clip, kept relative to the target, must be moved by
    // that origin.
    const QPointF origin(device.dx() - m.dx, device.dy() - m.dy);
    const QRectF clip = CurrentClip().translated(origin);
    // A fractional corner would need interpolation and a fractional clip edge partial coverage;
    // both are left to the painter.
    if (corner != corner.toPoint() || origin != origin.toPoint() || clip != QRectF(clip.toRect())) return false;
    int w = 0, h = 0;
    image.GetSize(&w, &h);
    // Direct writes bypass the painter's clipping, so the engine's system clip is applied by hand,
    // or the whole image if there is none. Intersecting with the image bounds keeps every write
    // inside its memory.
    QRegion region = engine->systemClip().isEmpty() ? QRegion(pixels->rect()) : engine->systemClip();
    region &= QRect(corner.toPoint(), QSize(w, h)) & clip.toRect() & pixels->rect();
    // Writes go where the painter's own do, without detaching the image.
    uint8_t* bits = const_cast<uint8_t*>(pixels->constBits());
    for (const QRect& r : region) {
        // Each surface starts at its rectangle's corner, so the image offset is relative to it:
        // corner 45 and r.x() 50 give -5, putting image column 5 in surface column 0.
        platform::display::Surface surface{bits + size_t(r.y()) * pixels->bytesPerLine() + size_t(r.x()) * 4,
                                           r.width(), r.height(), static_cast<int>(pixels->bytesPerLine())};
        platform::display::DrawImage(image, surface, corner.toPoint().x() - r.x(), corner.toPoint().y() - r.y());
    }
    return true;
}

void D2DRenderTarget::DrawTextLayout(D2D1_POINT_2F origin, const DWriteTextLayout& layout, const D2DBrush& brush) {
    if (!Check()) return;
    Prepare(brush);
    layout.Draw(painter_, origin, brush.ToQBrush());
}

// Clips need no update here, because they are stored in device space and were mapped when pushed.
void D2DRenderTarget::SetTransform(const D2D1_MATRIX_3X2_F& transform) {
    state_.transform = transform;
    if (painter_.isActive()) painter_.setWorldTransform(ToQTransform(transform));
}

void D2DRenderTarget::SetAntialiasMode(D2D1_ANTIALIAS_MODE mode) {
    state_.antialiasMode = mode;
    ApplyState();
}

void D2DRenderTarget::SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE mode) {
    state_.textAntialiasMode = mode;
    ApplyState();
}

void D2DRenderTarget::SetTextRenderingParams(const DWriteRenderingParams* params) {
    // Takes effect only while the target's own text mode is the default.
    rendering_antialias_ = params ? params->antialias : D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE;
    ApplyState();
}

void D2DRenderTarget::SetPrimitiveBlend(D2D1_PRIMITIVE_BLEND blend) {
    blend_ = blend;
    ApplyState();
}

void D2DRenderTarget::PushAxisAlignedClip(const D2D1_RECT_F& rect, D2D1_ANTIALIAS_MODE mode) {
    if (!Check()) return;
    // normalized() accepts swapped corners, and mapRect gives the bounding box when the transform
    // rotates.
    QRectF r = ToQTransform(state_.transform).mapRect(ToQRectF(rect).normalized());
    if (mode == D2D1_ANTIALIAS_MODE_ALIASED) {
        // Edges are rounded separately: 10.4 to 30.4 becomes 10 to 30. In the default rounding
        // mode halves go to the even number, so 10.5 becomes 10 and 11.5 becomes 12.
        r = QRectF(QPointF(std::nearbyint(r.left()), std::nearbyint(r.top())),
                   QPointF(std::nearbyint(r.right()), std::nearbyint(r.bottom())));
    }
    if (!clips_.empty()) r = r.intersected(clips_.back());
    // A clip with nothing left is still pushed, as an empty rectangle, so that its later pop finds
    // a matching entry.
    clips_.push_back(r.isValid() ? r : QRectF());
    ApplyClip();
}

void D2DRenderTarget::PopAxisAlignedClip() {
    if (!Check()) return;
    if (clips_.empty()) {
        if (error_ == S_OK) error_ = D2DERR_PUSH_POP_UNBALANCED;
        return;
    }
    // The entry below already includes all outer clips, so nothing has to be recomputed.
    clips_.pop_back();
    ApplyClip();
}

QRectF D2DRenderTarget::CurrentClip() const {
    if (!clips_.empty()) return clips_.back();
    return device_ ? QRectF(0, 0, device_->width(), device_->height()) : QRectF();
}

void D2DRenderTarget::SaveDrawingState(D2DDrawingStateBlock* block) const {
    if (block) *block = state_;
}

// Clips, blend mode and the monitor's text rendering are not in the block and stay as they are.
void D2DRenderTarget::RestoreDrawingState(const D2DDrawingStateBlock& block) {
    state_ = block;
    ApplyState();
}

}  // namespace platform::paint
