#include "platform/imaging/jpeg_strips.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "platform/imaging/codec_io.h"

namespace platform::imaging::detail {

namespace {

// Below this many pixels a serial encode is quick enough, and small files
// (thumbnails among them) stay as they always were.
constexpr uint64_t kMinStripPixels = 2'000'000;
// A few strips per processor let the threads start while rows still come and
// leave little work after the last row.
constexpr uint32_t kStripsPerProcessor = 4;
constexpr uint32_t kMinStripMcuRows = 4;
constexpr uint32_t kMaxRestartInterval = 65535;
// Strips queued or running beyond the threads: the caller waits beyond that.
constexpr unsigned kQueuedStrips = 2;

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kSoi = 0xD8;
constexpr uint8_t kEoi = 0xD9;
constexpr uint8_t kSos = 0xDA;
constexpr uint8_t kSof0 = 0xC0;
constexpr uint8_t kSof1 = 0xC1;
constexpr uint8_t kRst0 = 0xD0;

// Offset of the scan data in a file of one scan (just past its SOS segment);
// 0 when the file is not such a file. `frame`, when given, is set to the
// offset of the frame header's segment (0 when there is none).
size_t ScanDataStart(const std::vector<uint8_t>& file, size_t* frame = nullptr) {
    if (file.size() < 4 || file[0] != kMarker || file[1] != kSoi) return 0;
    size_t at = 2;
    while (at + 4 <= file.size()) {
        if (file[at] != kMarker) return 0;
        const uint8_t marker = file[at + 1];
        const size_t length = Be16(&file[at + 2]);
        if (length < 2 || file.size() - at - 2 < length) return 0;
        if (frame && (marker == kSof0 || marker == kSof1) && length >= 8) *frame = at;
        at += 2 + length;
        if (marker == kSos) return at;
    }
    return 0;
}

bool EndsWithEoi(const std::vector<uint8_t>& file) {
    return file.size() >= 2 && file[file.size() - 2] == kMarker && file.back() == kEoi;
}

}  // namespace

JpegStripLayout FixedJpegStrips(uint32_t width, uint32_t mcu_width, uint32_t mcu_height, uint32_t mcu_rows) {
    if (mcu_width == 0 || mcu_height == 0 || mcu_rows == 0) return {};
    const uint64_t interval = (uint64_t(width) + mcu_width - 1) / mcu_width * mcu_rows;
    const uint64_t rows = uint64_t(mcu_rows) * mcu_height;
    if (interval > kMaxRestartInterval || rows > UINT32_MAX) return {};
    return {static_cast<uint32_t>(rows), static_cast<uint32_t>(interval)};
}

JpegStripLayout PlanJpegStrips(uint32_t width, uint32_t height, uint32_t mcu_width, uint32_t mcu_height,
                               unsigned processors) {
    if (processors < 2 || uint64_t(width) * height < kMinStripPixels || mcu_width == 0 || mcu_height == 0)
        return {};
    const uint64_t mcus_per_row = (uint64_t(width) + mcu_width - 1) / mcu_width;
    const uint64_t mcu_rows = (uint64_t(height) + mcu_height - 1) / mcu_height;
    const uint64_t most = kMaxRestartInterval / mcus_per_row;
    if (most == 0) return {};
    const uint64_t strips = uint64_t(processors) * kStripsPerProcessor;
    const uint64_t per_strip = std::min(std::max<uint64_t>((mcu_rows + strips - 1) / strips, kMinStripMcuRows), most);
    if (per_strip >= mcu_rows) return {};  // one strip: nothing to share out
    return FixedJpegStrips(width, mcu_width, mcu_height, static_cast<uint32_t>(per_strip));
}

JpegStripWriter::JpegStripWriter(JpegStripCompressor compress, uint32_t height, uint32_t strip_count,
                                 unsigned threads)
    : compress_(std::move(compress)), height_(height), max_threads_(std::max(1u, threads)), files_(strip_count) {}

JpegStripWriter::~JpegStripWriter() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        jobs_.clear();
    }
    queued_.notify_all();
    for (std::thread& t : threads_) t.join();
}

HRESULT JpegStripWriter::Submit(uint32_t index, std::vector<uint8_t>& rows, size_t row_bytes) {
    if (index >= files_.size() || row_bytes == 0 || rows.empty()) return E_INVALIDARG;
    std::unique_lock<std::mutex> hold(lock_);
    settled_.wait(hold, [&] { return FAILED(failure_) || in_flight_ < max_threads_ + kQueuedStrips; });
    if (FAILED(failure_)) return failure_;
    try {
        jobs_.push_back(Job{index, std::move(rows), row_bytes});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    rows.clear();
    if (!spare_.empty()) {
        rows.swap(spare_.back());
        spare_.pop_back();
    }
    ++in_flight_;
    if (threads_.size() < max_threads_ && threads_.size() < in_flight_) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::exception&) {
            // No further thread: those running take this strip too.
        }
    }
    if (threads_.empty()) {
        // Not a single thread to be had: the strip is compressed here.
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        hold.unlock();
        Run(job);
        hold.lock();
        return failure_;
    }
    hold.unlock();
    queued_.notify_one();
    return S_OK;
}

void JpegStripWriter::Work() {
    for (;;) {
        std::unique_lock<std::mutex> hold(lock_);
        queued_.wait(hold, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        hold.unlock();
        Run(job);
    }
}

void JpegStripWriter::Run(Job& job) {
    std::vector<uint8_t> file;
    HRESULT hr = S_OK;
    bool skip;
    {
        std::lock_guard<std::mutex> hold(lock_);
        skip = FAILED(failure_);
    }
    // After a failure the picture is lost: the strips left are not compressed.
    if (!skip) {
        try {
            hr = compress_(job.index, job.rows.data(), job.row_bytes,
                           static_cast<uint32_t>(job.rows.size() / job.row_bytes), &file);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        } catch (...) {
            hr = E_FAIL;
        }
    }
    job.rows.clear();
    {
        std::lock_guard<std::mutex> hold(lock_);
        try {
            spare_.push_back(std::move(job.rows));
        } catch (const std::bad_alloc&) {
            // Then the buffer goes with the job.
        }
        if (FAILED(hr) && SUCCEEDED(failure_)) failure_ = hr;
        if (SUCCEEDED(hr) && !skip) files_[job.index] = std::move(file);
        --in_flight_;
    }
    settled_.notify_all();
}

HRESULT JpegStripWriter::Finish(int fd) {
    {
        std::unique_lock<std::mutex> hold(lock_);
        settled_.wait(hold, [&] { return in_flight_ == 0; });
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    if (FAILED(failure_)) return failure_;
    return WriteJoinedJpegStrips(files_, height_, fd);
}

HRESULT WriteJoinedJpegStrips(std::vector<std::vector<uint8_t>>& files, uint32_t height, int fd) {
    if (files.empty() || height > 0xFFFF) return E_UNEXPECTED;
    std::vector<size_t> starts(files.size());
    size_t frame = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        starts[i] = ScanDataStart(files[i], i == 0 ? &frame : nullptr);
        if (starts[i] == 0 || !EndsWithEoi(files[i]) || starts[i] > files[i].size() - 2) return E_UNEXPECTED;
    }
    if (frame == 0) return E_UNEXPECTED;
    // Strip 0's frame header states the strip's height: the picture's replaces it.
    files[0][frame + 5] = static_cast<uint8_t>(height >> 8);
    files[0][frame + 6] = static_cast<uint8_t>(height);
    HRESULT hr = WriteFully(fd, files[0].data(), files[0].size() - 2);
    for (size_t i = 1; i < files.size() && SUCCEEDED(hr); ++i) {
        const uint8_t restart[2] = {kMarker, static_cast<uint8_t>(kRst0 + (i - 1) % 8)};
        hr = WriteFully(fd, restart, sizeof restart);
        if (SUCCEEDED(hr)) hr = WriteFully(fd, files[i].data() + starts[i], files[i].size() - 2 - starts[i]);
    }
    const uint8_t end[2] = {kMarker, kEoi};
    if (SUCCEEDED(hr)) hr = WriteFully(fd, end, sizeof end);
    return hr;
}

}  // namespace platform::imaging::detail
