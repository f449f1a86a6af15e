// One kept luminance image with the copy of the source pixels and of the data
// table it was made from; compared row by row before it is used.
#include "develop/luminance_reuse.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "develop/luminance_stage.h"
#include "imageprocess/copy_blend.h"
#include "imageprocess/data_tables.h"

namespace {

// Counts source pixels only: at three 16-bit channels it allows 16777216 pixels, such as 4096 x
// 4096.
constexpr uint64_t kMostKeptBytes = uint64_t(96) << 20;
constexpr int kSteps = 11;        // ComputeMultiScaleLuminance's progress
// The computation itself reports no step past 9, so a reused image must not either.
constexpr int kLastStep = 9;

// Everything but the lock is guarded by it, and the other fields mean something only while valid
// is true.
struct Kept {
    std::mutex lock;
    bool valid = false;
    int width = 0, height = 0, channels = 0, bytes_per_channel = 0;
    // The rectangle clipped to the image, and the larger area around it that the blurs read.
    IntRect wanted, extent;
    CImageDataInfo pixels;   // the source over the extent
    // A copy of the table's 65536 entries, so that the comparison is by content and not by
    // address.
    std::vector<uint16_t> encode;
    CImageDataInfo luminance;
};

// Never destroyed: renders on threads that outlive static destruction may
// still come here.
Kept& TheKept() {
    static Kept* kept = new Kept;
    return *kept;
}

const uint16_t* EncodeTable() {
    const ImageProcess::DataTables* data = ImageProcess::GetDataTables();
    return data ? data->Get<uint16_t>(ImageProcess::DATA_SLOT_LUMINANCE_ENCODE) : nullptr;
}

bool SameRect(const IntRect& a, const IntRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Under the lock.
bool Fits(const Kept& k, const CImageDataInfo& source, const IntRect& wanted, const IntRect& extent,
          const uint16_t* encode) {
    // The valid test comes first because the kept table is empty until something is stored. The
    // wanted rectangle is compared as well as the extent, since different rectangles can clip to
    // the same extent.
    if (!k.valid || k.width != source.width || k.height != source.height || k.channels != source.channels ||
        k.bytes_per_channel != source.bytes_per_channel || !SameRect(k.wanted, wanted) ||
        !SameRect(k.extent, extent) || std::memcmp(k.encode.data(), encode, 65536 * sizeof(uint16_t)) != 0)
        return false;
    const size_t row = size_t(extent.right - extent.left) * source.channels * source.bytes_per_channel;
    // The copy starts at the extent's corner, so source row extent.top is its row 0. Comparing row
    // by row leaves any stride padding out.
    for (int y = extent.top; y < extent.bottom; ++y)
        if (std::memcmp(k.pixels.GetPixelPtr(0, y - extent.top), source.GetPixelPtr(extent.left, y), row) != 0)
            return false;
    return true;
}

}  // namespace

// Looks for a match under the lock, computes without it on a miss, then takes it again to store.
// Threads that miss together each compute, and the last to store is the one kept. The source must
// not change during the call, as its pixels are copied only after the computation.
bool ComputeMultiScaleLuminanceReusing(CImageDataInfo& output, const CImageDataInfo& source, const IntRect* rect,
                                       ImageProcess::ProgressCallback progress) {
    IntRect wanted, extent;
    const uint16_t* encode = EncodeTable();
    // With no usable key, the plain computation decides the outcome, failures included.
    if (!source.IsValid(true) || !encode || !LuminanceExtent(source, rect, wanted, extent))
        return ComputeMultiScaleLuminance(output, source, rect, progress);
    // Widened before multiplying, so a large extent cannot overflow an int and slip under the
    // limit.
    const uint64_t bytes = uint64_t(extent.right - extent.left) * uint64_t(extent.bottom - extent.top) *
                           uint64_t(source.channels) * uint64_t(source.bytes_per_channel);
    if (bytes > kMostKeptBytes) return ComputeMultiScaleLuminance(output, source, rect, progress);
    Kept& k = TheKept();
    {
        std::lock_guard<std::mutex> hold(k.lock);
        if (Fits(k, source, wanted, extent, encode)) {
            // Done under the lock, so that no other thread replaces the kept image meanwhile.
            output.CopyFrom(k.luminance);
            if (!output.IsValid(true)) return false;
            for (int step = 1; step <= kLastStep && progress; ++step) progress(step, kSteps);
            return true;
        }
    }
    if (!ComputeMultiScaleLuminance(output, source, rect, progress)) return false;
    std::lock_guard<std::mutex> hold(k.lock);
    // Cleared before any field changes: an early return below then leaves an unused entry, not a
    // mix of old and new.
    k.valid = false;
    k.encode.assign(encode, encode + 65536);
    if (!k.pixels.Create(extent.right - extent.left, extent.bottom - extent.top, source.channels,
                         source.bytes_per_channel) ||
        !ImageProcess::CopyImageRect(source, k.pixels, 0, 0, extent.left, extent.top, k.pixels.width,
                                     k.pixels.height))
        return true;  // nothing kept; the result stands
    k.luminance.CopyFrom(output);
    // Failing to keep the image does not fail the call, as the output is already complete.
    if (!k.luminance.IsValid(true)) return true;
    k.width = source.width;
    k.height = source.height;
    k.channels = source.channels;
    k.bytes_per_channel = source.bytes_per_channel;
    k.wanted = wanted;
    k.extent = extent;
    // Set last, once the pixels, table, luminance and key all belong together.
    k.valid = true;
    return true;
}
