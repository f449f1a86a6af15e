// Conversion of images between profiles, channel counts and depths, one row
// band at a time. Grey rows are never colour-managed; colour rows go through
// the set's transform of their layout straight into the destination when both
// sides have that layout, else into a temporary row (or, from 8 to 16 bits,
// from a widened temporary row into the destination).
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "imageprocess/color_transform.h"
#include "imageprocess/copy_blend.h"
#include "imageprocess/row_executor.h"

namespace ImageProcess::ColorProfile {
namespace {

// The opaque alpha of a depth: 255, 65535 or 1.0. ~T(0) is computed as the int -1, and the cast
// back leaves all bits set.
template <typename T>
constexpr T FullValue() {
    if constexpr (std::is_same_v<T, float>) return 1.0f;
    else return static_cast<T>(~T(0));
}

// A sample of one depth in another: x 257 up, >> 8 down.
template <typename D, typename S>
D Rescale(S v) {
    // Multiplying by 257 repeats the byte, so 0xAB becomes 0xABAB and 255 becomes 65535; shifting
    // down gives the first value back. Going down cuts instead of rounding: 0x00FF becomes 0.
    // Float is accepted only with float on both sides.
    if constexpr (std::is_same_v<D, S>) return v;
    else if constexpr (sizeof(D) > sizeof(S)) return static_cast<D>(v * 257u);
    else return static_cast<D>(v >> 8);
}

// Luma of a transformed pixel: BT.601 weights in 15-bit fixed point on B, G, R
// (float rows are R, G, B).
template <typename T>
uint32_t LumaFixed(const T* p) {
    // The weights add up to 32768, so equal channels keep their value, and 16384 is the half that
    // makes a shift by 15 round. The largest 16-bit sum, 65535 * 32768 + 16384 = 2147467264, fits
    // in 32 bits.
    return uint32_t(p[0]) * 3735u + uint32_t(p[1]) * 19235u + uint32_t(p[2]) * 9798u + 16384u;
}
// Not clamped: values outside 0 to 1 pass through.
float LumaFloat(const float* p) { return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]; }

// Converts one band. The branches are tried in order: grey source, same layout, the two
// matrix-shaper shortcuts, widening before the transform, and last a transform in the source's
// layout followed by a change of depth or channel count. A false return can leave earlier rows of
// the band already written.
template <typename DT, typename ST>
bool ConvertRows(const IntRect* rect, int channels, int bytes_per_pixel, int stride,
                 unsigned char* pixels, int source_height, int source_channels,
                 int source_bytes_per_pixel, int source_stride, const unsigned char* source_pixels,
                 int source_x, int source_y, void* user_data, ProgressCallback progress) {
    const int S = source_channels;  // channel counts
    const int D = channels;
    // Refuses two-channel pixels, so below a channel count is 1, 3 or 4 and "S >= 3" means colour.
    if (S == 2 || S < 1 || S > 4 || D == 2 || D < 1 || D > 4) return false;
    // May be null, hence the tests before each use of shaper. Grey sources do not read it at all.
    const auto* set = static_cast<const TransformSet*>(user_data);
    const int n = rect->right - rect->left;
    const int rows = rect->bottom - rect->top;
    constexpr bool kFloat = std::is_same_v<ST, float>;
    constexpr bool kWiden = sizeof(DT) > sizeof(ST);
    constexpr bool kNarrow = std::is_same_v<DT, uint8_t> && std::is_same_v<ST, uint16_t>;
    // Same layout on both sides: the transform writes the destination row.
    const bool direct = S >= 3 && S == D && std::is_same_v<DT, ST>;
    // Between matrix-shapers 16-bit samples come out cut to 8 bits, without the 16-bit row.
    const bool narrowed = kNarrow && S >= 3 && S == D && set && set->shaper;
    // Otherwise the row the transform writes in the source's layout, and for
    // 8 to 16 bits in colour the widened row in the destination's layout.
    std::vector<ST> temp(S >= 3 && !direct && !narrowed ? size_t(n) * S : 0);
    // Its being non-empty is also what selects the widening branch below. It stays empty for a
    // grey destination, which takes its luma from the temporary row instead.
    std::vector<DT> wide(kWiden && S >= 3 && D >= 3 && !(S == D && set && set->shaper) ? size_t(n) * D : 0);
    const int temp_bytes = n * S * int(sizeof(ST));
    for (int i = 0; i < rows; ++i) {
        const int y = rect->top + i;
        // The source stride may be negative, so the row's address comes from RowAddress; the
        // destination stride has been checked to be positive and is simply multiplied.
        const ST* src = reinterpret_cast<const ST*>(
            RowAddress(source_pixels, source_stride, source_height, y + source_y) +
            int64_t(rect->left + source_x) * source_bytes_per_pixel);
        DT* dst = reinterpret_cast<DT*>(pixels + int64_t(y) * stride + int64_t(rect->left) * bytes_per_pixel);
        // Grey becomes equal colour channels plus opaque alpha, with depth the only change to the
        // value: 128 in 8 bits becomes 32896 in all three channels at 16.
        if (S == 1) {
            for (int x = 0; x < n; ++x) {
                const DT v = Rescale<DT>(src[x]);
                DT* p = dst + int64_t(x) * D;
                p[0] = v;
                if (D >= 3) p[1] = p[2] = v;
                if (D == 4) p[3] = FullValue<DT>();
            }
        } else if (direct) {
            // Alpha survives even where the transform does not write it.
            if (S == 4) std::memmove(dst, src, size_t(temp_bytes));
            if (!TransformPixels(set, LayoutIndex(S, sizeof(ST)), src, dst, n, 1, temp_bytes)) return false;
        } else if (kWiden && S == D && set && set->shaper) {
            // Between matrix-shapers the 8-bit samples go straight in: the bits
            // of the widened row's transform, without the widened row.
            if constexpr (kWiden) set->shaper->Transform8To16(src, dst, n, S);
        } else if (narrowed) {
            // The runtime flag does not stop this call from being compiled for the other depth
            // pairs, whose pointer types do not fit it; if constexpr does.
            if constexpr (kNarrow) set->shaper->Transform16To8(src, dst, n, S);
        } else if (!wide.empty()) {
            DT* t = wide.data();
            for (int x = 0; x < n; ++x) {
                // Widening comes before the transform so that its result has 16-bit precision;
                // rescaling an 8-bit result would leave at most 256 levels per channel.
                for (int c = 0; c < 3; ++c) t[x * D + c] = Rescale<DT>(src[x * S + c]);
                if (D == 4) t[x * D + 3] = S == 4 ? Rescale<DT>(src[x * S + 3]) : FullValue<DT>();
            }
            if (!TransformPixels(set, LayoutIndex(D, sizeof(DT)), t, dst, n, 1,
                                 n * D * int(sizeof(DT))))
                return false;
        } else {
            ST* t = temp.data();
            // Alpha survives where the transform does not write it.
            if (S == 4 && D == 4) std::memcpy(t, src, size_t(temp_bytes));
            // The transform keeps the source's channel count and depth, so the loop below has only
            // repacking left to do.
            if (!TransformPixels(set, LayoutIndex(S, sizeof(ST)), src, t, n, 1, temp_bytes))
                return false;
            for (int x = 0; x < n; ++x) {
                const ST* q = t + int64_t(x) * S;
                DT* p = dst + int64_t(x) * D;
                if (D == 1) {
                    // Luma is taken after the transform, at the source's depth. The shift by 23
                    // removes the 15 fraction bits and the low byte in one step: white at 16 bits,
                    // 2147467264, becomes 255. Going up, the rounded 8-bit luma is multiplied by
                    // 257, so 128 becomes 32896.
                    if constexpr (kFloat) p[0] = LumaFloat(q);
                    else if constexpr (kWiden) p[0] = static_cast<DT>((LumaFixed(q) >> 15) * 257u);
                    else if constexpr (sizeof(DT) < sizeof(ST)) p[0] = static_cast<DT>(LumaFixed(q) >> 23);
                    else p[0] = static_cast<DT>(LumaFixed(q) >> 15);
                } else {
                    for (int c = 0; c < 3; ++c) p[c] = Rescale<DT>(q[c]);
                    // A source without alpha becomes opaque; an existing alpha changes only its
                    // depth.
                    if (D == 4) p[3] = S == 4 ? Rescale<DT>(q[3]) : FullValue<DT>();
                }
            }
        }
        // Counts within this band, not within the whole image.
        if (progress) progress(i + 1, rows);
    }
    return true;
}

// Fits ConvertRows to the executors' callback signature. The unnamed arguments are dropped, among
// them the selected region, so a selection would have no effect here.
template <typename D, typename S>
bool ConvertRowsCallback(int, const IntRect* rect, int, int, int channels, int bytes_per_pixel,
                         int stride, unsigned char* pixels, int, int source_height,
                         int source_channels, int source_bytes_per_pixel, int source_stride,
                         const unsigned char* source_pixels, int source_x, int source_y,
                         void* user_data, const CSelectedRegion*, int, int,
                         ProgressCallback progress) {
    return ConvertRows<D, S>(rect, channels, bytes_per_pixel, stride, pixels, source_height,
                             source_channels, source_bytes_per_pixel, source_stride,
                             source_pixels, source_x, source_y, user_data, progress);
}

// The row callbacks by depth pair (destination from source).
RowBandPairCallback const ConvertRows8To8 = ConvertRowsCallback<uint8_t, uint8_t>;
RowBandPairCallback const ConvertRows8To16 = ConvertRowsCallback<uint16_t, uint8_t>;
RowBandPairCallback const ConvertRows16To16 = ConvertRowsCallback<uint16_t, uint16_t>;
RowBandPairCallback const ConvertRows16To8 = ConvertRowsCallback<uint8_t, uint16_t>;
RowBandPairCallback const ConvertRowsFloatToFloat = ConvertRowsCallback<float, float>;

}  // namespace

// Converts the source rectangle at (x, y) that has the destination's size; nothing is scaled or
// clipped, and a rectangle reaching outside the source is refused. Equal layouts without a set are
// copied outright; otherwise the two depths choose the executor and the callback.
bool ConvertPixels(int destination_width, int destination_height, int destination_channels,
                   int destination_bytes_per_channel, int destination_stride,
                   void* destination_pixels, int source_width, int source_height,
                   int source_channels, int source_bytes_per_channel, int source_stride,
                   const void* source_pixels, int x, int y, const TransformSet* set,
                   ProgressCallback progress) {
    if (!destination_pixels || !source_pixels || destination_width <= 0 ||
        destination_height <= 0 || destination_stride <= 0 || source_stride == 0)
        return false;
    // The rows read must exist.
    if (x < 0 || y < 0 || int64_t(x) + destination_width > source_width ||
        int64_t(y) + destination_height > source_height)
        return false;
    // Without a set there is no colour change, and with equal layouts no repacking either. A set
    // sends even equal layouts through the row callbacks.
    if (destination_channels == source_channels &&
        destination_bytes_per_channel == source_bytes_per_channel && !set) {
        // The float copy has its own call because it takes no trailing region argument, unlike the
        // two integer ones.
        if (source_bytes_per_channel == 4)
            return CopyPixelRectFloat(source_width, source_height, source_channels, source_stride,
                                      source_pixels, destination_width, destination_height,
                                      destination_stride, destination_pixels, 0, 0, x, y,
                                      destination_width, destination_height);
        CopyPixelRectFunction* copy = source_bytes_per_channel == 2 ? CopyPixelRect16 : CopyPixelRect8;
        return copy(source_width, source_height, source_channels, source_stride, source_pixels,
                    destination_width, destination_height, destination_stride, destination_pixels,
                    0, 0, x, y, destination_width, destination_height, nullptr);
    }
    const int s = source_bytes_per_channel;
    const int d = destination_bytes_per_channel;
    // Executor and callback are chosen as a pair and must agree on both depths. Float converts
    // only to float: 4 bytes to 1 or 2, or back, ends in false.
    PairExecutor* run = nullptr;
    RowBandPairCallback callback = nullptr;
    if (s == 1 && d == 1) run = ParallelRowsPair8From8, callback = ConvertRows8To8;
    else if (s == 1 && d == 2) run = ParallelRowsPair16From8, callback = ConvertRows8To16;
    else if (s == 2 && d == 2) run = ParallelRowsPair16From16, callback = ConvertRows16To16;
    else if (s == 2 && d == 1) run = ParallelRowsPair8From16, callback = ConvertRows16To8;
    else if (s == 4 && d == 4) run = ParallelRowsPairFloatFromFloat, callback = ConvertRowsFloatToFloat;
    else return false;
    // The const is cast away only to pass through the executor's untyped user data; ConvertRows
    // casts it back to a const set.
    return run(callback, true, destination_width, destination_height, destination_channels,
               destination_stride, destination_pixels, source_width, source_height,
               source_channels, source_stride, source_pixels, x, y,
               const_cast<TransformSet*>(set), nullptr, 0, 0, progress);
}

// The destination must already have its size, layout and buffer: these decide the area read and
// the conversion made.
bool ConvertImage(CImageDataInfo& destination, const CImageDataInfo& source, int x, int y,
                  const TransformSet* set, ProgressCallback progress) {
    return ConvertPixels(destination.width, destination.height, destination.channels,
                         destination.bytes_per_channel, destination.stride,
                         destination.GetPixels(), source.width, source.height, source.channels,
                         source.bytes_per_channel, source.stride, source.GetPixels(), x, y, set,
                         progress);
}

bool ConvertImageWithProfiles(CImageDataInfo& destination, const CImageDataInfo& source, int x,
                              int y, const Profile& source_profile,
                              const Profile& destination_profile, const Profile* proof,
                              ProgressCallback progress) {
    // Should the lookup give a null set, images of equal layout are copied unchanged by
    // ConvertPixels.
    return ConvertImage(destination, source, x, y,
                        GetTransformSet(source_profile, destination_profile, proof), progress);
}

}  // namespace ImageProcess::ColorProfile
