// The row-band executor: runs a band callback over an image (or a target and a
// source image) cut into bands of whole 16-line groups, each band on a thread
// of its own at the caller's priority (threads are kept for later calls of the
// same priority), and returns when every band has ended.
// At most 16 bands and one per processor (one fewer off the UI thread); with a
// single band allowed the callback runs inline on the calling thread.
//
// Rows are addressed through the stride: row y of an image with stride s > 0
// begins at pixels + s x y; a negative stride means rows stored bottom-up, row y
// beginning at pixels + |s| x (height - 1 - y) (RowAddress below).
#pragma once

#include <cstdint>
#include <cstdlib>

#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"
#include "platform/base/win_types.h"

namespace ImageProcess {

// The band callback of the one-image executors. `band` (1..band count) names the
// band, `rect` the part of the target this call must process; it writes only
// inside it. Region offsets are always 0 here. `progress` is the caller's only
// for the last band, null for the others.
typedef bool (*RowBandCallback)(int band, const IntRect* rect, int width, int height, int channels,
                                int bytes_per_pixel, int stride, unsigned char* pixels,
                                void* user_data, const CSelectedRegion* region, int region_x,
                                int region_y, ProgressCallback progress);

// The band callback of the pair executors. `rect` is in target coordinates;
// target pixel (tx, ty) corresponds to source pixel (tx + source_x, ty + source_y);
// region point (rx, ry) lies at source position (rx + region_x, ry + region_y).
// The source, the region and the user data are shared between bands: read only.
typedef bool (*RowBandPairCallback)(int band, const IntRect* rect, int width, int height,
                                    int channels, int bytes_per_pixel, int stride,
                                    unsigned char* pixels, int source_width, int source_height,
                                    int source_channels, int source_bytes_per_pixel,
                                    int source_stride, const unsigned char* source_pixels,
                                    int source_x, int source_y, void* user_data,
                                    const CSelectedRegion* region, int region_x, int region_y,
                                    ProgressCallback progress);

// Start of row y of an image `height` rows high (negative stride: bottom-up rows).
inline unsigned char* RowAddress(void* pixels, int stride, int height, int y) {
    const int64_t row = stride >= 0 ? int64_t(y) : int64_t(height) - 1 - y;
    return static_cast<unsigned char*>(pixels) + row * std::llabs(int64_t(stride));
}
inline const unsigned char* RowAddress(const void* pixels, int stride, int height, int y) {
    return RowAddress(const_cast<void*>(pixels), stride, height, y);
}

// While one lives, executor calls made on its thread cut their work into a few
// pieces per band thread, and each thread takes the next piece when it ends
// its last: a band of costly pixels no longer keeps the others waiting. A
// callback is then called once per piece, with the number of the thread that
// runs it as its band (1..thread count; a thread's calls come one after
// another), and progress goes to no callback: the executor reports the share
// of the work done, one report at a time. Only for callbacks that write
// nothing by band number, or add to what they wrote there before.
class BalancedBands {
public:
    BalancedBands();
    ~BalancedBands();
    BalancedBands(const BalancedBands&) = delete;
    BalancedBands& operator=(const BalancedBands&) = delete;
};

// Logical processors this process may use (the platform's count, which tests can
// override), at least 1.
int GetProcessorCount();
// The thread recorded as the UI thread; the executor records the thread that runs
// the program's static initialisers, and the application records its UI thread
// again at start-up.
DWORD GetUiThreadId();

// One-image executors by sample type of the target (8-bit, 16-bit, float); they
// differ only in the bytes per pixel handed to the callback. `rows` false cuts
// column bands. The work area is the target cut to the region's rectangle when a
// region is given. False for a missing callback or pixels, a non-positive size,
// channel count or stride, an unusable region, or when any band fails (the other
// bands still run to their end); true without any call when the region misses
// the target.
using RowsExecutor = bool(RowBandCallback callback, bool rows, int width, int height, int channels,
                          int stride, void* pixels, void* user_data, const CSelectedRegion* region,
                          ProgressCallback progress);
RowsExecutor ParallelRows8;
RowsExecutor ParallelRows16;
RowsExecutor ParallelRowsFloat;

// Picks the one-image executor by the target's bytes per channel (2: 16-bit,
// 4: float, anything else: 8-bit).
bool ParallelRows(RowBandCallback callback, bool rows, CImageDataInfo& target, void* user_data,
                  const CSelectedRegion* region, ProgressCallback progress);

// Pair executors, named target-from-source by sample type. The source stride may
// be negative (not 0); the target's must be positive. The work area is the target,
// cut to the region's rectangle moved by (region_x - source_x, region_y - source_y)
// when a region is given. The source is not clipped: callbacks read it at the
// band's coordinates plus (source_x, source_y).
using PairExecutor = bool(RowBandPairCallback callback, bool rows, int width, int height,
                          int channels, int stride, void* pixels, int source_width,
                          int source_height, int source_channels, int source_stride,
                          const void* source_pixels, int source_x, int source_y, void* user_data,
                          const CSelectedRegion* region, int region_x, int region_y,
                          ProgressCallback progress);
PairExecutor ParallelRowsPair8From8;
PairExecutor ParallelRowsPair8From16;
PairExecutor ParallelRowsPair8FromFloat;
PairExecutor ParallelRowsPair16From8;
PairExecutor ParallelRowsPair16From16;
PairExecutor ParallelRowsPair16FromFloat;
PairExecutor ParallelRowsPairFloatFrom8;
PairExecutor ParallelRowsPairFloatFrom16;
PairExecutor ParallelRowsPairFloatFromFloat;

// Picks the pair executor by the target's and the source's bytes per channel.
bool ParallelRowsPair(RowBandPairCallback callback, bool rows, CImageDataInfo& target,
                      const CImageDataInfo& source, int source_x, int source_y, void* user_data,
                      const CSelectedRegion* region, int region_x, int region_y,
                      ProgressCallback progress);

// Raw buffers with a four-channel target (bytes per channel 2: 16-bit, anything
// else 8-bit): row bands, no user data, no region, no progress.
bool ParallelRowsPairBGRA(RowBandPairCallback callback, int width, int height,
                          int bytes_per_channel, int stride, void* pixels, int source_width,
                          int source_height, int source_channels, int source_bytes_per_channel,
                          int source_stride, const void* source_pixels, int source_x, int source_y);

}  // namespace ImageProcess
