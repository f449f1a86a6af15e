// The display tone map of the raw tone state (filmic curve that keeps the hue,
// then the sRGB encoding), over lanes of pixels: one lane per pixel, channels
// in separate lane values. Included by raw_tone_rows*.cpp after
// develop/vector_math.inl, each under its own instruction set.
//
// Needs: develop/raw_tone_data.h, develop/vector_math.inl.

#include <algorithm>

namespace ImageProcess {
namespace {

// A linear value (0..1) sRGB-encoded to a 16-bit level, as a float.
template <class V>
[[gnu::always_inline]] inline V EncodedLevel(V linear) {
    return RoundEven(Clamp(SrgbEncode(linear) * Set<V>(65535.0f), 0.0f, 65535.0f));
}

// Which channel is the maximum (the first holding the largest value) and which
// the minimum (of the other two the smaller, the lower index on a tie).
template <class V>
[[gnu::always_inline]] inline void OrderMasks(const V c[3], MaskOf<V> is_max[3],
                                              MaskOf<V> is_min[3]) {
    is_max[0] = And(c[0] >= c[1], c[0] >= c[2]);
    is_max[1] = And(Not(is_max[0]), c[1] >= c[2]);
    is_max[2] = Not(Or(is_max[0], is_max[1]));
    const MaskOf<V> l12 = c[1] <= c[2], l02 = c[0] <= c[2], l01 = c[0] <= c[1];
    is_min[0] = Or(And(is_max[1], l02), And(is_max[2], l01));
    is_min[1] = Or(And(is_max[0], l12), And(is_max[2], Not(l01)));
    is_min[2] = Or(And(is_max[0], Not(l12)), And(is_max[1], Not(l02)));
}

// One row of 16-bit pixels (the first three channels of each; other channels of
// the target are left alone), sRGB-encoded through the filmic curve keeping the hue.
// A grey pixel takes the display table; otherwise the minimum and maximum channels
// take the curve (their levels from `encoded_lut` when it is given) and the middle
// one keeps its place between them on a logarithmic scale, from the inputs a to the
// outputs f (minimum) and g (maximum), all raised to their floors first; where the
// floored minimum and maximum inputs meet, it takes the floored maximum output.
// The steps run over a batch of lane groups in turn: each step is a long chain of
// dependent operations, and groups side by side keep the processor busy.
template <class V>
inline void ToneMapRow(const uint16_t* source, int source_channels, uint16_t* target,
                       int target_channels, int width, const float* tone_lut_f,
                       const uint16_t* display_lut, const uint16_t* encoded_lut) {
    constexpr int kCount = kLanes<V>, kGroups = 8;
    const V full = Set<V>(65535.0f), floor_in = Set<V>(0.001f), floor_out = Set<V>(0.00023123578f);
    for (int x0 = 0; x0 < width; x0 += kCount * kGroups) {
        const int groups = std::min(kGroups, (width - x0 + kCount - 1) / kCount);
        MaskOf<V> is_max[kGroups][3], is_min[kGroups][3], grey[kGroups];
        V a_min[kGroups], a_mid[kGroups], a_max[kGroups], f[kGroups], g[kGroups];
        V e_min[kGroups], e_max[kGroups], grey_value[kGroups];
        for (int j = 0; j < groups; ++j) {
            const int x = x0 + j * kCount;
            V c[3];
            for (int ch = 0; ch < 3; ++ch) {
                c[ch] = MakeLanes<V>([&](size_t k) {
                    // Lanes past the row repeat its last pixel.
                    const int at = x + int(k) < width ? x + int(k) : width - 1;
                    return float(source[int64_t(at) * source_channels + ch]);
                });
            }
            OrderMasks(c, is_max[j], is_min[j]);
            const V v_min = Min(Min(c[0], c[1]), c[2]);
            const V v_max = Max(Max(c[0], c[1]), c[2]);
            V a[3];
            for (int k = 0; k < 3; ++k) a[k] = c[k] / full;
            V mid = a[2];
            for (int k = 1; k >= 0; --k) mid = Select(Not(Or(is_max[j][k], is_min[j][k])), a[k], mid);
            const IntOf<V> i_min = ToInt(v_min), i_max = ToInt(v_max);
            const V f_level = Gather<V>(tone_lut_f, i_min), g_level = Gather<V>(tone_lut_f, i_max);
            a_min[j] = Max(v_min / full, floor_in);
            a_mid[j] = Max(mid, floor_in);
            a_max[j] = Max(v_max / full, floor_in);
            f[j] = Max(f_level, floor_out);
            g[j] = Max(g_level, floor_out);
            grey[j] = v_min == v_max;
            // Grey pixels are rare in a photo: their table is read only where there is one.
            grey_value[j] = Any(grey[j]) ? Gather<V>(display_lut, ToInt(c[0])) : Set<V>(0.0f);
            e_min[j] = encoded_lut ? Gather<V>(encoded_lut, i_min) : EncodedLevel(f_level);
            e_max[j] = encoded_lut ? Gather<V>(encoded_lut, i_max) : EncodedLevel(g_level);
        }
        V spread[kGroups], ratio[kGroups], place[kGroups], middle[kGroups];
        for (int j = 0; j < groups; ++j) spread[j] = Log2(a_min[j] / a_max[j]);
        for (int j = 0; j < groups; ++j) ratio[j] = Log2(f[j] / g[j]);
        for (int j = 0; j < groups; ++j) place[j] = Log2(a_mid[j] / a_max[j]);
        for (int j = 0; j < groups; ++j) {
            const MaskOf<V> flat = spread[j] == Set<V>(0.0f);
            const V exponent = ratio[j] / Select(flat, Set<V>(1.0f), spread[j]);
            middle[j] = Select(flat, g[j], g[j] * Exp2(exponent * place[j]));
        }
        for (int j = 0; j < groups; ++j) {
            const V e_mid = EncodedLevel(middle[j]);
            const int x = x0 + j * kCount;
            V out[3];
            for (int k = 0; k < 3; ++k) {
                const V level = Select(is_max[j][k], e_max[j], Select(is_min[j][k], e_min[j], e_mid));
                out[k] = Select(grey[j], grey_value[j], level);
            }
            for (int k = 0; k < kCount && x + k < width; ++k) {
                uint16_t* p = target + int64_t(x + k) * target_channels;
                for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<uint16_t>(Lane(out[ch], k));
            }
        }
    }
}

}  // namespace
}  // namespace ImageProcess
