// The per-pixel develop of the tone stage over lanes of pixels (one lane per
// pixel). Every step is skipped where no lane asks for it, and where some
// lanes do, the others keep their values through a select, so one lane gives
// the same bits as any wider vector. Included by tone_pixel*.cpp after
// develop/vector_math.inl and develop/tone_map_kernel.inl.
//
// Needs: develop/tone_pixel.h.

namespace ImageProcess {
namespace {

template <class V>
struct ToneLanes {
    V rgb[3];
    V base, coarse, fine;
    V exposure, saturation, highlights, shadows, midtones, clarity, texture;
    V whites, blacks, contrast;
    V wb_gain[4];
    MaskOf<V> wb_on, tone_on;
};

// S(t) = (3 - 2t) t^2 on 0..1, 0 below, 1 above (and 0 for NaN).
template <class V>
[[gnu::always_inline]] inline V Smooth(V t) {
    t = Clamp(t, 0.0f, 1.0f);
    return (Set<V>(3.0f) - Set<V>(2.0f) * t) * t * t;
}

// The local tone curve's highlights formula on the four lanes (value and the
// three knots), where `amount` is set.
template <class V>
[[gnu::always_inline]] inline void CurveHighlights(V x[4], V amount, MaskOf<V> apply) {
    const V c = Set<V>(0.6f) * (x[3] - x[2]);
    const V low = x[3] - Set<V>(2.0f) * c;
    const V k2 = x[3];
    for (int lane = 0; lane < 4; ++lane) {
        const V shape = Select(x[lane] <= k2, Smooth((x[lane] - low) / (Set<V>(2.0f) * c)), Set<V>(1.0f));
        x[lane] = Select(apply, x[lane] + amount * c * shape, x[lane]);
    }
}

template <class V>
[[gnu::always_inline]] inline void CurveShadows(V x[4], V amount, MaskOf<V> apply) {
    const V c = Set<V>(0.6f) * (x[2] - x[1]);
    const V k0 = x[1];
    for (int lane = 0; lane < 4; ++lane) {
        const V shape = Select(x[lane] >= k0,
                               Set<V>(1.0f) - Smooth((x[lane] - k0) / (Set<V>(2.0f) * c)), Set<V>(1.0f));
        x[lane] = Select(apply, x[lane] + amount * c * shape, x[lane]);
    }
}

template <class V>
[[gnu::always_inline]] inline void CurveMidtones(V x[4], V amount, MaskOf<V> apply) {
    const V k0 = x[1], k1 = x[2], k2 = x[3];
    const V step = Select(amount > Set<V>(0.0f), k2 - k1, k1 - k0) * Set<V>(0.3333333f);
    for (int lane = 0; lane < 4; ++lane) {
        const V f = (Min(Max(x[lane], k0), k1) - k0) / (k1 - k0);
        const V g = (Min(Max(x[lane], k1), k2) - k1) / (k2 - k1);
        const V shape = Select(x[lane] <= k1, Smooth(f), Set<V>(1.0f) - Smooth(g));
        x[lane] = Select(apply, x[lane] + amount * step * shape, x[lane]);
    }
}

// Negative highlights, positive shadows and midtones (ApplyLevelsCurve).
template <class V>
[[gnu::always_inline]] inline void LevelsCurve(V x[4], V highlights, V shadows, V midtones) {
    const V zero = Set<V>(0.0f);
    if (MaskOf<V> m = highlights < zero; Any(m)) CurveHighlights(x, highlights, m);
    if (MaskOf<V> m = shadows > zero; Any(m)) CurveShadows(x, shadows, m);
    if (MaskOf<V> m = midtones != zero; Any(m)) CurveMidtones(x, midtones, m);
}

// The whole local tone curve: lane 0 of the result is the tone-domain value
// (log10 of the target luminance).
template <class V>
[[gnu::always_inline]] inline V LocalToneCurve(const ToneLanes<V>& p, const TONE_CONSTANTS& k) {
    V x[4] = {p.base, Set<V>(k.knots[0]), Set<V>(k.knots[1]), Set<V>(k.knots[2])};
    LevelsCurve(x, p.highlights, p.shadows, p.midtones);
    const V zero = Set<V>(0.0f), one = Set<V>(1.0f), two = Set<V>(2.0f);
    const V y = x[0];
    const V clarity_down = one + p.clarity * Smooth(y + two);
    const V clarity_up = one + two * p.clarity * (one - Smooth((y + two) / two));
    const V c_clarity = Select(p.clarity < zero, clarity_down, Select(p.clarity > zero, clarity_up, one));
    const V c_texture = Select(p.texture >= zero, one + two * p.texture, one + Set<V>(0.75f) * p.texture);
    x[0] = x[0] + (c_clarity * p.coarse + c_texture * p.fine) * Set<V>(6.0f / 65535.0f);
    if (MaskOf<V> m = p.highlights > zero; Any(m)) CurveHighlights(x, p.highlights, m);
    if (MaskOf<V> m = p.shadows < zero; Any(m)) CurveShadows(x, p.shadows, m);
    return x[0];
}

template <class V>
[[gnu::always_inline]] inline V RommLuminance(const V rgb[3]) {
    return Set<V>(0.2880277f) * rgb[0] + Set<V>(0.7118866f) * rgb[1] + Set<V>(0.0000857f) * rgb[2];
}

// Two 3 x 3 matrices (rows) into and out of the white-balance cone space.
constexpr float kConeIn[3][3] = {{0.7906985f, 0.3106588f, -0.1050924f},
                                 {-0.1048543f, 1.1183951f, 0.0069101f},
                                 {0.0112983f, -0.0435052f, 0.8507751f}};
constexpr float kConeOut[3][3] = {{1.2184247f, -0.3324845f, 0.1532070f},
                                  {0.1142963f, 0.8626667f, 0.0071118f},
                                  {-0.0103361f, 0.0485287f, 1.1737278f}};

template <class V>
[[gnu::always_inline]] inline void WhiteBalance(V rgb[3], const V gain[4], MaskOf<V> apply) {
    V cone[3], out[3];
    for (int r = 0; r < 3; ++r)
        cone[r] = (Set<V>(kConeIn[r][0]) * rgb[0] + Set<V>(kConeIn[r][1]) * rgb[1] +
                   Set<V>(kConeIn[r][2]) * rgb[2]) *
                  gain[r];
    const V low = Min(Min(rgb[0], rgb[1]), rgb[2]);
    const V near_white = (gain[3] - Set<V>(1.0f)) * low + Set<V>(1.0f);
    for (int r = 0; r < 3; ++r) {
        out[r] = (Set<V>(kConeOut[r][0]) * cone[0] + Set<V>(kConeOut[r][1]) * cone[1] +
                  Set<V>(kConeOut[r][2]) * cone[2]) *
                 near_white;
        out[r] = Clamp(out[r], 0.0f, 1.0f);
    }
    for (int r = 0; r < 3; ++r) rgb[r] = Select(apply, out[r], rgb[r]);
}

// The filmic curve with white point xw, capped at 1.
template <class V>
[[gnu::always_inline]] inline V Filmic(V s, V a) {
    const V f = s * (Set<V>(2.51f) * s + Set<V>(0.03f)) / (s * (a * s + Set<V>(0.59f)) + Set<V>(0.14f));
    return Min(f, Set<V>(1.0f));
}

template <class V>
[[gnu::always_inline]] inline void DevelopLanes(ToneLanes<V>& p, const TONE_CONSTANTS& k, V out[3]) {
    const V zero = Set<V>(0.0f), one = Set<V>(1.0f);
    V* rgb = p.rgb;
    // 1-2. Exposure gain, and the local tone curve's luminance target.
    V gain = Exp2(p.exposure + Set<V>(k.tone_exposure));
    if (Any(p.tone_on)) {
        const V z = LocalToneCurve(p, k);
        const V y = RommLuminance(rgb);
        const MaskOf<V> black = And(And(rgb[0] == zero, rgb[1] == zero), rgb[2] == zero);
        const V safe_y = Select(black, one, y);
        const V local = Select(black, Exp10(z + Set<V>(6.0f)), Exp10(z) / safe_y);
        gain = Select(p.tone_on, gain * local, gain);
    }
    // 3-4. White balance, saturation.
    if (Any(p.wb_on)) WhiteBalance(rgb, p.wb_gain, p.wb_on);
    if (MaskOf<V> m = p.saturation != zero; Any(m)) {
        const V y = RommLuminance(rgb);
        for (int c = 0; c < 3; ++c)
            rgb[c] = Select(m, Clamp(y + (one + p.saturation) * (rgb[c] - y), 0.0f, 1.0f), rgb[c]);
    }
    // 5. Sorted channels times the gain; the anchors of the global curve.
    MaskOf<V> is_max[3], is_min[3];
    OrderMasks(rgb, is_max, is_min);
    V s[3];  // min, mid, max
    s[0] = Min(Min(rgb[0], rgb[1]), rgb[2]);
    s[2] = Max(Max(rgb[0], rgb[1]), rgb[2]);
    s[1] = rgb[2];
    for (int c = 1; c >= 0; --c) s[1] = Select(Not(Or(is_max[c], is_min[c])), rgb[c], s[1]);
    for (V& v : s) v = v * gain;
    const V white = gain * Set<V>(k.white_anchor);
    V black = gain * Set<V>(k.black_anchor);
    const V level_b = gain * Set<V>(k.levels[0]), level_m = gain * Set<V>(k.levels[1]),
            level_h = gain * Set<V>(k.levels[2]);
    // 6. Blacks.
    if (MaskOf<V> m = p.blacks != zero; Any(m)) {
        const V c = Select(p.blacks > zero, level_b - black, -(level_b + level_m) / Set<V>(2.0f));
        const V span = black - white;
        const MaskOf<V> usable = And(m, span != zero);
        const V safe_span = Select(usable, span, one);
        const V strength = p.blacks * p.blacks * c;
        auto shift = [&](V v) {
            const V ratio = (v - white) / safe_span;
            return Select(usable, Max(v + strength * ratio * ratio, zero), v);
        };
        for (V& v : s) v = shift(v);
        black = shift(black);
    }
    // 7. Whites.
    if (MaskOf<V> m = p.whites != zero; Any(m)) {
        const V h = Min(level_h, Set<V>(1.645f));
        const MaskOf<V> down = p.whites < zero;
        const V ref = Select(down, white, (h + level_m) / Set<V>(2.0f));
        const V amount = Select(down, Max(h - white, Set<V>(0.5f) * (black - white)), Max(one, white) - h);
        const V span = black - ref;
        const MaskOf<V> usable = And(m, span != zero);
        const V safe_span = Select(usable, span, one);
        const V strength = p.whites * p.whites * amount;
        for (V& v : s) {
            const V ratio = (black - v) / safe_span;
            v = Select(usable, v + strength * ratio * ratio, v);
        }
    }
    // 8-9. White point; contrast around the mid level in decimal logarithms.
    const V xw = Clamp(white, 1.0f, 7.241657f);
    if (MaskOf<V> m = p.contrast != zero; Any(m)) {
        const V amount = Select(p.contrast > zero, p.contrast, p.contrast / Set<V>(2.0f));
        const V log_mid = Log10(Clamp(level_m, 0.10394671f, 0.21210447f));
        const V lw = Log10(xw) - log_mid;
        const V half = Set<V>(0.5f);
        for (V& v : s) {
            V x = Min(Log10(Max(v, Set<V>(1e-6f))) - log_mid, lw);
            const V bright = x + amount * (Set<V>(0.25f) * lw - (x - half * lw) * (x - half * lw) / lw);
            const V d = Min(-x - one, zero);
            const V dark = x - amount * (half - d * d / Set<V>(2.0f));
            x = Select(x > zero, bright, dark);
            v = Select(m, Exp10(x + log_mid), v);
        }
    }
    // 10. Filmic curve with white point xw.
    const V a = (xw * (Set<V>(2.51f) * xw + Set<V>(0.03f)) - (Set<V>(0.59f) * xw + Set<V>(0.14f))) / (xw * xw);
    V t[3];
    for (int i = 0; i < 3; ++i) t[i] = Filmic(s[i], a);
    // 11. Hue keeping: the middle keeps its logarithmic place between min and max.
    const MaskOf<V> grey = s[0] == s[2];
    {
        const V floor_in = Set<V>(0.001f), floor_out = Set<V>(0.00023123578f), tiny = Set<V>(1e-12f);
        const V lo = Max(s[0], floor_in), mid = Max(s[1], floor_in), hi = Max(s[2], floor_in);
        const V lo_t = Max(t[0], floor_out), hi_t = Max(t[2], floor_out);
        const V spread = Log2(Max(lo / hi, tiny));
        const MaskOf<V> flat = spread == zero;
        const V e = Log2(Max(lo_t / hi_t, tiny)) / Select(flat, one, spread);
        V middle = Select(flat, hi_t, hi_t * Exp2(e * Log2(Max(mid / hi, tiny))));
        middle = Select(s[1] == s[0], t[0], Select(s[1] == s[2], t[2], middle));
        t[1] = Select(grey, t[1], middle);
    }
    // 12. Back into their channels.
    for (int c = 0; c < 3; ++c) rgb[c] = Select(is_max[c], t[2], Select(is_min[c], t[0], t[1]));
    // 13. Colour correction.
    if (k.cc_active) {
        const V mx = Max(Max(rgb[0], rgb[1]), rgb[2]), mn = Min(Min(rgb[0], rgb[1]), rgb[2]);
        const MaskOf<V> colour = mx != mn;
        const V safe_mx = Select(colour, mx, one);
        const V safe_span = Select(colour, mx - mn, one);
        V h[3], p2[3];
        for (int c = 0; c < 3; ++c) h[c] = Set<V>(k.cc_hue[c]) * (rgb[c] - mn) * Set<V>(0.25f) / safe_mx;
        for (int c = 0; c < 3; ++c) p2[c] = rgb[c] + (h[(c + 2) % 3] - h[(c + 1) % 3]) * (mx - rgb[c]);
        V sat = zero;
        for (int c = 0; c < 3; ++c)
            sat = sat + Set<V>(k.cc_saturation[c]) * Set<V>(0.5f) * (p2[c] - mn) / safe_span;
        for (int c = 0; c < 3; ++c)
            rgb[c] = Select(colour, Clamp(p2[c] - sat * (mx - p2[c]), 0.0f, 1.0f), rgb[c]);
    }
    // 14. sRGB encoding.
    for (int c = 0; c < 3; ++c) out[c] = SrgbEncode(rgb[c]);
}

template <class V>
[[gnu::always_inline]] inline V LoadField(const TONE_PIXELS& pixels, int field, int i) {
    V v;
    std::memcpy(&v, pixels[field] + i, sizeof(V));
    return v;
}

template <class V>
[[gnu::always_inline]] inline void LoadTonePixels(const TONE_PIXELS& pixels, int i, ToneLanes<V>& p) {
    for (int c = 0; c < 3; ++c) p.rgb[c] = LoadField<V>(pixels, TONE_R + c, i);
    p.base = LoadField<V>(pixels, TONE_BASE, i);
    p.coarse = LoadField<V>(pixels, TONE_COARSE, i);
    p.fine = LoadField<V>(pixels, TONE_FINE, i);
    p.exposure = LoadField<V>(pixels, TONE_EXPOSURE, i);
    p.saturation = LoadField<V>(pixels, TONE_SATURATION, i);
    p.highlights = LoadField<V>(pixels, TONE_HIGHLIGHTS, i);
    p.shadows = LoadField<V>(pixels, TONE_SHADOWS, i);
    p.midtones = LoadField<V>(pixels, TONE_MIDTONES, i);
    p.clarity = LoadField<V>(pixels, TONE_CLARITY, i);
    p.texture = LoadField<V>(pixels, TONE_TEXTURE, i);
    p.whites = LoadField<V>(pixels, TONE_WHITES, i);
    p.blacks = LoadField<V>(pixels, TONE_BLACKS, i);
    p.contrast = LoadField<V>(pixels, TONE_CONTRAST, i);
    for (int k = 0; k < 4; ++k) p.wb_gain[k] = LoadField<V>(pixels, TONE_WB_GAIN0 + k, i);
    p.wb_on = LoadField<V>(pixels, TONE_WB_ON, i) != Set<V>(0.0f);
    p.tone_on = LoadField<V>(pixels, TONE_TONE_ON, i) != Set<V>(0.0f);
}

template <class V>
inline void DevelopPixels(const TONE_PIXELS& pixels, int count, const TONE_CONSTANTS& k, float* const out[3]) {
    static_assert(TONE_PIXELS::kGroup % kLanes<V> == 0, "the arrays hold whole lane values");
    for (int i = 0; i < count; i += kLanes<V>) {
        ToneLanes<V> p;
        LoadTonePixels(pixels, i, p);
        V rgb[3];
        DevelopLanes(p, k, rgb);
        for (int c = 0; c < 3; ++c) std::memcpy(out[c] + i, &rgb[c], sizeof(V));
    }
}

}  // namespace
}  // namespace ImageProcess
