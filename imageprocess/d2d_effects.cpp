// Pixel functions, property bindings and registration of the custom effects.
#include "imageprocess/d2d_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>


namespace ImageProcess::D2D {
namespace {

using platform::display::Effect;
using platform::display::STRSAFE_E_INSUFFICIENT_BUFFER;

// Text with three markers that BuildEffectRegistrationXml fills in by exact match, so a marker
// changed here must change there too. The "Custom Properties go here" comment is not a marker and
// stays in the result.
const char kTemplate[] =
    "<?xml version='1.0'?>\r\n"
    "<Effect>\r\n"
    "\t<Property name='DisplayName' type='string' value='##NAME##'/>\r\n"
    "\t<Property name='Author' type='string' value='ZN Lumivue'/>\r\n"
    "\t<Property name='Category' type='string' value='KORVANE'/>\r\n"
    "\t<Property name='Description' type='string' value=''/>\r\n"
    "\t<Inputs>\r\n"
    "<!--##INPUTS##-->"
    "\t</Inputs>\r\n"
    "<!--Custom Properties go here-->\r\n"
    "<!--##PROPS##-->"
    "</Effect>\r\n";

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not expanded again. `find` must not be empty, since an empty string matches at every position.
void ReplaceAll(std::string& text, const std::string& find, const std::string& with) {
    for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + with.size()))
        text.replace(at, find.size(), with);
}

// Property bindings: a value set through the effect's setter (its clamps),
// or an array of floats stored as given.
template <class E, typename T, T E::*Field, void (E::*Setter)(T)>
PropertyBinding ValueBinding(const char* name) {
    // Field and setter are template arguments, so both lambdas work without captures. Reading goes
    // straight to the field and therefore returns the value after the setter's clamps, which may
    // differ from the one written.
    return PropertyBinding{
        name,
        [](Effect* effect, const uint8_t* data, uint32_t size) -> HRESULT {
            // The size must match exactly; the bytes are then copied out because data need not be
            // aligned for T.
            if (size != sizeof(T) || !data) return E_INVALIDARG;
            T v;
            std::memcpy(&v, data, sizeof v);
            (static_cast<E*>(effect)->*Setter)(v);
            return S_OK;
        },
        [](const Effect* effect, uint8_t* data, uint32_t size, uint32_t* actual) -> HRESULT {
            // The needed size is reported before the buffer is checked, so a caller can ask with a
            // null buffer and learn the size from the failing call.
            if (actual) *actual = sizeof(T);
            if (!data || size < sizeof(T)) return STRSAFE_E_INSUFFICIENT_BUFFER;
            std::memcpy(data, &(static_cast<const E*>(effect)->*Field), sizeof(T));
            return S_OK;
        }};
}

template <class E, size_t N, float (E::*Field)[N]>
PropertyBinding ArrayBinding(const char* name) {
    // No setter runs here, so nothing is clamped or recomputed on a write; an effect that derives
    // state from such an array has to notice the change itself, as DitherEffect does by comparing
    // its row.
    return PropertyBinding{
        name,
        [](Effect* effect, const uint8_t* data, uint32_t size) -> HRESULT {
            if (size != sizeof(float) * N || !data) return E_INVALIDARG;
            std::memcpy(static_cast<E*>(effect)->*Field, data, size);
            return S_OK;
        },
        [](const Effect* effect, uint8_t* data, uint32_t size, uint32_t* actual) -> HRESULT {
            if (actual) *actual = sizeof(float) * N;
            if (!data || size < sizeof(float) * N) return STRSAFE_E_INSUFFICIENT_BUFFER;
            std::memcpy(data, static_cast<const E*>(effect)->*Field, sizeof(float) * N);
            return S_OK;
        }};
}

// One property declaration of the registration XML, with its display name,
// default and, where given, its limits.
std::string PropertyXml(const char* name, const char* type, const char* value,
                        const char* min = nullptr, const char* max = nullptr) {
    // The texts are inserted unescaped, so they must already be valid inside single-quoted
    // attributes. The default, minimum and maximum all carry the property's own type.
    std::string xml = std::string("\t<Property name='") + name + "' type='" + type + "'>\r\n" +
                      "\t\t<Property name='DisplayName' type='string' value='" + name + "'/>\r\n" +
                      "\t\t<Property name='Default' type='" + type + "' value='" + value + "'/>\r\n";
    if (min) xml += std::string("\t\t<Property name='Min' type='") + type + "' value='" + min + "'/>\r\n";
    if (max) xml += std::string("\t\t<Property name='Max' type='") + type + "' value='" + max + "'/>\r\n";
    return xml + "\t</Property>\r\n";
}

template <class E>
HRESULT RegisterCustomEffect(Factory* factory, const char* name, const std::string& properties,
                             const PropertyBinding* bindings, uint32_t count) {
    // A null name is allowed and becomes an empty string in the XML. `count` is given by hand at
    // each caller and must equal the length of its bindings array.
    if (!factory || !bindings) return E_INVALIDARG;
    const std::string xml = BuildEffectRegistrationXml(name, properties.c_str());
    return factory->RegisterEffectFromString(E::CLSID, xml.c_str(), bindings, count,
                                             [] { return std::make_shared<E>(); });
}

// A linearly filtered, clamped one-dimensional texture read at texel
// position `at` (the shader's coordinate (8192 v + 0.5) / 8193).
float SampleTexture(const std::vector<float>& texture, float at) {
    const int last = int(texture.size()) - 1;
    // Written as a negation so that NaN also takes the first texel. Together with the next test it
    // keeps i + 1 inside the texture, which must not be empty. At 4096.25 the result is texel 4096
    // plus a quarter of the step to texel 4097.
    if (!(at > 0.0f)) return texture[0];
    if (at >= float(last)) return texture[last];
    const int i = int(at);
    const float f = at - float(i);
    return texture[i] + (texture[i + 1] - texture[i]) * f;
}

}  // namespace

// Null arguments count as empty text. The name goes in first, so a ##NAME## inside the property
// text would stay as it is.
std::string BuildEffectRegistrationXml(const char* name, const char* properties) {
    std::string xml = kTemplate;
    ReplaceAll(xml, "##NAME##", name ? name : "");
    ReplaceAll(xml, "<!--##INPUTS##-->", "\t\t<Input name = 'source'/>\r\n");
    ReplaceAll(xml, "<!--##PROPS##-->", properties ? properties : "");
    return xml;
}

// ---------------------------------------------------------------- dither

HRESULT DitherEffect::Register(Factory* factory) {
    using D = DitherEffect;
    // The order follows the Property enum, whose values are the property indices; adding or moving
    // an entry means changing the enum, the XML below and the count together.
    static const PropertyBinding bindings[] = {
        ValueBinding<D, uint32_t, &D::enabled_, &D::SetEnabled>("Enabled"),
        ArrayBinding<D, 2, &D::offset_>("OffsetInSrc"),
        ArrayBinding<D, 2, &D::size_>("SrcSize"),
    };
    const std::string properties = PropertyXml("Enabled", "uint32", "0", "0", "1") +
                                   PropertyXml("OffsetInSrc", "vector2", "(0.0, 0.0)") +
                                   PropertyXml("SrcSize", "vector2", "(0.0, 0.0)");
    return RegisterCustomEffect<D>(factory, "Dither", properties, bindings, 3);
}

DitherRow DitherEffect::Row() const {
    // A size of 0 would turn every position into NaN: such a size divides by 1.
    return DitherRow{offset_[0], offset_[1], size_[0] != 0.0f ? size_[0] : 1.0f, size_[1] != 0.0f ? size_[1] : 1.0f};
}

// Fills the cache that the const Process only reads. Plane k holds the term of column x at index k
// * width + x.
void DitherEffect::Prepare() {
    PointEffect::Prepare();
    int width = 0, height = 0;
    GetSize(&width, &height);
    // The terms hang on the columns and the row properties alone: a repaint at the
    // same size keeps them.
    const DitherRow row = Row();
    // The row is compared byte by byte, which works because it is four floats without padding. A
    // difference only in the sign of a zero costs a needless rebuild, not a wrong result.
    if (width == terms_width_ && terms_.size() == size_t(width) * 3 &&
        std::memcmp(&terms_row_, &row, sizeof row) == 0)
        return;
    terms_width_ = width;
    terms_row_ = row;
    terms_.resize(size_t(terms_width_) * 3);
    std::vector<int> xs(terms_width_);
    for (int x = 0; x < terms_width_; ++x) xs[x] = x;
    DitherColumnTerms(Row(), xs.data(), terms_width_, terms_.data());
}

// xs must rise without repeats, since only its first and last entries are examined, both for the
// range and for a gapless run. Columns 5 to 9 are a run because 9 - 5 = 5 - 1; columns 0, 2, 4 are
// not, as 4 differs from 2.
void DitherEffect::Process(float* rgba, const int* xs, int count, int y) const {
    if (!enabled_ || count <= 0) return;
    const DitherRow row = Row();
    const float row_term = DitherRowTerm(row, y);
    // Terms made for other properties (changed since Prepare) are not used.
    const bool prepared = xs[count - 1] < terms_width_ && xs[0] >= 0 &&
                          std::memcmp(&terms_row_, &row, sizeof row) == 0;
    if (prepared && xs[count - 1] - xs[0] == count - 1) {
        // A run of columns: the prepared terms as they lie.
        const size_t at = size_t(xs[0]), plane = size_t(terms_width_);
        DitherPixels(row_term, {{&terms_[at], &terms_[plane + at], &terms_[2 * plane + at]}}, rgba, count);
        return;
    }
    // Scratch planes lie `count` floats apart, not terms_width_ as in the cache.
    std::vector<float> terms(size_t(count) * 3);
    if (prepared) {
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < count; ++i) terms[size_t(k) * count + i] = terms_[size_t(k) * terms_width_ + xs[i]];
    } else {
        // Reached before the first Prepare, after a property change, or for columns outside the
        // prepared width; the terms are then worked out for just these columns.
        DitherColumnTerms(row, xs, count, terms.data());
    }
    DitherPixels(row_term, {{terms.data(), terms.data() + count, terms.data() + 2 * count}}, rgba, count);
}

// ---------------------------------------------------------------- raw exposure

RawExposureEffect::RawExposureEffect() { BuildTextures(); }

HRESULT RawExposureEffect::Register(Factory* factory) {
    using R = RawExposureEffect;
    // ExpMul and RawMax go through their setters, so each write of either property rebuilds both
    // textures. IsFakeRaw only stores its flag.
    static const PropertyBinding bindings[] = {
        ValueBinding<R, uint32_t, &R::enabled_, &R::SetEnabled>("Enabled"),
        ValueBinding<R, uint32_t, &R::fake_raw_, &R::SetIsFakeRaw>("IsFakeRaw"),
        ValueBinding<R, float, &R::exp_mul_, &R::SetExpMul>("ExpMul"),
        ValueBinding<R, float, &R::raw_max_, &R::SetRawMax>("RawMax"),
    };
    const std::string properties = PropertyXml("Enabled", "uint32", "0", "0", "1") +
                                   PropertyXml("IsFakeRaw", "uint32", "0", "0", "1") +
                                   PropertyXml("ExpMul", "float", "1.0", "0.0") +
                                   PropertyXml("RawMax", "float", "1.0", "0.0", "1.0");
    return RegisterCustomEffect<R>(factory, "RawExposure", properties, bindings, 4);
}

void RawExposureEffect::SetExpMul(float value) {
    // The comparison is false for NaN, which therefore also becomes 1e-12. The factor stays
    // positive, so the exposures in Process keep their order.
    exp_mul_ = value >= 1e-12f ? value : 1e-12f;
    BuildTextures();
}

void RawExposureEffect::SetRawMax(float value) {
    // NaN fails the comparison and becomes 0.
    raw_max_ = value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
    BuildTextures();
}

// Depends on exp_mul_ and raw_max_, so it must run after either changes; writing those public
// fields directly leaves the textures stale.
void RawExposureEffect::BuildTextures() {
    constexpr double a = 2.51f, b = 0.03f, c = 0.14f, d = 0.59f;
    // w is the brightest exposure expected, and the coefficient is solved so that the curve
    // reaches exactly 1 there. With w = 1 it is 2.51 + 0.03 - 0.14 - 0.59 = 1.81, and the curve
    // gives 2.54 / (1.81 + 0.59 + 0.14) = 1. The lower limit of 1 also keeps the division away
    // from zero.
    const double w = std::clamp(double(exp_mul_) * raw_max_, 1.0, 7.2416573);
    tone_coefficient_ = ((a * w + b) * w - c - d * w) / (w * w);
    tone_texture_.resize(TEXELS);
    gamma_texture_.resize(TEXELS);
    for (int i = 0; i < TEXELS; ++i) {
        // Exposure is baked into the texture, which is indexed by the unexposed value: with
        // exp_mul_ = 2, texel 4096 holds the curve at x = 1.
        const double x = i * double(exp_mul_) / 8192.0;
        tone_texture_[i] = static_cast<float>(x * (a * x + b) / (x * (tone_coefficient_ * x + d) + c));
        const double v = i / 8192.0;
        // The sRGB encoding, independent of exposure. The linear part covers texels 0 to 25, since
        // 26 / 8192 = 0.00317 is already above the limit; texel 8192 is 1.
        gamma_texture_[i] = static_cast<float>(v >= 0.0031308 ? 1.055 * std::pow(v, 1 / 2.4) - 0.055 : 12.92 * v);
    }
}

void RawExposureEffect::Process(float* rgba, const int*, int count, int) const {
    constexpr float kFloorIn = 0.001f, kFloorOut = 0.000231236f;
    for (int i = 0; i < count; ++i) {
        float* p = rgba + 4 * i;
        // The first and third channels change places, and alpha becomes 1. Both happen before the
        // enabled test, so a disabled effect still reorders the pixel. The copy in v is needed
        // because the pixel is overwritten in place.
        const float v[3] = {p[2], p[1], p[0]};
        p[3] = 1.0f;
        std::copy(v, v + 3, p);
        if (!enabled_ || (v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f)) continue;
        float t[3];
        // Values beyond the exposure w would leave the curve above 1.
        for (int k = 0; k < 3; ++k) t[k] = std::min(SampleTexture(tone_texture_, 8192.0f * v[k]), 1.0f);
        // Grey pixels already have three equal curve values. For others the curve is kept for the
        // largest and smallest channel, and the middle one is recomputed to hold its relative
        // place between them.
        if (!(v[0] == v[1] && v[1] == v[2])) {
            const float top = std::max({v[0], v[1], v[2]});
            // Ties go to the lower index for max, and min is picked from the other two, so the
            // indices differ and add up to 3. For v = (0.2, 0.8, 0.5), max = 1, min = 0 and mid =
            // 2.
            const int max = v[0] == top ? 0 : v[1] == top ? 1 : 2;
            int min;
            if (max == 0) min = v[2] < v[1] ? 2 : 1;
            else if (max == 1) min = v[2] < v[0] ? 2 : 0;
            else min = v[1] >= v[0] ? 0 : 1;
            const int mid = 3 - max - min;
            float e[3];
            for (int k = 0; k < 3; ++k) {
                // The floors keep the divisions and logarithms below on positive numbers. A zero
                // channel of a coloured pixel therefore ends slightly above 0.
                e[k] = std::max(v[k] * exp_mul_, kFloorIn);
                t[k] = std::max(t[k], kFloorOut);
            }
            // Equal exposures after the floor leave no ratio to keep.
            if (e[min] != e[max]) {
                // The power that maps the exposure ratio of min to max onto their curve ratio,
                // applied to the middle channel. With exposures 1, 0.5, 0.25 and curve values 0.8
                // and 0.4 for the ends, gamma = 0.5 and the middle becomes 0.8 * sqrt(0.5) =
                // 0.566.
                const float gamma = std::log(t[min] / t[max]) / std::log(e[min] / e[max]);
                t[mid] = t[max] * std::pow(e[mid] / e[max], gamma);
            }
        }
        for (int k = 0; k < 3; ++k) p[k] = SampleTexture(gamma_texture_, 8192.0f * t[k]);
    }
}

// ---------------------------------------------------------------- clipping display

HRESULT FillColorThresholdEffect::Register(Factory* factory) {
    using F = FillColorThresholdEffect;
    // Thresholds pass through the clamping setters, while colours are stored as given. All four
    // colour components can be set and read back, though Process uses the first three.
    static const PropertyBinding bindings[] = {
        ValueBinding<F, float, &F::threshold_lo_, &F::SetThresholdLo>("ThresholdLo"),
        ValueBinding<F, float, &F::threshold_hi_, &F::SetThresholdHi>("ThresholdHi"),
        ArrayBinding<F, 4, &F::color_lo_>("ColorLo"),
        ArrayBinding<F, 4, &F::color_hi_>("ColorHi"),
    };
    const std::string properties = PropertyXml("ThresholdLo", "float", "0.0", "0.0", "1.0") +
                                   PropertyXml("ThresholdHi", "float", "1.0", "0.0", "1.0") +
                                   PropertyXml("ColorLo", "vector4", "(0.0, 0.0, 0.0, 0.0)") +
                                   PropertyXml("ColorHi", "vector4", "(0.0, 0.0, 0.0, 0.0)");
    return RegisterCustomEffect<F>(factory, "FillColorThreshold", properties, bindings, 4);
}

void FillColorThresholdEffect::SetThresholdLo(float value) {
    // NaN fails the comparison and becomes 0, here and in the upper threshold.
    threshold_lo_ = value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
}
void FillColorThresholdEffect::SetThresholdHi(float value) {
    threshold_hi_ = value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
}
void FillColorThresholdEffect::SetColorLo(const float rgba[4]) { std::copy(rgba, rgba + 4, color_lo_); }
void FillColorThresholdEffect::SetColorHi(const float rgba[4]) { std::copy(rgba, rgba + 4, color_hi_); }

void FillColorThresholdEffect::Process(float* rgba, const int*, int count, int) const {
    for (int i = 0; i < count; ++i) {
        float* c = rgba + 4 * i;
        const bool high = c[0] > threshold_hi_ || c[1] > threshold_hi_ || c[2] > threshold_hi_;
        const bool low = c[0] < threshold_lo_ && c[1] < threshold_lo_ && c[2] < threshold_lo_;
        // Both can hold only when the lower threshold is above the upper one; the shadow colour
        // then wins. Alpha keeps its value in either case.
        if (low) std::copy(color_lo_, color_lo_ + 3, c);
        else if (high) std::copy(color_hi_, color_hi_ + 3, c);
    }
}

}  // namespace ImageProcess::D2D
