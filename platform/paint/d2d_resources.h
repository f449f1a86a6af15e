// Drawing resources of the Direct2D-shaped face: bitmaps, brushes, stroke styles,
// path geometries and drawing-state blocks. They belong to no device (there is none
// to lose here) and may be shared between render targets of one thread; holders
// share them through std::shared_ptr.
#pragma once

#include <QBrush>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <memory>
#include <vector>

#include "platform/paint/d2d_types.h"

namespace platform::paint {

QTransform ToQTransform(const D2D1_MATRIX_3X2_F& m);
D2D1_MATRIX_3X2_F FromQTransform(const QTransform& t);
QColor ToQColor(const D2D1_COLOR_F& c);
QRectF ToQRectF(const D2D1_RECT_F& r);

// Pixels to draw: premultiplied blue, green, red, alpha bytes per pixel (the display
// chain's output format); `opaque` when every alpha is 255 (drawn without blending).
struct D2DImageView {
    const uint8_t* pixels;
    int width;
    int height;
    int stride;
    bool opaque;
};

// Premultiplied BGRA pixels (alpha ignored when created opaque).
class D2DBitmap {
public:
    // A copy of the pixels (null pixels: cleared to transparent).
    static HRESULT Create(D2D1_SIZE_U size, const void* pixels, uint32_t stride, bool opaque,
                          std::shared_ptr<D2DBitmap>* out);
    // A bitmap over the caller's pixels, not copied: they must outlive every use.
    static std::shared_ptr<D2DBitmap> Wrap(const D2DImageView& view);
    static std::shared_ptr<D2DBitmap> FromImage(QImage image);

    D2D1_SIZE_U GetPixelSize() const;
    D2D1_SIZE_F GetSize() const;  // equal to the pixel size (96 DPI)
    const QImage& Image() const { return image_; }
    // Copies a rectangle of another bitmap to a point of this one.
    HRESULT CopyFromBitmap(const D2D1_POINT_2F* dest, const D2DBitmap& source, const RECT* source_rect);
    HRESULT CopyFromMemory(const RECT* dest, const void* pixels, uint32_t stride);

private:
    explicit D2DBitmap(QImage image) : image_(std::move(image)) {}
    QImage image_;
};

class D2DBrush {
public:
    virtual ~D2DBrush() = default;
    void SetOpacity(float opacity) { opacity_ = opacity; }
    float GetOpacity() const { return opacity_; }
    // Brush space to the target's user space.
    void SetTransform(const D2D1_MATRIX_3X2_F& m) { transform_ = m; }
    D2D1_MATRIX_3X2_F GetTransform() const { return transform_; }
    // The Qt brush that paints like this one, its transform applied (opacity apart).
    virtual QBrush ToQBrush() const = 0;

protected:
    float opacity_ = 1.0f;
    D2D1_MATRIX_3X2_F transform_{1, 0, 0, 1, 0, 0};
};

class D2DSolidColorBrush final : public D2DBrush {
public:
    explicit D2DSolidColorBrush(const D2D1_COLOR_F& color) : color_(color) {}
    void SetColor(const D2D1_COLOR_F& color) { color_ = color; }
    D2D1_COLOR_F GetColor() const { return color_; }
    QBrush ToQBrush() const override;

private:
    D2D1_COLOR_F color_;
};

class D2DBitmapBrush final : public D2DBrush {
public:
    D2DBitmapBrush(std::shared_ptr<D2DBitmap> bitmap, D2D1_EXTEND_MODE extend_x, D2D1_EXTEND_MODE extend_y,
                   D2D1_BITMAP_INTERPOLATION_MODE interpolation);
    void SetBitmap(std::shared_ptr<D2DBitmap> bitmap);
    std::shared_ptr<D2DBitmap> GetBitmap() const { return bitmap_; }
    void SetExtendModeX(D2D1_EXTEND_MODE m);
    void SetExtendModeY(D2D1_EXTEND_MODE m);
    void SetInterpolationMode(D2D1_BITMAP_INTERPOLATION_MODE m) { interpolation_ = m; }
    D2D1_EXTEND_MODE GetExtendModeX() const { return extend_x_; }
    D2D1_EXTEND_MODE GetExtendModeY() const { return extend_y_; }
    D2D1_BITMAP_INTERPOLATION_MODE GetInterpolationMode() const { return interpolation_; }
    QBrush ToQBrush() const override;

private:
    void MakeTile();
    std::shared_ptr<D2DBitmap> bitmap_;
    D2D1_EXTEND_MODE extend_x_;
    D2D1_EXTEND_MODE extend_y_;
    D2D1_BITMAP_INTERPOLATION_MODE interpolation_;
    QImage tile_;  // the bitmap, mirrored copies beside it where an extend mode mirrors
};

class D2DLinearGradientBrush final : public D2DBrush {
public:
    D2DLinearGradientBrush(D2D1_POINT_2F start, D2D1_POINT_2F end, std::vector<D2D1_GRADIENT_STOP> stops,
                           D2D1_EXTEND_MODE extend);
    void SetStartPoint(D2D1_POINT_2F p) { start_ = p; }
    void SetEndPoint(D2D1_POINT_2F p) { end_ = p; }
    QBrush ToQBrush() const override;

private:
    D2D1_POINT_2F start_, end_;
    std::vector<D2D1_GRADIENT_STOP> stops_;
    D2D1_EXTEND_MODE extend_;
};

class D2DRadialGradientBrush final : public D2DBrush {
public:
    D2DRadialGradientBrush(D2D1_POINT_2F center, D2D1_POINT_2F origin_offset, float radius_x, float radius_y,
                           std::vector<D2D1_GRADIENT_STOP> stops, D2D1_EXTEND_MODE extend);
    void SetCenter(D2D1_POINT_2F c) { center_ = c; }
    void SetRadiusX(float r) { radius_x_ = r; }
    void SetRadiusY(float r) { radius_y_ = r; }
    QBrush ToQBrush() const override;

private:
    D2D1_POINT_2F center_, offset_;
    float radius_x_, radius_y_;
    std::vector<D2D1_GRADIENT_STOP> stops_;
    D2D1_EXTEND_MODE extend_;
};

class D2DStrokeStyle {
public:
    // Custom dashes (lengths in stroke widths) are used only with D2D1_DASH_STYLE_CUSTOM.
    D2DStrokeStyle(const D2D1_STROKE_STYLE_PROPERTIES& props, std::vector<float> dashes = {});
    const D2D1_STROKE_STYLE_PROPERTIES& Properties() const { return props_; }
    // A Qt pen of this style at the given width with the given brush.
    QPen MakePen(const QBrush& brush, float width) const;

private:
    D2D1_STROKE_STYLE_PROPERTIES props_;
    std::vector<float> dashes_;
};

class D2DGeometrySink;

// A path of figures; filled by one sink, then read only.
class D2DPathGeometry {
public:
    // The sink that fills the path; E_FAIL (D2DERR_WRONG_STATE) once it was closed.
    HRESULT Open(std::unique_ptr<D2DGeometrySink>* sink);
    // Rectangle and ellipse geometries as closed paths.
    static std::shared_ptr<D2DPathGeometry> FromRectangle(const D2D1_RECT_F& r);
    static std::shared_ptr<D2DPathGeometry> FromEllipse(const D2D1_ELLIPSE& e);

    const QPainterPath& Path() const { return path_; }
    // Bounds under an optional transform.
    HRESULT GetBounds(const D2D1_MATRIX_3X2_F* transform, D2D1_RECT_F* bounds) const;
    HRESULT FillContainsPoint(D2D1_POINT_2F point, BOOL* contains) const;
    uint32_t GetFigureCount() const { return figures_; }

private:
    friend class D2DGeometrySink;
    QPainterPath path_;
    uint32_t figures_ = 0;
    bool opened_ = false;
};

class D2DGeometrySink {
public:
    ~D2DGeometrySink();
    void SetFillMode(D2D1_FILL_MODE mode);
    void BeginFigure(D2D1_POINT_2F start, D2D1_FIGURE_BEGIN begin);
    void AddLine(D2D1_POINT_2F p);
    void AddLines(const D2D1_POINT_2F* points, uint32_t count);
    void AddBezier(const D2D1_BEZIER_SEGMENT& b);
    void AddQuadraticBezier(D2D1_POINT_2F control, D2D1_POINT_2F end);
    void AddArc(const D2D1_ARC_SEGMENT& arc);
    void EndFigure(D2D1_FIGURE_END end);
    // Ends the sink: the geometry is complete. D2DERR_WRONG_STATE when a figure is open.
    HRESULT Close();

private:
    friend class D2DPathGeometry;
    explicit D2DGeometrySink(D2DPathGeometry* geometry) : geometry_(geometry) {}
    D2DPathGeometry* geometry_;
    QPainterPath path_;
    bool in_figure_ = false;
    bool closed_ = false;
    bool error_ = false;
    uint32_t figures_ = 0;
    D2D1_POINT_2F current_{0, 0};
};

// The part of a render target's state that SaveDrawingState keeps.
struct D2DDrawingStateBlock {
    D2D1_ANTIALIAS_MODE antialiasMode = D2D1_ANTIALIAS_MODE_PER_PRIMITIVE;
    D2D1_TEXT_ANTIALIAS_MODE textAntialiasMode = D2D1_TEXT_ANTIALIAS_MODE_DEFAULT;
    D2D1_MATRIX_3X2_F transform{1, 0, 0, 1, 0, 0};
};

}  // namespace platform::paint
