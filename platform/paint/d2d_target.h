// The Direct2D-shaped render target: one QPainter session on a window (while it
// paints) or on pixels in memory, with the target's transform, antialias mode,
// axis-aligned clips and drawing-state blocks kept the Direct2D way (a clip pushed
// and popped leaves a transform set in between in place). One DIP is one pixel.
//
// BeginDraw opens the painter, EndDraw closes it and reports the first failure.
// Drawing calls outside BeginDraw/EndDraw are ignored and make EndDraw fail with
// D2DERR_WRONG_STATE, as Direct2D does. Used by one thread.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <memory>
#include <vector>

#include "platform/paint/d2d_resources.h"
#include "platform/paint/text_layout.h"

class QPaintDevice;

namespace platform::display {
class Effect;
}

namespace platform::paint {

class D2DRenderTarget {
public:
    // A target over a paint device that can be painted when BeginDraw is called (a
    // widget during its paint event, an image). The device is not owned.
    explicit D2DRenderTarget(QPaintDevice* device);
    // A target over its own premultiplied BGRA pixels of the given size, cleared to
    // transparent; E_INVALIDARG for an empty or huge size.
    static HRESULT CreateBitmapTarget(D2D1_SIZE_U size, std::unique_ptr<D2DRenderTarget>* out);
    // A target over the caller's premultiplied BGRA pixels (not copied, not owned).
    static std::unique_ptr<D2DRenderTarget> CreateForPixels(uint8_t* pixels, int width, int height, int stride);
    virtual ~D2DRenderTarget();

    // Points the target at another device (a window that was re-created, resized).
    void SetDevice(QPaintDevice* device);
    QPaintDevice* Device() const { return device_; }

    void BeginDraw();
    // S_OK, or the first failure of the drawing since BeginDraw. A subclass may
    // report what a lost device would (D2DERR_RECREATE_TARGET).
    virtual HRESULT EndDraw();
    bool IsDrawing() const { return painter_.isActive(); }
    // The painter of the current drawing (for the GDI face drawing into the same
    // target); null outside BeginDraw/EndDraw.
    QPainter* Painter();

    D2D1_SIZE_U GetPixelSize() const;
    D2D1_SIZE_F GetSize() const;
    // The bitmap of a bitmap target (shares its pixels until either is changed).
    std::shared_ptr<D2DBitmap> GetBitmap() const;

    // Resource creation, Direct2D style: E_POINTER for a null out, else S_OK.
    HRESULT CreateSolidColorBrush(const D2D1_COLOR_F& color, std::shared_ptr<D2DSolidColorBrush>* out);
    HRESULT CreateBitmap(D2D1_SIZE_U size, const void* pixels, uint32_t stride, bool opaque,
                         std::shared_ptr<D2DBitmap>* out);
    HRESULT CreateBitmapBrush(std::shared_ptr<D2DBitmap> bitmap, D2D1_EXTEND_MODE extend_x,
                              D2D1_EXTEND_MODE extend_y, D2D1_BITMAP_INTERPOLATION_MODE interpolation,
                              std::shared_ptr<D2DBitmapBrush>* out);
    // A bitmap target of the given size for drawing offscreen.
    HRESULT CreateCompatibleRenderTarget(D2D1_SIZE_F size, std::unique_ptr<D2DRenderTarget>* out);

    void Clear(const D2D1_COLOR_F& color);
    void FillRectangle(const D2D1_RECT_F& rect, const D2DBrush& brush);
    void DrawRectangle(const D2D1_RECT_F& rect, const D2DBrush& brush, float width = 1.0f,
                       const D2DStrokeStyle* style = nullptr);
    void FillRoundedRectangle(const D2D1_ROUNDED_RECT& rect, const D2DBrush& brush);
    void DrawRoundedRectangle(const D2D1_ROUNDED_RECT& rect, const D2DBrush& brush, float width = 1.0f,
                              const D2DStrokeStyle* style = nullptr);
    void FillEllipse(const D2D1_ELLIPSE& ellipse, const D2DBrush& brush);
    void DrawEllipse(const D2D1_ELLIPSE& ellipse, const D2DBrush& brush, float width = 1.0f,
                     const D2DStrokeStyle* style = nullptr);
    void DrawLine(D2D1_POINT_2F p0, D2D1_POINT_2F p1, const D2DBrush& brush, float width = 1.0f,
                  const D2DStrokeStyle* style = nullptr);
    void FillGeometry(const D2DPathGeometry& geometry, const D2DBrush& brush);
    void DrawGeometry(const D2DPathGeometry& geometry, const D2DBrush& brush, float width = 1.0f,
                      const D2DStrokeStyle* style = nullptr);
    // Draws the source rectangle of the bitmap (all when null) into the destination
    // rectangle (the bitmap's size at 0, 0 when null).
    void DrawBitmap(const D2DBitmap& bitmap, const D2D1_RECT_F* dest = nullptr, float opacity = 1.0f,
                    D2D1_BITMAP_INTERPOLATION_MODE mode = D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
                    const D2D1_RECT_F* source = nullptr);
    // Draws pixels made elsewhere (the display chain's output) at their own size with
    // their top-left corner at offset, under the target's transform.
    void DrawImage(const D2DImageView& image, D2D1_POINT_2F offset,
                   D2D1_BITMAP_INTERPOLATION_MODE mode = D2D1_BITMAP_INTERPOLATION_MODE_LINEAR);
    // Draws the output of an effect chain (the display chain's last effect) the same
    // way: its pixels are worked out (only those inside the clip while the transform
    // only translates) and drawn from the target's scratch buffer, or straight into
    // the target's pixels where it only translates by whole pixels. An output of
    // more than 2^28 pixels fails with E_INVALIDARG.
    void DrawImage(platform::display::Effect& image, D2D1_POINT_2F offset,
                   D2D1_BITMAP_INTERPOLATION_MODE mode = D2D1_BITMAP_INTERPOLATION_MODE_LINEAR);
    void DrawTextLayout(D2D1_POINT_2F origin, const DWriteTextLayout& layout, const D2DBrush& brush);

    void SetTransform(const D2D1_MATRIX_3X2_F& transform);
    D2D1_MATRIX_3X2_F GetTransform() const { return state_.transform; }
    void SetAntialiasMode(D2D1_ANTIALIAS_MODE mode);
    D2D1_ANTIALIAS_MODE GetAntialiasMode() const { return state_.antialiasMode; }
    void SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE mode);
    D2D1_TEXT_ANTIALIAS_MODE GetTextAntialiasMode() const { return state_.textAntialiasMode; }
    // The monitor's text rendering (null: the default); kept across drawings.
    void SetTextRenderingParams(const DWriteRenderingParams* params);
    void SetPrimitiveBlend(D2D1_PRIMITIVE_BLEND blend);
    D2D1_PRIMITIVE_BLEND GetPrimitiveBlend() const { return blend_; }

    // Clips further drawing to the rectangle (in the current transform's space; its
    // device bounds when the transform rotates). Aliased clips snap to whole pixels.
    void PushAxisAlignedClip(const D2D1_RECT_F& rect, D2D1_ANTIALIAS_MODE mode);
    void PopAxisAlignedClip();
    // The device-space clip in effect (the whole target without clips).
    QRectF CurrentClip() const;

    void SaveDrawingState(D2DDrawingStateBlock* block) const;
    void RestoreDrawingState(const D2DDrawingStateBlock& block);

protected:
    D2DRenderTarget() = default;

private:
    bool Check();
    void ApplyState();
    void ApplyClip();
    // Draws an effect's output straight into the pixels the painter paints, when
    // that gives what painting it would; false when it must be painted.
    bool DrawImageInPlace(platform::display::Effect& image, D2D1_POINT_2F offset);
    void Prepare(const D2DBrush& brush);
    QPen MakePen(const D2DBrush& brush, float width, const D2DStrokeStyle* style) const;

    QPaintDevice* device_ = nullptr;
    std::unique_ptr<QImage> own_image_;
    QPainter painter_;
    D2DDrawingStateBlock state_;
    D2D1_PRIMITIVE_BLEND blend_ = D2D1_PRIMITIVE_BLEND_SOURCE_OVER;
    D2D1_TEXT_ANTIALIAS_MODE rendering_antialias_ = D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE;
    std::vector<QRectF> clips_;  // device space, each within the previous
    std::vector<uint8_t> scratch_;  // pixels of drawn effects, grown and never shrunk
    HRESULT error_ = S_OK;
};

}  // namespace platform::paint
