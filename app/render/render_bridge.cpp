/*
 * Turns adjustment values and a mask snapshot into a parameter block and region records, adds
 * dehaze maps where needed and hands it all to the tile renderer. ComputeDevelopImage is the hub:
 * editor tiles, brush frames and histograms go through it, and the dehaze analysis calls it again
 * for a reduced render of its own. Renders below scale 1 read their masks from the scaled copies,
 * so that cache has to be updated before the records are built. state_lock_ guards what is handed
 * over, scaled_lock_ the scaled masks and dehaze_lock_ the cached maps.
 */
#include "app/render/render_bridge.h"

#include <algorithm>
#include <cmath>

#include "develop/dehaze.h"
#include "develop/develop_math.h"
#include "imageprocess/histogram.h"
#include "imageprocess/resize.h"

namespace {

// Rounds to nearest; in the default rounding mode halves go to the even number, so 2.5 gives 2 and
// 3.5 gives 4.
int RoundInt(double value) { return static_cast<int>(std::nearbyint(value)); }

// P(v): the percent table of the 16-bit scale.
int Percent(int value) { return ScaleSliderStrength(value); }

// A curve counts as off when its first two points are (0, 0) and (1, 1), the straight line that
// changes nothing. The compare is exact.
bool CurveIsOn(const CubicSpline& curve) {
    if (curve.n < 1) return false;
    return !(curve.x[0] == 0.0 && curve.y[0] == 0.0 && curve.x[1] == 1.0 && curve.y[1] == 1.0);
}

bool AnyNonZero(const int* values, int count) {
    return std::any_of(values, values + count, [](int v) { return v != 0; });
}

// A region the renderer can read as a mask.
bool IsUsableRegion(const CSelectedRegion* region) {
    // The stride must hold a full row, and in buffer storage it must also be a multiple of 32: a
    // one-channel, 8-bit mask 100 pixels wide passes there with a stride of 128 but not with 100.
    if (!region) return false;
    const CSelectedRegionMask& m = region->mask;
    if (m.width <= 0 || m.height <= 0 || m.bytes_per_channel <= 0) return false;
    if (m.channels != 1 && m.channels != 3 && m.channels != 4) return false;
    if (m.stride < m.width * m.channels * m.bytes_per_channel || !m.GetPixels()) return false;
    return m.storage != IMAGE_STORAGE_BUFFER || m.stride % 32 == 0;
}

// A reference that keeps `owner` alive while pointing at one of its regions.
std::shared_ptr<const CSelectedRegion> Hold(const std::shared_ptr<CSelectedRegion>& region) { return region; }

}  // namespace

// Starting with an empty snapshot means Masks() never returns null, and its callers use the result
// without a check.
CRenderBridge::CRenderBridge(GlobalAdjustments& settings, RegionalAdjustments& working_mask)
    : settings_(settings), working_mask_(working_mask), renderer_(ImageProcess::RenderDevelopTile),
      masks_(std::make_shared<MASK_SNAPSHOT>()) {}

// ---- state ----

void CRenderBridge::SetMasks(const std::vector<MASK_ITEM>& masks, int current_mask, bool foreground) {
    // The list is copied before the lock is taken, so readers do not wait for the copying.
    auto snapshot = std::make_shared<MASK_SNAPSHOT>();
    snapshot->masks = masks;
    snapshot->current_mask = current_mask;
    snapshot->foreground = foreground;
    std::lock_guard<std::mutex> hold(state_lock_);
    masks_ = std::move(snapshot);
}

std::shared_ptr<const CRenderBridge::MASK_SNAPSHOT> CRenderBridge::Masks() const {
    std::lock_guard<std::mutex> hold(state_lock_);
    return masks_;
}

void CRenderBridge::SetToneRecord(const DEVELOP_BLOCK& tone) {
    std::lock_guard<std::mutex> hold(state_lock_);
    tone_ = tone;
}

DEVELOP_BLOCK CRenderBridge::ToneRecord() const {
    std::lock_guard<std::mutex> hold(state_lock_);
    return tone_;
}

void CRenderBridge::SetToolOn(int command, bool on) {
    // Command 215 maps to bit 0 and 225 to bit 10. The range check keeps the shift valid; other
    // commands are ignored.
    if (command < 215 || command > 225) return;
    const uint32_t bit = 1u << (command - 215);
    if (on) tools_on_ |= bit;
    else tools_on_ &= ~bit;
}

bool CRenderBridge::IsToolOn(int command) const {
    if (command < 215 || command > 225) return false;
    return (tools_on_ & (1u << (command - 215))) != 0;
}

// ---- parameter block ----

void CRenderBridge::BuildDevelopParams(DEVELOP_PARAMS& p, int full_width, int full_height,
                                       const GlobalAdjustments& s, double scale, const DEVELOP_BLOCK& tone,
                                       uint32_t kinds) const {
    // The overall amount as a factor: 50 gives 0.5. It scales strengths below, while radii,
    // thresholds and the split-tone hues are taken as they stand.
    const float a = static_cast<float>(s.amount) / 100.0f;
    // A group is filled only when the record has it switched on and the caller asked for its kind.
    // Otherwise the block keeps its initial values, so InitDevelopParams has to run first.
    const auto on = [&](uint32_t group, uint32_t kind) { return (s.flags & group) && (kinds & kind); };
    p.scale = scale;
    p.full_width = full_width;
    p.full_height = full_height;
    p.noise_luma_level = tone.luminance_noise;
    p.noise_chroma_level = tone.color_noise;
    p.raw_tone = tone.tone;

    if (on(ADJUST_GROUP_DETAILS, DEVELOP_KIND_DETAILS)) {
        p.nr_luma_threshold = s.denoise_lum_threshold;
        p.nr_luma_radius = s.denoise_lum_radius;
        p.nr_chroma_threshold = s.denoise_color_threshold;
        p.nr_chroma_radius = s.denoise_color_radius;
        p.sharpen_radius = s.sharpen_radius;
        p.sharpen_threshold = static_cast<float>(s.sharpen_threshold * 0.01);
        // Dividing by the scale raises the value for reduced renders: a threshold of 51 is 0.2 at
        // scale 1 and 0.4 at scale 0.5. The scale must not be zero.
        p.defringe_threshold = s.defringe_threshold / 255.0 / scale;
    }
    if (on(ADJUST_GROUP_CURVES, DEVELOP_KIND_CURVES)) {
        // Index 0 is the combined curve and 1 to 3 are red, green and blue; the curve and table
        // lists must keep the same order.
        const CubicSpline* curves[4] = {&s.curve_rgb, &s.curve_r, &s.curve_g, &s.curve_b};
        const int* tables[4] = {s.curve_rgb_table, s.curve_r_table, s.curve_g_table, s.curve_b_table};
        for (int i = 0; i < 4; ++i) {
            if (!CurveIsOn(*curves[i])) continue;
            p.curve_enabled[i] = 1;
            // At an amount of 100 the table is copied exactly, with no arithmetic on it; at 50 the
            // mix is called with the factor 0.5.
            if (s.amount == 100) std::copy(tables[i], tables[i] + kCurveTableSize, p.curve_lut[i]);
            else MixCurveTableWithIdentity(tables[i], p.curve_lut[i], a);
        }
    }
    if (s.flags & ADJUST_GROUP_COLOR) {
        // Colour type 3 selects the black-and-white mix and every other type the three colour
        // sets, so one block never carries both. Black and white is enabled even when all its mix
        // sliders are zero.
        if ((kinds & DEVELOP_KIND_BLACK_WHITE) && s.color_type == 3) {
            p.bw_enabled = 1;
            if (AnyNonZero(s.color_bw, kColorRangeCount)) {
                p.bw_mix_enabled = 1;
                // Mix values are kept in tenths: a slider of 25 at an amount of 50 becomes 25 *
                // 0.5 * 10 = 125.
                for (int i = 0; i < kColorRangeCount; ++i) p.bw_mix[i] = RoundInt(s.color_bw[i] * a * 10);
            }
        } else if ((kinds & DEVELOP_KIND_COLOR) && s.color_type != 3) {
            const int* sets[3] = {s.color_hue, s.color_sat, s.color_lum};
            unsigned char* flags[3] = {&p.hsl_hue_enabled, &p.hsl_sat_enabled, &p.hsl_lum_enabled};
            int* outs[3] = {p.hsl_hue, p.hsl_sat, p.hsl_lum};
            for (int k = 0; k < 3; ++k) {
                // A set with all sliders at zero keeps its enable flag as initialised. The three
                // arrays above share one order: hue, saturation, luminance.
                if (!AnyNonZero(sets[k], kColorRangeCount)) continue;
                *flags[k] = 1;
                for (int i = 0; i < kColorRangeCount; ++i) outs[k][i] = RoundInt(sets[k][i] * a * 10);
            }
        }
    }
    if (on(ADJUST_GROUP_SPLITTONE, DEVELOP_KIND_SPLIT_TONE)) {
        p.split_highlight_hue = s.splittone_hightlight_hue;
        p.split_balance = s.splittone_balance;
        p.split_shadow_hue = s.splittone_shadow_hue;
        // Only the two saturations follow the amount: 30 at an amount of 50 becomes 15.
        p.split_highlight_sat = RoundInt(s.splittone_hightlight_sat * a);
        p.split_shadow_sat = RoundInt(s.splittone_shadow_sat * a);
    }
    if (on(ADJUST_GROUP_EFFECTS, DEVELOP_KIND_EFFECTS)) {
        // While the crop, straighten or lens tool is on, the vignette is left out; grain is still
        // applied.
        const bool framing = IsToolOn(RENDER_TOOL_CROP) || IsToolOn(RENDER_TOOL_STRAIGHTEN) ||
                             IsToolOn(RENDER_TOOL_LENS);
        if (s.vignetting != 0 && !framing) {
            p.vignette_mode = s.vignetting_mode;
            // The sign is kept: -40 at an amount of 50 becomes -0.2.
            p.vignette_amount = static_cast<float>(s.vignetting * a * 0.01);
            p.vignette_radius = s.vignetting_radius;
            p.vignette_roundness = s.vignetting_round;
            p.vignette_feather = s.vignetting_feather;
            p.vignette_highlight = s.vignetting_highlight;
        }
        if (s.grain != 0) {
            p.grain_amount = RoundInt(s.grain * a);
            p.grain_size = s.grain_size;
            p.grain_roughness = s.grain_roughness;
        }
    }
    if (on(ADJUST_GROUP_COLOR_CORRECTION, DEVELOP_KIND_COLOR_CORRECTION)) {
        const double k = a * 0.01;
        const int hues[3] = {s.red_hue, s.green_hue, s.blue_hue};
        const int sats[3] = {s.red_sat, s.green_sat, s.blue_sat};
        bool any = false;
        for (int i = 0; i < 3; ++i) {
            p.cc_hue[i] = static_cast<float>(hues[i] * k);
            p.cc_saturation[i] = static_cast<float>(sats[i] * k);
            // The test is on the scaled values, so an amount of 0 leaves the correction inactive
            // even when sliders are set.
            any = any || p.cc_hue[i] != 0.0f || p.cc_saturation[i] != 0.0f;
        }
        p.cc_hue[3] = p.cc_saturation[3] = 0.0f;
        p.cc_active = any ? 1 : 0;
    }
}

// ---- region records ----

void CRenderBridge::FillRegionParams(REGION_PARAMS& r, const GlobalAdjustments& s, uint32_t kinds) {
    const float a = static_cast<float>(s.amount) / 100.0f;
    // Turns a percent slider into a fraction with the amount applied: contrast 40 at an amount of
    // 50 becomes 0.2. Exposure is not a percentage and takes the amount alone, so 1.5 becomes
    // 0.75.
    const float b = a * 0.01f;
    const auto on = [&](uint32_t group, uint32_t kind) { return (s.flags & group) && (kinds & kind); };
    if (on(ADJUST_GROUP_DETAILS, DEVELOP_KIND_DETAILS)) {
        // The percent table is applied before the amount, so the amount scales the table's result
        // and not the slider position. Defringe and vibrance work the same way.
        r.denoise = RoundInt(Percent(s.denoise) * a);
        r.sharpen = s.sharpen * b;
        r.defringe = RoundInt(Percent(s.defringe) * a);
    }
    if (on(ADJUST_GROUP_BASIC, DEVELOP_KIND_WHITE_BALANCE)) {
        r.temperature = s.temp * b;
        r.tint = s.tint * b;
    }
    if (on(ADJUST_GROUP_BASIC, DEVELOP_KIND_EXPOSURE)) r.exposure = s.exposure * a;
    if (on(ADJUST_GROUP_BASIC, DEVELOP_KIND_CONTRAST)) r.contrast = s.contrast * b;
    if (on(ADJUST_GROUP_BASIC, DEVELOP_KIND_PRESENCE)) {
        r.clarity = s.clarity * b;
        r.texture = s.texture * b;
        r.dehaze = RoundInt(s.dehaze * a * 10);
    }
    if (on(ADJUST_GROUP_BASIC, DEVELOP_KIND_SATURATION)) {
        // Black and white takes saturation and vibrance without the overall amount.
        const bool bw = s.color_type == 3;
        // A saturation of 40 at an amount of 50 gives 0.2 in colour and 0.4 in black and white.
        r.saturation = static_cast<float>(s.saturation * 0.01) * (bw ? 1.0f : a);
        r.vibrance = bw ? Percent(s.vibrance) : RoundInt(Percent(s.vibrance) * a);
    }
    if (on(ADJUST_GROUP_LEVELS, DEVELOP_KIND_LEVELS)) {
        r.highlights = s.levels_highlight * b;
        r.shadows = s.levels_shadow * b;
        r.midtones = s.levels_midtone * b;
        r.whites = s.levels_white * b;
        r.blacks = s.levels_black * b;
    }
}

// Uses the same conversions as FillRegionParams, but with the mask's own amount. There are no
// group switches here and no exception for black and white; the caller's kinds alone decide what
// is filled. A change to one function's scaling usually belongs in both.
void CRenderBridge::FillMaskRegionParams(REGION_PARAMS& r, const RegionalAdjustments& v, uint32_t kinds) {
    const float a = static_cast<float>(v.amount) / 100.0f;
    const float b = a * 0.01f;
    if (kinds & DEVELOP_KIND_DETAILS) {
        r.denoise = RoundInt(Percent(v.denoise) * a);
        r.sharpen = v.sharpen * b;
        r.defringe = RoundInt(Percent(v.defringe) * a);
    }
    if (kinds & DEVELOP_KIND_WHITE_BALANCE) {
        r.temperature = v.temp * b;
        r.tint = v.tint * b;
    }
    if (kinds & DEVELOP_KIND_EXPOSURE) r.exposure = v.exposure * a;
    if (kinds & DEVELOP_KIND_CONTRAST) r.contrast = v.contrast * b;
    if (kinds & DEVELOP_KIND_PRESENCE) {
        r.clarity = v.clarity * b;
        r.texture = v.texture * b;
        r.dehaze = RoundInt(v.dehaze * a * 10);
    }
    if (kinds & DEVELOP_KIND_SATURATION) {
        r.saturation = v.saturation * b;
        r.vibrance = RoundInt(Percent(v.vibrance) * a);
    }
    if (kinds & DEVELOP_KIND_LEVELS) {
        r.highlights = v.highlight * b;
        r.shadows = v.shadow * b;
        r.midtones = v.midtone * b;
        r.whites = v.white * b;
        r.blacks = v.black * b;
    }
    if (kinds & DEVELOP_KIND_COLOR) {
        r.color_hue = v.color_hue;
        // The opacity follows the amount, 80 at 50 becoming 40, while the hue is passed unscaled.
        r.color_opacity = RoundInt(v.color_opacity * a);
    }
}

void CRenderBridge::BuildRegionParams(REGION_ARRAY& out, const GlobalAdjustments& adjustments, double scale,
                                      uint32_t kinds, int preview_masks, int mask_overlay,
                                      const CSelectedRegion* live_mask) {
    const std::shared_ptr<const MASK_SNAPSHOT> snapshot = Masks();
    const std::vector<MASK_ITEM>& masks = snapshot->masks;
    // Record 0 holds the global adjustments, and mask i has its foreground at 2i + 1 and its
    // background at 2i + 2. Two masks make five records, the second mask using 3 and 4.
    out.records.assign(2 * masks.size() + 1, REGION_PARAMS());
    out.held.clear();
    for (REGION_PARAMS& record : out.records) InitRegionParams(&record);

    out.records[0].invert = 1;
    FillRegionParams(out.records[0], adjustments, kinds);

    // The overlay needs edit step 1. The step starts at -1, so nothing is overlaid until
    // SetEditStep has been called.
    const bool overlay = mask_overlay != 0 && preview_masks == 0 && EditStep() == 1 && !MainWindowInLivePreview();

    for (size_t i = 0; i < masks.size(); ++i) {
        const MASK_ITEM& item = masks[i];
        REGION_PARAMS& fore = out.records[2 * i + 1];
        REGION_PARAMS& back = out.records[2 * i + 2];
        // Both records get the same mask pointer; this flag is what makes the second one cover the
        // outside of the mask.
        back.invert = 1;
        RegionalAdjustments fore_values, back_values;
        if (item.foreground) fore_values = *item.foreground;
        if (item.background) back_values = *item.background;
        // Number 0 means no mask, so an item numbered 0 is never the current one.
        const bool current = item.number != 0 && item.number == snapshot->current_mask;
        if (current) {
            // The working values replace one side of the current mask, the one the foreground
            // switch selects; the other side keeps the values from the list. They are copied under
            // their own lock because the render runs after it is released.
            life_lock hold(&working_mask_);
            if (snapshot->foreground) fore_values = working_mask_;
            else back_values = working_mask_;
        }
        const CSelectedRegion* mask = nullptr;
        if (IsUsableRegion(item.region.get())) {
            // The records hold plain pointers, so each region chosen here also goes into the held
            // list, which must live until the render ends.
            if (preview_masks) {
                mask = item.preview_region.get();
                out.held.push_back(Hold(item.preview_region));
            } else if (scale >= 1.0) {
                mask = item.region.get();
                // Below scale 1 only the cache is asked and nothing is scaled here. Callers
                // therefore run UpdateScaledMaskCache at the same scale first; without a copy the
                // record has no mask.
                out.held.push_back(Hold(item.region));
            } else if (std::shared_ptr<const CSelectedRegion> scaled = ScaledMask(item)) {
                mask = scaled.get();
                out.held.push_back(std::move(scaled));
            }
        }
        // The live mask is not added to the held list: the caller must keep it alive until the
        // render returns.
        if (current && live_mask) mask = live_mask;
        if (current && overlay) fore.overlay = 1;
        // A hidden mask still occupies its two records, which keeps the numbering intact, but gets
        // neither a mask nor adjustments.
        if (item.shown) {
            fore.mask = mask;
            back.mask = mask;
            FillMaskRegionParams(fore, fore_values, kinds);
            FillMaskRegionParams(back, back_values, kinds);
        }
    }
}

// ---- dehaze ----

bool CRenderBridge::DEHAZE_KEY::operator==(const DEHAZE_KEY& o) const {
    // The floats are compared exactly, so the smallest change of a listed value causes a new
    // analysis.
    return image == o.image && generation == o.generation && width == o.width && height == o.height &&
           std::equal(values, values + 16, o.values);
}

void CRenderBridge::PrepareDehazeMaps(bool cache_allowed, DEVELOP_PARAMS& params, DEHAZE_MAPS& held,
                                      const GlobalAdjustments& s, const REGION_ARRAY& regions,
                                      const CImageDataInfo& analysis, const DEVELOP_BLOCK& tone) {
    // With no dehaze in any record the block keeps its initial light and maps. This return also
    // ends the recursion: the analysis render below never asks for the presence kind, so its
    // records get no dehaze value.
    if (std::none_of(regions.records.begin(), regions.records.end(),
                     [](const REGION_PARAMS& r) { return r.dehaze != 0; }))
        return;
    const REGION_PARAMS& global = regions.records.front();
    // The analysis render applies only the kinds whose global values are in use. Exposure,
    // contrast and levels are switched on together as soon as one of them is not zero.
    uint32_t flags = 0;
    if (global.temperature != 0.0f || global.tint != 0.0f) flags |= DEVELOP_KIND_WHITE_BALANCE;
    if (s.red_hue || s.red_sat || s.green_hue || s.green_sat || s.blue_hue || s.blue_sat)
        flags |= DEVELOP_KIND_COLOR_CORRECTION;
    if (global.exposure != 0.0f || global.contrast != 0.0f || global.highlights != 0.0f || global.shadows != 0.0f ||
        global.midtones != 0.0f || global.whites != 0.0f || global.blacks != 0.0f)
        flags |= DEVELOP_KIND_EXPOSURE | DEVELOP_KIND_CONTRAST | DEVELOP_KIND_LEVELS;

    int width = analysis.width, height = analysis.height;
    const int shorter = std::min(width, height);
    // A 6000 x 4000 image has f = 0.2 and is analysed at 1200 x 800; a smaller one keeps its size.
    // The radius follows the reduced size: 800 * 0.014 = 11.2 gives 11.
    if (shorter > 800) {
        const double f = 800.0 / shorter;
        width = std::max(1, RoundInt(width * f));
        height = std::max(1, RoundInt(height * f));
    }
    const int radius = std::max(1, RoundInt(std::min(width, height) * 0.014));

    DEHAZE_KEY key;
    key.image = &analysis;
    key.generation = ImageGeneration();
    const float values[16] = {global.temperature,     global.tint,           global.exposure,
                              global.contrast,        global.highlights,     global.shadows,
                              global.midtones,        global.whites,         global.blacks,
                              float(s.red_hue),       float(s.red_sat),      float(s.green_hue),
                              float(s.green_sat),     float(s.blue_hue),     float(s.blue_sat),
                              0.0f};
    std::copy(values, values + 16, key.values);
    key.width = width;
    key.height = height;

    // One renderer at a time builds or reads the cache; the maps are shared, so a later
    // replacement leaves this render's maps alive.
    std::unique_lock<std::mutex> cache_hold(dehaze_lock_, std::defer_lock);
    // The lock is kept through the whole analysis, so a second render with the same key waits and
    // then finds the maps ready. Uncached calls never take it.
    if (cache_allowed) {
        cache_hold.lock();
        if (dehaze_cached_ && dehaze_key_ == key) {
            // The references are copied before the block takes its plain pointers, which stay
            // valid only as long as `held` does.
            held = dehaze_maps_;
            std::copy(held.light, held.light + 3, params.haze_light);
            params.haze_factor = held.factor.get();
            params.haze_offset = held.offset.get();
            return;
        }
    }

    ++dehaze_runs_;
    CImageDataInfo reduced;
    const CImageDataInfo* work = &analysis;
    if (width != analysis.width || height != analysis.height) {
        // On this and the later failures the function returns without maps and the caller still
        // renders, with the block's initial dehaze fields.
        if (!ImageProcess::ResizeImage(analysis, reduced, width, height, ImageProcess::RESIZE_AUTO, nullptr)) return;
        work = &reduced;
    }
    CImageDataInfo rendered(width, height, work->channels, work->bytes_per_channel, IMAGE_STORAGE_BUFFER);
    if (!rendered.IsValid(true)) return;
    // Passing the adjustments explicitly makes the nested call uncached. Without that it would try
    // to take dehaze_lock_, which this thread may already hold.
    if (!ComputeDevelopImage(rendered, *work, &s, &tone, flags, nullptr, 1.0, 0, 0)) return;
    // The maps are collected in a local and handed out only when every step has succeeded, so
    // neither `held` nor the cache gets a half-made set.
    DEHAZE_MAPS maps;
    if (!ImageProcess::EstimateAtmosphericLight(maps.light, rendered)) return;
    maps.factor = std::make_shared<CImageDataInfo>();
    maps.offset = std::make_shared<CImageDataInfo>();
    if (!ImageProcess::ApplyDehaze(*maps.factor, *maps.offset, rendered, IntRect{0, 0, width, height}, radius,
                                   maps.light))
        return;
    held = maps;
    std::copy(held.light, held.light + 3, params.haze_light);
    params.haze_factor = held.factor.get();
    params.haze_offset = held.offset.get();
    if (cache_allowed) {
        dehaze_key_ = key;
        dehaze_maps_ = std::move(maps);
        dehaze_cached_ = true;
    }
}

// ---- scaled-mask cache ----

void CRenderBridge::BuildScaledMask(int number, const std::shared_ptr<CSelectedRegion>& region, double scale) {
    auto scaled = std::make_shared<CSelectedRegion>();
    ++scaled_builds_;
    // The source region is stored with its copy so that lookups can tell whether the copy is
    // current. A failed scaling removes the old entry instead of leaving an outdated one.
    if (region->Scale(*scaled, scale, nullptr)) scaled_[number] = {region, std::move(scaled)};
    else scaled_.erase(number);
}

void CRenderBridge::UpdateScaledMaskCache(const double* given) {
    const double scale = given ? *given : MainWindowZoom();
    // At full size or above the regions are used directly, and the copies already made stay for a
    // return to their scale.
    if (scale >= 1.0) return;
    const std::shared_ptr<const MASK_SNAPSHOT> snapshot = Masks();
    std::lock_guard<std::mutex> hold(scaled_lock_);
    // All copies share one scale, so a different scale, compared exactly, empties the whole cache.
    if (!scaled_valid_ || scaled_scale_ != scale) scaled_.clear();
    for (const MASK_ITEM& item : snapshot->masks) {
        if (!item.region || !item.region->IsValid()) continue;
        const auto it = scaled_.find(item.number);
        // Only the region's identity is compared, not its pixels: a changed mask must arrive as a
        // new region object to be scaled again.
        if (it != scaled_.end() && it->second.source == item.region) continue;
        BuildScaledMask(item.number, item.region, scale);
    }
    scaled_scale_ = scale;
    scaled_valid_ = true;
}

void CRenderBridge::ClearScaledMaskCache() {
    std::lock_guard<std::mutex> hold(scaled_lock_);
    scaled_.clear();
    scaled_scale_ = 1.0;
    scaled_valid_ = false;
}

void CRenderBridge::ReplaceScaledMask(int number, const std::shared_ptr<CSelectedRegion>& region) {
    const double zoom = MainWindowZoom();
    std::lock_guard<std::mutex> hold(scaled_lock_);
    if (zoom >= 1.0) {
        scaled_.clear();
        scaled_valid_ = false;
        return;
    }
    if (!scaled_valid_ || scaled_scale_ != zoom) scaled_.clear();
    scaled_scale_ = zoom;
    scaled_valid_ = true;
    // A missing or invalid region removes the mask's copy, so the old shape cannot be found again.
    if (region && region->IsValid()) BuildScaledMask(number, region, zoom);
    else scaled_.erase(number);
}

std::shared_ptr<const CSelectedRegion> CRenderBridge::ScaledRegion(int number,
                                                                   const std::shared_ptr<CSelectedRegion>& region,
                                                                   double scale) {
    // Written as a negated compare so that a NaN scale is refused too.
    if (!(scale < 1.0) || !region || !region->IsValid()) return nullptr;
    std::lock_guard<std::mutex> hold(scaled_lock_);
    if (!scaled_valid_ || scaled_scale_ != scale) scaled_.clear();
    scaled_scale_ = scale;
    scaled_valid_ = true;
    auto it = scaled_.find(number);
    if (it == scaled_.end() || it->second.source != region) {
        BuildScaledMask(number, region, scale);
        // Looked up again because the build may have inserted, replaced or, on failure, erased the
        // entry; an erased one leads to the null below.
        it = scaled_.find(number);
    }
    return it == scaled_.end() ? nullptr : it->second.scaled;
}

void CRenderBridge::RemoveScaledMask(int number) {
    std::lock_guard<std::mutex> hold(scaled_lock_);
    scaled_.erase(number);
}

std::shared_ptr<const CSelectedRegion> CRenderBridge::ScaledMask(const MASK_ITEM& item) const {
    std::lock_guard<std::mutex> hold(scaled_lock_);
    const auto it = scaled_.find(item.number);
    // A copy of an older region of the mask is never used.
    return it == scaled_.end() || it->second.source != item.region ? nullptr : it->second.scaled;
}

// ---- renders ----

bool CRenderBridge::ComputeDevelopImage(CImageDataInfo& destination, const CImageDataInfo& source,
                                        const GlobalAdjustments* adjustments, const DEVELOP_BLOCK* tone,
                                        uint32_t kinds, const DEVELOP_RENDER_OPTIONS* options, double scale, int x,
                                        int y, ImageProcess::StepNotifier notifier,
                                        ImageProcess::ProgressCallback progress) {
    const DEVELOP_RENDER_OPTIONS none;
    const DEVELOP_RENDER_OPTIONS& o = options ? *options : none;
    // The render works on this copy, so the settings lock is held only while copying and the UI
    // thread can edit during a long render.
    GlobalAdjustments local;
    if (adjustments) {
        local = *adjustments;
    } else {
        life_lock hold(&settings_);
        local = settings_;
    }
    const DEVELOP_BLOCK own_tone = tone ? DEVELOP_BLOCK() : ToneRecord();
    const DEVELOP_BLOCK& t = tone ? *tone : own_tone;

    DEVELOP_PARAMS params;
    InitDevelopParams(&params);
    BuildDevelopParams(params, source.width, source.height, local, scale, t, kinds);
    REGION_ARRAY regions;
    // The records must exist before the dehaze step, which reads their dehaze values and the
    // global record's tone values.
    BuildRegionParams(regions, local, scale, kinds, o.preview_masks, o.mask_overlay, o.live_mask);
    int count = static_cast<int>(regions.records.size());
    if (o.global_only && count > 1) count = 1;

    // Declared at this level because the parameter block points into the maps until the renderer
    // returns; the same holds for `regions`.
    DEHAZE_MAPS maps;
    // The cache serves only renders of the application's own settings with a full image given.
    // Otherwise the analysis may run on a passing source or on foreign values, which would push
    // out the useful entry.
    const bool cache_allowed = !adjustments && o.preview_masks == 0 && o.full_image;
    PrepareDehazeMaps(cache_allowed, params, maps, local, regions, o.full_image ? *o.full_image : source, t);
    return renderer_(source, destination, x, y, &params, regions.records.data(), count, notifier, progress);
}

void CRenderBridge::SetToolPreview(TOOL_PREVIEW preview) {
    // The pair of functions is replaced as a whole, so a render that has already taken the old one
    // finishes with both of its parts.
    auto shared = std::make_shared<const TOOL_PREVIEW>(std::move(preview));
    std::lock_guard<std::mutex> hold(state_lock_);
    tool_preview_ = std::move(shared);
}

bool CRenderBridge::RenderEditorImage(CImageDataInfo* destination, CImageDataInfo* source, double scale, int x,
                                      int y, CImageDataInfo* full_image) {
    if (!destination || !source) return false;
    UpdateScaledMaskCache(&scale);
    std::shared_ptr<const TOOL_PREVIEW> tool;
    {
        // Only the reference is taken under the lock. The tool's functions run outside it, so they
        // may take their time or call back into the bridge's state.
        std::lock_guard<std::mutex> hold(state_lock_);
        tool = tool_preview_;
    }
    std::shared_ptr<const CImageDataInfo> changed;
    // `changed` owns the replacement source and has to outlive the render below; null falls back
    // to the given source.
    if (tool && tool->source) changed = tool->source(*source, scale);
    DEVELOP_RENDER_OPTIONS options;
    options.mask_overlay = MaskOverlay();
    options.full_image = full_image;
    if (!ComputeDevelopImage(*destination, changed ? *changed : *source, nullptr, nullptr, DEVELOP_KIND_ALL, &options,
                             scale, x, y))
        return false;
    // Drawn last, over the developed pixels, and only when the render succeeded.
    if (tool && tool->finish) tool->finish(*destination, scale, x, y);
    return true;
}

bool CRenderBridge::RenderMaskBrushPreview(CImageDataInfo& destination, const CImageDataInfo& source,
                                           const CSelectedRegion* live_mask, double zoom, int x, int y) {
    // A zoom of 0.4 is used as it is, 2.5 is capped to 1, and zero or a negative zoom counts as 1.
    const double scale = std::min(zoom > 0 ? zoom : 1.0, 1.0);
    // The other masks are read from their copies at this scale: a frame drawn before the
    // window's own render made them would show those masks' effects everywhere.
    UpdateScaledMaskCache(&scale);
    DEVELOP_RENDER_OPTIONS options;
    options.mask_overlay = MaskOverlay();
    options.live_mask = live_mask;
    return ComputeDevelopImage(destination, source, nullptr, nullptr, DEVELOP_KIND_ALL, &options, scale, x, y);
}

int CRenderBridge::GetEditorRenderMargin(double scale, int width, int height) {
    DEVELOP_PARAMS params;
    InitDevelopParams(&params);
    REGION_PARAMS records[1];
    InitRegionParams(&records[0]);
    {
        // ToneRecord takes state_lock_ while the settings lock is held. Code holding state_lock_
        // must therefore not lock the settings, or two threads could wait for each other.
        life_lock hold(&settings_);
        BuildDevelopParams(params, width, height, settings_, scale, ToneRecord(), DEVELOP_KIND_DETAILS);
        // Only details and presence are filled, and only from the global record; mask values do
        // not enter this margin.
        FillRegionParams(records[0], settings_, DEVELOP_KIND_DETAILS | DEVELOP_KIND_PRESENCE);
    }
    return ImageProcess::ComputeStageMargin(width, height, 255, &params, records, 1);
}

bool CRenderBridge::CurvesInUse() const {
    life_lock hold(&settings_);
    return (settings_.flags & ADJUST_GROUP_CURVES) && (CurveIsOn(settings_.curve_rgb) || CurveIsOn(settings_.curve_r) ||
                                                      CurveIsOn(settings_.curve_g) || CurveIsOn(settings_.curve_b));
}

bool CRenderBridge::ComputeDevelopHistograms(const CImageDataInfo& image, ImageProcess::HISTOGRAM& after,
                                             ImageProcess::HISTOGRAM& before) {
    DEVELOP_RENDER_OPTIONS options;
    // With this option the records take the masks' preview regions and the dehaze cache is left
    // alone. The image is rendered whole at scale 1, so it has to be the one those regions fit.
    options.preview_masks = 1;
    CImageDataInfo rendered(image.width, image.height, image.channels, image.bytes_per_channel,
                            IMAGE_STORAGE_BUFFER);
    if (!rendered.IsValid(true)) return false;
    const uint32_t no_details = DEVELOP_KIND_ALL & ~DEVELOP_KIND_DETAILS;
    // The picture before the curves is rendered first, and its histogram is read before the same
    // buffer is used again for the second render.
    if (!ComputeDevelopImage(rendered, image, nullptr, nullptr, no_details & ~DEVELOP_KIND_CURVES, &options, 1.0,
                             0, 0) ||
        !ImageProcess::ComputeHistogram(before, rendered, true, false))
        return false;
    // Without a working curve both pictures would be the same, so the second render is saved and
    // the histogram copied.
    if (!CurvesInUse()) {
        after.CopyFrom(before);
        return true;
    }
    return ComputeDevelopImage(rendered, image, nullptr, nullptr, no_details, &options, 1.0, 0, 0) &&
           ImageProcess::ComputeHistogram(after, rendered, true, false);
}
