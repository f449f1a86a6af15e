// A large JPEG compressed as strips of whole MCU rows on several threads and
// joined into one baseline file: the restart interval is the MCUs of a strip,
// so each strip's scan data, which starts from empty DC predictors and an
// empty bit buffer and ends padded to a byte, is exactly one restart interval.
// The first strip gives the headers (with the DRI, and the picture's height in
// place of its own) and its scan data, every later one its scan data after an
// RST marker, then one EOI: the file decodes to the pixels a serial encode
// gives. Internal to the imaging layer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/imaging/codec.h"

namespace platform::imaging::detail {

// How a picture is cut: `rows` per strip (whole MCU rows; the last strip may be
// shorter) with `restart_interval` MCUs each. rows == 0: one serial encode.
struct JpegStripLayout {
    uint32_t rows = 0;
    uint32_t restart_interval = 0;
};

// Strips of `mcu_rows` MCU rows; serial when that is more MCUs than a restart
// interval can count.
JpegStripLayout FixedJpegStrips(uint32_t width, uint32_t mcu_width, uint32_t mcu_height, uint32_t mcu_rows);

// The strips of a width x height picture whose MCU is mcu_width x mcu_height
// pixels, for `processors` threads: a few strips per processor, each a few MCU
// rows high and within the 65535 MCUs a restart interval can count. Serial for
// pictures under about 2 MP, for a single processor, and where even one MCU row
// is more than an interval can count.
JpegStripLayout PlanJpegStrips(uint32_t width, uint32_t height, uint32_t mcu_width, uint32_t mcu_height,
                               unsigned processors);

// Compresses strip `index` (rows packed `row_bytes` apart, `count` of them) into
// a whole JPEG file in `out`; strip 0's file carries the headers of the whole
// picture. Called on the writer's threads, several at once.
using JpegStripCompressor =
    std::function<HRESULT(uint32_t index, const uint8_t* rows, size_t row_bytes, uint32_t count,
                          std::vector<uint8_t>* out)>;

// Runs the strips' compression on up to `threads` threads while the caller
// hands in the next strips, and writes the joined file at the end. Blocks a
// caller that gets too far ahead of the threads, so that only a few strips'
// rows are held at once. A failing strip fails the whole picture.
class JpegStripWriter {
public:
    // The strips of a picture `height` rows high.
    JpegStripWriter(JpegStripCompressor compress, uint32_t height, uint32_t strip_count, unsigned threads);
    // Stops the threads (strips not begun are dropped) and waits for them.
    ~JpegStripWriter();
    JpegStripWriter(const JpegStripWriter&) = delete;
    JpegStripWriter& operator=(const JpegStripWriter&) = delete;

    // Takes strip `index`'s rows (strips come in order, each once) and leaves
    // in `rows` an empty buffer, one a compressed strip no longer needs when
    // there is one (its pages are in memory already). Returns the failure of
    // any strip compressed so far, else S_OK.
    HRESULT Submit(uint32_t index, std::vector<uint8_t>& rows, size_t row_bytes);
    // Waits for every strip and writes the joined file to `fd`: S_OK, the first
    // failing strip's error, or the OS error of the write.
    HRESULT Finish(int fd);

private:
    struct Job {
        uint32_t index;
        std::vector<uint8_t> rows;
        size_t row_bytes;
    };
    void Work();
    void Run(Job& job);

    JpegStripCompressor compress_;
    uint32_t height_;
    unsigned max_threads_;
    std::vector<std::vector<uint8_t>> files_;
    std::mutex lock_;
    std::condition_variable queued_;   // a job or the stop for the threads
    std::condition_variable settled_;  // a job ended
    std::deque<Job> jobs_;
    std::vector<std::vector<uint8_t>> spare_;  // row buffers to use again
    unsigned in_flight_ = 0;  // queued or running
    HRESULT failure_ = S_OK;  // the first strip's that failed
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Writes strip files as one picture `height` rows high: strip 0 without its EOI
// and with `height` in its frame header, each later strip's scan data (after
// its SOS segment, before its EOI) preceded by RST(n mod 8) for the n-th
// restart, then one EOI. E_UNEXPECTED for a strip that is not a file of one
// scan (or strip 0 without a baseline frame header); the OS error of a write.
HRESULT WriteJoinedJpegStrips(std::vector<std::vector<uint8_t>>& files, uint32_t height, int fd);

// A JPEG encoder whose strips are `mcu_rows` MCU rows high whatever the size of
// the picture (0: always serial), for tests that compare the two paths.
std::unique_ptr<BitmapEncoder> CreateJpegEncoderWithStrips(uint32_t mcu_rows);

}  // namespace platform::imaging::detail
