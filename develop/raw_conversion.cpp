#include "develop/raw_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <tbb/parallel_for.h>
#include <vector>

#include "develop/develop_math.h"
#include "develop/raw_conversion_rows.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/cpu_features.h"
#include "imageprocess/histogram.h"
#include "utils/matrix.h"
#include "utils/spline.h"

namespace ImageProcess {
namespace {

void RaiseBandCount(sync_val<int>& count, int band) {
    count.Lock();
    count.value = std::max(count.value, band);
    count.Unlock();
}

inline int Nearest(double v) { return int(std::nearbyint(v)); }

// Every cell whose value is negative (too few samples) in each lane takes the mean of the
// valid cells of that lane in the unfilled map, weighted by ((d - 32) / 32)^2 over their
// distance d in cells; without a valid cell (or any weight), the ratio of a neutral
// surface, m[j] / m[k].
void FillHoles(CImageDataInfo& map, int j, const RAW_CONVERSION& p) {
    const int w = map.width, h = map.height, c = p.channels;
    std::vector<float> lane(size_t(w) * h);
    for (int k = 0; k < c; ++k) {
        bool holes = false;
        for (int y = 0; y < h; ++y) {
            const float* row = reinterpret_cast<const float*>(map.GetPixelPtr(0, y));
            for (int x = 0; x < w; ++x) {
                lane[size_t(y) * w + x] = row[x * c + k];
                holes |= row[x * c + k] < 0;
            }
        }
        if (!holes) continue;
        for (int y = 0; y < h; ++y) {
            float* row = reinterpret_cast<float*>(map.GetPixelPtr(0, y));
            for (int x = 0; x < w; ++x) {
                if (row[x * c + k] >= 0) continue;
                double sum = 0, weights = 0;
                for (int sy = 0; sy < h; ++sy) {
                    for (int sx = 0; sx < w; ++sx) {
                        const float v = lane[size_t(sy) * w + sx];
                        if (v < 0) continue;
                        const double d = std::sqrt(double(sx - x) * (sx - x) + double(sy - y) * (sy - y));
                        const double weight = ((d - 32) * 0.03125) * ((d - 32) * 0.03125);
                        sum += weight * v;
                        weights += weight;
                    }
                }
                row[x * c + k] = weights > 0 ? float(sum / weights) : float(p.m[j] / p.m[k]);
            }
        }
    }
}

// The camera matrix turned into rgb_cam (3 x C): ROMM RGB -> XYZ D50 -> Bradford to D65
// -> camera, rows normalised so a neutral ROMM colour gives equal camera channels, then
// inverted (the pseudo-inverse for four channels). False when it cannot be inverted.
bool BuildRgbCam(const RAW_COLOR_INFO& color, RAW_CONVERSION& p) {
    GSMatrix romm, bradford, camera;
    romm.SetSize(3, 3);
    romm.SetValues(0.79764044f, 0.13519406f, 0.031350594f, 0.28802776f, 0.71188658f, 0.000085657361f,
                   0.0f, 0.0f, 0.82513738f);
    bradford.SetSize(3, 3);
    bradford.SetValues(0.9555766f, -0.0230393f, 0.0631636f, -0.0282895f, 1.0099416f, 0.0210077f,
                       0.0122982f, -0.0204830f, 1.3299098f);
    camera.SetSize(uint64_t(p.channels), 3);
    for (int c = 0; c < p.channels; ++c) {
        for (int i = 0; i < 3; ++i) camera.at(c, i) = color.camera[c * 3 + i];
    }
    GSMatrix camRgb = camera.Multiply(bradford.Multiply(romm));
    for (int c = 0; c < p.channels; ++c) {
        const double sum = camRgb.at(c, 0) + camRgb.at(c, 1) + camRgb.at(c, 2);
        if (sum != 0) {
            for (int i = 0; i < 3; ++i) camRgb.at(c, i) /= sum;
        }
    }
    const GSMatrix rgbCam = camRgb.Inverse();
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < p.channels; ++c) {
            p.rgb_cam[i][c] = rgbCam.at(i, c);
            if (!std::isfinite(p.rgb_cam[i][c])) return false;
            any |= p.rgb_cam[i][c] != 0;
        }
    }
    return any;
}

// The cumulative count of `bins` up to and including `last`.
double CountUpTo(const unsigned int* bins, int last) {
    double count = 0;
    for (int i = 0; i <= last; ++i) count += bins[i];
    return count;
}

// The exposure gain that makes the converted image as bright as the camera's preview:
// the preview's middle luminance b, the share a of its pixels at or below b, the level h
// of the converted image below which the same share lies, and the exposure in steps of
// 0.01 stops at which the filmic, sRGB-encoded h reaches b. The search gives up (and
// `fallback` is the gain) when h is black or no exposure up to 24 stops reaches b: a
// black raw frame with a lit preview would search for ever.
bool MatchPreviewExposure(const CImageDataInfo& preview, const ColorProfile::Profile& previewProfile,
                          const HISTOGRAM& converted, double fallback, double& gain) {
    CImageDataInfo small;
    if (!MakeHistogramPreview(small, preview)) return false;
    const ColorProfile::Profile* working = ColorProfile::GetCameraRgbProfile();
    if (working == nullptr) return false;
    const ColorProfile::Profile& source =
        previewProfile.IsValid() ? previewProfile
                                 : ColorProfile::GetBuiltinProfile(ColorProfile::BUILTIN_PROFILE_SRGB);
    CImageDataInfo linear(small.width, small.height, 3, 2, IMAGE_STORAGE_BUFFER);
    if (!linear.IsValid(true) ||
        !ColorProfile::ConvertImage(linear, small, 0, 0, ColorProfile::GetTransformSet(source, *working), nullptr)) {
        return false;
    }
    HISTOGRAM hp;
    if (!ComputeHistogram(hp, linear, false, false) || hp.pixel_count <= 0) return false;

    const int first = hp.ranges[HISTOGRAM_LUMINANCE][0], last = hp.ranges[HISTOGRAM_LUMINANCE][1];
    const float b = float(first + last) / 2.0f / 65535.0f;
    int bin = 0;
    while (bin < 65535 && float(bin) / 65535.0f < b) ++bin;
    const double a = CountUpTo(hp.tables[HISTOGRAM_LUMINANCE], bin) / hp.pixel_count;

    const unsigned int* bins = converted.tables[HISTOGRAM_LUMINANCE];
    double cumulative = 0;
    int m = 0;
    for (; m < 65535; ++m) {
        cumulative += bins[m];
        if (cumulative / converted.pixel_count >= a) break;
    }
    const float h = float(m) / 65535.0f;

    auto encodedFilmic = [](float x, double white) {
        const float k = float(FilmicParameter(std::clamp(white, 1.0, kFilmicMaxWhite)));
        const float y = x * (2.51f * x + 0.03f) / (x * (k * x + 0.59f) + 0.14f);
        return SrgbEncode(y);
    };
    double v = 0;
    if (b > encodedFilmic(h, 1.0)) {
        if (h <= 0) {
            gain = fallback;
            return true;
        }
        for (int step = 1;; ++step) {
            if (step > 2400) {
                gain = fallback;
                return true;
            }
            v = step * 0.01;
            const double g = std::exp2(v);
            if (encodedFilmic(float(g * h), g) >= b) break;
        }
    }
    gain = std::exp2(v);
    return true;
}

// The nearest integer to v (ties to even) limited to 0..65535. Once 1.5 x 2^52 is
// added no bits below the units are left, so the addition itself rounds: the same
// result as nearbyint, without a library call per sample.
inline int Quantize16(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 65535.0) return 65535;
    return int((v + 0x1.8p52) - 0x1.8p52);
}

// Each channel near clipping is estimated from the others through the ratios measured
// nearby (map position (mx, my)); estimates use the values from before this step. The
// maps share one shape, so one lookup serves every channel that needs its map.
void RebuildHighlights(const RAW_CONVERSION& p, double mx, double my, double xs[3]) {
    const double before[3] = {xs[0], xs[1], xs[2]};
    const float* tables[3];
    for (int k = 0; k < 3; ++k) {
        tables[k] = before[k] < 0.8 ? nullptr : reinterpret_cast<const float*>(p.maps[k].GetPixels());
    }
    const CImageDataInfo& shape = p.maps[0];
    float ratios[3][3];
    SampleTablesBilinear(shape.width, shape.height, 3, shape.stride, tables, 3, mx, my, &ratios[0][0]);
    for (int k = 0; k < 3; ++k) {
        if (tables[k] == nullptr) continue;
        const float* ratio = ratios[k];
        double estimate = 0;
        int estimates = 0;
        for (int o = 0; o < 3; ++o) {
            if (o == k || !(ratio[o] > 1e-6f)) continue;  // no ratio to divide by
            estimate += before[o] / ratio[o];
            ++estimates;
        }
        if (estimates == 0) continue;
        const double r = estimate / estimates;
        const double jj = 1 - (before[k] - 0.8) / 0.2;
        const double w = 1 - jj * jj;
        xs[k] = std::max(before[k], r) * w + before[k] * (1 - w);
    }
}

}  // namespace

// Highlights are rebuilt only with three channels.
template <int C>
void ConvertRawPixel(const RAW_CONVERSION& p, const uint16_t* in, uint16_t* out, int x, double mapScaleX, double my,
                     RAW_ROW_RANGE& range) {
    const bool maps = p.maps != nullptr;
    const bool rebuild = maps && C == 3;
    const uint16_t* v = in + x * C;
    double xs[C], n[C];
    for (int k = 0; k < C; ++k) xs[k] = v[k] / 65535.0;
    double mean = 0;
    uint16_t lowest = 65535;
    if (maps) {
        double sum = xs[0];
        for (int k = 1; k < C; ++k) sum += xs[k];
        mean = sum / C;
        for (int k = 0; k < C; ++k) lowest = std::min(lowest, v[k]);
    }
    if (rebuild && (v[0] >= 52428 || v[1] >= 52428 || v[2] >= 52428)) {
        RebuildHighlights(p, (x + 0.5) * mapScaleX - 0.5, my, xs);
    }
    for (int k = 0; k < C; ++k) n[k] = std::min(xs[k] * p.m[k], 1.0);
    if (maps && mean > 0.5) {
        const double s = p.neutral[lowest];
        const double i = (2 * mean - 1) * (2 * mean - 1);
        for (int k = 0; k < C; ++k) n[k] = s * i + n[k] * (1 - i);
    }
    uint16_t* o = out + x * 3;
    for (int i = 0; i < 3; ++i) {
        double value = p.rgb_cam[i][0] * n[0];
        for (int k = 1; k < C; ++k) value += p.rgb_cam[i][k] * n[k];
        const int q = Quantize16(value * 65535);
        o[2 - i] = uint16_t(q);
        range.lo = std::min(range.lo, q);
        range.hi = std::max(range.hi, q);
    }
}

template <int C>
void ConvertRawRowReference(const RAW_CONVERSION& p, const uint16_t* in, uint16_t* out, int left, int right,
                            double mapScaleX, double my, RAW_ROW_RANGE& range) {
    for (int x = left; x < right; ++x) ConvertRawPixel<C>(p, in, out, x, mapScaleX, my, range);
}

template <int C>
ConvertRawRowFunction* PickConvertRawRow() {
    if (HasCpuFeature(CPU_FEATURE_AVX2)) return ConvertRawRowAvx2<C>;
    return ConvertRawRowReference<C>;
}

template void ConvertRawPixel<3>(const RAW_CONVERSION&, const uint16_t*, uint16_t*, int, double, double,
                                 RAW_ROW_RANGE&);
template void ConvertRawPixel<4>(const RAW_CONVERSION&, const uint16_t*, uint16_t*, int, double, double,
                                 RAW_ROW_RANGE&);
template ConvertRawRowFunction* PickConvertRawRow<3>();
template ConvertRawRowFunction* PickConvertRawRow<4>();

namespace {

// Raises highest[c] to the largest sample of channel c among `count` pixels of C
// channels. SSE2 has only a signed 16-bit maximum: flipping the top bit orders unsigned
// samples as signed ones. Three channels repeat every 24 samples, four every 8, so each
// accumulator lane always meets the same channel.
template <int C>
void RaiseChannelMax(const uint16_t* row, int count, uint16_t highest[4]) {
    constexpr int kVectors = C == 3 ? 3 : 2, kSamples = kVectors * 8;
    const __m128i flip = _mm_set1_epi16(short(0x8000));
    __m128i acc[kVectors];
    for (__m128i& a : acc) a = flip;
    const int samples = count * C, whole = samples - samples % kSamples;
    for (int i = 0; i < whole; i += kSamples) {
        for (int j = 0; j < kVectors; ++j) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + 8 * j));
            acc[j] = _mm_max_epi16(acc[j], _mm_xor_si128(v, flip));
        }
    }
    alignas(16) uint16_t lanes[kSamples];
    for (int j = 0; j < kVectors; ++j) {
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 8 * j), _mm_xor_si128(acc[j], flip));
    }
    for (int i = 0; i < kSamples; ++i) highest[i % C] = std::max(highest[i % C], lanes[i]);
    for (int i = whole; i < samples; ++i) highest[i % C] = std::max(highest[i % C], row[i]);
}

}  // namespace

bool RawChannelMaxRows(int band, const IntRect* rect, int, int, int channels, int, int stride,
                       unsigned char* pixels, void* user_data, const CSelectedRegion*, int, int,
                       ProgressCallback) {
    auto& p = *static_cast<RAW_CONVERSION*>(user_data);
    if (channels != 3 && channels != 4) return false;
    uint16_t highest[4] = {};
    for (int y = rect->top; y < rect->bottom; ++y) {
        const uint16_t* row = reinterpret_cast<const uint16_t*>(pixels + int64_t(y) * stride) + rect->left * channels;
        const int count = rect->right - rect->left;
        if (channels == 3) {
            RaiseChannelMax<3>(row, count, highest);
        } else {
            RaiseChannelMax<4>(row, count, highest);
        }
    }
    std::memcpy(p.band_max[band - 1], highest, sizeof highest);
    RaiseBandCount(p.max_bands, band);
    return true;
}

namespace {

// Calls `visit` with every pixel x0..x1-1 of `row` (c channels) that has a sample from
// 52429 to 65534, in order: runs of eight samples with none are passed over at once.
template <class Visit>
void ForPixelsNearClipping(const uint16_t* row, int c, int x0, int x1, Visit&& visit) {
    // With the top bit flipped, a signed comparison orders unsigned samples: v - 52429 is
    // at most 13105 exactly for the samples wanted.
    const __m128i flip = _mm_set1_epi16(short(0x8000)), low = _mm_set1_epi16(short(52429));
    const __m128i limit = _mm_set1_epi16(short(13106 ^ 0x8000));
    const uint16_t* first = row + int64_t(x0) * c;
    const int samples = x1 > x0 ? (x1 - x0) * c : 0;
    int next = 0;  // the first pixel (from x0) not yet visited
    int i = 0;
    for (; i + 8 <= samples; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
        const __m128i inRange = _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(v, low), flip), limit);
        if (_mm_movemask_epi8(inRange) == 0) continue;
        const int last = (i + 7) / c;
        for (int x = std::max(next, i / c); x <= last; ++x) visit(first + x * c);
        next = last + 1;
    }
    for (int x = std::max(next, i / c); x < x1 - x0; ++x) visit(first + x * c);
}

}  // namespace

bool RatioMapRows(int, const IntRect* rect, int width, int height, int channels, int, int, unsigned char*,
                  int source_width, int source_height, int source_channels, int, int source_stride,
                  const unsigned char* source_pixels, int, int, void* user_data, const CSelectedRegion*, int, int,
                  ProgressCallback) {
    const auto& p = *static_cast<const RAW_CONVERSION*>(user_data);
    const int c = source_channels;
    if (channels != c || c > 4) return false;
    const double ch = double(source_height) / height, cw = double(source_width) / width;
    for (int l = rect->top; l < rect->bottom; ++l) {
        float* out[4];
        for (int j = 0; j < c; ++j) out[j] = reinterpret_cast<float*>(p.unfilled[j].GetPixelPtr(0, l));
        const int y0 = Nearest(l * ch), y1 = std::min(source_height - 1, Nearest((l + 1) * ch));
        for (int i = rect->left; i < rect->right; ++i) {
            const int x0 = Nearest(i * cw), x1 = std::min(source_width - 1, Nearest((i + 1) * cw));
            // [j][k]: the samples of channel k over channel j where j is near clipping.
            double sum[4][4] = {}, count[4][4] = {};
            auto gather = [&](const uint16_t* px) {
                for (int j = 0; j < c; ++j) {
                    if (px[j] < 52429 || px[j] > 65534) continue;
                    for (int k = 0; k < c; ++k) {
                        if (k == j || px[k] == 65535) continue;
                        count[j][k] += 1;
                        sum[j][k] += double(px[k]) / px[j];
                    }
                }
            };
            for (int y = y0; y < y1; ++y) {
                const uint16_t* row = reinterpret_cast<const uint16_t*>(source_pixels + int64_t(y) * source_stride);
                ForPixelsNearClipping(row, c, x0, x1, gather);
            }
            for (int j = 0; j < c; ++j) {
                for (int k = 0; k < c; ++k) {
                    out[j][i * c + k] = k == j                      ? 1.0f
                                        : count[j][k] < p.min_samples ? -1.0f
                                                                      : float(sum[j][k] / count[j][k]);
                }
            }
        }
    }
    return true;
}

bool FillRatioMaps(RAW_CONVERSION& p, const CImageDataInfo& raw, int mapWidth, int mapHeight) {
    const int c = p.channels;
    if (raw.channels != c || c > 4 || p.unfilled == nullptr || mapWidth < 1 || mapHeight < 1) return false;
    try {
        tbb::parallel_for(0, mapWidth * mapHeight, [&](int i) {
            const IntRect cell{i % mapWidth, i / mapWidth, i % mapWidth + 1, i / mapWidth + 1};
            RatioMapRows(0, &cell, mapWidth, mapHeight, c, 4 * c, p.unfilled[0].stride, p.unfilled[0].GetPixels(),
                         raw.width, raw.height, c, 2 * c, raw.stride, raw.GetPixels(), 0, 0, &p, nullptr, 0, 0,
                         nullptr);
        });
    } catch (...) {
        return false;
    }
    return true;
}

bool ConvertRawRows(int band, const IntRect* rect, int, int, int channels, int, int stride,
                    unsigned char* pixels, int source_width, int source_height, int source_channels, int,
                    int source_stride, const unsigned char* source_pixels, int, int, void* user_data,
                    const CSelectedRegion*, int, int, ProgressCallback) {
    auto& p = *static_cast<RAW_CONVERSION*>(user_data);
    RAW_ROW_RANGE range;
    const double mapScaleX = p.maps ? double(p.maps[0].width) / source_width : 0;
    const double mapScaleY = p.maps ? double(p.maps[0].height) / source_height : 0;
    // The target is always made with three channels.
    if (channels != 3 || (source_channels != 3 && source_channels != 4)) return false;
    ConvertRawRowFunction* row = source_channels == 3 ? PickConvertRawRow<3>() : PickConvertRawRow<4>();
    for (int y = rect->top; y < rect->bottom; ++y) {
        const uint16_t* in = reinterpret_cast<const uint16_t*>(source_pixels + int64_t(y) * source_stride);
        uint16_t* out = reinterpret_cast<uint16_t*>(pixels + int64_t(y) * stride);
        const double my = (y + 0.5) * mapScaleY - 0.5;
        row(p, in, out, rect->left, rect->right, mapScaleX, my, range);
    }
    p.band_lo[band - 1] = uint16_t(range.lo);
    p.band_hi[band - 1] = uint16_t(range.hi);
    RaiseBandCount(p.out_bands, band);
    return true;
}

bool ConvertRawToWorkingImage(CImageDataInfo& target, RAW_TONE_DATA& tone, const CImageDataInfo& raw,
                              const RAW_COLOR_INFO& color, const CImageDataInfo& preview,
                              const ColorProfile::Profile& previewProfile, ProgressCallback progress) {
    if (!raw.IsValid(true) || (raw.channels != 3 && raw.channels != 4) || raw.bytes_per_channel != 2) return false;
    if (&target == &raw && raw.channels != 3) {
        CImageDataInfo converted;
        if (!ConvertRawToWorkingImage(converted, tone, raw, color, preview, previewProfile, progress)) return false;
        target.Swap(converted);
        return true;
    }
    RAW_CONVERSION p;
    p.channels = raw.channels;
    const int c = p.channels;
    if (!(std::fabs(color.camera[0]) > 1e-12 || std::fabs(color.camera[1]) > 1e-12 ||
          std::fabs(color.camera[2]) > 1e-12)) {
        return false;
    }
    for (int k = 0; k < c * 3; ++k) {
        if (!std::isfinite(color.camera[k])) return false;
    }
    double smallest = HUGE_VAL;
    for (int k = 0; k < c; ++k) {
        if (!std::isfinite(color.multipliers[k])) return false;
        smallest = std::min(smallest, color.multipliers[k]);
    }
    if (!(smallest > 1e-12)) return false;
    for (int k = 0; k < c; ++k) p.m[k] = color.multipliers[k] / smallest;

    // Channel maxima; headroom so that no balanced channel passes full scale.
    CImageDataInfo& rawImage = const_cast<CImageDataInfo&>(raw);  // only read
    if (!ParallelRows16(RawChannelMaxRows, true, raw.width, raw.height, c, raw.stride, rawImage.GetPixels(), &p,
                        nullptr, nullptr)) {
        return false;
    }
    uint16_t highest[4] = {};
    for (int band = 0; band < p.max_bands.Get(); ++band) {
        for (int k = 0; k < c; ++k) highest[k] = std::max(highest[k], p.band_max[band][k]);
    }
    bool clipped = false;
    double t = 0;
    for (int k = 0; k < c; ++k) {
        clipped |= highest[k] == 65535;
        t = std::max(t, highest[k] * p.m[k] / 65535.0);
    }
    if (t > 1) {
        for (int k = 0; k < c; ++k) p.m[k] /= t;
    } else {
        t = 1;
    }
    if (progress) progress(1, 4);

    // Ratio maps of the channels near clipping, on a grid 16 cells across the shorter side.
    CImageDataInfo maps[4];
    if (clipped) {
        const int shorter = std::min(raw.width, raw.height), longer = std::max(raw.width, raw.height);
        const int across = std::max(1, Nearest(16.0 * longer / shorter));
        const int mapWidth = raw.width >= raw.height ? across : 16;
        const int mapHeight = raw.width >= raw.height ? 16 : across;
        const double cellH = double(raw.height) / mapHeight, cellW = double(raw.width) / mapWidth;
        p.min_samples = std::max(16, Nearest(cellH * cellW * 0.008));
        for (int j = 0; j < c; ++j) {
            if (!maps[j].Create(mapWidth, mapHeight, c, 4)) return false;
        }
        // One pass over the raw image fills every channel's map.
        p.unfilled = maps;
        if (!FillRatioMaps(p, raw, mapWidth, mapHeight)) return false;
        for (int j = 0; j < c; ++j) FillHoles(maps[j], j, p);
        p.maps = maps;
        CubicSpline spline;
        const double xs[3] = {0, 0.5, 1}, ys[3] = {0, 0.8, 1};
        if (!spline.Create(xs, ys, 3)) return false;
        p.neutral.resize(65536);
        for (int v = 0; v < 65536; ++v) p.neutral[size_t(v)] = float(spline.Evaluate(v / 65535.0));
    }
    if (progress) progress(2, 4);

    if (!BuildRgbCam(color, p)) return false;
    // Made already when it is the raw image itself: each output pixel needs only its own
    // raw pixel once the maps are made, so the rows are converted in place.
    if (!target.Create(raw.width, raw.height, 3, 2)) return false;
    if (!ParallelRowsPair16From16(ConvertRawRows, false, raw.width, raw.height, 3, target.stride, target.GetPixels(),
                                  raw.width, raw.height, c, raw.stride, raw.GetPixels(), 0, 0, &p, nullptr, 0, 0,
                                  nullptr)) {
        return false;
    }
    int lo = 65535, hi = 0;
    for (int band = 0; band < p.out_bands.Get(); ++band) {
        lo = std::min<int>(lo, p.band_lo[band]);
        hi = std::max<int>(hi, p.band_hi[band]);
    }

    CImageDataInfo small;
    HISTOGRAM h1;
    if (!MakeHistogramPreview(small, target) || !ComputeHistogram(h1, small, false, true)) return false;
    double gain = t;
    if (preview.IsValid(true) && !MatchPreviewExposure(preview, previewProfile, h1, t, gain)) return false;

    tone.source_kind = 0;
    tone.tone_exposure = float(std::log2(gain));
    tone.black = float(lo / 65535.0);
    tone.white = float(hi / 65535.0);
    ComputeToneAnchors(h1, std::exp2(double(tone.tone_exposure)), tone.black, tone.white, tone.levels,
                       tone.anchors);
    tone.anchors[3] = 1.0f;
    for (int lane = 0; lane < 4; ++lane) {
        tone.log_levels[lane] = std::log10(std::max(tone.levels[lane], 1e-6f));
        tone.log_anchors[lane] = std::log10(std::max(tone.anchors[lane], 1e-6f));
    }
    if (!tone.BuildLuts()) return false;
    if (progress) progress(3, 4);
    return true;
}

}  // namespace ImageProcess
