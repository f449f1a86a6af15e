// The CPU effect graph that stands in for the display's effect chain: images
// (bitmaps) feed effects, each effect has one input, and drawing pulls pixels
// through the chain row by row. Pixels travel as premultiplied R, G, B, A
// floats (0..1). Effects are evaluated for lists of columns of one row, so a
// scale at the end of a chain asks only for the input pixels it samples.
// An effect is set up on one thread; Prepare runs before a draw, after which
// Evaluate is called from several threads at once and must only read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/win_types.h"

namespace platform::display {

// Pixel formats of a bitmap, as the imaging layer names them.
enum class BitmapFormat { PBGRA8, PRGBA16 };

class Bitmap {
public:
    Bitmap(int width, int height, BitmapFormat format);
    int Width() const { return width_; }
    int Height() const { return height_; }
    BitmapFormat Format() const { return format_; }
    int Stride() const { return stride_; }
    uint8_t* Row(int y) { return pixels_.data() + size_t(y) * stride_; }
    const uint8_t* Row(int y) const { return pixels_.data() + size_t(y) * stride_; }

private:
    int width_, height_;
    BitmapFormat format_;
    int stride_;
    std::vector<uint8_t> pixels_;
};

class Effect {
public:
    virtual ~Effect() = default;
    // Input 0 (ignored by images, which have none).
    void SetInput(std::shared_ptr<Effect> input) { input_ = std::move(input); }
    const std::shared_ptr<Effect>& GetInput() const { return input_; }
    // Size of the output image.
    virtual void GetSize(int* width, int* height) const = 0;
    // Called once before a draw, on the drawing thread.
    virtual void Prepare() {}
    // Premultiplied R, G, B, A of output pixels (xs[i], y), xs ascending and
    // inside the output; `out` holds 4 x count floats.
    virtual void Evaluate(const int* xs, int count, int y, float* out) const = 0;

protected:
    std::shared_ptr<Effect> input_;
};

// The pixels of a bitmap as an effect (the first input of a chain).
class BitmapImage final : public Effect {
public:
    explicit BitmapImage(std::shared_ptr<const Bitmap> bitmap) : bitmap_(std::move(bitmap)) {}
    void GetSize(int* width, int* height) const override;
    void Evaluate(const int* xs, int count, int y, float* out) const override;
    const std::shared_ptr<const Bitmap>& GetBitmap() const { return bitmap_; }

private:
    std::shared_ptr<const Bitmap> bitmap_;
};

// An effect with one input whose output pixel depends only on the input
// pixel at the same place (and its position).
class PointEffect : public Effect {
public:
    // Without an input the output is empty.
    void GetSize(int* width, int* height) const override;
    void Prepare() override;
    void Evaluate(const int* xs, int count, int y, float* out) const override;

protected:
    // Changes `count` pixels in place.
    virtual void Process(float* rgba, const int* xs, int count, int y) const = 0;
};

// Linear scaling (bilinear between the four nearest input pixels, pixel
// centres mapped onto pixel centres). The hard border repeats the edge pixels;
// the soft one fades to transparent outside the input.
class ScaleEffect final : public Effect {
public:
    // E_INVALIDARG for a factor that is not a finite positive number.
    HRESULT SetScale(float sx, float sy);
    void GetScale(float* sx, float* sy) const {
        *sx = sx_;
        *sy = sy_;
    }
    void SetHardBorder(bool hard) { hard_ = hard; }
    bool IsHardBorder() const { return hard_; }

    void GetSize(int* width, int* height) const override;
    void Prepare() override;
    void Evaluate(const int* xs, int count, int y, float* out) const override;

private:
    float sx_ = 1.0f, sy_ = 1.0f;
    bool hard_ = false;
};

// An ICC profile as a colour context.
class ColorContext {
public:
    // Null when the bytes are not a usable profile.
    static std::shared_ptr<const ColorContext> FromProfileBytes(const uint8_t* bytes, uint32_t size);
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Converts from the source context to the destination context (relative
// colorimetric); a missing context stands for sRGB. Equal contexts pass the
// pixels through.
class ColorManagementEffect final : public PointEffect {
public:
    ColorManagementEffect();
    ~ColorManagementEffect() override;
    void SetSourceContext(std::shared_ptr<const ColorContext> context);
    void SetDestinationContext(std::shared_ptr<const ColorContext> context);
    const std::shared_ptr<const ColorContext>& GetSourceContext() const { return source_; }
    const std::shared_ptr<const ColorContext>& GetDestinationContext() const { return destination_; }
    void Prepare() override;

protected:
    void Process(float* rgba, const int* xs, int count, int y) const override;

private:
    struct Transform;
    std::shared_ptr<const ColorContext> source_, destination_;
    std::unique_ptr<Transform> transform_;
    bool dirty_ = true;
};

// A target of 8-bit premultiplied B, G, R, A rows (not owned).
struct Surface {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// How drawn pixels meet the target's: blended over them, or over transparent
// black in place of them (a scratch surface that need not be cleared first).
enum class DrawMode { SourceOver, Replace };

// Draws the effect's output with its top-left at (x, y) of the target, rows in
// parallel; each channel is rounded to the nearest level. True when every pixel
// drawn was opaque (so a replaced surface holds no transparency), also when
// nothing was drawn.
bool DrawImage(Effect& image, Surface& target, int x, int y, DrawMode mode = DrawMode::SourceOver);

}  // namespace platform::display
