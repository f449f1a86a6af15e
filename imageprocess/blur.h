// The imaging library's one Gaussian blur: the Young-van Vliet recursive filter
// (a third-order causal then anti-causal recursion along every line), first along
// the rows, then along the columns, so that the cost per pixel does not depend on
// the radius. Images with 1, 3 or 4 channels take the main path (in the
// destination itself over whole columns, else through a transposed
// intermediate); any other channel count takes the channel-pack path
// (blur_pack.cpp). Both run on the
// row-band executor and pick their line filters by the processor's features
// (AVX-512 on the main path for 16-bit samples, AVX, else SSE4.1, else the scalar
// reference); every path gives the same bits.
#pragma once

#include <cstdint>
#include <type_traits>

#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"
#include "imageprocess/row_executor.h"

namespace ImageProcess {

// Recursive-filter weights: b1..b3 already divided by b0, B = 1 - (b1 + b2 + b3),
// so a constant line passes unchanged.
struct GaussianCoefficients {
    double B = 0.0;
    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double b3 = 0.0;
};

// The weights for a Gaussian of standard deviation `sigma` (in double).
GaussianCoefficients GaussianCoefficientsFromSigma(double sigma);

// What every band of one main-path pass reads (on the caller's stack, read only).
struct RecursiveGaussianContext {
    const CImageDataInfo* source = nullptr;  // the pass reads its lines from here
    IntRect rect;  // left: position of the first output sample along each line;
                   // top: target column c reads source line c + max(0, top - margin)
    int margin = 0;  // ceil(max(radius, 2)): the reach of the filter
    GaussianCoefficients coefficients;
};

// Writes into `destination` the blur of the source rectangle (x, y, destination
// width, destination height). The destination must already have the source's
// channels and depth. radius >= 0 (sigma = radius / 4 on the main path); progress
// may be null. False when the rectangle misses the source, the images do not
// match, the radius is negative or not finite, or memory runs out. Where the
// rectangle reaches outside the source only the part inside is written. Source
// and destination may be one image (x = y = 0).
bool GaussianBlur(const CImageDataInfo& source, CImageDataInfo& destination, int x, int y,
                  double radius, ProgressCallback progress);

// Whole-image blurs of several sources of one size and format, each into its own
// destination of that size and format (or in place): the bits GaussianBlur gives each
// (1, 3 or 4 channels), in one pass over rows and one over columns for all of them,
// so that short blurs of small images keep every band thread busy. False as
// GaussianBlur would be for any of them.
struct GaussianJob {
    const CImageDataInfo* source;
    CImageDataInfo* destination;
    double radius;
};
bool GaussianBlurEach(const GaussianJob* jobs, int count);

// The main path (1, 3 or 4 channels), destination first; GaussianBlur calls it.
// A rectangle over whole source columns is blurred in the destination itself,
// any other through a transposed intermediate; `through_intermediate` takes the
// second way for every rectangle (tests compare the two).
bool RecursiveGaussianBlur(CImageDataInfo& destination, const CImageDataInfo& source, int x,
                           int y, float radius, ProgressCallback progress,
                           bool through_intermediate = false);

// The line filters of the main path: band callbacks of ParallelRows whose user
// data is a RecursiveGaussianContext. Each reads a group of source lines, filters
// them and writes them transposed, as columns of the target. They fail only when
// their line buffer cannot be had.
using RowBandFunction = std::remove_pointer_t<RowBandCallback>;
RowBandFunction GaussianLines8, GaussianLines16, GaussianLinesFloat;           // SSE4.1
RowBandFunction GaussianLines8Avx, GaussianLines16Avx, GaussianLinesFloatAvx;  // AVX
RowBandFunction GaussianLines16Avx512;  // AVX-512, 16-bit only
RowBandFunction GaussianLines8Reference, GaussianLines16Reference,
    GaussianLinesFloatReference;  // scalar, any processor
// The same two passes without the intermediate, for a rectangle that spans
// whole source columns: the row pass writes the target's rows from the
// source's, the column pass works in place. User data: a DirectGaussianPass.
struct DirectGaussianPass {
    const RecursiveGaussianContext* context = nullptr;
    int pass = 0;  // 0: rows, 1: columns
};
RowBandFunction GaussianDirect8, GaussianDirect16, GaussianDirectFloat;           // SSE4.1
RowBandFunction GaussianDirect8Avx, GaussianDirect16Avx, GaussianDirectFloatAvx;  // AVX
RowBandFunction GaussianDirect8Avx512, GaussianDirect16Avx512, GaussianDirectFloatAvx512;  // AVX-512
RowBandFunction GaussianDirect8Reference, GaussianDirect16Reference, GaussianDirectFloatReference;

// The main path's line filter for this processor (AVX-512 only for 16-bit
// samples).
RowBandCallback PickGaussianLineFilter(int bytes_per_channel);

// The rectangle (left, top, right, bottom) cut to a source of width x height, the
// sides worked out in 64 bits so that offsets near the int limits cannot wrap.
// False when nothing is left.
bool ClipToSource(IntRect& out, int64_t left, int64_t top, int64_t right, int64_t bottom,
                  int width, int height);

// The kernel of a set of three (8-bit, 16-bit, float; by bytes per channel: 4
// float, 2 16-bit, anything else 8-bit) for this processor: the AVX-512 one
// where a set is given and holds one for the depth, else AVX, else the SSE
// level `sse_feature`, else the scalar reference.
template <class Kernel>
Kernel PickBlurKernel(int bytes_per_channel, const Kernel (&avx)[3], const Kernel (&sse)[3],
                      unsigned sse_feature, const Kernel (&reference)[3],
                      const Kernel (*avx512)[3] = nullptr);

}  // namespace ImageProcess
