/*
 * Turns rendered frames into histograms at a limited rate and keeps the newest until it is taken.
 * OfferFrame claims its interval under the lock, counts outside it and locks again to publish, so
 * Take waits only for short copies.
 */
#include "app/render/live_histogram.h"

#include <chrono>

CLiveHistogram::CLiveHistogram(Clock clock) : clock_(std::move(clock)) {}

uint64_t CLiveHistogram::SteadyMilliseconds() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

void CLiveHistogram::Restart() {
    std::lock_guard<std::mutex> hold(lock_);
    started_ = false;
    fresh_ = false;
}

bool CLiveHistogram::OfferFrame(const CImageDataInfo& frame) {
    const uint64_t now = clock_();
    {
        std::lock_guard<std::mutex> hold(lock_);
        // After a claim at 1000 ms, a frame at 1099 is refused and one at 1100 is counted. A count
        // that fails still uses up its interval.
        if (started_ && now - last_ms_ < kIntervalMs) return false;
        // Claimed before the counting: a frame that arrives meanwhile is not counted too.
        started_ = true;
        last_ms_ = now;
    }
    ImageProcess::HISTOGRAM counted;
    if (!ImageProcess::ComputeHistogram(counted, frame, true, false)) return false;
    std::lock_guard<std::mutex> hold(lock_);
    newest_.CopyFrom(counted);
    fresh_ = true;
    ++made_;
    return true;
}

bool CLiveHistogram::Take(ImageProcess::HISTOGRAM& out) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!fresh_) return false;
    out.CopyFrom(newest_);
    fresh_ = false;
    return true;
}

int CLiveHistogram::MadeCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return made_;
}
