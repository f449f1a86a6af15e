// Small histograms for the graph controls' tests: counts put into chosen bins.
#pragma once

#include <initializer_list>

#include "imageprocess/histogram.h"

namespace gtest_graphs {

struct Bin {
    int channel;  // ImageProcess::HISTOGRAM_RED .. HISTOGRAM_LUMINANCE
    int bin;
    unsigned count;
};

// A 256-bin histogram of pixel_count pixels holding the counts; peaks updated.
inline void MakeHistogram(ImageProcess::HISTOGRAM& h, int pixel_count, std::initializer_list<Bin> bins) {
    h.Reset(false);
    for (const Bin& b : bins) h.tables[b.channel][b.bin] += b.count;
    h.pixel_count = pixel_count;
    h.UpdatePeaks();
    h.UpdateRanges();
}

}  // namespace gtest_graphs
