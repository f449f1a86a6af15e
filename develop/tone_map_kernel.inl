// The display tone map of the raw tone state (filmic curve that keeps the hue,
// then the sRGB encoding), over lanes of pixels: one lane per pixel, channels
// in separate lane values. Included by raw_tone_rows*.cpp after
// develop/vector_math.inl, each under its own instruction set.
//
// Needs: develop/raw_tone_data.h, develop/vector_math.inl.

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

// The middle channel of the hue-keeping mapping: its place between minimum and
// maximum, on a logarithmic scale, kept from the inputs a to the outputs f
// (minimum) and g (maximum). Inputs and outputs are raised to their floors
// first. Where the floored minimum and maximum inputs meet, the ratio has no
// exponent and the middle takes the floored maximum output.
template <class V>
[[gnu::always_inline]] inline V HueKeepingMiddle(V a_min, V a_mid, V a_max, V f, V g, float c_in,
                                                 float c_out) {
    const V floor_in = Set<V>(c_in), floor_out = Set<V>(c_out);
    a_min = Max(a_min, floor_in);
    a_mid = Max(a_mid, floor_in);
    a_max = Max(a_max, floor_in);
    f = Max(f, floor_out);
    g = Max(g, floor_out);
    const V spread = Log2(a_min / a_max);
    const MaskOf<V> flat = spread == Set<V>(0.0f);
    const V exponent = Log2(f / g) / Select(flat, Set<V>(1.0f), spread);
    const V middle = g * Pow(a_mid / a_max, exponent);
    return Select(flat, g, middle);
}

// Channels c (16-bit values as floats) to sRGB-encoded 16-bit values (as floats).
// The minimum and maximum channels' levels come from `encoded_lut` when it is given.
template <class V>
[[gnu::always_inline]] inline void ToneMapLanes(const V c[3], const float* tone_lut_f,
                                                const uint16_t* display_lut, const uint16_t* encoded_lut,
                                                V out[3]) {
    MaskOf<V> is_max[3], is_min[3];
    OrderMasks(c, is_max, is_min);
    const V v_min = Min(Min(c[0], c[1]), c[2]);
    const V v_max = Max(Max(c[0], c[1]), c[2]);
    const V full = Set<V>(65535.0f);
    V a[3];
    for (int k = 0; k < 3; ++k) a[k] = c[k] / full;
    V a_mid = a[2];
    for (int k = 1; k >= 0; --k) a_mid = Select(Not(Or(is_max[k], is_min[k])), a[k], a_mid);
    const IntOf<V> i_min = ToInt(v_min), i_max = ToInt(v_max);
    const V f = Gather<V>(tone_lut_f, i_min);
    const V g = Gather<V>(tone_lut_f, i_max);
    const V middle =
        HueKeepingMiddle(v_min / full, a_mid, v_max / full, f, g, 0.001f, 0.00023123578f);
    const MaskOf<V> grey = v_min == v_max;
    // Grey pixels are rare in a photo: their table is read only where there is one.
    const V grey_value = Any(grey) ? Gather<V>(display_lut, ToInt(c[0])) : Set<V>(0.0f);
    const V e_min = encoded_lut ? Gather<V>(encoded_lut, i_min) : EncodedLevel(f);
    const V e_max = encoded_lut ? Gather<V>(encoded_lut, i_max) : EncodedLevel(g);
    const V e_mid = EncodedLevel(middle);
    for (int k = 0; k < 3; ++k)
        out[k] = Select(grey, grey_value, Select(is_max[k], e_max, Select(is_min[k], e_min, e_mid)));
}

// One row of 16-bit pixels (the first three channels of each; other channels of
// the target are left alone).
template <class V>
inline void ToneMapRow(const uint16_t* source, int source_channels, uint16_t* target,
                       int target_channels, int width, const float* tone_lut_f,
                       const uint16_t* display_lut, const uint16_t* encoded_lut) {
    constexpr int kCount = kLanes<V>;
    for (int x = 0; x < width; x += kCount) {
        V c[3];
        for (int ch = 0; ch < 3; ++ch) {
            c[ch] = MakeLanes<V>([&](size_t k) {
                // Lanes past the row repeat its last pixel.
                const int at = x + int(k) < width ? x + int(k) : width - 1;
                return float(source[int64_t(at) * source_channels + ch]);
            });
        }
        V out[3];
        ToneMapLanes(c, tone_lut_f, display_lut, encoded_lut, out);
        for (int k = 0; k < kCount && x + k < width; ++k) {
            uint16_t* p = target + int64_t(x + k) * target_channels;
            for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<uint16_t>(Lane(out[ch], k));
        }
    }
}

}  // namespace
}  // namespace ImageProcess
