// Bitmaps, the scale and colour-management effects, and drawing.
#include "platform/display/effect.h"

#include <lcms2.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/display/color_shaper.h"
#include "platform/display/fast_math.h"

namespace platform::display {

// ---------------------------------------------------------------- bitmaps

Bitmap::Bitmap(int width, int height, BitmapFormat format)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      format_(format),
      stride_(width_ * (format == BitmapFormat::PBGRA8 ? 4 : 8)),
      pixels_(size_t(stride_) * height_) {}

void BitmapImage::GetSize(int* width, int* height) const {
    *width = bitmap_ ? bitmap_->Width() : 0;
    *height = bitmap_ ? bitmap_->Height() : 0;
}

// Writes R, G, B, A floats for the listed columns of row y. Nothing is checked here: the bitmap
// must exist and the columns and row must lie inside it. Without a bitmap GetSize reports 0 by 0,
// which makes DrawImage return before it evaluates anything.
void BitmapImage::Evaluate(const int* xs, int count, int y, float* out) const {
    // Each sample times 1/255 or 1/65535, four channels at a time.
    const uint8_t* row = bitmap_->Row(y);
    if (bitmap_->Format() == BitmapFormat::PBGRA8) {
        const __m128 k = _mm_set1_ps(1.0f / 255.0f);
        for (int i = 0; i < count; ++i, out += 4) {
            int32_t packed;
            std::memcpy(&packed, row + 4 * size_t(xs[i]), 4);
            const __m128i bytes = _mm_cvtsi32_si128(packed);
            const __m128i words = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
            const __m128 bgra = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, _mm_setzero_si128()));
            // The bytes lie in memory as B, G, R, A; the shuffle swaps B and R, so that effects
            // work on R, G, B, A. A byte of 51 becomes 0.2.
            _mm_storeu_ps(out, _mm_mul_ps(_mm_shuffle_ps(bgra, bgra, _MM_SHUFFLE(3, 0, 1, 2)), k));
        }
    } else {
        const __m128 k = _mm_set1_ps(1.0f / 65535.0f);
        for (int i = 0; i < count; ++i, out += 4) {
            // Eight bytes are one pixel of four 16-bit samples, already in R, G, B, A order, so no
            // shuffle follows. Widening with zeros keeps samples above 32767 positive in the
            // signed conversion.
            const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 8 * size_t(xs[i])));
            const __m128 rgba = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, _mm_setzero_si128()));
            _mm_storeu_ps(out, _mm_mul_ps(rgba, k));
        }
    }
}

// ---------------------------------------------------------------- point effects

void PointEffect::GetSize(int* width, int* height) const {
    if (input_) {
        input_->GetSize(width, height);
    } else {
        *width = *height = 0;
    }
}

void PointEffect::Prepare() {
    if (input_) input_->Prepare();
}

// The input writes its pixels to `out` and Process then changes them in place, so a chain of point
// effects needs no buffers of its own. An input must be set; without one GetSize gives an empty
// image.
void PointEffect::Evaluate(const int* xs, int count, int y, float* out) const {
    input_->Evaluate(xs, count, y, out);
    Process(out, xs, count, y);
}

// ---------------------------------------------------------------- scale

HRESULT ScaleEffect::SetScale(float sx, float sy) {
    // Written as !(s > 0) so that NaN is refused along with zero and negative scales. A refused
    // call leaves the previous scale in force.
    if (!(sx > 0.0f) || !(sy > 0.0f) || !std::isfinite(sx) || !std::isfinite(sy)) return E_INVALIDARG;
    sx_ = sx;
    sy_ = sy;
    return S_OK;
}

// The size is rounded up, less a small tolerance for scales that a float cannot hold exactly: 10
// pixels at 0.1f come to slightly over 1, and without the tolerance would give 2 columns instead
// of 1.
void ScaleEffect::GetSize(int* width, int* height) const {
    int w = 0, h = 0;
    if (input_) input_->GetSize(&w, &h);
    *width = static_cast<int>(std::ceil(double(w) * sx_ - 1e-4));
    *height = static_cast<int>(std::ceil(double(h) * sy_ - 1e-4));
}

void ScaleEffect::Prepare() {
    if (input_) input_->Prepare();
}

// Bilinear sampling. The input columns needed are gathered first without repeats, then the input
// is asked for at most two rows of just those columns, and the output is blended from them. `xs`
// must ascend, because the search for repeated columns relies on sorted order.
void ScaleEffect::Evaluate(const int* xs, int count, int y, float* out) const {
    // Scale 1 maps every pixel onto itself.
    if (sx_ == 1.0f && sy_ == 1.0f) return input_->Evaluate(xs, count, y, out);
    int w = 0, h = 0;
    input_->GetSize(&w, &h);
    // Input columns each output pixel blends, and the distinct ones to ask for.
    std::vector<int> left(count), right(count), columns;
    std::vector<float> fraction(count);
    columns.reserve(size_t(count) * 2);
    // Returns the position of input column c in `columns`, adding it if it is new. With a hard
    // border, columns outside the image are clamped to the edge; otherwise -1 marks them as
    // transparent.
    auto place = [&](int c) -> int {  // -1: outside (soft border)
        if (c < 0 || c >= w) {
            if (!hard_) return -1;
            c = std::clamp(c, 0, w - 1);
        }
        if (columns.empty() || columns.back() != c) {
            // Columns arrive in ascending order, apart from a right column
            // followed by the next left one (which equals it or lies beyond).
            if (!columns.empty() && columns.back() > c) {
                // Happens when enlarging: at scale 2, output columns 3 and 4 both blend input
                // columns 1 and 2, so the second request for 1 comes when 2 is already last.
                return int(std::lower_bound(columns.begin(), columns.end(), c) - columns.begin());
            }
            columns.push_back(c);
        }
        return int(columns.size()) - 1;
    };
    for (int i = 0; i < count; ++i) {
        // Pixel centres are mapped, hence the halves. At scale 2, output column 3 gives 3.5 / 2 -
        // 0.5 = 1.25: input column 1 with weight 0.75 and column 2 with weight 0.25.
        const double u = (xs[i] + 0.5) / sx_ - 0.5;
        const double x0 = std::floor(u);
        fraction[i] = float(u - x0);
        left[i] = place(int(x0));
        // A pixel that falls exactly on an input column needs no right neighbour, so none is
        // requested; the left position stands in with weight 0.
        right[i] = fraction[i] > 0.0f ? place(int(x0) + 1) : left[i];
    }
    const double v = (y + 0.5) / sy_ - 0.5;
    const int y0 = int(std::floor(v));
    const float fy = float(v - y0);
    const int n = int(columns.size());
    // Two rows of n pixels with four floats each: the upper row first, the lower one n * 4 floats
    // later.
    std::vector<float> rows(size_t(n) * 8, 0.0f);
    // Returns false for a row outside a soft border, which then counts as transparent. With a hard
    // border the nearest edge row is read instead. When all columns lie outside, n is 0 and the
    // input is not called.
    auto fetch = [&](int row, float* into) -> bool {
        if (row < 0 || row >= h) {
            if (!hard_) return false;
            row = std::clamp(row, 0, h - 1);
        }
        if (n) input_->Evaluate(columns.data(), n, row, into);
        return true;
    };
    const bool top = fetch(y0, rows.data());
    const bool bottom = fy > 0.0f ? fetch(y0 + 1, rows.data() + size_t(n) * 4) : false;
    const float* r0 = top ? rows.data() : nullptr;
    const float* r1 = bottom ? rows.data() + size_t(n) * 4 : nullptr;
    for (int i = 0; i < count; ++i, out += 4) {
        const float fx = fraction[i];
        for (int c = 0; c < 4; ++c) {
            // A missing row or column contributes 0 to all four channels, alpha included, so soft
            // edges fade out.
            auto sample = [&](const float* r, int k) { return r && k >= 0 ? r[size_t(k) * 4 + c] : 0.0f; };
            const float a = sample(r0, left[i]) * (1 - fx) + sample(r0, right[i]) * fx;
            const float b = fy > 0.0f ? sample(r1, left[i]) * (1 - fx) + sample(r1, right[i]) * fx : 0.0f;
            out[c] = a * (1 - fy) + b * fy;
        }
    }
}

// ---------------------------------------------------------------- colour management

std::shared_ptr<const ColorContext> ColorContext::FromProfileBytes(const uint8_t* bytes, uint32_t size) {
    if (!bytes || size == 0) return nullptr;
    cmsHPROFILE probe = cmsOpenProfileFromMem(bytes, size);
    if (!probe) return nullptr;
    const bool rgb = cmsGetColorSpace(probe) == cmsSigRgbData;
    cmsCloseProfile(probe);
    if (!rgb) return nullptr;
    auto context = std::make_shared<ColorContext>();
    context->bytes_.assign(bytes, bytes + size);
    return context;
}

// Prepare fills just one of the two members: the shaper when the profile pair allows it, otherwise
// the lcms2 transform, which this struct owns and deletes.
struct ColorManagementEffect::Transform {
    std::shared_ptr<const ColorShaper> shaper;
    cmsHTRANSFORM lcms = nullptr;  // for profiles that are not matrix-shapers
    ~Transform() {
        if (lcms) cmsDeleteTransform(lcms);
    }
};

ColorManagementEffect::ColorManagementEffect() = default;
ColorManagementEffect::~ColorManagementEffect() = default;

// Only marks the transform as stale; the next Prepare rebuilds it. Until then Process keeps using
// the old one.
void ColorManagementEffect::SetSourceContext(std::shared_ptr<const ColorContext> context) {
    source_ = std::move(context);
    dirty_ = true;
}

void ColorManagementEffect::SetDestinationContext(std::shared_ptr<const ColorContext> context) {
    destination_ = std::move(context);
    dirty_ = true;
}

namespace {

// A null context means sRGB. The caller must close the returned handle, and it is null if the
// profile cannot be opened.
cmsHPROFILE OpenContext(const std::shared_ptr<const ColorContext>& context) {
    if (!context) return cmsCreate_sRGBProfile();
    return cmsOpenProfileFromMem(context->Bytes().data(), static_cast<cmsUInt32Number>(context->Bytes().size()));
}

// Shapers made before, by the two profiles' bytes (none: the built-in sRGB): every
// image window and repaint of a new picture makes its effect anew, and a shaper's
// tables take milliseconds to fill. The few most recent pairs are kept.
std::shared_ptr<const ColorShaper> KeptShaper(const std::shared_ptr<const ColorContext>& source,
                                              const std::shared_ptr<const ColorContext>& destination,
                                              cmsHPROFILE from, cmsHPROFILE to) {
    using Key = std::pair<std::vector<uint8_t>, std::vector<uint8_t>>;
    static std::mutex mutex;
    static std::deque<std::pair<Key, std::shared_ptr<const ColorShaper>>> kept;
    constexpr size_t kKept = 8;
    // An empty vector stands for the built-in sRGB. It cannot be mistaken for a real profile,
    // since FromProfileBytes refuses empty input.
    Key key{source ? source->Bytes() : std::vector<uint8_t>(), destination ? destination->Bytes() : std::vector<uint8_t>()};
    {
        std::lock_guard<std::mutex> hold(mutex);
        for (const auto& entry : kept)
            if (entry.first == key) return entry.second;
    }
    // Built without the lock, so that other threads can find their shapers meanwhile. Two threads
    // missing the same pair at once each build one, and later lookups return the entry nearer the
    // front.
    std::shared_ptr<const ColorShaper> made = ColorShaper::Create(from, to);
    if (!made) return nullptr;
    std::lock_guard<std::mutex> hold(mutex);
    kept.emplace_back(std::move(key), made);
    // The entry added first goes, however recently it was found. Effects still using its shaper
    // keep it alive through their shared pointers.
    if (kept.size() > kKept) kept.pop_front();
    return made;
}

}  // namespace

void ColorManagementEffect::Prepare() {
    PointEffect::Prepare();
    if (!dirty_) return;
    dirty_ = false;
    transform_.reset();
    // The same profile on both sides needs no conversion: transform_ stays null and Process leaves
    // the pixels untouched. Two null contexts compare equal here as well.
    if (source_ == destination_ || (source_ && destination_ && source_->Bytes() == destination_->Bytes()))
        return;
    cmsHPROFILE from = OpenContext(source_);
    cmsHPROFILE to = OpenContext(destination_);
    if (from && to) {
        auto made = std::make_unique<Transform>();
        // The lcms2 fallback is created without its one-pixel cache, because the threads of
        // DrawImage share one transform, and with alpha copying, because Process needs the alpha
        // again afterwards.
        made->shaper = KeptShaper(source_, destination_, from, to);
        if (!made->shaper)
            made->lcms = cmsCreateTransform(from, TYPE_RGBA_FLT, to, TYPE_RGBA_FLT,
                                            INTENT_RELATIVE_COLORIMETRIC,
                                            cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE);
        // If neither could be made, transform_ stays null and the colours pass through
        // unconverted.
        if (made->shaper || made->lcms) transform_ = std::move(made);
    }
    // The handles are needed only while the transform is built, so both are closed whether or not
    // that worked.
    if (from) cmsCloseProfile(from);
    if (to) cmsCloseProfile(to);
}

// Profile curves apply to straight colour, so premultiplied pixels are divided by alpha, converted
// in place and multiplied again. A value of 0.25 at alpha 0.5 is converted as 0.5 and the result
// halved. Alpha 0 is not divided, and the multiplication afterwards makes its colour 0.
void ColorManagementEffect::Process(float* rgba, const int*, int count, int) const {
    if (!transform_) return;
    bool translucent = false;  // opaque runs skip the premultiplication
    for (int i = 0; i < count; ++i) {
        float* p = rgba + 4 * i;
        const float a = p[3];
        translucent |= a < 1.0f;
        if (a < 1.0f && a > 0.0f)
            for (int c = 0; c < 3; ++c) p[c] /= a;
    }
    if (transform_->shaper) transform_->shaper->TransformFloat(rgba, rgba, count, 4);
    else cmsDoTransform(transform_->lcms, rgba, rgba, static_cast<cmsUInt32Number>(count));
    for (int i = 0; translucent && i < count; ++i) {
        float* p = rgba + 4 * i;
        const float a = p[3];
        if (a < 1.0f)
            for (int c = 0; c < 3; ++c) p[c] *= a;
    }
}

// ---------------------------------------------------------------- drawing

namespace {

// Pixels per evaluation: the floats of a run stay in the first-level cache
// while every effect of the chain passes over them.
constexpr int kRun = 256;

// Opaque pixel to B, G, R, A words: rounded to the nearest level, alpha 255.
inline __m128i OpaqueWords(const float* s, __m128 scale) {
    __m128 v = _mm_loadu_ps(s);
    v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2));
    // The mask clears the alpha lane and the OR puts exactly 1.0 there, so an alpha above 1 is
    // also stored as 255.
    v = _mm_or_ps(_mm_and_ps(v, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))), _mm_setr_ps(0, 0, 0, 1.0f));
    return _mm_cvtps_epi32(_mm_mul_ps(v, scale));
}

// One pixel, source over: an opaque one replaces the target's (saturated by
// the packs), others blend with it, or with transparent black when replacing.
inline void CompositePixel(const float* s, uint8_t* d, __m128 scale, bool replace) {
    // Colours outside 0..1 are handled by saturation: 1.2 gives 306, which the packs cut to 255,
    // and a negative level becomes 0.
    if (s[3] >= 1.0f) {
        const __m128i words = _mm_packs_epi32(OpaqueWords(s, scale), _mm_setzero_si128());
        const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(d, &packed, 4);
        return;
    }
    const float a = std::clamp(s[3], 0.0f, 1.0f);
    const float keep = 1.0f - a;
    const float values[4] = {s[2], s[1], s[0], a};  // to B, G, R, A
    for (int c = 0; c < 4; ++c) {
        // The source is premultiplied, so only the target is weighted. Colour 0.25 at alpha 0.5
        // over a level of 200 gives 63.75 + 100, stored as 164; when replacing, it is 64.
        const float v = values[c] * 255.0f + (replace ? 0.0f : d[c] * keep);
        d[c] = static_cast<uint8_t>(std::clamp(RoundToInt(v), 0, 255));
    }
}

// Four opaque pixels at a time, the same bits as one by one. True when all n
// were opaque.
bool Composite(const float* s, uint8_t* d, int n, bool replace) {
    const __m128 scale = _mm_set1_ps(255.0f);
    bool opaque = true;
    int i = 0;
    for (; i + 4 <= n; i += 4, d += 16, s += 16) {
        // A single translucent pixel sends the whole group through CompositePixel, which still
        // gives its opaque pixels the same bytes.
        if (s[3] >= 1.0f && s[7] >= 1.0f && s[11] >= 1.0f && s[15] >= 1.0f) {
            const __m128i low = _mm_packs_epi32(OpaqueWords(s, scale), OpaqueWords(s + 4, scale));
            const __m128i high = _mm_packs_epi32(OpaqueWords(s + 8, scale), OpaqueWords(s + 12, scale));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(low, high));
        } else {
            opaque = false;
            for (int k = 0; k < 4; ++k) CompositePixel(s + 4 * k, d + 4 * k, scale, replace);
        }
    }
    for (; i < n; ++i, d += 4, s += 4) {
        opaque = opaque && s[3] >= 1.0f;
        CompositePixel(s, d, scale, replace);
    }
    return opaque;
}

}  // namespace

// Draws the part of the image that lies inside the target, with its top left corner at x, y.
// Returns true when every pixel drawn was opaque, and also when there was nothing to draw.
bool DrawImage(Effect& image, Surface& target, int x, int y, DrawMode mode) {
    int w = 0, h = 0;
    image.GetSize(&w, &h);
    const int left = std::max(x, 0), right = std::min(x + w, target.width);
    const int top = std::max(y, 0), bottom = std::min(y + h, target.height);
    if (!target.pixels || left >= right || top >= bottom) return true;
    // Must finish before the parallel loop: it may rebuild transforms, while Evaluate is then
    // called from several threads at once on the same effects.
    image.Prepare();
    const int n = right - left;
    std::vector<int> xs(n);
    // Image columns of the visible part, ascending as ScaleEffect needs. With x = -10 and the
    // target's left edge at 0, the first is 10.
    for (int i = 0; i < n; ++i) xs[i] = left - x + i;
    std::atomic<bool> opaque{true};
    tbb::parallel_for(tbb::blocked_range<int>(top, bottom, 4), [&](const tbb::blocked_range<int>& rows) {
        // On the stack of each task, so threads never share a pixel buffer.
        float pixels[kRun * 4];
        bool band_opaque = true;
        for (int ty = rows.begin(); ty != rows.end(); ++ty) {
            uint8_t* d = target.pixels + size_t(ty) * target.stride + size_t(left) * 4;
            for (int from = 0; from < n; from += kRun) {
                const int count = std::min(kRun, n - from);
                image.Evaluate(xs.data() + from, count, ty - y, pixels);
                band_opaque &= Composite(pixels, d + size_t(from) * 4, count, mode == DrawMode::Replace);
            }
        }
        // The flag only ever turns false, so the order of the stores does not matter, and
        // parallel_for has joined all tasks before it is read.
        if (!band_opaque) opaque.store(false, std::memory_order_relaxed);
    });
    return opaque.load();
}

}  // namespace platform::display
