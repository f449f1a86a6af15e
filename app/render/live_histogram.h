// The histogram of a gesture's live frames: made on the render thread from the frame just
// rendered (no second develop), at most ten times a second, and handed to the UI thread,
// which shows the newest. While the user drags a slider the histograms follow the picture;
// the step at the release recomputes them from the whole photo.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "imageprocess/histogram.h"
#include "imageprocess/image_buffer.h"

class CLiveHistogram {
public:
    static constexpr uint64_t kIntervalMs = 100;
    // Milliseconds of a steady clock (a test gives its own).
    using Clock = std::function<uint64_t()>;

    explicit CLiveHistogram(Clock clock = SteadyMilliseconds);

    // A gesture begins: its first frame is counted at once.
    void Restart();
    // Render thread: a frame was rendered. True when its histogram was made, 100 ms or more
    // after the one before; the UI thread should then take it.
    bool OfferFrame(const CImageDataInfo& frame);
    // UI thread: the newest histogram not taken yet; false when there is none.
    bool Take(ImageProcess::HISTOGRAM& out);
    // Histograms made since construction.
    int MadeCount() const;

    static uint64_t SteadyMilliseconds();

private:
    Clock clock_;
    mutable std::mutex lock_;
    bool started_ = false;
    uint64_t last_ms_ = 0;
    bool fresh_ = false;
    int made_ = 0;
    ImageProcess::HISTOGRAM newest_;
};
