// The tone-mapping state of one opened image: the develop works on a linear
// 16-bit CameraRGB image and shows it through a filmic curve. RAW_TONE_DATA
// holds that curve's exposure, levels and luminance anchors and four 65536-entry
// look-up tables; this file also has the row operations that make the linear
// working image from a decoded one (pre-tone), display copies of it, and its
// luminance plane.
#pragma once

#include <cstdint>
#include <memory>

#include "imageprocess/color_profile.h"
#include "imageprocess/histogram.h"
#include "imageprocess/image_buffer.h"
#include "imageprocess/row_executor.h"
#include "utils/containers.h"

// Copies share the four tables (reference-counted); the last copy frees them.
// Built once per opened image, then only read, from any thread.
struct RAW_TONE_DATA {
    int32_t source_kind = 0;  // 1: built from a decoded image; 0: by the raw conversion
    // Lanes: black, lowest used luminance, highest used luminance, white
    // (fractions of 65535).
    alignas(16) float levels[4] = {};
    // Lanes 0-2: the inputs mapped to 5 %, 50 % and 95 % of the output range; lane 3: 1.
    alignas(16) float anchors[4] = {};
    alignas(16) float log_levels[4] = {};   // log10(max(levels, 1e-6))
    alignas(16) float log_anchors[4] = {};  // log10(max(anchors, 1e-6))
    float tone_exposure = 0.0f;             // stops; the curve's input gain is 2^tone_exposure
    float black = 0.0f;                     // 0..1
    float white = 0.0f;                     // white point W = clamp(white x 2^tone_exposure, 1, 7.241657)
    // Filmic output (linear) x 65535, and 0..1, per 16-bit input.
    std::shared_ptr<fast_array<uint16_t>> tone_lut;
    std::shared_ptr<fast_array<float>> tone_lut_f;
    // The sRGB-encoded filmic output x 65535.
    std::shared_ptr<fast_array<uint16_t>> display_lut;
    // Per sRGB-encoded display value, the 16-bit linear input mapped to it.
    std::shared_ptr<fast_array<uint16_t>> inverse_lut;

    // Allocates the missing tables (65536 entries each) and fills all four from
    // tone_exposure and white. A table that is already there is rewritten in
    // place, so every copy sharing it sees the new values. False when memory
    // runs out (tables already there are still filled).
    bool BuildLuts();
};

namespace ImageProcess {

// The filmic constants, single-precision values used in double arithmetic.
constexpr double kFilmicA = 2.51f, kFilmicB = 0.03f, kFilmicC = 0.59f, kFilmicD = 0.14f;
// The largest white point (where the curve parameter reaches 2.43).
constexpr double kFilmicMaxWhite = 7.241657;

// F_k(x) = x (2.51 x + 0.03) / (x (k x + 0.59) + 0.14), x >= 0.
double FilmicCurve(double x, double k);
// The parameter k that makes F_k(white) = 1.
double FilmicParameter(double white);
// The positive x with F_k(x) = y, for y in 0..1.
double InverseFilmicCurve(double y, double k);

// The sRGB transfer curve (0..1 both ways): linear to encoded and back.
double SrgbEncode(double y);
double SrgbDecode(double v);

// Fills the tables of exposure `exposure` (stops) and white scale `white`: the
// linear and float tables always, the display and inverse tables when given.
// Each table has 65536 entries.
void FillFilmicLuts(double exposure, double white, uint16_t* linear, float* linear_f, uint16_t* display,
                    uint16_t* inverse);

// From a 65536-bin luminance histogram (tables, ranges and pixel count set), the
// input gain and the black and white levels: the record's `levels` and
// `anchors` vectors (anchors lane 3 is 1).
void ComputeToneAnchors(const HISTOGRAM& histogram, double gain, float black, float white, float levels[4],
                        float anchors[4]);

// Builds the pre-toned 16-bit linear working copy of `source` (16-bit, 3
// channels) in `target` (created to match when it does not) and fills
// `record` for it. False for another source or when a step fails; the record
// may then be partly written.
bool BuildRawToneData(CImageDataInfo& target, RAW_TONE_DATA& record, const CImageDataInfo& source, bool hdr);
// BuildRawToneData in two steps, for a source whose rows arrive in turn: rows
// [top, bottom) pre-toned into the same rows of `target` (created to match
// beforehand) and, when `counted` is given, counted into it (65536 bins, BT.601)
// while they are in cache; then, once every row is, the record from the whole
// target or from that count.
bool PreToneRowRange(CImageDataInfo& target, const CImageDataInfo& source, int top, int bottom, bool hdr,
                     HistogramCounter* counted = nullptr);
// The same for the source's rows [top, bottom) held alone, from the first row of `rows`
// on (as wide as the target).
bool PreToneStrip(CImageDataInfo& target, int top, int bottom, const CImageDataInfo& rows, bool hdr,
                  HistogramCounter* counted = nullptr);
bool FinishRawToneData(RAW_TONE_DATA& record, const CImageDataInfo& target, bool hdr);
// The same from the target's histogram (65536 bins; its BT.601 luminance table alone is read).
bool FinishRawToneData(RAW_TONE_DATA& record, const HISTOGRAM& histogram, bool hdr);
// The same for a source of any format that ConvertPixels takes: converted from
// `profile` into a temporary 16-bit 3-channel CameraRGB image first (a plain
// conversion of depth and channels when no transform is needed).
bool BuildRawToneDataFromImage(CImageDataInfo& target, RAW_TONE_DATA& record, const CImageDataInfo& source,
                               const ColorProfile::Profile& profile, bool hdr);

// The channel order of three values: indices of the minimum, middle and
// maximum channel. The maximum is the first channel holding the largest value;
// of the other two the smaller is the minimum, the lower index on a tie.
struct CHANNEL_ORDER {
    int min = 0, mid = 1, max = 2;
    bool grey = false;  // the maximum equals the minimum
};
// The values sorted, (min, mid, max, 1.0), and their order.
void OrderChannels(const float in[3], float out[4], CHANNEL_ORDER& order);

// The pre-tone tables (user data of PreToneRows): T1 decodes each channel,
// T2 gives the linear target of the minimum and maximum channel.
struct PRETONE_TABLES {
    const float* t1 = nullptr;
    const float* t2 = nullptr;
    HistogramCounter* counted = nullptr;  // when set, each band counts the rows it wrote
};
// The display tables of a record (user data of ApplyToneLutRows).
struct TONE_LUT_PAIR {
    const float* tone_lut_f = nullptr;
    const uint16_t* display_lut = nullptr;
    // FillToneEncodeLut of tone_lut_f, or null: a pass over many pixels makes it once.
    const uint16_t* encoded_lut = nullptr;
};

// Each entry of tone_lut_f sRGB-encoded to a 16-bit level (65536 entries) with the
// bits the tone map's row kernels give a pixel's minimum and maximum channels.
void FillToneEncodeLut(const float* tone_lut_f, uint16_t* encoded);
// The display copy of the 16-bit, 3-channel source's area at (x, y), as large as the
// target (created beforehand; it may be the source itself), through the record's
// tables: ApplyToneLutRows, with the encoding table made for a large area. False
// without the tables or for a failed pass.
bool ToneMapArea(CImageDataInfo& target, const CImageDataInfo& source, int x, int y, const RAW_TONE_DATA& record);

// One 16-bit pixel through the record's filmic curve, keeping its hue, into
// sRGB-encoded 16-bit values. `in` and `out` hold three channels (any order,
// the same in both); they may be the same array.
void ToneMapPixel(const uint16_t in[3], uint16_t out[3], const TONE_LUT_PAIR& tables);

// Band callbacks of the pair executor (16-bit targets, 16-bit sources).
// PreToneRows: 3-channel source and target, user data PRETONE_TABLES.
// ApplyToneLutRows: 3-channel source and target, user data TONE_LUT_PAIR.
// LuminancePlaneRows: 3- or 4-channel 16-bit source (8-bit is read widened),
// 1-channel target, no user data: the encoded luminance (data table 3) of every
// pixel.
using RowBandPairFunction = std::remove_pointer_t<RowBandPairCallback>;
// ReducedLuminancePlaneRows: the same plane reduced by a whole factor (user data:
// the int factor) straight from the source: target pixel (x, y) is the box average
// of source pixels (f x + source_x + i, f y + source_y + j), 0 <= i, j < f, with
// the roundings of ResizeImage's box shrink (across first, then down), which that
// shrink of the full plane gives where f divides both sides.
RowBandPairFunction PreToneRows, ApplyToneLutRows, LuminancePlaneRows, ReducedLuminancePlaneRows;

// The encoded luminance of pixel x of a row of B, G, R(, A) samples, 16-bit or
// 8-bit (`eight`; read widened x 257): `encode` (data table 3) at the ROMM
// luminance (18876 R + 46654 G + 6 B + 32768) >> 16.
inline uint16_t EncodedLuminance(const unsigned char* row, int x, int channels, bool eight,
                                 const uint16_t* encode) {
    const int64_t at = int64_t(x) * channels;
    uint32_t b, g, r;
    if (eight) {
        b = row[at] * 257u, g = row[at + 1] * 257u, r = row[at + 2] * 257u;
    } else {
        const uint16_t* p = reinterpret_cast<const uint16_t*>(row) + at;
        b = p[0], g = p[1], r = p[2];
    }
    // The weights sum to 65536: 32 bits unsigned hold the sum.
    return encode[(18876u * r + 46654u * g + 6u * b + 32768u) >> 16];
}

}  // namespace ImageProcess
