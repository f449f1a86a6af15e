// Histogram counting: per-band partial tables (slot = band number - 1), so no
// counter is shared between threads and no lock is taken.
#include "imageprocess/histogram.h"

#include "imageprocess/resize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace ImageProcess {
namespace {

constexpr int kSlots = 16;  // the executor's band limit

}  // namespace

// A band clears its own partial table when it first runs, so that only the bands
// that run pay for their tables, and in parallel; later runs add to it.
struct HistogramSlot {
    HISTOGRAM partial;
    // Set by the band's first run. Finish has to skip slots where it is false: their partial still
    // has the 256 bins of its constructor, fewer than a 65536-bin merge would read.
    bool used = false;
    bool bins65536 = false;
    int blue = 0, green = 1, red = 2;  // sample order within a pixel
    bool romm = false;
    bool luminance_only = false;
};

HISTOGRAM::HISTOGRAM() { Reset(false); }

// One allocation holds the four tables, so with 256 bins red starts at 0, green at 256, blue at
// 512 and luminance at 768. When Resize fails all four pointers are null, which is why testing
// tables[0] is enough elsewhere.
void HISTOGRAM::Reset(bool bins65536) {
    bin_mode = bins65536 ? 1 : 0;
    bin_count = bins65536 ? 65536u : 256u;
    const bool ok = storage.Resize(size_t(4) * bin_count);
    for (int k = 0; k < 4; ++k) tables[k] = ok ? storage.data + size_t(k) * bin_count : nullptr;
    if (ok) std::memset(storage.data, 0, storage.count * sizeof(unsigned int));
    std::fill(std::begin(peaks), std::end(peaks), 0);
    for (auto& range : ranges) range[0] = range[1] = 0;
    pixel_count = 0;
}

void HISTOGRAM::CopyFrom(const HISTOGRAM& other) {
    Reset(other.bin_mode == 1);
    // Either side may lack its tables; this histogram then stays as Reset left it, with a pixel
    // count of 0.
    if (!tables[0] || !other.tables[0]) return;
    pixel_count = other.pixel_count;
    for (int k = 0; k < 4; ++k) {
        std::memcpy(tables[k], other.tables[k], bin_count * sizeof(unsigned int));
        peaks[k] = other.peaks[k];
        ranges[k][0] = other.ranges[k][0];
        ranges[k][1] = other.ranges[k][1];
    }
}

void HISTOGRAM::UpdatePeaks() {
    for (int k = 0; k < 4; ++k) {
        peaks[k] =
            tables[k] ? static_cast<int>(*std::max_element(tables[k], tables[k] + bin_count)) : 0;
    }
}

void HISTOGRAM::UpdateRanges() {
    const int bins = static_cast<int>(bin_count);
    for (int k = 0; k < 4; ++k) {
        const unsigned int* t = tables[k];
        // A null table starts first at bins, so both loops stop on their index test before t is
        // read. With counts only in bins 10 and 200 the two scans stop at 10 and 200.
        int first = t ? 0 : bins;
        while (first < bins && t[first] == 0) ++first;
        // Without any count first is bins and last stays bins - 1: an empty range.
        int last = bins - 1;
        while (last > first && t[last] == 0) --last;
        ranges[k][0] = first;
        ranges[k][1] = last;
    }
}

bool HistogramRows16(int band, const IntRect* rect, int, int, int channels, int, int stride,
                     unsigned char* pixels, void* user_data, const CSelectedRegion*, int, int,
                     ProgressCallback) {
    HistogramSlot& slot = static_cast<HistogramSlot*>(user_data)[band - 1];
    HISTOGRAM& h = slot.partial;
    if (!slot.used) {
        slot.used = true;
        h.Reset(slot.bins65536);
    }
    if (!h.tables[0]) return false;
    unsigned int* red = h.tables[HISTOGRAM_RED];
    unsigned int* green = h.tables[HISTOGRAM_GREEN];
    unsigned int* blue = h.tables[HISTOGRAM_BLUE];
    unsigned int* luminance = h.tables[HISTOGRAM_LUMINANCE];
    // A sample indexes a 65536-bin table directly; for 256 bins its high byte is the index, so
    // 65535 lands in bin 255.
    const int shift = h.bin_mode == 1 ? 0 : 8;
    for (int y = rect->top; y < rect->bottom; ++y) {
        const uint16_t* p = reinterpret_cast<const uint16_t*>(pixels + int64_t(y) * stride) +
                            size_t(rect->left) * channels;
        for (int x = rect->left; x < rect->right; ++x, p += channels) {
            // The half divisor added to the weighted sum rounds it to nearest. Pure red, 65535
            // with the other two at 0, gives (9798 x 65535 + 16384) >> 15 = 19596 without ROMM,
            // which is bin 76 of 256.
            const uint64_t b = p[slot.blue], g = p[slot.green], r = p[slot.red];
            // Both weight sets sum to one: the luminance stays within 0..65535.
            const uint64_t lum = slot.romm ? (18876 * r + 46654 * g + 6 * b + 32768) >> 16
                                           : (9798 * r + 19235 * g + 3735 * b + 16384) >> 15;
            ++luminance[lum >> shift];
            if (slot.luminance_only) continue;
            ++red[r >> shift];
            ++green[g >> shift];
            ++blue[b >> shift];
        }
    }
    return true;
}

// The allocation does not throw: on failure slots_ is null and Count, CountBand and Finish return
// false. The flags set here take effect later, when a band's first run sizes its table.
HistogramCounter::HistogramCounter(bool bins256, bool romm, bool luminance_only)
    : slots_(new (std::nothrow) HistogramSlot[kSlots]), bins256_(bins256) {
    for (int i = 0; slots_ && i < kSlots; ++i) {
        slots_[i].bins65536 = !bins256;
        slots_[i].romm = romm;
        slots_[i].luminance_only = luminance_only;
    }
}

HistogramCounter::~HistogramCounter() = default;

// Hands the executor only the rows asked for, renumbered from 0: Count(image, 100, 150) moves the
// pixel pointer down 100 rows and passes a height of 50, so the callback's row 0 is image row 100.
bool HistogramCounter::Count(const CImageDataInfo& image, int top, int bottom) {
    // The band callback reads three 16-bit samples per pixel.
    if (!slots_ || !image.IsValid(true) || image.bytes_per_channel != 2 || image.channels < 3 || top < 0 ||
        bottom > image.height || top >= bottom)
        return false;
    // The band callback finds row y at pixels + y x stride.
    if (!ParallelRows16(HistogramRows16, true, image.width, bottom - top, image.channels, image.stride,
                        image.GetPixels() + int64_t(top) * image.stride, slots_.get(), nullptr, nullptr))
        return false;
    pixels_ += int64_t(image.width) * (bottom - top);
    return true;
}

bool HistogramCounter::CountBand(int band, const IntRect& rect, int channels, int stride,
                                 const unsigned char* pixels) {
    if (!slots_ || band < 1 || band > kSlots || channels < 3 || !pixels) return false;
    if (rect.right <= rect.left || rect.bottom <= rect.top) return true;
    if (!HistogramRows16(band, &rect, 0, 0, channels, 0, stride, const_cast<unsigned char*>(pixels), slots_.get(),
                         nullptr, 0, 0, nullptr))
        return false;
    // Several bands may reach this line at once, so the total is atomic, unlike the tables, which
    // belong to one band each.
    pixels_ += int64_t(rect.right - rect.left) * (rect.bottom - rect.top);
    return true;
}

// Merging leaves the slots as they are, so counting can go on and a later Finish gives the larger
// totals. It must not overlap with counting, as it reads the tables without a lock.
bool HistogramCounter::Finish(HISTOGRAM& histogram) const {
    if (!slots_) return false;
    histogram.Reset(!bins256_);
    if (!histogram.tables[0]) return false;
    const size_t counters = size_t(4) * histogram.bin_count;
    for (int i = 0; i < kSlots; ++i) {
        if (!slots_[i].used) continue;
        const unsigned int* partial = slots_[i].partial.storage.data;
        for (size_t k = 0; k < counters; ++k) histogram.storage.data[k] += partial[k];
    }
    histogram.UpdatePeaks();
    histogram.UpdateRanges();
    histogram.pixel_count = static_cast<int>(pixels_.load());
    return true;
}

bool ComputeHistogram(HISTOGRAM& histogram, const CImageDataInfo& image, bool bins256, bool romm) {
    HistogramCounter counter(bins256, romm);
    // The && keeps Finish, which clears the histogram first, from running after a refused image.
    return counter.Count(image, 0, image.height) && counter.Finish(histogram);
}

bool MakeHistogramPreview(CImageDataInfo& target, const CImageDataInfo& source) {
    if (!source.IsValid(true)) {
        target.Empty();
        return false;
    }
    const int64_t pixels = int64_t(source.width) * source.height;
    if (pixels <= 0x22000) {
        target.CopyFrom(source);
        return target.IsValid(true);
    }
    // The pixel count falls with the square of the scale, hence the root. 6000 x 4000 is 24000000
    // pixels: s is about 0.0739 and the copy 443 x 296, or 131128 pixels.
    const float s = std::sqrt(131072.0f / static_cast<float>(pixels));
    const int width = static_cast<int>(std::nearbyint(static_cast<float>(source.width) * s));
    const int height = static_cast<int>(std::nearbyint(static_cast<float>(source.height) * s));
    // A very long thin image keeps at least one pixel across.
    return ResizeImage(source, target, std::max(width, 1), std::max(height, 1), RESIZE_AUTO,
                       nullptr);
}

}  // namespace ImageProcess
