/*
 * Bends a photo by keeping, for every map cell, the position its colour is read from.
 * BuildLiquifyKernel turns the brush settings into a table; Apply uses it to move cells on a
 * coarse grid of step k, marks the circle in `changed` and widens `dirty`; Render fills the cells
 * between, re-samples the marked pixels and clears both. Apply and Render must get the same k, or
 * the fill would interpolate from cells that Apply did not update. Pixels are read from the
 * original, not from the working image, so repeated strokes do not soften it further.
 */
#include "imageview/tools/liquify_map.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "imageprocess/bilinear_sample.h"

namespace LVCTRL::IMGWND_TOOL {

namespace {

// Reflects an index into 0..size-1 (-1 -> 0, size -> size - 1) in one step, so that a
// corner however far off costs the same.
int64_t Mirror(int64_t i, int64_t size) {
    if (i >= 0 && i < size) return i;
    const int64_t period = 2 * size;
    int64_t m = i % period;
    if (m < 0) m += period;
    // The second half of the period runs backwards: with size 5, index 7 gives 10 - 7 - 1 = 2, and
    // -2 becomes 8 and gives 1.
    return m < size ? m : period - m - 1;
}

// Keeps the index arithmetic defined for any point, however far off or not a number.
double SafeCoordinate(double v) { return std::fmin(std::fmax(v, -1e9), 1e9); }

// f e^(-0.5 (3.5 t)^2) + g (t - 1)^8: the falloff of the push, reconstruct and twirl brushes.
double Falloff(double t, double f, double g) {
    // t is the squared distance over the squared radius. The centre gives f + g = 1; at half the
    // radius (t = 0.25) the first term is about 0.68 f and the second 0.10 g, so a higher density
    // widens the brush.
    const double a = 3.5 * t, b = t - 1, b2 = b * b, b4 = b2 * b2;
    return f * std::exp(-0.5 * a * a) + g * b4 * b4;
}

double PolarAngle(int x, int y) {
    // The quotient y / x needs a non-zero x, hence the separate axes. Results run from just above
    // -pi/2 to 3 pi/2; the centre has no angle, and the twirl case skips it before calling.
    if (x == 0) return y > 0 ? M_PI / 2 : 3 * M_PI / 2;
    if (y == 0) return x > 0 ? 0.0 : M_PI;
    const double a = std::atan(double(y) / x);
    return x < 0 ? a + M_PI : a;
}

// Runs work(top, bottom) over the rows [top, bottom) in bands on the shared thread pool;
// a rectangle too small to pay for it runs on the calling thread.
template <typename Work>
void ForEachRowBand(int top, int bottom, int width, const Work& work) {
    constexpr int64_t kBandCells = 16384;
    if (top >= bottom) return;
    // At width 1000 a band is 16 rows, and up to 32 rows (32000 cells, below 32768) stay on the
    // calling thread.
    if (int64_t(bottom - top) * width < 2 * kBandCells) {
        work(top, bottom);
        return;
    }
    const int grain = int(std::max<int64_t>(1, kBandCells / std::max(1, width)));
    tbb::parallel_for(tbb::blocked_range<int>(top, bottom, size_t(grain)),
                      [&](const tbb::blocked_range<int>& rows) { work(rows.begin(), rows.end()); });
}

}  // namespace

int LiquifyGroupOf(int mode) {
    if (mode <= LIQUIFY_PUSH_LEFT) return 0;
    return mode == LIQUIFY_RECONSTRUCT ? 2 : 1;
}

// For example 99 gives 101, 100 gives 121, and 101 stays.
int LiquifyPaddedSide(int side) { return side % 20 == 1 ? side : 20 * (side / 20) + 21; }

std::vector<LiquifyCell> BuildLiquifyKernel(int mode, int r, double image_radius, const LIQUIFY_BRUSH_SETTINGS& s,
                                            bool reverse) {
    r = std::max(0, r);
    const int n = 2 * r + 1;
    std::vector<LiquifyCell> kernel(size_t(n) * n);
    const double f = s.density / 100.0, g = 1 - f, p = s.pressure / 100.0;
    const double rr = double(r) * r;
    // Zero brush radius: the scale of the radius-relative modes would divide by it.
    const double radius = image_radius > 0 ? image_radius : 1.0;
    // Pressure 100 gives a step of 10 degrees per application, pressure 50 one of 5. At rate 0 the
    // step is scaled by 10 / radius, so radius 40 gives a quarter of it; at radius 10 the rate-0
    // scales of twirl and lens equal those of the other rates.
    double twirl_step = p * M_PI / 18;
    if (!reverse) twirl_step = -twirl_step;
    if (s.rate == 0) twirl_step *= 10 / radius;
    const double lens = s.rate > 0 ? 0.05 : 0.5 / radius;
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x) {
            const double d2 = double(x) * x + double(y) * y;
            // The rim itself stays zero, and Apply's span uses the same strict test. With r = 0
            // the one cell stops here, so t is not divided by zero.
            if (d2 >= rr) continue;
            const double t = d2 / rr;
            LiquifyCell& c = kernel[size_t(y + r) * n + size_t(x + r)];
            switch (mode) {
            case LIQUIFY_FORWARD_WARP:
            case LIQUIFY_PUSH_LEFT:
            case LIQUIFY_RECONSTRUCT: {
                // These modes store a weight, the same for both axes: Apply multiplies the push by
                // it or, for reconstruct, blends with it. Pressure 50 gives 0.44 at the centre for
                // the push and 0.2 for reconstruct. The modes below store an offset in map cells
                // instead.
                const double v = mode == LIQUIFY_RECONSTRUCT ? 0.4 * p : 0.8 * (0.9 * p + 0.1);
                c.x = c.y = float(v * Falloff(t, f, g));
                break;
            }
            case LIQUIFY_BLOAT:
            case LIQUIFY_PUCKER: {
                const double a = 4.375 * (t - 0.2), b = t - 0.8;
                double w = lens * (f * std::exp(-0.5 * a * a) + 1.5 * g * b * b);
                // The offset says where to read: a negative factor reads nearer the centre and so
                // enlarges, a positive one reads farther out and shrinks.
                if (mode == LIQUIFY_BLOAT) w = -w;
                c.x = float(x * w);
                c.y = float(y * w);
                break;
            }
            case LIQUIFY_TWIRL: {
                if (x == 0 && y == 0) break;
                double angle = PolarAngle(x, y) + Falloff(t, f, g) * twirl_step;
                if (angle < 0) angle += 2 * M_PI;
                else if (angle >= 2 * M_PI) angle -= 2 * M_PI;
                const double rho = std::sqrt(d2);
                c.x = float(rho * std::cos(angle) - x);
                c.y = float(rho * std::sin(angle) - y);
                break;
            }
            default: break;
            }
        }
    return kernel;
}

LiquifyCell SampleLiquifyMap(const LiquifyCell* map, int pw, int ph, double x, double y, int k) {
    if (!map || pw <= 0 || ph <= 0) return {};
    k = std::max(1, k);
    x = SafeCoordinate(x);
    y = SafeCoordinate(y);
    // For x 23.5 and k 5 the corners are 20 and 25 with weights 1.5 and 3.5; the four products add
    // up to k squared, which is divided out at the end.
    const double x0 = k * std::floor(x / k), y0 = k * std::floor(y / k);
    const double fx = x - x0, fy = y - y0;
    const int64_t ix = int64_t(x0), iy = int64_t(y0);
    const int64_t cx[2] = {Mirror(ix, pw), Mirror(ix + k, pw)};
    const int64_t cy[2] = {Mirror(iy, ph), Mirror(iy + k, ph)};
    const double w[4] = {(k - fx) * (k - fy), fx * (k - fy), (k - fx) * fy, fx * fy};
    const double kk = double(k) * k;
    double sx = 0, sy = 0;
    for (int i = 0; i < 4; ++i) {
        const LiquifyCell& c = map[size_t(cy[i >> 1]) * size_t(pw) + size_t(cx[i & 1])];
        sx += w[i] * c.x;
        sy += w[i] * c.y;
    }
    return {float(sx / kk), float(sy / kk)};
}

void SampleLiquifyPixel(const CImageDataInfo& image, double x, double y, uint8_t* out) {
    if (image.bytes_per_channel == 1)
        ImageProcess::SampleBilinear8(image.width, image.height, image.channels, image.stride, image.GetPixels(), x, y, out);
    else
        ImageProcess::SampleBilinear16(image.width, image.height, image.channels, image.stride, image.GetPixels(), x, y,
                                       reinterpret_cast<unsigned short*>(out), nullptr);
}

bool LiquifyMap::Create(int image_width, int image_height) {
    Clear();
    if (image_width <= 0 || image_height <= 0) return false;
    const int64_t cw = LiquifyPaddedSide(image_width), ch = LiquifyPaddedSide(image_height);
    try {
        cells.resize(size_t(cw * ch));
        changed.resize(size_t(cw * ch));
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
    width = image_width, height = image_height, pw = int(cw), ph = int(ch);
    SetIdentity();
    return true;
}

void LiquifyMap::Clear() {
    cells = {};
    changed = {};
    pending_ = {};
    width = height = pw = ph = 0;
    ClearDirty();
}

void LiquifyMap::SetIdentity() {
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) cells[size_t(y) * pw + x] = {float(x), float(y)};
    std::fill(changed.begin(), changed.end(), uint8_t(0));
    ClearDirty();
}

bool LiquifyMap::Apply(int cx, int cy, int mode, const std::vector<LiquifyCell>& kernel, int r, int k,
                       LiquifyCell push) {
    const int n = 2 * r + 1;
    // The kernel is indexed by r without further checks below, so its size must match.
    if (r < 0 || kernel.size() != size_t(n) * n || Empty()) return false;
    k = std::max(1, k);
    const int left = std::max(cx - r, 0), top = std::max(cy - r, 0);
    const int right = std::min(cx + r + 1, pw), bottom = std::min(cy + r + 1, ph);
    if (left >= right || top >= bottom) return false;
    // The empty rectangle starts inverted (INT_MAX, INT_MIN), so the first block replaces it and
    // later ones extend it.
    dirty = {std::min<LONG>(dirty.left, left), std::min<LONG>(dirty.top, top), std::max<LONG>(dirty.right, right),
             std::max<LONG>(dirty.bottom, bottom)};
    // Only grid cells get new values; they wait in `pending_` so that every read sees the
    // map as it was before this application, and the cost follows the grid, not the block.
    pending_.clear();
    const int64_t rr = int64_t(r) * r;
    for (int y = top; y < bottom; ++y) {
        // The kernel is zero outside the circle and (but for the centre of the lens and
        // twirl modes) non-zero inside it: the row's span inside is marked at once.
        const int64_t dy = y - cy, reach2 = rr - dy * dy;
        if (reach2 <= 0) continue;
        // The largest dx whose square is below reach2, corrected by the loops in case the root is
        // off. With r 5 and dy 3, reach2 is 16: the root 4 lies on the rim and drops to 3.
        int64_t reach = int64_t(std::sqrt(double(reach2)));
        while (reach > 0 && reach * reach >= reach2) --reach;
        while ((reach + 1) * (reach + 1) < reach2) ++reach;
        const int x0 = int(std::max<int64_t>(left, cx - reach)), x1 = int(std::min<int64_t>(right, cx + reach + 1));
        if (x0 >= x1) continue;
        std::fill(changed.begin() + ptrdiff_t(size_t(y) * pw + x0), changed.begin() + ptrdiff_t(size_t(y) * pw + x1),
                  uint8_t(0xFF));
        // Rows off the grid are only marked; Render interpolates their cells.
        if (y % k) continue;
        const size_t krow = size_t(y - cy + r) * n;
        // Rounds up to the first grid column: x0 13 with k 5 gives 15.
        for (int x = (x0 + k - 1) / k * k; x < x1; x += k) {
            const LiquifyCell& kc = kernel[krow + size_t(x - cx + r)];
            if (kc.x == 0 && kc.y == 0) continue;
            LiquifyCell out;
            switch (mode) {
            case LIQUIFY_FORWARD_WARP:
            case LIQUIFY_PUSH_LEFT:
                // Sampling the current map at the shifted point, instead of adding the shift to
                // the cell, stacks the new push on earlier strokes.
                out = SampleLiquifyMap(cells.data(), pw, ph, x + double(push.x) * kc.x, y + double(push.y) * kc.y, k);
                break;
            case LIQUIFY_RECONSTRUCT: {
                const LiquifyCell& old = cells[size_t(y) * pw + x];
                // Moves the cell part of the way home: weight 0.2, x 100 and old 110 give 108, so
                // repeated passes approach the identity.
                out = {float((1 - double(kc.x)) * old.x + double(kc.x) * x),
                       float((1 - double(kc.y)) * old.y + double(kc.y) * y)};
                break;
            }
            default: out = SampleLiquifyMap(cells.data(), pw, ph, x + double(kc.x), y + double(kc.y), k); break;
            }
            pending_.push_back({size_t(y) * pw + x, out});
        }
    }
    for (const auto& [index, value] : pending_) cells[index] = value;
    return true;
}

RECT LiquifyMap::Render(const CImageDataInfo& original, CImageDataInfo& working, int k) {
    RECT done{0, 0, 0, 0};
    if (DirtyEmpty() || Empty()) {
        ClearDirty();
        return done;
    }
    k = std::max(1, k);
    const RECT d = dirty;
    if (k > 1) {
        const auto fill_rows = [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y)
                for (int x = d.left; x < d.right; ++x) {
                    const size_t i = size_t(y) * pw + x;
                    if (changed[i] && (x % k || y % k)) cells[i] = SampleLiquifyMap(cells.data(), pw, ph, x, y, k);
                }
        };
        // A filled cell reads only grid cells, which the fill never writes, unless a
        // corner lies beyond the map and is mirrored onto a cell off the grid: then the
        // rows depend on each other's order and are filled one after another.
        const bool mirrored = int64_t(k) * ((d.right - 1) / k) + k >= pw || int64_t(k) * ((d.bottom - 1) / k) + k >= ph;
        // With pw 121 and k 5, a right edge of 120 has its farthest corner at column 120, still
        // inside, while 121 reaches 125 and takes the serial path.
        if (mirrored) fill_rows(d.top, d.bottom);
        else ForEachRowBand(d.top, d.bottom, d.right - d.left, fill_rows);
    }
    const bool same_shape = original.width == working.width && original.height == working.height &&
                            original.channels == working.channels &&
                            original.bytes_per_channel == working.bytes_per_channel && original.width == width &&
                            original.height == height;
    const int bpc = original.bytes_per_channel;
    const uint8_t* source = original.GetPixels();
    if (same_shape && source && working.GetPixels() && (bpc == 1 || bpc == 2)) {
        done = {d.left, d.top, std::min<LONG>(d.right, width), std::min<LONG>(d.bottom, height)};
        const int pixel = original.channels * bpc;
        // Each row writes its own pixels from the finished map.
        ForEachRowBand(done.top, done.bottom, done.right - done.left, [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y) {
                uint8_t* row = working.GetPixelPtr(0, y);
                for (int x = done.left; x < done.right; ++x) {
                    const size_t i = size_t(y) * pw + x;
                    if (!changed[i]) continue;
                    SampleLiquifyPixel(original, cells[i].x, cells[i].y, row + size_t(x) * pixel);
                }
            }
        });
        // A stroke wholly in the padding clips to an empty or inverted rectangle; the caller gets
        // the plain empty one.
        if (done.left >= done.right || done.top >= done.bottom) done = {0, 0, 0, 0};
    }
    // Clears `d` and not the clipped `done`, so marks in the padding do not outlast this
    // rectangle.
    for (int y = d.top; y < d.bottom; ++y) std::fill_n(&changed[size_t(y) * pw + d.left], d.right - d.left, uint8_t(0));
    ClearDirty();
    return done;
}

}  // namespace LVCTRL::IMGWND_TOOL
