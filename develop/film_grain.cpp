// Film grain texture building and the grain pass.
#include "develop/film_grain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "imageprocess/blur.h"
#include "imageprocess/copy_blend.h"
#include "imageprocess/data_tables.h"
#include "imageprocess/resize.h"
#include "imageprocess/row_executor.h"

namespace ImageProcess {
namespace {

// What differs between the 8- and the 16-bit members.
template <typename T>
struct GrainDepth;
template <>
struct GrainDepth<uint16_t> {
    // Grain is measured from mid, and fade is the distance from black or white within which it is
    // weakened.
    static constexpr int64_t full = 65535, mid = 32767, fade = 4094;
    static constexpr int texture_a = DATA_SLOT_GRAIN_A_16, texture_b = DATA_SLOT_GRAIN_B_16,
                         orientation = DATA_SLOT_GRAIN_ORIENTATION_16;
};
template <>
struct GrainDepth<uint8_t> {
    static constexpr int64_t full = 255, mid = 127, fade = 14;
    static constexpr int texture_a = DATA_SLOT_GRAIN_A_8, texture_b = DATA_SLOT_GRAIN_B_8,
                         orientation = DATA_SLOT_GRAIN_ORIENTATION_8;
};

constexpr int kTableSide = 512;

// The largest half-border that leaves a texture of 4 x 4; a larger one only comes
// with images far beyond any camera, or a scale out of proportion to the size.
constexpr double kMaxBorder = (kTableSide - 4) / 2;

// Mixes two stored grain tables by roughness, blurs or crops the mix by size, scales it to the
// source resolution and adds the tile orientations. False when a table is absent, the scale is not
// a positive finite number or an image step fails.
template <typename T>
bool BuildGrainTexture(int W, int H, int origin_x, int origin_y, double scale, int amount, int size,
                       int roughness, GRAIN_TEXTURE& out) {
    using D = GrainDepth<T>;
    const DataTables* tables = GetDataTables();
    if (!tables) return false;
    const T* texture_a = tables->Get<T>(D::texture_a);
    const T* texture_b = tables->Get<T>(D::texture_b);
    const T* orientation = tables->Get<T>(D::orientation);
    if (!texture_a || !texture_b || !orientation || !(scale > 0) || !std::isfinite(scale)) return false;

    // Dividing by the scale gives a thousandth of the longer side of the full image: 3000 pixels
    // at scale 0.5 give 6. The blur radius is that times size / 100.
    const double g = std::max({W, H, 0}) * 0.001 / scale;
    // Capped before the cast, so that a huge value cannot overflow the int. The cap, 254, is even,
    // so the step to an even number below cannot pass it.
    int h = static_cast<int>(std::min(std::ceil(g), kMaxBorder));
    if (h % 2) ++h;
    const int m = kTableSide - 2 * h;

    CImageDataInfo base, block;
    if (!base.Create(kTableSide, kTableSide, 1, sizeof(T)) || !block.Create(m, m, 1, sizeof(T))) return false;
    const int64_t rough = roughness;
    for (int j = 0; j < kTableSide; ++j) {
        T* row = reinterpret_cast<T*>(base.GetPixels() + int64_t(j) * base.stride);
        for (int i = 0; i < kTableSide; ++i) {
            const size_t k = size_t(j) * kTableSide + i;
            // Roughness is a percentage: 0 takes the first table alone, 100 the second, with 50
            // added to round the division.
            const int64_t mixed = (texture_a[k] * (100 - rough) + rough * texture_b[k] + 50) / 100;
            row[i] = T(std::clamp<int64_t>(mixed, 0, D::full));
        }
    }
    if (size > 0) {
        const double radius = g * 0.01 * size;
        // The block leaves out a border of h on every side, so that the blur has real grain beyond
        // the block's edges to draw on.
        if (!GaussianBlur(base, block, h, h, radius, nullptr)) return false;
        // The blur takes contrast from the grain; this gives it back.
        for (int j = 0; j < m; ++j) {
            T* row = reinterpret_cast<T*>(block.GetPixels() + int64_t(j) * block.stride);
            for (int i = 0; i < m; ++i) {
                // Contrast grows with the blur: at radius 3 a sample 100 above mid ends 400 above
                // it. The clamp comes before the cast, as the product can leave the range of T.
                const double boosted = std::nearbyint((int64_t(row[i]) - D::mid) * (1 + radius)) + D::mid;
                row[i] = T(std::clamp(boosted, 0.0, double(D::full)));
            }
        }
    } else if (!CopyImageRect(base, block, 0, 0, h, h, m, m)) {
        return false;
    }
    if (scale < 1) {
        // At least 4, so that the tile pitch stays positive at any scale.
        int side = static_cast<int>(std::nearbyint(m * scale));
        // Rounded down to a multiple of 4: a block of 500 at scale 0.5 gives 250, then 248.
        side = std::max(side - side % 4, 4);
        if (!ResizeImage(block, out.texture, side, side, RESIZE_AUTO, nullptr)) return false;
    } else {
        out.texture.Swap(block);
    }
    // The first index is the table's column and the second its row, matching the tile_x, tile_y
    // lookup in GrainRows. The low two bits leave four orientations.
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) out.orientation[i][j] = static_cast<unsigned char>(orientation[size_t(j) * kTableSide + i] & 3);
    // About a fiftieth of the side, rounded: 500 gives 10 and 248 gives 5. At least 1, so
    // neighbouring tiles always share a blended strip.
    out.overlap = std::max(1, (out.texture.width + 25) / 50);
    out.origin_x = origin_x;
    out.origin_y = origin_y;
    out.amount = amount;
    return true;
}

// Floor division and its remainder, so that positions left of or above the
// whole image still land inside a tile.
inline void TileOf(int64_t position, int pitch, int64_t& tile, int& local) {
    // C++ division rounds towards zero, so a negative rest is moved one tile back: position -1
    // with pitch 490 gives tile -1, local 489.
    tile = position / pitch;
    int64_t rest = position - tile * pitch;
    if (rest < 0) {
        rest += pitch;
        --tile;
    }
    local = static_cast<int>(rest);
}

// Lays the square texture out as overlapping tiles, each turned by its own orientation, and adds
// the grain to the source pixels. Tiles are found from whole-image positions, so separately
// rendered parts of one image continue the same pattern.
template <typename T>
bool GrainRows(int, const IntRect* band, int, int height, int channels, int, int stride, unsigned char* pixels,
               int source_width, int source_height, int, int, int source_stride, const unsigned char* source_pixels,
               int source_x, int source_y, void* user_data, const CSelectedRegion*, int, int,
               ProgressCallback progress) {
    using D = GrainDepth<T>;
    const GRAIN_TEXTURE& t = *static_cast<const GRAIN_TEXTURE*>(user_data);
    // Texture side, overlap, tile pitch and blend divisor: a side of 500 with overlap 10 gives 490
    // and 11.
    const int o = t.texture.width, v = t.overlap, p = o - v, K = v + 1;
    auto sample = [&](int64_t tile_x, int64_t tile_y, int X, int Y) -> int64_t {
        int row = Y, column = X;
        // The mask repeats the orientations every 256 tiles and also brings negative tile numbers
        // into range, -1 becoming 255.
        switch (t.orientation[tile_x & 255][tile_y & 255]) {
            // Rows and columns change places in the quarter turns, which stays within the texture
            // only because it is square.
            case 1: row = X, column = o - 1 - Y; break;
            case 2: row = o - 1 - X, column = Y; break;
            case 3: row = o - 1 - Y, column = o - 1 - X; break;
            default: break;
        }
        return reinterpret_cast<const T*>(t.texture.GetPixels() + int64_t(row) * t.texture.stride)[column];
    };
    const int rows = band->bottom - band->top;
    for (int y = band->top; y < band->bottom; ++y) {
        const int sy = y + source_y;
        // Target pixels without a source pixel, here by row and below by column, are left as they
        // are.
        if (sy >= 0 && sy < source_height) {
            const T* in = reinterpret_cast<const T*>(RowAddress(source_pixels, source_stride, source_height, sy));
            T* out = reinterpret_cast<T*>(RowAddress(pixels, stride, height, y));
            int64_t tile_y;
            int ly;
            TileOf(int64_t(t.origin_y) + sy, p, tile_y, ly);
            // The local position starts after the overlap, so Y runs from v to o - 1; the first v
            // rows are used only when blending with the tile before.
            const int Y = v + ly;
            for (int x = band->left; x < band->right; ++x) {
                const int sx = x + source_x;
                if (sx < 0 || sx >= source_width) continue;
                int64_t tile_x;
                int lx;
                TileOf(int64_t(t.origin_x) + sx, p, tile_x, lx);
                const int X = v + lx;
                int64_t J = sample(tile_x, tile_y, X, Y);
                double boost = 0;
                // The last v columns fade into the first v of the next tile. With v = 10 the
                // weight of this tile falls from 10/11 to 1/11, and the following pixel belongs
                // wholly to the next tile, so no seam shows.
                if (X >= p) {
                    const int b = p - lx;
                    // Averaging two unrelated grains lowers contrast, so the boost is largest
                    // mid-strip: b = 5 of K = 11 adds 5/11.
                    boost += double(std::min(b, K - b)) / K;
                    J = (b * J + (K - b) * sample(tile_x + 1, tile_y, X - p, Y)) / K;
                }
                if (Y >= p) {
                    const int c = p - ly;
                    boost += double(std::min(c, K - c)) / K;
                    J = (c * J + (K - c) * sample(tile_x, tile_y + 1, X, Y - p)) / K;
                }
                // Amount 50 applies the grain at its own strength; at 25 a sample 1000 above mid
                // adds 500 before the boost.
                const int64_t d = static_cast<int64_t>(std::nearbyint(double((J - D::mid) * t.amount / 50) * (1 + boost)));
                const T* s = in + size_t(sx) * channels;
                T* o_pixel = out + size_t(x) * channels;
                for (int ch = 0; ch < channels; ++ch) {
                    const int64_t N = s[ch];
                    // Near black and white the grain shrinks with the distance to the end, so pure
                    // black, pure white and a fully opaque alpha stay unchanged. In 8 bits, N = 7
                    // with d = 10 gives 7 + 70 / 15 = 11.
                    const int64_t e = std::min(D::full - N, N);
                    const int64_t value = e > D::fade ? N + d : N + d * e / (D::fade + 1);
                    o_pixel[ch] = T(std::clamp<int64_t>(value, 0, D::full));
                }
            }
        }
        if (progress) progress(y - band->top + 1, rows);
    }
    return true;
}

}  // namespace

bool BuildGrainTexture16(int W, int H, int origin_x, int origin_y, double scale, int amount, int size,
                         int roughness, GRAIN_TEXTURE& texture) {
    return BuildGrainTexture<uint16_t>(W, H, origin_x, origin_y, scale, amount, size, roughness, texture);
}

bool BuildGrainTexture8(int W, int H, int origin_x, int origin_y, double scale, int amount, int size,
                        int roughness, GRAIN_TEXTURE& texture) {
    return BuildGrainTexture<uint8_t>(W, H, origin_x, origin_y, scale, amount, size, roughness, texture);
}

// Takes one of two routes. With a grain size the image is first blurred into the target, then
// grained there in place; without one the grain goes straight from source to target. Mismatched or
// float images are refused before anything is written.
bool ApplyFilmGrain(CImageDataInfo& target, const CImageDataInfo& source, int W, int H, int x, int y, int dx,
                    int dy, double scale, int amount, int size, int roughness, ProgressCallback progress) {
    if (!source.IsValid(true) || !target.IsValid(true) || source.channels != target.channels ||
        source.bytes_per_channel != target.bytes_per_channel ||
        (source.bytes_per_channel != 1 && source.bytes_per_channel != 2))
        return false;
    const bool sixteen = source.bytes_per_channel == 2;
    auto* build = sixteen ? BuildGrainTexture16 : BuildGrainTexture8;
    RowBandPairCallback pass = sixteen ? GrainRows<uint16_t> : GrainRows<uint8_t>;
    // The orientation table alone has 256 x 256 entries, so the record goes on the heap rather
    // than the stack.
    auto texture = std::make_unique<GRAIN_TEXTURE>();
    if (size != 0) {
        // The softening grows with image size, amount and grain size: a longer side of 4000 with
        // both settings at 50 gives radius 1.
        const double radius = std::max(W, H) * 0.001 * (amount * 0.0001 * size);
        if (!GaussianBlur(source, target, dx, dy, radius, nullptr)) return false;
        // The pass below reads the target at offset 0, so dx and dy go into the texture origin
        // here. The other route passes them as source offsets instead, and both reach the same
        // tile positions.
        if (!build(W, H, x + dx, y + dy, scale, amount, size, roughness, *texture)) return false;
        // Each output pixel depends only on the same input pixel, so the target can be its own
        // source.
        return ParallelRowsPair(pass, true, target, target, 0, 0, texture.get(), nullptr, 0, 0, progress);
    }
    if (!build(W, H, x, y, scale, amount, size, roughness, *texture)) return false;
    return ParallelRowsPair(pass, true, target, source, dx, dy, texture.get(), nullptr, 0, 0, progress);
}

}  // namespace ImageProcess
