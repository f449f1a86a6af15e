/*
 * Healing runs in two stages: first every mesh vertex gets a value, then bands of rows interpolate
 * those values and blend the result into the destination. The stages share the data's value table,
 * which is filled item by item in the order outline, holes, inserted vertices, while each mesh
 * point keeps a pointer to its own entry. Inserted vertices are weighted sums of boundary values,
 * so the boundary must be sampled first, and no band may start before the table is complete. A
 * null source switches both stages from colour ratios to plain colours.
 */
#include "develop/healing_apply.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imageprocess/copy_blend.h"
#include "imageprocess/row_executor.h"

namespace ImageProcess {
namespace {

// Nearest level of a computed sample, within 0..max (not-a-number gives 0).
template <typename T>
T ToSample(double v, double max) {
    // The range is applied before the cast because converting a double outside the type's range is
    // undefined.
    const double r = std::nearbyint(v);
    return static_cast<T>(r >= max ? max : r > 0.0 ? r : 0.0);
}

// Borrowed pointers shared read-only by all bands. A null source selects the fill.
struct HealContext {
    const CImageDataInfo* source;
    int dx, dy;
    const HEALING_DATA* data;
};

// Heals one band in place. The mask and the pixel table are indexed relative to the region's
// corner without a bounds check, so the rectangle must stay within the region's mask.
template <typename T>
bool HealRows(int, const IntRect* rect, int, int height, int channels, int, int stride,
              unsigned char* pixels, int, int, int, int, int, const unsigned char*, int, int,
              void* user_data, const CSelectedRegion* region, int, int, ProgressCallback) {
    const HealContext& ctx = *static_cast<const HealContext*>(user_data);
    const CImageDataInfo* source = ctx.source;
    const int mask_width = region->mask.width;
    for (int y = rect->top; y < rect->bottom; ++y) {
        T* row = reinterpret_cast<T*>(RowAddress(pixels, stride, height, y));
        const auto* mask = reinterpret_cast<const uint16_t*>(
            region->mask.GetPixels() + int64_t(y - region->y) * region->mask.stride);
        const HEALING_PIXEL* entries = &ctx.data->pixels[size_t(y - region->y) * mask_width];
        const int sy = y + ctx.dy;
        for (int x = rect->left; x < rect->right; ++x) {
            const unsigned weight = mask[x - region->x];
            const HEALING_PIXEL& e = entries[x - region->x];
            // Pixels with no selection weight or no covering triangle keep their destination
            // value.
            if (!weight || !e.triangle) continue;
            const float l[3] = {float(e.weights & 1023), float((e.weights >> 10) & 1023),
                                float((e.weights >> 20) & 1023)};
            // Rounding can move the sum off 512, so the real total is the divisor. Three equal
            // weights of 1/3 are stored as 171 each and add up to 513.
            const float total = l[0] + l[1] + l[2];
            float ratio[3] = {0.0f, 0.0f, 0.0f};
            for (int k = 0; k < 3; ++k) {
                // The downcast relies on every vertex handed to the triangulation being a
                // MESH_POINT; a plain p2t::Point there would be read past its end.
                const HEALING_VALUE& v =
                    *static_cast<const MESH_POINT*>(e.triangle->GetPoint(k))->value;
                for (int c = 0; c < 3; ++c) ratio[c] += l[k] * v.c[c];
            }
            for (float& r : ratio) r /= total;
            T* out_pixel = row + size_t(x) * channels;
            // The fourth sample is copied from the destination, so blending mixes it with itself.
            T out[4] = {0, 0, 0, channels == 4 ? out_pixel[3] : T(0)};
            if (source) {
                const int sx = x + ctx.dx;
                // A pixel whose offset position falls off the source is left as it was.
                if (sx < 0 || sy < 0 || sx >= source->width || sy >= source->height) continue;
                const T* s = reinterpret_cast<const T*>(source->GetPixelPtr(sx, sy));
                if constexpr (sizeof(T) == 1)
                    ScalePixel8(out, s, source->channels, ratio);
                else
                    ScalePixel16(out, s, source->channels, ratio);
            } else {
                // Values are colours / 32768, in 16-bit units.
                for (int c = 0; c < 3; ++c) {
                    // Dividing by 257 turns 16-bit units into 8-bit levels. An 8-bit colour of 200
                    // was sampled as 51400 and stored as about 1.5686; here it becomes 51400 again
                    // and then 200.
                    const double level = double(ratio[c]) * 32768.0;
                    out[c] = sizeof(T) == 1 ? ToSample<T>(level / 257.0, 255.0)
                                            : ToSample<T>(level, 65535.0);
                }
            }
            if constexpr (sizeof(T) == 1)
                BlendPixel8(out_pixel, out, channels, weight);
            else
                BlendPixel16(out_pixel, out, channels, weight);
        }
    }
    return true;
}

bool UsableImage(const CImageDataInfo& image) {
    return image.IsValid(true) && (image.bytes_per_channel == 1 || image.bytes_per_channel == 2);
}

}  // namespace

void ReadPixel16(const unsigned char* pixel, int channels, int bytes_per_channel, uint16_t out[3]) {
    for (int c = 0; c < 3; ++c) {
        // Images with fewer than three channels repeat sample 0. The factor 257 maps 255 exactly
        // to 65535, so both depths share one scale.
        const int i = channels < 3 ? 0 : c;
        out[c] = bytes_per_channel == 1 ? uint16_t(pixel[i] * 257)
                                        : reinterpret_cast<const uint16_t*>(pixel)[i];
    }
}

// The ratios were taken between 16-bit values, but the factor 257 cancels in a quotient, so they
// apply to 8-bit samples unchanged: 100 x 1.28 gives 128.
void ScalePixel8(uint8_t* out, const uint8_t* source, int source_channels, const float* ratio) {
    for (int c = 0; c < 3; ++c)
        out[c] = ToSample<uint8_t>(source[source_channels < 3 ? 0 : c] * ratio[c], 255.0);
}

void ScalePixel16(uint16_t* out, const uint16_t* source, int source_channels, const float* ratio) {
    for (int c = 0; c < 3; ++c)
        out[c] = ToSample<uint16_t>(source[source_channels < 3 ? 0 : c] * ratio[c], 65535.0);
}

// Walks from each valid entry to the next, wrapping past the end. With count 6 and entries 1 and 4
// valid, the first gap fills 2 and 3 and the second fills 5 and 0; entry 2 gets (1 x v4 + 2 x v1)
// / 3.
void FillInvalidBoundaryValues(HEALING_VALUE* values, const uint8_t* valid, int count) {
    std::vector<int> known;
    for (int i = 0; i < count; ++i)
        if (valid[i]) known.push_back(i);
    if (known.empty()) return;
    for (size_t j = 0; j < known.size(); ++j) {
        const int a = known[j], b = known[(j + 1) % known.size()];
        int steps = (b - a + count) % count;
        // With a single valid entry, a and b coincide, and a full turn copies its value to all the
        // others.
        if (steps == 0) steps = count;
        const HEALING_VALUE va = values[a], vb = values[b];
        for (int i = 1; i < steps; ++i) {
            HEALING_VALUE& v = values[(a + i) % count];
            for (int c = 0; c < 3; ++c)
                v.c[c] = (float(i) * vb.c[c] + float(steps - i) * va.c[c]) / float(steps);
        }
    }
}

size_t SampleBoundaryValues(const CImageDataInfo& reference, const CImageDataInfo* source, int dx,
                            int dy, std::vector<MESH_POINT>& points, HEALING_VALUE* out) {
    const size_t n = points.size();
    std::vector<uint8_t> valid(n, 0);
    auto inside = [](double x, double y, const CImageDataInfo& image) {
        return x >= 0 && y >= 0 && x < image.width && y < image.height;
    };
    for (size_t i = 0; i < n; ++i) {
        // Set even for points off the images, because their entry is filled by the interpolation
        // at the end.
        points[i].value = &out[i];
        const double x = std::nearbyint(points[i].x), y = std::nearbyint(points[i].y);
        // The rounded position is tested, since that is the pixel read: x = 9.6 rounds to 10 and
        // is outside an image 10 wide. With a source, both images must hold the point.
        if (!inside(x, y, reference) || (source && !inside(x + dx, y + dy, *source))) continue;
        valid[i] = 1;
        uint16_t r[3];
        ReadPixel16(reference.GetPixelPtr(int(x), int(y)), reference.channels,
                    reference.bytes_per_channel, r);
        if (source) {
            uint16_t s[3];
            ReadPixel16(source->GetPixelPtr(int(x) + dx, int(y) + dy), source->channels,
                        source->bytes_per_channel, s);
            // A source sample of 0 is divided by as 1, which keeps the ratio finite.
            for (int c = 0; c < 3; ++c) out[i].c[c] = float(r[c]) / float(s[c] >= 2 ? s[c] : 1);
        } else {
            for (int c = 0; c < 3; ++c) out[i].c[c] = float(r[c]) * 0x1p-15f;
        }
    }
    FillInvalidBoundaryValues(out, valid.data(), int(n));
    return n;
}

bool ApplyHealing(CImageDataInfo& destination, const CImageDataInfo& reference,
                  const CImageDataInfo* source, int dx, int dy, HEALING_DATA* data) {
    if (!UsableImage(destination) || !UsableImage(reference) ||
        destination.bytes_per_channel != reference.bytes_per_channel)
        return false;
    if (source &&
        (!UsableImage(*source) || source->bytes_per_channel != destination.bytes_per_channel))
        return false;
    if (!source) dx = dy = 0;
    // The band function indexes the pixel table by mask position unchecked, so its size must match
    // the mask exactly.
    if (!data || data->items.empty() || !data->region || !data->region->IsValid() ||
        data->pixels.size() != size_t(data->region->mask.width) * data->region->mask.height)
        return false;
    try {
        HEALING_VALUE* cursor = data->values.data();
        HEALING_VALUE* const end = cursor + data->values.size();
        for (HEALING_DATA_ITEM& item : data->items) {
            // Checked before the item is sampled, so a value table that is too short is never
            // written past its end.
            if (uint64_t(end - cursor) < item.point_count) return false;
            // Kept for the fallback below, which averages the outline's entries after the cursor
            // has moved on.
            HEALING_VALUE* const outline_values = cursor;
            cursor += SampleBoundaryValues(reference, source, dx, dy, item.outline, cursor);
            for (auto& hole : item.holes)
                cursor += SampleBoundaryValues(reference, source, dx, dy, hole, cursor);
            size_t k = 0;
            // The weights refer to outline and hole points of this item, whose value pointers were
            // set just above. The k-th inserted point uses the k-th weight list and sum.
            for (MESH_POINT& p : item.inserted) {
                HEALING_VALUE v;
                const float sum = item.weight_sums[k];
                for (const HEALING_WEIGHT& w : item.weights[k])
                    for (int c = 0; c < 3; ++c) v.c[c] += w.weight * w.point->value->c[c];
                // A zero, infinite or not-a-number sum cannot normalise the weighted values.
                if (sum > 0.0f && std::isfinite(sum)) {
                    for (float& c : v.c) c /= sum;
                } else {
                    // No usable weights: the plain mean of the outline.
                    v = HEALING_VALUE();
                    for (size_t i = 0; i < item.outline.size(); ++i)
                        for (int c = 0; c < 3; ++c) v.c[c] += outline_values[i].c[c];
                    for (float& c : v.c) c /= float(item.outline.size());
                }
                *cursor = v;
                // The point is linked to its table entry so that the bands can reach the value
                // through the triangle's vertices.
                p.value = cursor++;
                ++k;
            }
        }
        HealContext ctx{source, dx, dy, data};
        return ParallelRowsPair(
            destination.bytes_per_channel == 1 ? HealRows<uint8_t> : HealRows<uint16_t>, true,
            destination, reference, 0, 0, &ctx, data->region, 0, 0, nullptr);
    } catch (...) {
        // Exceptions, such as a failed allocation while sampling, become a plain false for the
        // caller.
        return false;
    }
}

}  // namespace ImageProcess
