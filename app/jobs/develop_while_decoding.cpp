#include "app/jobs/develop_while_decoding.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "develop/noise_reduction.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/row_executor.h"
#include "platform/imaging/page_advice.h"
#include "platform/thread/system_info.h"

namespace LVCTRL {

namespace {

// Rows converted at a time: two 16-row groups for every band thread (one per
// processor but one, off the UI thread), so that the bands of a run are equal,
// and few enough that the last run after the decode is short.
int RowsPerRun() {
    const int processors = ImageProcess::GetProcessorCount();
    return 32 * std::clamp(processors > 1 ? processors - 1 : 1, 1, 16);
}

// Runs of decoded rows that may wait for the thread before the decode waits too.
constexpr int kRunsAhead = 4;

}  // namespace

CDevelopWhileDecoding::CDevelopWhileDecoding(CImageDataInfo& develop, CImageDataInfo& source,
                                             const ImageFile::IMAGE_FILE_DATA& record)
    : develop_(develop), source_(source), record_(record) {}

CDevelopWhileDecoding::~CDevelopWhileDecoding() { Stop(true); }

void CDevelopWhileDecoding::Stop(bool abandon) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        ending_ = true;
        abandon_ = abandon_ || abandon;
    }
    changed_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void CDevelopWhileDecoding::RowsDecoded(const CImageDataInfo& decoded, int rows) {
    if (rows < 0) {
        Stop(true);
        return;
    }
    if (!asked_) {
        asked_ = true;
        decoded_ = &decoded;
        // Short of memory with the decoded picture there: the caller develops it after
        // the decode, when it is freed on the way.
        const int step = ImageProcess::NoiseSampleStep(decoded.height);
        if (!develop_.Create(decoded.width, decoded.height, 3, 2) ||
            !source_.Create(decoded.width, decoded.height, 3, 2) ||
            !strip_.Create(decoded.width, std::min(RowsPerRun(), decoded.height), 3, 2) ||
            !noise_rows_.Create(decoded.width, (decoded.height + step - 1) / step, 3, 2)) {
            develop_.Empty();
            source_.Empty();
            strip_.Empty();
            noise_rows_.Empty();
            return;
        }
        // The runs take the decoding thread's priority, and with it its band threads.
        const int priority = platform::GetThreadPriorityLevel();
        try {
            thread_ = std::thread([this, priority] {
                platform::SetThreadPriorityLevel(priority);
                Run();
                {
                    std::lock_guard<std::mutex> hold(mutex_);
                    stopped_ = true;
                }
                caught_up_.notify_all();
            });
        } catch (const std::system_error&) {
            // Called from inside the codec: nothing may be thrown through it.
            develop_.Empty();
            source_.Empty();
            strip_.Empty();
            noise_rows_.Empty();
            return;
        }
        started_ = true;
    }
    if (!started_) return;
    std::unique_lock<std::mutex> hold(mutex_);
    decoded_rows_ = rows;
    changed_.notify_one();
    // Rows decoded far ahead of the runs would all be in memory at once.
    const int ahead = kRunsAhead * RowsPerRun();
    caught_up_.wait(hold, [&] { return stopped_ || rows - developed_rows_ <= ahead; });
}

void CDevelopWhileDecoding::Run() {
    using namespace ImageProcess::ColorProfile;
    const CImageDataInfo& decoded = *decoded_;
    const Profile* working = GetCameraRgbProfile();
    const TransformSet* set = working ? GetTransformSet(record_.colorProfile, *working) : nullptr;
    const bool hdr = record_.hdr != 0;
    const int run = RowsPerRun();
    for (;;) {
        int end;
        {
            std::unique_lock<std::mutex> hold(mutex_);
            changed_.wait(hold, [&] { return ending_ || decoded_rows_ - done_rows_ >= run; });
            if (abandon_) return;
            end = ending_ ? decoded_rows_ : done_rows_ + (decoded_rows_ - done_rows_) / run * run;
        }
        if (end <= done_rows_) return;
        const int top = done_rows_;
        // The develop rows of a run pass through one strip, whose pages stay in use.
        for (int at = top; at < end; at += strip_.height) {
            const int bottom = std::min(end, at + strip_.height);
            if (!ImageProcess::ColorProfile::ConvertPixels(
                    strip_.width, bottom - at, 3, 2, strip_.stride, strip_.GetPixels(), decoded.width, decoded.height,
                    decoded.channels, decoded.bytes_per_channel, decoded.stride, decoded.GetPixels(), 0, at, set,
                    nullptr) ||
                !ImageProcess::PreToneStrip(source_, at, bottom, strip_, hdr, &counted_)) {
                run_failed_ = true;
                return;
            }
            KeepNoiseRows(at, bottom);
        }
        // Nothing reads these decoded rows again.
        platform::imaging::ReleasePages(decoded.GetPixels() + int64_t(top) * decoded.stride,
                                        size_t(end - top) * size_t(decoded.stride));
        done_rows_ = end;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            developed_rows_ = end;
        }
        caught_up_.notify_all();
    }
}

void CDevelopWhileDecoding::KeepNoiseRows(int top, int end) {
    const int step = ImageProcess::NoiseSampleStep(develop_.height);
    const size_t bytes = size_t(develop_.width) * 3 * 2;
    for (int y = (top + step - 1) / step * step; y < end; y += step)
        std::memcpy(noise_rows_.GetPixelPtr(0, y / step), strip_.GetPixelPtr(0, y - top), bytes);
}

bool CDevelopWhileDecoding::EstimateNoise(double* luma, double* chroma) const {
    return ImageProcess::EstimateNoiseLevelsOfSampledRows(noise_rows_, luma, chroma);
}

int CDevelopWhileDecoding::Finish(RAW_TONE_DATA& tone) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        decoded_rows_ = decoded_->height;
    }
    Stop(false);
    if (run_failed_ || done_rows_ != decoded_->height) return -1;
    ImageProcess::HISTOGRAM histogram;
    const bool made = counted_.Finish(histogram) && ImageProcess::FinishRawToneData(tone, histogram, record_.hdr != 0);
    return made ? 0 : -1;
}

}  // namespace LVCTRL
