// The composite colour pipeline on one pixel. Products of two 16-bit values
// are formed in 64 bits. The 8-bit member widens the pixel to 16 bits (x 257),
// runs the same steps (split toning with its own 8-bit curve and weights) and
// rounds back once at the end.
#include "develop/composite_pixel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "develop/develop_math.h"
#include "develop/develop_normalize.h"
#include "develop/hsv16.h"
#include "develop/round_even.h"
#include "develop/vibrance_grids.h"
#include "imageprocess/data_tables.h"

namespace ImageProcess {
namespace {

// Largest hue shift of each range for the values -1000 and +1000: exactly to
// the neighbouring centre.
constexpr int kHueShiftLimits[8][2] = {{-7282, 6372},   {-6372, 3640},   {-3640, 6372},  {-6372, 13653},
                                       {-13653, 10923}, {-10923, 10012}, {-10012, 7282}, {-7282, 7282}};

// The pointers are null until GetTables fills them. The colour steps index them without a test, so
// a step that reads a curve or the ramp depends on the data tables being there.
struct Tables {
    const uint16_t* ramp = nullptr;      // 40
    const uint16_t* brighten = nullptr;  // 62
    const uint16_t* darken = nullptr;    // 63
    const uint16_t* split16 = nullptr;   // 42
    const uint8_t* split8 = nullptr;     // 15
};

const Tables& GetTables() {
    // Filled once, on the first call, and then shared by all threads. If the data tables are not
    // available at that moment the pointers stay null for good, so loading has to come before the
    // first composite pixel.
    static const Tables tables = [] {
        Tables t;
        if (const DataTables* data = GetDataTables()) {
            t.ramp = data->Get<uint16_t>(DATA_SLOT_RAMP);
            t.brighten = data->Get<uint16_t>(DATA_SLOT_BRIGHTEN);
            t.darken = data->Get<uint16_t>(DATA_SLOT_DARKEN);
            t.split16 = data->Get<uint16_t>(DATA_SLOT_SPLIT_TONING_16);
            t.split8 = data->Get<uint8_t>(DATA_SLOT_SPLIT_TONING_8);
        }
        return t;
    }();
    return tables;
}

// Takes 64 bits so that a sum or product is limited before it is narrowed to int, not after.
inline int Clamp16(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, 65535)); }

// The weights add up to 32768 (2^15), so a grey pixel keeps its exact value, and the added 16384
// rounds to nearest.
inline int Luma601(const int c[3]) {
    return static_cast<int>((9798 * int64_t(c[0]) + 19235 * int64_t(c[1]) + 3735 * int64_t(c[2]) + 16384) >>
                            15);
}

// The range k whose centre is the last not above the hue, the next range, the
// span between their centres and the hue's distance from range k's centre, all
// with wrap-around past 65536.
struct RangePosition {
    int k, n, span, position;
};
RangePosition RangeAt(int hue) {
    // The search runs down from the last range and needs no miss case, as the first centre is 0.
    // Hue 8000 gives k = 1, n = 2, span 3640, position 1628; hue 60000 gives k = 7, n = 0, span
    // 7282, position 1746.
    int k = 7;
    while (k > 0 && kHslRangeCentres[k] > hue) --k;
    const int n = (k + 1) & 7;
    const int next = n ? kHslRangeCentres[n] : 65536;
    return {k, n, next - kHslRangeCentres[k], hue - kHslRangeCentres[k]};
}

// Hue, saturation ((max - min) x 65535 / max, rounded) and value of a pixel.
void ToHsv(const int c[3], int& h, int& s, int& v) {
    const int max = std::max({c[0], c[1], c[2]}), min = std::min({c[0], c[1], c[2]});
    v = max;
    // Greys leave here with hue and saturation 0. Black is among them, which keeps the division by
    // max below from meeting a zero.
    if (max == min) {
        h = 0;
        s = 0;
        return;
    }
    h = RgbToHue16(c[0], c[1], c[2], max, max - min);
    // Half of max is added to round: (60000, 30000, 30000) gives 32768, where a plain division
    // would give 32767.
    s = static_cast<int>((int64_t(max - min) * 65535 + max / 2) / max);
}

// Each channel towards the brightening or darkening curve by |amount| / 1000.
void TowardsCurve(int c[3], int amount, const Tables& t) {
    // The amount must lie within -1000..1000, or the channel's own weight (1000 - a) turns
    // negative. At -250 a channel becomes a quarter darkening curve and three quarters itself.
    const uint16_t* curve = amount > 0 ? t.brighten : t.darken;
    const int64_t a = std::abs(amount);
    for (int i = 0; i < 3; ++i) c[i] = static_cast<int>((a * curve[c[i]] + (1000 - a) * c[i] + 500) / 1000);
}

double MapValueAt(const CImageDataInfo& map, int x, int y, const DEVELOP_PARAMS& p) {
    const float* pixels = reinterpret_cast<const float*>(map.GetPixels());
    // A map as wide as the full image is read directly at the pixel, with positions outside it
    // taking the nearest edge value. A narrower or wider one is sampled at the scaled position:
    // with a map 500 wide for an image of 4000, column 1000 reads at 125.0.
    if (map.width == p.full_width) {
        const int cx = std::clamp(x, 0, map.width - 1), cy = std::clamp(y, 0, map.height - 1);
        // The stride counts bytes, so the row is found on the byte pointer before the cast to
        // float.
        return reinterpret_cast<const float*>(map.GetPixels() + int64_t(cy) * map.stride)[cx];
    }
    float value = 0.0f;
    SampleTableBilinear(map.width, map.height, 1, map.stride, pixels, double(x) * map.width / p.full_width,
                        double(y) * map.height / p.full_height, &value);
    return value;
}

// Both maps reduced and of one shape (the usual case): one lookup serves both.
bool OneReducedShape(const CImageDataInfo& factor, const CImageDataInfo& offset, const DEVELOP_PARAMS& p) {
    // Testing the factor map alone for full width is enough, because the widths must also be
    // equal. Full-width maps are left to MapValueAt, which reads them without interpolation.
    return !(factor.width == p.full_width || factor.width != offset.width || factor.height != offset.height ||
             factor.stride != offset.stride);
}

// MapValueAt of the factor and offset maps; maps of one reduced shape share one
// lookup, which is most of the cost of the dehaze per pixel.
void MapValuesAt(const CImageDataInfo& factor, const CImageDataInfo& offset, int x, int y, const DEVELOP_PARAMS& p,
                 double& e, double& f) {
    // Maps that differ in shape, or have full width, each go through their own lookup. The values
    // are the same kind either way; the branch below merely works out the position once for both.
    if (!OneReducedShape(factor, offset, p)) {
        e = MapValueAt(factor, x, y, p);
        f = MapValueAt(offset, x, y, p);
        return;
    }
    const float* tables[2] = {reinterpret_cast<const float*>(factor.GetPixels()),
                              reinterpret_cast<const float*>(offset.GetPixels())};
    float values[2] = {0.0f, 0.0f};
    SampleTablesBilinear(factor.width, factor.height, 1, factor.stride, tables, 2,
                         double(x) * factor.width / p.full_width, double(y) * factor.height / p.full_height, values);
    e = values[0];
    f = values[1];
}

// Whether the pipeline can read the block's dehaze maps.
bool HazeMapsUsable(const DEVELOP_PARAMS& p) {
    // Both pointers are dereferenced at once, so callers check them for null first, as DehazeActs
    // and HazeRows::Prepare do. The full size is a divisor for a reduced map and must then be
    // positive; a full-width map is not scaled and does not need it.
    const CImageDataInfo& factor = *p.haze_factor;
    const CImageDataInfo& offset = *p.haze_offset;
    return factor.IsValid(true) && offset.IsValid(true) &&
           !(factor.width != p.full_width && (p.full_width <= 0 || p.full_height <= 0)) &&
           !(offset.width != p.full_width && (p.full_width <= 0 || p.full_height <= 0));
}

// Shared by the per-pixel dehaze and CompositeHazeLight, so that the lane kernels receive exactly
// the levels rounded here.
void HazeLightLevels(const DEVELOP_PARAMS& p, int64_t light[3]) {
    for (int i = 0; i < 3; ++i) light[i] = RoundToInt64(p.haze_light[i] * 65535.0);
}

// Moves the pixel towards the atmospheric light for a negative t and away from it for a positive
// one. A `sample` from HazeRows replaces the map lookup; without one the maps are read here, and
// unusable maps leave the pixel as it is.
void Dehaze(int c[3], int x, int y, const DEVELOP_PARAMS& p, int t, const float* sample) {
    double e = 0.0, f = 0.0;
    if (sample) {
        e = sample[0];
        f = sample[1];
    } else {
        if (!HazeMapsUsable(p)) return;
        MapValuesAt(*p.haze_factor, *p.haze_offset, x, y, p, e, f);
    }
    // The share of the pixel's own colour against the light, on the 0..65535 scale, linear in the
    // luminance. With luma 20000, e = 0.5 and f = 0.25 it is 10000 + 16383.75, rounded to 26384.
    int64_t u = Clamp16(RoundToInt64(Luma601(c) * e + f * 65535.0));
    int64_t light[3];
    HazeLightLevels(p, light);
    // Adding haze: l mixes channel and light by u (65535 gives the channel, 0 the light), and the
    // channel then goes towards l by -t / 1000, reaching it at -1000.
    if (t < 1) {
        // Below -500 the share shrinks further, from a factor of 1 at -500 to 0.9 at -1000. The
        // factor starts at 1, so there is no jump at the threshold.
        if (t < -500) u = u * (t + 5500) / 5000;
        for (int i = 0; i < 3; ++i) {
            const int64_t l = std::min<int64_t>((u * c[i] + light[i] * (65535 - u)) / 65535, 65535);
            c[i] = static_cast<int>(((t + 1000) * int64_t(c[i]) - t * l) / 1000);
        }
    } else {
        // The share is eased towards 65535 for weaker settings: t = 1000 uses u itself, while t =
        // 500 with u = 32767 gives 49151.
        const int64_t w = (t * (u - 65535) + 65535000) / 1000;
        for (int i = 0; i < 3; ++i) {
            // Channels at or above the light stay untouched. Those below move away from it, as w
            // is at most 65535: with light 60000, channel 40000 and w 32767 the distance grows
            // from 20000 to 40000 and the channel becomes 20000.
            if (c[i] >= light[i]) continue;
            // The strongest dehaze over a transmission of 0 (w = 0) sends every
            // channel below the light to black, the limit of the division.
            c[i] = w > 0 ? Clamp16(light[i] - (light[i] - c[i]) * 65535 / w) : 0;
        }
    }
}

// The mix brightens or darkens the pixel while it still has a hue, and the luminance is taken
// afterwards; the other order would leave no hue to choose a range by.
void BlackAndWhite(int c[3], const DEVELOP_PARAMS& p, const Tables& t) {
    if (p.bw_mix_enabled) {
        const int max = std::max({c[0], c[1], c[2]}), min = std::min({c[0], c[1], c[2]});
        // A grey has no hue to look up, and the test also keeps the division by max away from
        // black.
        if (max > min) {
            const int h = RgbToHue16(c[0], c[1], c[2], max, max - min);
            // Truncated, unlike the rounded saturation of ToHsv. As the weight of the range value
            // it makes weak colours react less to the mix.
            const int s = static_cast<int>(int64_t(max - min) * 65535 / max);
            const int amount = HslRangeValue(h, s, p.bw_mix_work);
            if (amount) TowardsCurve(c, amount, t);
        }
    }
    c[0] = c[1] = c[2] = Luma601(c);
}

// Vibrance and the HSL rows share one trip to HSV and back. Vibrance comes first, so the HSL steps
// work on the saturation and value it leaves.
void ColourRows(int c[3], const DEVELOP_PARAMS& p, const REGION_PARAMS& b, const Tables& t) {
    int h, s, v;
    ToHsv(c, h, s, v);
    if (b.vibrance) ApplyVibrance(h, s, v, b.vibrance);
    // The saturation and luminance rows choose their ranges by the hue before the shift, so moving
    // a colour does not also hand it to its neighbour's settings.
    const int old_hue = h;
    // The mask wraps in both directions: 65000 + 1000 becomes 464, and 100 - 500 becomes 65136.
    if (s > 0 && p.hsl_hue_enabled) h = (h + HslHueShift(h, p.hsl_hue_work)) & 0xFFFF;
    if (p.hsl_sat_enabled) {
        // The range value is scaled by the saturation itself, so the change is proportional: a
        // range value of -65535 takes away all of s, and a grey gains nothing.
        const int a = HslRangeValue(old_hue, s, p.hsl_sat_work);
        s = std::clamp(s + a, 0, 65535);
        // Lower saturation at a constant value would lift the weaker channels, so the value is
        // lowered along with it, by -a / 65535 of the way to the target. For v = 65535 the target
        // is 32768 + 26214 = 58982.
        if (a < 0) {
            const int64_t target = (int64_t(v) * v + 65535) / 131070 + static_cast<int64_t>(0.4 * (v + 1));
            v = static_cast<int>((target * -a + int64_t(v) * (a + 65535) + 32767) / 65535);
        }
    }
    if (p.hsl_lum_enabled) {
        // Looked up at full weight, since the saturation enters through its own cubic falloff
        // below.
        const int amount = HslRangeValue(old_hue, 65535, p.hsl_lum_work);
        if (amount) {
            const uint16_t* curve = amount > 0 ? t.brighten : t.darken;
            int64_t a = std::abs(amount);
            // The cube of the missing saturation, back on the 16-bit scale. A grey loses the whole
            // amount and is not changed; at half saturation about an eighth is lost, so 800
            // becomes 701.
            const int64_t unsaturated = int64_t(65535 - s) * (65535 - s) * (65535 - s) / (65535LL * 65535);
            a -= a * unsaturated / 65535;
            const int64_t moved = ((1000 - a) * v + a * curve[v] + 500) / 1000;
            // Zero at both ends of the saturation range and largest in its middle. `moved` lies on
            // one side of v, so at most one of the two corrections runs, and their tests on v keep
            // the divisors above zero.
            const int64_t boost = 2 * int64_t(s) * (65535 - s) / 65535;
            // The saturation follows the value so that colours keep their
            // strength; it stays within its range.
            if (moved < v && v > 0) s = Clamp16(s + boost * (v - moved) / v);
            if (moved > v && v < 65535) s = Clamp16(s - (moved - v) * boost / (65535 - v));
            v = static_cast<int>(moved);
        }
    }
    HsvToRgb16(h, s, v, c[0], c[1], c[2]);
}

// The offset counts fully near mid-grey and falls off as a parabola to nothing at 0 and 65535, so
// black and white stay neutral. Channel 16384 with offset 1000 has weight 49152 and gains 750.
void Tint(int c[3], const int offset[3]) {
    for (int i = 0; i < 3; ++i) {
        const int64_t q = std::abs(2 * c[i] - 65535);
        c[i] = Clamp16(c[i] + (65535 - q * q / 65535) * offset[i] / 65535);
    }
}

// Split toning of one tone range. `low_uses_curve`: below the balance weight
// the curve gives the weight (highlights) rather than the parabola (shadows).
// The 8-bit member has its weights on the 0..255 scale and its own 256-entry
// curve; both are taken to 16 bits (the curve interpolated) so that the pixel
// keeps its 16-bit precision.
void SplitToneRange(int c[3], int weight, int rest, const int offset[3], bool low_uses_curve, bool eight,
                    const Tables& t) {
    const int64_t o = eight ? weight * 257 : weight, h = eight ? rest * 257 : rest;
    for (int i = 0; i < 3; ++i) {
        const int64_t v = c[i];
        const bool low = v < o;
        // Distance from the balance point as a fraction of its side: 0 at the point, 65535 at the
        // far end. A low v implies o > 0, so the first division is defined; the second is skipped
        // when nothing lies above the balance point.
        const int64_t index = low ? (o - v) * 65535 / o : h > 0 ? (v - o) * 65535 / h : 0;
        int64_t w;
        // Highlights take the parabola above the balance point and the curve below it, shadows the
        // reverse. The parabola has full weight at the point itself and none at the far end.
        if (low != low_uses_curve) {
            w = 65535 - index * index / 65535;
        } else if (eight) {
            // Index 384 lies halfway between entries 1 and 2. The last entry has no successor and
            // is used twice, and x 257 / 256 takes the interpolated sum to 16 bits: 255 throughout
            // gives 65535.
            const int64_t k = index >> 8, f = index & 255;
            w = (t.split8[k] * (256 - f) + t.split8[std::min<int64_t>(k + 1, 255)] * f) * 257 / 256;
        } else {
            w = t.split16[index];
        }
        c[i] = Clamp16(c[i] + w * offset[i] / 65535);
    }
}

void PaintVignette(int c[3], int x, int y, const DEVELOP_PARAMS& p, const Tables& t) {
    const int i = RoundToInt(VignetteWeight(x, y, p) * 65535.0f);
    if (!i) return;
    int64_t b = t.ramp[i];
    // Protection applies to darkening alone. It scales the strength by the inverted ramp value of
    // the luminance, mixed with full strength by the setting: at 1 a ramp value of 65535 suspends
    // the darkening, at 0.5 it halves it.
    if (p.vig_darken && p.vig_protect > 0.0f) {
        const double protect = p.vig_protect;
        b = RoundToInt64((65535 - t.ramp[Luma601(c)]) * protect + (1.0 - protect) * 65535.0) * b / 65535;
    }
    // The opacity of black (darkening) or white. At 13107, a fifth, a channel of 50000 becomes
    // 40000 or 53107.
    const int64_t o = int64_t(p.vig_strength) * b / 65535;
    for (int k = 0; k < 3; ++k)
        c[k] = static_cast<int>(p.vig_darken ? (65535 - o) * c[k] / 65535
                                             : ((65535 - o) * c[k] + 65535 * o) / 65535);
}

// The high byte picks the entry and the low byte the place towards the next, so a table needs 257
// entries: channel 65535 reads entries 255 and 256. Channel 1000 mixes entries 3 and 4 at 24 :
// 232.
inline int CurveLookup(const int* lut, int c) {
    const int i = c >> 8, f = c & 255;
    return std::min((f * int64_t(lut[i + 1]) + (256 - f) * int64_t(lut[i]) + 128) >> 8, int64_t(65535));
}

void Curves(int c[3], const DEVELOP_PARAMS& p) {
    // Tables 1 to 3 belong to R, G and B and run first; table 0 then applies to the result of all
    // three. The curves do not commute, so the order matters.
    for (int i = 0; i < 3; ++i)
        if (p.curve_enabled[1 + i]) c[i] = CurveLookup(p.curve_lut[1 + i], c[i]);
    if (p.curve_enabled[0])
        for (int i = 0; i < 3; ++i) c[i] = CurveLookup(p.curve_lut[0], c[i]);
}

// Which steps act at a block and blended record.
bool DehazeActs(const DEVELOP_PARAMS& p, const REGION_PARAMS& b) {
    return p.haze_factor && p.haze_offset && b.dehaze;
}
// These tests serve both Composite and CompositeLanesTake. A new pipeline step needs its test in
// both, or the lanes would take pixels and leave the step out.
bool HslActs(const DEVELOP_PARAMS& p) { return p.hsl_hue_enabled || p.hsl_sat_enabled || p.hsl_lum_enabled; }
bool TintActs(const REGION_PARAMS& b) { return b.color_offset[0] || b.color_offset[1] || b.color_offset[2]; }
bool PaintVignetteActs(const DEVELOP_PARAMS& p) { return p.vignette_mode == 1 && p.vignette_amount != 0.0f; }
bool CurvesAct(const DEVELOP_PARAMS& p) {
    return p.curve_enabled[0] || p.curve_enabled[1] || p.curve_enabled[2] || p.curve_enabled[3];
}

// Each step works on the result of the one before. Black and white replaces vibrance and the HSL
// rows, and the highlights are toned before the shadows, which see the toned channels.
void Composite(int c[3], int x, int y, const DEVELOP_PARAMS& p, const REGION_PARAMS& b, bool eight,
               const float* haze) {
    const Tables& t = GetTables();
    if (DehazeActs(p, b)) Dehaze(c, x, y, p, b.dehaze, haze);
    if (p.bw_enabled)
        BlackAndWhite(c, p, t);
    else if (b.vibrance || HslActs(p))
        ColourRows(c, p, b, t);
    if (TintActs(b)) Tint(c, b.color_offset);
    if (p.split_highlight_sat > 0)
        SplitToneRange(c, p.split_highlight_weight, p.split_highlight_rest, p.split_highlight_offset, true,
                       eight, t);
    if (p.split_shadow_sat > 0)
        SplitToneRange(c, p.split_shadow_weight, p.split_shadow_rest, p.split_shadow_offset, false, eight, t);
    if (PaintVignetteActs(p)) PaintVignette(c, x, y, p, t);
    if (CurvesAct(p)) Curves(c, p);
}

}  // namespace

// The lanes read the sampled pair and have no access to the maps, hence `haze_sampled`. Negative
// sharpening, the disc blur, is not covered by this test; the callers in composite_stage.cpp check
// it themselves.
bool CompositeLanesTake(const DEVELOP_PARAMS& p, const REGION_PARAMS& b, bool haze_sampled) {
    return (!DehazeActs(p, b) || (haze_sampled && CompositeHazeLight(p, nullptr))) && !p.bw_enabled &&
           !HslActs(p) && !TintActs(b) && p.split_highlight_sat <= 0 && p.split_shadow_sat <= 0 &&
           !PaintVignetteActs(p) && !CurvesAct(p);
}

bool CompositeDehazes(const DEVELOP_PARAMS& p, const REGION_PARAMS& b) { return DehazeActs(p, b); }

bool CompositeHazeLight(const DEVELOP_PARAMS& p, int light[3]) {
    int64_t levels[3];
    HazeLightLevels(p, levels);
    for (int i = 0; i < 3; ++i) {
        // The levels are tested and written in turn, so after a false result the earlier entries
        // of `light` may already be set.
        if (levels[i] < 0 || levels[i] > 65535) return false;
        if (light) light[i] = static_cast<int>(levels[i]);
    }
    return true;
}

int HslRangeValue(int hue, int weight, const int values[8]) {
    const RangePosition r = RangeAt(hue);
    const int64_t e = values[r.k], f = values[r.n];
    // Leaves before the ramp is read when there is nothing to mix.
    if ((e == 0 && f == 0) || weight == 0) return 0;
    const uint16_t* ramp = GetTables().ramp;
    // Each range's weight is the ramp at the closeness of its centre: at centre k the index is
    // 65535 for k and 0 for n.
    const int64_t qk = ramp[int64_t(r.span - r.position) * 65535 / r.span];
    const int64_t qn = ramp[int64_t(r.position) * 65535 / r.span];
    int64_t value;
    // Values of opposite sign fade out separately and are added. Otherwise the result goes from
    // the smaller to the larger by the larger one's weight: 200 and 600 with a weight of 32768
    // give 400.
    if ((e < 0) != (f < 0) && e != 0 && f != 0)
        value = e * qk / 65535 + f * qn / 65535;
    else if (std::abs(e) < std::abs(f))
        value = e + (f - e) * qn / 65535;
    else
        value = f + (e - f) * qk / 65535;
    return static_cast<int>(weight == 65535 ? value : value * weight / 65535);
}

int HslHueShift(int hue, const int values[8]) {
    const RangePosition r = RangeAt(hue);
    auto shift = [&](int range) {
        const int v = values[range];
        // The direction is in the sign of the limit, so the size of the value alone is used and
        // its sign picks the column.
        return int64_t(std::abs(v)) * kHueShiftLimits[range][v < 0 ? 0 : 1] / 1000;
    };
    const int64_t sk = shift(r.k), sn = shift(r.n);
    // Linear between the centres, without the ramp of HslRangeValue. With red at 500, orange at 0
    // and hue 1593, a quarter of the way, the shifts are 3186 and 0 and the result is 2390.
    return static_cast<int>(sk + (sn - sk) * r.position / r.span);
}

namespace {

// Bilinear lookup of a grid at (saturation, value), weights in 1/65536.
VIBRANCE_CELL LookupGrid(const VIBRANCE_CELL (&grid)[17][17], int s, int v) {
    // Spreads 0..65535 over 16 cells, with the cell in the high bits and the place within it in
    // the low 16. The top value lands exactly on cell 16; its neighbour 17 mirrors back to 16,
    // inside the 17 entries.
    const int64_t xs = int64_t(s) * 16 * 65536 / 65535, xv = int64_t(v) * 16 * 65536 / 65535;
    auto mirror = [](int64_t i) { return int(i >= 17 ? 33 - i : i); };
    const int c0 = mirror(xs >> 16), c1 = mirror((xs >> 16) + 1);
    const int r0 = mirror(xv >> 16), r1 = mirror((xv >> 16) + 1);
    const int64_t fx = xs & 0xFFFF, fy = xv & 0xFFFF;
    const int64_t w00 = (65536 - fx) * (65536 - fy) >> 16, w01 = fx * (65536 - fy) >> 16,
                  w10 = (65536 - fx) * fy >> 16, w11 = fx * fy >> 16;
    const VIBRANCE_CELL &a = grid[r0][c0], &b = grid[r0][c1], &c = grid[r1][c0], &d = grid[r1][c1];
    const int64_t sat = w00 * a.saturation + w01 * b.saturation + w10 * c.saturation + w11 * d.saturation;
    const int64_t val = w00 * a.value + w01 * b.value + w10 * c.value + w11 * d.value;
    return {int32_t((sat + 32768) >> 16), int32_t((val + 32768) >> 16)};
}

}  // namespace

void ApplyVibrance(int hue, int& saturation, int& value, int amount) {
    // Greys and black have nothing to strengthen or weaken, and the grids are not touched for
    // them.
    if (!saturation || !value || !amount) return;
    const int64_t a = std::min(std::abs(amount), 65535);
    VIBRANCE_CELL target;
    // Weakening uses one grid for all hues; the hue matters for strengthening alone.
    if (amount < 0) {
        target = LookupGrid(GetVibranceGrid(VIBRANCE_GRID_C), saturation, value);
    } else {
        // Skin-tone hues take grid A, the others grid B, with a blend between.
        int64_t share_b, span = 1;
        // Hue 7282 has share 1820 of 3640, half of each grid. The blend zones meet their
        // neighbours without a step: at 9102 and at 54614 the share equals the span and grid B
        // stands alone, while hue 65535 is almost entirely grid A.
        if (hue <= 5461) {
            share_b = 0;
        } else if (hue <= 9102) {
            share_b = hue - 5462, span = 3640;
        } else if (hue <= 54613) {
            share_b = 1;
        } else {
            share_b = 65536 - hue, span = 10922;
        }
        const VIBRANCE_CELL gb = LookupGrid(GetVibranceGrid(VIBRANCE_GRID_B), saturation, value);
        if (share_b == span) {
            target = gb;
        } else {
            const VIBRANCE_CELL ga = LookupGrid(GetVibranceGrid(VIBRANCE_GRID_A), saturation, value);
            target = {int32_t((ga.saturation * (span - share_b) + gb.saturation * share_b) / span),
                      int32_t((ga.value * (span - share_b) + gb.value * share_b) / span)};
        }
    }
    // The amount is the share of the grid's target, in 1/65535. At 65535 saturation and value
    // become the target itself.
    saturation = static_cast<int>((a * target.saturation + saturation * (65535 - a)) / 65535);
    value = static_cast<int>((value * (65535 - a) + a * target.value) / 65535);
}

void CompositePixel16(int rgb[3], int x, int y, const DEVELOP_PARAMS& params, const REGION_PARAMS& blended,
                      const float* haze) {
    Composite(rgb, x, y, params, blended, false, haze);
}

void CompositePixel8(int rgb[3], int x, int y, const DEVELOP_PARAMS& params, const REGION_PARAMS& blended,
                     const float* haze) {
    // 257 maps 255 to 65535, so the widening fills the whole range. The pixel stays at 16 bits
    // through all steps to avoid rounding after each.
    for (int i = 0; i < 3; ++i) rgb[i] *= 257;
    Composite(rgb, x, y, params, blended, true, haze);
    // Undoes the widening exactly for an unchanged channel, as 257 x 255 = 65535: 128 becomes
    // 32896 and then 128 again.
    for (int i = 0; i < 3; ++i) rgb[i] = (rgb[i] * 255 + 32767) / 65535;
}

bool HazeRows::Prepare(const DEVELOP_PARAMS& p, int x0, int x1) {
    // Cleared first and set again on success alone. Row dereferences it, so Row may be called just
    // after a Prepare that returned true.
    params_ = nullptr;
    if (!p.haze_factor || !p.haze_offset || x1 < x0 || !HazeMapsUsable(p)) return false;
    const CImageDataInfo& factor = *p.haze_factor;
    const CImageDataInfo& offset = *p.haze_offset;
    shared_ = OneReducedShape(factor, offset, p);
    values_.assign(2 * size_t(x1 - x0), 0.0f);
    if (shared_) {
        std::vector<double> xs(size_t(x1 - x0));
        // The same position formula as MapValueAt, worked out once per column instead of once per
        // pixel.
        for (int x = x0; x < x1; ++x) xs[size_t(x - x0)] = double(x) * factor.width / p.full_width;
        const float* tables[2] = {reinterpret_cast<const float*>(factor.GetPixels()),
                                  reinterpret_cast<const float*>(offset.GetPixels())};
        // A false result here does not lose the dehaze: the caller then passes no pairs, and the
        // per-pixel step reads the maps itself.
        if (!sampler_.Prepare(factor.width, factor.height, factor.stride, tables, 2, xs.data(), x1 - x0))
            return false;
    }
    // The address is kept, not a copy, so the block and its maps must outlive the use of Row.
    params_ = &p;
    x0_ = x0;
    return true;
}

const float* HazeRows::Row(int y) {
    const DEVELOP_PARAMS& p = *params_;
    if (shared_) {
        sampler_.Row(double(y) * p.haze_factor->height / p.full_height, values_.data());
    } else {
        // Maps of full width or of differing shapes are read pixel by pixel. MapValueAt returns a
        // float widened to double, so the cast back loses nothing and the pairs match a direct
        // read.
        for (size_t i = 0; i < values_.size() / 2; ++i) {
            const int x = x0_ + static_cast<int>(i);
            values_[2 * i] = static_cast<float>(MapValueAt(*p.haze_factor, x, y, p));
            values_[2 * i + 1] = static_cast<float>(MapValueAt(*p.haze_offset, x, y, p));
        }
    }
    return values_.data();
}

}  // namespace ImageProcess
