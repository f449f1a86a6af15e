// Red, green, blue and luminance histograms of 16-bit blue-green-red images,
// with 256 bins (value >> 8) for display or 65536 bins for raw analysis. Counting
// runs on the row-band executor, one partial histogram per band, merged on the
// calling thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "imageprocess/image_buffer.h"
#include "imageprocess/row_executor.h"
#include "utils/containers.h"

namespace ImageProcess {

enum : int {
    HISTOGRAM_RED = 0,
    HISTOGRAM_GREEN = 1,
    HISTOGRAM_BLUE = 2,
    HISTOGRAM_LUMINANCE = 3,
};

struct HISTOGRAM {
    int bin_mode = 0;                     // 0: 256 bins; 1: 65536 bins
    unsigned int bin_count = 0;           // 256 or 65536
    fast_array<unsigned int, 1> storage;  // the four tables, one after another
    unsigned int* tables[4] = {};         // red, green, blue, luminance (HISTOGRAM_*)
    int peaks[4] = {};                    // largest count of each table
    int ranges[4][2] = {};                // first and last non-empty bin; (bin count,
                                          // bin count - 1) for an empty table
    int pixel_count = 0;

    // 256 bins, all counters 0.
    HISTOGRAM();
    HISTOGRAM(const HISTOGRAM&) = delete;
    HISTOGRAM& operator=(const HISTOGRAM&) = delete;

    // Sets the bin mode, points the tables into the storage (reallocated only when
    // the size changes) and clears counters, peaks, ranges and the pixel count.
    // When the storage cannot be had the histogram is left without tables.
    void Reset(bool bins65536);
    // Becomes a copy of `other`, bin mode included.
    void CopyFrom(const HISTOGRAM& other);
    void UpdatePeaks();
    void UpdateRanges();
};

// Counts `image` (16-bit, at least 3 channels in blue, green, red order; a
// fourth is not read) into `histogram`: 256 bins when `bins256`, else 65536;
// luminance with the ROMM RGB weights when `romm`, else BT.601. False, the
// histogram unchanged, for any other image or when counting fails.
bool ComputeHistogram(HISTOGRAM& histogram, const CImageDataInfo& image, bool bins256, bool romm);

struct HistogramSlot;

// ComputeHistogram of an image whose rows are ready in turn: each run of rows is
// counted once, as soon as it is final, and Finish then gives what
// ComputeHistogram gives for every row counted. The per-band tables are kept
// between runs, so a run costs only its own pixels.
class HistogramCounter {
public:
    // `luminance_only`: only the luminance table is counted (the others stay
    // empty), for callers that read nothing else; a quarter of the work.
    HistogramCounter(bool bins256, bool romm, bool luminance_only = false);
    ~HistogramCounter();
    HistogramCounter(const HistogramCounter&) = delete;
    HistogramCounter& operator=(const HistogramCounter&) = delete;

    // Rows [top, bottom) of `image` (16-bit, at least 3 channels, as
    // ComputeHistogram). False, nothing counted, for another image or a range
    // outside it, or when counting fails.
    bool Count(const CImageDataInfo& image, int top, int bottom);
    // From inside a band callback of the row executor, band `band` (1..16) of
    // its call: counts the band's rectangle of the rows it was handed (16-bit,
    // at least 3 channels, row y at pixels + y x stride). Bands of one call may
    // count at once; calls follow each other.
    bool CountBand(int band, const IntRect& rect, int channels, int stride, const unsigned char* pixels);
    // The counts so far into `histogram`, with its peaks, ranges and pixel count.
    // False, the histogram unchanged, when its tables cannot be had.
    bool Finish(HISTOGRAM& histogram) const;

private:
    std::unique_ptr<HistogramSlot[]> slots_;
    bool bins256_;
    std::atomic<int64_t> pixels_{0};
};

// The band callback of ComputeHistogram; user data: its 16 band slots.
bool HistogramRows16(int band, const IntRect* rect, int width, int height, int channels,
                     int bytes_per_pixel, int stride, unsigned char* pixels, void* user_data,
                     const CSelectedRegion* region, int region_x, int region_y,
                     ProgressCallback progress);

// The copy that is histogrammed: the source itself up to 139264 pixels, larger
// images resized (RESIZE_AUTO) to about 131072 pixels with their aspect kept.
// False when the copy or the resize fails.
bool MakeHistogramPreview(CImageDataInfo& target, const CImageDataInfo& source);

}  // namespace ImageProcess
