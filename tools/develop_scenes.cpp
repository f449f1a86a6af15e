// Test pictures, the develop harness and the adjustment table.
#include "tools/develop_scenes.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "develop/develop_math.h"
#include "develop/dehaze.h"
#include "develop/noise_reduction.h"
#include "develop/tile_renderer.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/copy_blend.h"
#include "imageprocess/resize.h"

namespace scenes {
namespace {

// Draws two synthetic test pictures, runs a picture through the develop renderer and lists
// adjustments to try on it. Colours are worked out per pixel as doubles around 0..1 and clamped
// only when stored; the noise comes from hashes of coordinates, so a picture repeats exactly.
// DevelopSession::Open must succeed first, since the other methods use the working pixels, tone
// and noise levels it stores. Defaults then fills a parameter set, PrepareDehaze can add haze
// maps, a setter from Adjustments changes some fields, and the rendered result goes through ToSrgb
// to WritePng.
struct Rgb {
    double r, g, b;
};

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Stores blue first. The clamp is needed because noise and shading can leave 0..1. Coordinates are
// not checked, and the image must have three channels.
void Put(CImageDataInfo& image, int x, int y, const Rgb& c) {
    const double v[3] = {c.b, c.g, c.r};
    unsigned char* p = image.GetPixels() + int64_t(y) * image.stride;
    for (int k = 0; k < 3; ++k) {
        const double s = std::clamp(v[k], 0.0, 1.0);
        if (image.bytes_per_channel == 2)
            reinterpret_cast<uint16_t*>(p)[x * 3 + k] = uint16_t(std::nearbyint(s * 65535.0));
        else
            p[x * 3 + k] = uint8_t(std::nearbyint(s * 255.0));
    }
}

// A hash of a lattice point to 0..1.
double Hash(int x, int y, int seed) {
    // Unsigned arithmetic wraps by definition, so large or negative coordinates are fine. The low
    // 24 bits over 2^24 give 0 up to just below 1, never 1 itself.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xFFFFFF) / double(0x1000000);
}

// Blends the hashes of the four surrounding lattice points. Smoothing tx and ty makes the slope
// zero at the lattice lines, which softens the grid.
double ValueNoise(double x, double y, int seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed), c = Hash(ix, iy + 1, seed),
                 d = Hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Fractal noise, 0..1.
double Fbm(double x, double y, int seed, int octaves) {
    // Each octave has half the weight of the last and its own seed. Dividing by the total weight,
    // 0.9375 for four octaves, keeps the result in 0..1; octaves must be at least 1.
    double sum = 0, weight = 0.5, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += weight * ValueNoise(x, y, seed + o);
        total += weight;
        x *= 2.03;
        y *= 2.03;
        weight *= 0.5;
    }
    return sum / total;
}

// A seeded normal deviate per pixel.
double Gaussian(int x, int y, int seed) {
    // Box-Muller on two hashes. Hash can return 0, so the floor of 1e-9 keeps the logarithm
    // finite. Seeds that differ by 17 would share a draw.
    const double u = std::max(Hash(x, y, seed), 1e-9), v = Hash(x, y, seed + 17);
    return std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * v);
}

IntRect Cell(int left, int top, int right, int bottom) { return IntRect{left, top, right, bottom}; }

const Rgb kColours[8] = {{200 / 255.0, 35 / 255.0, 35 / 255.0},   {40 / 255.0, 165 / 255.0, 60 / 255.0},
                         {45 / 255.0, 70 / 255.0, 190 / 255.0},   {40 / 255.0, 170 / 255.0, 190 / 255.0},
                         {190 / 255.0, 50 / 255.0, 170 / 255.0},  {230 / 255.0, 205 / 255.0, 40 / 255.0},
                         {225 / 255.0, 175 / 255.0, 145 / 255.0}, {120 / 255.0, 165 / 255.0, 220 / 255.0}};

// Keeps 35 % of the distance from grey. The red 200, 35, 35 has grey 84.5 and becomes about 125,
// 67, 67.
Rgb Muted(const Rgb& c) {
    const double grey = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
    return Mix({grey, grey, grey}, c, 0.35);
}

}  // namespace

// Right and bottom edges are exclusive, and neighbours compute their shared edge by the same
// expression, so cells neither overlap nor leave a gap. Fractions are cut off: at width 100, step
// 1 covers columns 8 to 15.
ChartLayout GetChartLayout(int width, int height) {
    ChartLayout l;
    auto y = [&](double f) { return int(f * height); };
    auto x = [&](double f) { return int(f * width); };
    l.ramp = Cell(0, 0, width, y(0.14));
    for (int i = 0; i < 11; ++i) l.steps[i] = Cell(x(i / 12.0), y(0.14), x((i + 1) / 12.0), y(0.28));
    l.mid_grey = Cell(x(11 / 12.0), y(0.14), width, y(0.28));
    for (int i = 0; i < 8; ++i) {
        l.colours[i] = Cell(x(i / 8.0), y(0.28), x((i + 1) / 8.0), y(0.44));
        l.muted[i] = Cell(x(i / 8.0), y(0.44), x((i + 1) / 8.0), y(0.58));
    }
    l.texture = Cell(0, y(0.58), x(0.2), height);
    l.bright = Cell(x(0.2), y(0.58), x(0.4), height);
    l.dark = Cell(x(0.4), y(0.58), x(0.6), height);
    l.fringe = Cell(x(0.6), y(0.58), x(0.8), height);
    l.noise = Cell(x(0.8), y(0.58), width, height);
    return l;
}

// The branches depend on their order: a test on y alone works only because the ramp and the
// mid-grey cell, which shares the row of steps, were taken out before it. Gradients divide by
// their width minus 1, so each must span at least two pixels.
void MakeChart(CImageDataInfo& image, int width, int height, int bytes_per_channel) {
    image.Create(width, height, 3, bytes_per_channel);
    const ChartLayout l = GetChartLayout(width, height);
    auto inside = [](const IntRect& r, int x, int y) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    const double pi2 = 6.283185307179586;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgb c{0, 0, 0};
            if (inside(l.ramp, x, y)) {
                const double v = double(x) / (width - 1);
                c = {v, v, v};
            } else if (inside(l.mid_grey, x, y)) {
                c = {118 / 255.0, 118 / 255.0, 118 / 255.0};
            } else if (y < l.colours[0].top) {
                const int i = std::min(10, x * 12 / width);
                c = {i / 10.0, i / 10.0, i / 10.0};
            } else if (y < l.muted[0].top) {
                c = kColours[std::min(7, x * 8 / width)];
            } else if (y < l.texture.top) {
                c = Muted(kColours[std::min(7, x * 8 / width)]);
            } else if (inside(l.texture, x, y)) {
                const double v = 118 / 255.0 + 0.06 * std::sin(pi2 * x / 3.0) * std::sin(pi2 * y / 3.0) +
                                 0.09 * std::sin(pi2 * x / 17.0) * std::cos(pi2 * y / 23.0);
                c = {v, v * 0.97, v * 0.94};
            } else if (inside(l.bright, x, y)) {
                const double t = double(x - l.bright.left) / (l.bright.right - l.bright.left - 1);
                // A checker of 3-pixel squares adds fine detail. It is subtracted here and added
                // in the dark panel, so it clips at neither white nor black.
                const double v = 0.82 + 0.18 * t - ((x / 3 + y / 3) % 2 ? 0.012 : 0.0);
                c = {v, v, v};
            } else if (inside(l.dark, x, y)) {
                const double t = double(x - l.dark.left) / (l.dark.right - l.dark.left - 1);
                const double v = 0.2 * t + ((x / 3 + y / 3) % 2 ? 0.012 : 0.0);
                c = {v, v, v};
            } else if (inside(l.fringe, x, y)) {
                // Bands of 24 pixels, dark then bright; a purple fringe of 3 pixels on
                // the dark side of each edge.
                const int band = (x - l.fringe.left) % 48;
                // The remainder is the place in a 48-pixel period: 0 to 20 dark, 21 to 23 purple,
                // 24 to 47 bright. Purple therefore stands only where dark turns to bright, not
                // where bright turns back to dark.
                if (band >= 24)
                    c = {0.95, 0.95, 0.93};
                else if (band >= 21)
                    c = {0.55, 0.15, 0.75};
                else
                    c = {0.1, 0.1, 0.12};
            } else {
                // The three channels share a deviation of 0.05; red and blue add 0.02 of their
                // own, which makes the colour noise. The different seeds keep the three draws
                // apart.
                const double v = 118 / 255.0 + 0.05 * Gaussian(x, y, 3);
                c = {v + 0.02 * Gaussian(x, y, 11), v, v + 0.02 * Gaussian(x, y, 23)};
            }
            Put(image, x, y, c);
        }
}

// Works in fractions of the width and height, so the layout holds at any size. Sky, hills and lake
// are chosen by v; tree, house and face then paint over them in that order.
void MakeLandscape(CImageDataInfo& image, int width, int height, int bytes_per_channel) {
    image.Create(width, height, 3, bytes_per_channel);
    const double aspect = double(width) / height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            // Ridge heights for this column, with v growing downwards. Over u in 0..1 near_top
            // stays greater than far_top, so the later division by their difference cannot meet 0.
            const double far_top = 0.47 + 0.05 * Fbm(u * 3, 0.5, 1, 4) - 0.03 * std::sin(u * 4.0);
            const double near_top = 0.6 + 0.07 * std::sin(u * 5.0 + 1.0) + 0.03 * Fbm(u * 6, 1.5, 2, 4);
            Rgb c;
            if (v < far_top) {
                // Sky: deep blue above, pale haze at the horizon, a sun and clouds.
                c = Mix({0.16, 0.33, 0.72}, {0.78, 0.84, 0.9}, std::pow(v / far_top, 1.6));
                // Multiplying by aspect measures both directions in picture heights, which keeps
                // the sun round. Its disc has radius 0.035, or 35 pixels at height 1000.
                const double du = (u - 0.78) * aspect, dv = v - 0.17;
                const double d = std::sqrt(du * du + dv * dv);
                c = Mix(c, {1.0, 0.97, 0.88},
                        std::min(1.0, std::exp(-d * 9.0) * 0.9 + (d < 0.035 ? 1.0 : 0.0)));
                const double cloud = std::clamp((Fbm(u * 5 * aspect, v * 9, 7, 5) - 0.55) * 3.0, 0.0, 1.0);
                c = Mix(c, {0.96, 0.96, 0.97}, cloud * (1.0 - v / far_top) * 0.9);
            } else if (v < near_top) {
                // Far hills in haze.
                const double t = Fbm(u * 40, v * 40, 5, 4);
                c = Mix({0.32, 0.45, 0.5}, {0.55, 0.66, 0.7},
                        0.5 * t + 0.5 * (near_top - v) / (near_top - far_top));
            } else if (v < 0.86) {
                // Near hills: grass with fine texture, shaded towards the left.
                const double detail = Fbm(u * 160 * aspect, v * 160, 9, 4), blades = Hash(x, y, 31);
                const double light = 0.55 + 0.45 * u + 0.25 * (detail - 0.5) + 0.12 * (blades - 0.5);
                c = {0.16 * light, 0.42 * light, 0.12 * light};
            } else {
                // A lake reflecting the sky, with ripples.
                const double ripple = 0.06 * std::sin(v * 900.0 + 8 * Fbm(u * 20, v * 60, 17, 3));
                // Mirrors the sky: the blend is 0.9, pale, at the far shore (v = 0.86) and 0.4,
                // bluer, at the bottom edge.
                const Rgb sky = Mix({0.16, 0.33, 0.72}, {0.78, 0.84, 0.9}, 0.4 + 0.5 * (1.0 - v) / 0.14);
                c = {sky.r * 0.62 + ripple, sky.g * 0.66 + ripple, sky.b * 0.7 + ripple};
            }
            // A tree on the far hills: dark foliage with fine leaves over a trunk.
            const double tu = (u - 0.64) * aspect, tv = v - (far_top + 0.02);
            if (tu * tu + tv * tv * 1.6 < 0.006) {
                const double leaf = Fbm(u * 300, v * 300, 13, 3);
                c = {0.05 + 0.1 * leaf, 0.16 + 0.22 * leaf, 0.04 + 0.06 * leaf};
            } else if (std::fabs(tu) < 0.008 && tv > 0 && v < near_top + 0.02) {
                c = {0.22, 0.14, 0.08};
            }
            // A red house with a dark roof and a lit window, standing on the near hill.
            const double hx = u - 0.3, hy = v - (0.6 + 0.07 * std::sin(0.34 * 5.0 + 1.0));
            // The ground line is near_top's wave taken at u = 0.34, the middle of the house, about
            // 0.63. The column's own near_top would make the floor follow the slope.
            if (hx > 0 && hx < 0.08 && hy > -0.07 && hy < 0.0) {
                c = {0.72, 0.14, 0.11};
                if (hx > 0.03 && hx < 0.045 && hy > -0.05 && hy < -0.025) c = {0.98, 0.86, 0.45};
            } else if (hy >= -0.11 && hy <= -0.07 && std::fabs(hx - 0.04) < 0.05 * (hy + 0.11) / 0.04) {
                // The roof's half-width grows from 0 at its tip to 0.05 at the top of the walls,
                // 0.01 past them on each side.
                c = {0.22, 0.1, 0.08};
            }
            // A face: skin with soft shading, dark hair.
            const double fu = (u - 0.14) * aspect, fv = v - 0.76;
            const double r = std::sqrt(fu * fu + fv * fv);
            if (r < 0.06) {
                // Brightest towards the upper left. The factor r / 0.06 fades the shading to a
                // plain 0.82 at the centre, where the angle has no meaning.
                const double shade = 0.82 + 0.18 * std::cos(std::atan2(fv, fu) + 2.2) * (r / 0.06);
                c = fv < -0.035 ? Rgb{0.12, 0.08, 0.05} : Rgb{0.88 * shade, 0.66 * shade, 0.53 * shade};
            }
            Put(image, x, y, c);
        }
}

// The noise estimate reads the pixels and tone made by the first call, so the order matters; if
// that call fails, the noise levels are not set.
bool DevelopSession::Open(const CImageDataInfo& srgb) {
    return ImageProcess::BuildRawToneDataFromImage(working, tone, srgb,
                                                   ImageProcess::ColorProfile::GetBuiltinProfile(0), false) &&
           ImageProcess::EstimateNoiseLevels(working, &tone, &noise_luma_, &noise_chroma_);
}

// Initialises both structures and then fills in what Open measured, so call it before
// PrepareDehaze and before an adjustment's setter.
void DevelopSession::Defaults(DEVELOP_PARAMS& params, REGION_PARAMS& global) const {
    InitDevelopParams(&params);
    params.raw_tone = tone;
    params.noise_luma_level = noise_luma_;
    params.noise_chroma_level = noise_chroma_;
    params.full_width = working.width;
    params.full_height = working.height;
    InitRegionParams(&global);
    global.invert = 1;
}

// Estimates the haze on a small neutral rendering, so the caller's adjustments do not influence
// it. params is written only on success and then points at this session's haze maps: it must not
// be used after the session is gone, and a later call changes the maps under it.
bool DevelopSession::PrepareDehaze(DEVELOP_PARAMS& params) {
    const int shorter = std::min(working.width, working.height);
    // Brings the shorter side to 800 pixels but never enlarges: 6000 x 4000 gives 0.2 and so 1200
    // x 800.
    const double reduce = std::min(1.0, 800.0 / shorter);
    CImageDataInfo small;
    if (!ImageProcess::ResizeImage(working, small, std::max(1, int(std::lrint(working.width * reduce))),
                                   std::max(1, int(std::lrint(working.height * reduce))),
                                   ImageProcess::RESIZE_AUTO, nullptr))
        return false;
    DEVELOP_PARAMS neutral;
    REGION_PARAMS global;
    Defaults(neutral, global);
    // Defaults filled in the size of the working image, but the render below runs on the small
    // one.
    neutral.full_width = small.width;
    neutral.full_height = small.height;
    CImageDataInfo rendered;
    if (!RenderTiled(small, neutral, &global, 1, rendered, 0)) return false;
    double light[3];
    if (!ImageProcess::EstimateAtmosphericLight(light, rendered)) return false;
    const int radius = std::max(1, int(std::lrint(0.014 * std::min(small.width, small.height))));
    if (!ImageProcess::ApplyDehaze(haze_a_, haze_b_, rendered, IntRect{0, 0, small.width, small.height},
                                   radius, light))
        return false;
    std::copy(light, light + 3, params.haze_light);
    params.haze_factor = &haze_a_;
    params.haze_offset = &haze_b_;
    return true;
}

bool DevelopSession::Render(DEVELOP_PARAMS& params, REGION_PARAMS* records, int count, CImageDataInfo& out,
                            int tile) const {
    return RenderTiled(working, params, records, count, out, tile);
}

// A tile of 0 or less renders the picture in one piece. Tiles at the right and bottom are cut to
// what is left: width 1000 with tile 512 gives 512 and 488. On failure out may be partly filled.
bool RenderTiled(const CImageDataInfo& source, DEVELOP_PARAMS& params, REGION_PARAMS* records, int count,
                 CImageDataInfo& out, int tile) {
    if (!out.Create(source.width, source.height, source.channels, source.bytes_per_channel)) return false;
    const int side_x = tile > 0 ? tile : source.width, side_y = tile > 0 ? tile : source.height;
    for (int y = 0; y < source.height; y += side_y)
        for (int x = 0; x < source.width; x += side_x) {
            CImageDataInfo tile_image(std::min(side_x, source.width - x), std::min(side_y, source.height - y),
                                      source.channels, source.bytes_per_channel, IMAGE_STORAGE_BUFFER);
            if (!tile_image.IsValid(true) ||
                !ImageProcess::RenderDevelopTile(source, tile_image, x, y, &params, records, count, nullptr,
                                                 nullptr) ||
                !ImageProcess::CopyImageRect(tile_image, out, x, y, 0, 0, tile_image.width,
                                             tile_image.height))
                return false;
        }
    return true;
}

// The null test must come before the profile is dereferenced. Ask for 1 byte per channel if the
// result goes to WritePng, which refuses other depths.
bool ToSrgb(const CImageDataInfo& develop, CImageDataInfo& out, int bytes_per_channel) {
    const ImageProcess::ColorProfile::Profile* working = ImageProcess::ColorProfile::GetCameraRgbProfile();
    return working && out.Create(develop.width, develop.height, 3, bytes_per_channel) &&
           ImageProcess::ColorProfile::ConvertImageWithProfiles(
               out, develop, 0, 0, *working, ImageProcess::ColorProfile::GetBuiltinProfile(0), nullptr,
               nullptr);
}

bool WritePng(const std::string& path, const CImageDataInfo& image) {
    if (!image.IsValid(true) || image.bytes_per_channel != 1 || image.channels != 3) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, so a failure in the calls below ends
    // in this cleanup. The null tests must precede png_jmpbuf, which reads through png.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, uint32_t(image.width), uint32_t(image.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The pixels are stored blue first; without this, red and blue would change places in the
    // file.
    png_set_bgr(png);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) png_write_row(png, image.GetPixels() + int64_t(y) * image.stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a write error can show up as late as this.
    return std::fclose(file) == 0;
}

namespace {

// An S-shaped curve (strength 0..1; negative: the inverse shape, flatter in
// the middle) as a 257-entry table.
void SCurve(double strength, int* lut) {
    int s[257];
    for (int i = 0; i <= 256; ++i) {
        // Bends the diagonal with one sine period. For positive strength, entry 64 is 0.25 -
        // 0.1114 = 0.1386, stored as 9083. The factor 0.7 is below 1, so the slope stays at 0.3 or
        // more and the curve never falls. The sign picks the shape; the size goes to the mixing
        // step.
        const double t = i / 256.0, wave = 0.7 * std::sin(6.283185307179586 * t) / 6.283185307179586;
        s[i] = int(std::lrint(std::clamp(strength >= 0 ? t - wave : t + wave, 0.0, 1.0) * 65536.0));
    }
    MixCurveTableWithIdentity(s, lut, std::fabs(strength));
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. A setter
// changes only the fields it names, so start from fresh Defaults for each adjustment or the
// previous one stays in effect.
const std::vector<Adjustment>& Adjustments() {
    using P = DEVELOP_PARAMS;
    using R = REGION_PARAMS;
    static const std::vector<Adjustment> table = {
        {"Exposure", -1, 1, [](double v, P&, R& g) { g.exposure = float(v); }, false},
        {"Contrast", -100, 100, [](double v, P&, R& g) { g.contrast = float(v / 100); }, false},
        {"Highlights", -100, 100, [](double v, P&, R& g) { g.highlights = float(v / 100); }, false},
        {"Shadows", -100, 100, [](double v, P&, R& g) { g.shadows = float(v / 100); }, false},
        {"Whites", -100, 100, [](double v, P&, R& g) { g.whites = float(v / 100); }, false},
        {"Blacks", -100, 100, [](double v, P&, R& g) { g.blacks = float(v / 100); }, false},
        {"Midtones", -100, 100, [](double v, P&, R& g) { g.midtones = float(v / 100); }, false},
        {"Clarity", -100, 100, [](double v, P&, R& g) { g.clarity = float(v / 100); }, false},
        {"Texture", -100, 100, [](double v, P&, R& g) { g.texture = float(v / 100); }, false},
        {"Temperature", -50, 50, [](double v, P&, R& g) { g.temperature = float(v / 100); }, false},
        {"Tint", -50, 50, [](double v, P&, R& g) { g.tint = float(v / 100); }, false},
        {"Saturation", -100, 100, [](double v, P&, R& g) { g.saturation = float(v / 100); }, false},
        {"Vibrance", -100, 100, [](double v, P&, R& g) { g.vibrance = ScaleSliderStrength(v); }, false},
        {"Dehaze", -100, 100, [](double v, P&, R& g) { g.dehaze = int(std::lrint(v * 10)); }, true},
        {"Sharpening", -30, 100,
         [](double v, P& p, R& g) {
             g.sharpen = float(v / 100);
             p.sharpen_radius = 1.0f;
         },
         false},
        {"Noise reduction", 40, 100,
         [](double v, P& p, R& g) {
             g.denoise = ScaleSliderStrength(v);
             p.nr_luma_threshold = p.nr_chroma_threshold = 50;
             p.nr_luma_radius = 3;
             p.nr_chroma_radius = 6;
         },
         false},
        {"Defringe", 40, 100,
         [](double v, P& p, R& g) {
             g.defringe = ScaleSliderStrength(v);
             // 20 of 255 levels divided by p.scale, so the scale must be set and not 0 before this
             // setter runs. At scale 1 the threshold is about 0.078.
             p.defringe_threshold = 20.0 / 255.0 / p.scale;
         },
         false},
        {"Vignetting", -100, 100, [](double v, P& p, R&) { p.vignette_amount = float(v / 100); }, false},
        {"Paint vignetting", -100, 100,
         [](double v, P& p, R&) {
             // Mode 1 is the only difference from the entry above, which leaves the mode as it is.
             p.vignette_mode = 1;
             p.vignette_amount = float(v / 100);
         },
         false},
        {"Grain", 30, 80,
         [](double v, P& p, R&) {
             p.grain_amount = int(v);
             p.grain_size = 25;
             p.grain_roughness = 50;
         },
         false},
        {"Split toning", 30, 80,
         [](double v, P& p, R&) {
             p.split_highlight_hue = 45;
             p.split_shadow_hue = 215;
             p.split_highlight_sat = p.split_shadow_sat = int(v);
         },
         false},
        {"HSL saturation red", -100, 100,
         [](double v, P& p, R&) {
             p.hsl_sat_enabled = 1;
             // Stored in tenths of a slider unit: 100 becomes 1000.
             p.hsl_sat[0] = int(std::lrint(v * 10));
         },
         false},
        {"HSL hue red", -100, 100,
         [](double v, P& p, R&) {
             p.hsl_hue_enabled = 1;
             p.hsl_hue[0] = int(std::lrint(v * 10));
         },
         false},
        {"HSL luminance blue", -100, 100,
         [](double v, P& p, R&) {
             p.hsl_lum_enabled = 1;
             p.hsl_lum[5] = int(std::lrint(v * 10));
         },
         false},
        {"Black and white red mix", -100, 100,
         [](double v, P& p, R&) {
             p.bw_enabled = p.bw_mix_enabled = 1;
             p.bw_mix[0] = int(std::lrint(v * 10));
         },
         false},
        {"Tone curve", -100, 100,
         [](double v, P& p, R&) {
             p.curve_enabled[0] = 1;
             SCurve(v / 100, p.curve_lut[0]);
         },
         false},
        {"Colour correction red", -100, 100,
         [](double v, P& p, R&) {
             p.cc_active = 1;
             p.cc_hue[0] = float(v / 100);
         },
         false},
        {"Mask colour tint", 30, 80,
         [](double v, P&, R& g) {
             g.color_hue = 30;
             g.color_opacity = int(v);
         },
         false},
    };
    return table;
}

}  // namespace scenes
