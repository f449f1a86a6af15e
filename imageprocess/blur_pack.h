// The channel-pack path of the Gaussian blur, for any number of channels per
// pixel: no transposition; the row pass filters S rows of one channel at a time,
// the column pass S neighbouring samples of a row whatever channel they belong
// to. Its sigma puts the radius where the Gaussian has fallen to 1/2560 of its
// peak. GaussianBlur takes it for sources with a channel count other than 1, 3 or 4.
#pragma once

#include <type_traits>

#include "imageprocess/blur.h"

namespace ImageProcess {

// Fills `c` for a Gaussian that reaches `level` (a fraction of its peak) at
// `radius`: sigma = sqrt(radius^2 / (-2 ln level)).
void ComputeGaussianCoefficients(GaussianCoefficients& c, double radius, double level);

// Positions along the lines one band filters, for line length L, first output
// position F, output count c and margin m.
struct GaussianLineGeometry {
    int G;          // end of the outputs, F + c
    int start;      // first real sample read, max(0, F - m - 3)
    int lead;       // F - start
    int e;          // seed positions before `start`, min(3, start - (F - m - 3))
    int P;          // first buffer position, start - e
    int H;          // end of the real samples, min(L, E)
    int tail;       // H - G
    int extension;  // positions past the line that repeat its last sample, E - H
    int count;      // buffer entries, E - P
    int E;          // end of the filtered range, G + m + 3
};
GaussianLineGeometry ComputeGaussianLineGeometry(int L, int F, int c, int m);

struct GaussianPackContext {
    unsigned char pass = 0;  // 0: rows, 1: columns
    int margin = 0;          // ceil(radius)
    GaussianCoefficients coefficients;
};

// Band callbacks of ParallelRowsPair; user data: a GaussianPackContext.
using RowBandPairFunction = std::remove_pointer_t<RowBandPairCallback>;
RowBandPairFunction GaussianPack8, GaussianPack16, GaussianPackFloat;           // SSE
RowBandPairFunction GaussianPack8Avx, GaussianPack16Avx, GaussianPackFloatAvx;  // AVX
RowBandPairFunction GaussianPack8Reference, GaussianPack16Reference,
    GaussianPackFloatReference;  // scalar

// The pack path itself: blur of the source rectangle (x, y, destination size).
bool ChannelPackGaussianBlur(const CImageDataInfo& source, CImageDataInfo& destination, int x,
                             int y, double radius, ProgressCallback progress);

}  // namespace ImageProcess
