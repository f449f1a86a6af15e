// JPEGs compressed in strips on several threads: the joined file decodes, with
// no warning, to exactly the pixels of a serial encode, for every sampling and
// input layout and for sizes that are not whole MCUs or whole strips; it carries
// the DRI and RST0..7 in turn, the profile and the density once; small pictures
// stay serial; a strip or a write that fails fails the encode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/imaging/codec.h"
#include "platform/imaging/codec_io.h"
#include "platform/imaging/jpeg_strips.h"
#include "platform/imaging/tests/codec_test_util.h"
#include "platform/thread/system_info.h"

namespace {

namespace img = platform::imaging;
namespace detail = platform::imaging::detail;
using codec_test::TempDir;

constexpr uint32_t kAllRows = UINT32_MAX;

// Smooth gradients crossing the picture with grain on top, as in a photograph;
// every channel different. Rows packed, `channels` bytes a pixel.
std::vector<uint8_t> PhotoRows(uint32_t width, uint32_t height, uint32_t channels) {
    std::mt19937 noise(width * 31 + height);
    std::vector<uint8_t> rows(size_t(width) * height * channels);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < channels; ++c) {
                const double u = double(x) / width, v = double(y) / height;
                const double tone = 128 + 80 * std::sin(5.0 * u + 2.0 * c) * std::cos(3.0 * v - c) + 30 * u * v;
                const int grain = int(noise() % 25) - 12;
                rows[(size_t(y) * width + x) * channels + c] =
                    static_cast<uint8_t>(std::clamp(int(tone) + grain, 0, 255));
            }
    return rows;
}

uint32_t Channels(const GUID& format) {
    if (format == img::GUID_WICPixelFormat8bppGray) return 1;
    if (format == img::GUID_WICPixelFormat32bppBGR) return 4;
    return 3;
}

struct Picture {
    GUID format;
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> rows;
};

Picture MakePicture(const GUID& format, uint32_t width, uint32_t height) {
    return {format, width, height, PhotoRows(width, height, Channels(format))};
}

struct Facts {
    double dpi_x = 96.0;
    double dpi_y = 96.0;
    std::vector<uint8_t> icc;
};

// Writes `p` through `e` to `path`, `per_call` rows a WritePixels call.
HRESULT EncodeWith(std::unique_ptr<img::BitmapEncoder> e, const Picture& p, const std::string& path,
                   const img::EncoderOptions& options, uint32_t per_call, const Facts& facts = {}) {
    HRESULT hr;
    if (FAILED(hr = e->Initialize(path, options))) return hr;
    if (FAILED(hr = e->SetSize(p.width, p.height))) return hr;
    GUID format = p.format;
    if (FAILED(hr = e->SetPixelFormat(&format))) return hr;
    if (!(format == p.format)) return E_INVALIDARG;
    if (FAILED(hr = e->SetResolution(facts.dpi_x, facts.dpi_y))) return hr;
    if (!facts.icc.empty()) {
        img::ColorContext profile;
        if (FAILED(hr = profile.InitializeFromMemory(facts.icc.data(), uint32_t(facts.icc.size())))) return hr;
        if (FAILED(hr = e->SetColorContext(profile))) return hr;
    }
    const size_t row = size_t(p.width) * Channels(p.format);
    for (uint32_t y = 0; y < p.height && SUCCEEDED(hr);) {
        const uint32_t n = std::min(per_call, p.height - y);
        // A copy that dies with the call, as the writer's rows may.
        std::vector<uint8_t> rows(p.rows.begin() + y * row, p.rows.begin() + (y + n) * row);
        hr = e->WritePixels(n, uint32_t(row), rows.data());
        y += n;
    }
    return FAILED(hr) ? hr : e->Commit();
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct StrictError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// The file decoded by libjpeg itself, grey or RGB; fails the test on an error
// and on any warning (a lost restart marker or a bad padding is only warned of).
std::vector<uint8_t> DecodeStrictly(const std::vector<uint8_t>& file, const char* what) {
    StrictError err;
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<StrictError*>(c->err)->jump, 1); };
    err.pub.output_message = [](j_common_ptr) {};
    std::vector<uint8_t> pixels;
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        ADD_FAILURE() << what << ": libjpeg refuses the file";
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const size_t row = size_t(cinfo.output_width) * cinfo.output_components;
    pixels.resize(row * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW at = pixels.data() + row * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &at, 1);
    }
    jpeg_finish_decompress(&cinfo);
    EXPECT_EQ(err.pub.num_warnings, 0) << what;
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

struct Marker {
    uint8_t code;
    size_t at;
    uint32_t value;  // DRI: the interval
};

// The file's markers in order: the segments up to the scan, then those inside
// and after the scan data (stuffed zeros skipped).
std::vector<Marker> Markers(const std::vector<uint8_t>& f) {
    std::vector<Marker> out;
    size_t at = 0;
    bool in_scan = false;
    while (at + 1 < f.size()) {
        if (in_scan) {
            if (f[at] == 0xFF && f[at + 1] != 0x00) {
                out.push_back({f[at + 1], at, 0});
                at += 2;
            } else {
                ++at;
            }
            continue;
        }
        if (f[at] != 0xFF) {
            ADD_FAILURE() << "no marker at " << at;
            return out;
        }
        const uint8_t code = f[at + 1];
        if (code == 0xD8) {
            out.push_back({code, at, 0});
            at += 2;
            continue;
        }
        const size_t length = img::detail::Be16(&f[at + 2]);
        out.push_back({code, at, code == 0xDD ? img::detail::Be16(&f[at + 4]) : 0u});
        at += 2 + length;
        in_scan = code == 0xDA;
    }
    return out;
}

size_t Count(const std::vector<Marker>& markers, uint8_t code) {
    return size_t(std::count_if(markers.begin(), markers.end(), [&](const Marker& m) { return m.code == code; }));
}

// SOI first, one DRI of `interval`, one scan, RST0..7 in turn between `strips`
// strips, one EOI at the very end and nothing else in the scan data.
void ExpectStripMarkers(const std::vector<uint8_t>& file, uint32_t interval, uint32_t strips, const char* what) {
    const std::vector<Marker> m = Markers(file);
    ASSERT_GE(m.size(), 3u) << what;
    EXPECT_EQ(m.front().code, 0xD8) << what;
    EXPECT_EQ(Count(m, 0xD8), 1u) << what;
    ASSERT_EQ(Count(m, 0xDD), 1u) << what;
    for (const Marker& k : m) {
        if (k.code == 0xDD) {
            EXPECT_EQ(k.value, interval) << what;
        }
    }
    EXPECT_EQ(Count(m, 0xDA), 1u) << what;
    size_t sos = 0;
    while (m[sos].code != 0xDA) ++sos;
    ASSERT_EQ(m.size() - sos - 1, size_t(strips)) << what << ": restarts and EOI after the scan header";
    for (uint32_t i = 0; i + 1 < strips; ++i) EXPECT_EQ(m[sos + 1 + i].code, 0xD0 + i % 8) << what << " restart " << i;
    EXPECT_EQ(m.back().code, 0xD9) << what;
    EXPECT_EQ(m.back().at, file.size() - 2) << what;
}

// The bytes up to the scan data with the DRI segment taken out.
std::vector<uint8_t> HeadersWithoutDri(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> out;
    for (const Marker& m : Markers(file)) {
        const size_t end = m.code == 0xD8 ? m.at + 2 : m.at + 2 + img::detail::Be16(&file[m.at + 2]);
        if (m.code != 0xDD) out.insert(out.end(), file.begin() + m.at, file.begin() + end);
        if (m.code == 0xDA) break;
    }
    return out;
}

// The processors the tests pretend to have, so strips run side by side on any machine.
class ProcessorsOverride {
public:
    explicit ProcessorsOverride(unsigned n) { platform::SetProcessorCountOverride(n); }
    ~ProcessorsOverride() { platform::SetProcessorCountOverride(0); }
};

struct StripCase {
    const char* name;
    GUID format;
    uint8_t subsampling;
    uint32_t width;
    uint32_t height;
    uint32_t mcu_width;  // of the sampling
    uint32_t mcu_height;
    uint32_t mcu_rows;   // a strip
    uint32_t per_call;   // rows a WritePixels call
};

TEST(JpegStrips, DecodeToTheSerialEncodesPixels) {
    const ProcessorsOverride processors(4);
    const GUID bgr = img::GUID_WICPixelFormat24bppBGR;
    const StripCase cases[] = {
        {"BGR 4:2:0, 13 strips row by row", bgr, img::kJpegSubsampling420, 997, 613, 16, 16, 3, 1},
        {"RGB 4:2:2, 7 rows a call", img::GUID_WICPixelFormat24bppRGB, img::kJpegSubsampling422, 1001, 403, 16, 8,
         5, 7},
        {"BGRX 4:4:4, all rows at once", img::GUID_WICPixelFormat32bppBGR, img::kJpegSubsampling444, 333, 250, 8, 8,
         2, kAllRows},
        {"BGR 4:4:0", bgr, img::kJpegSubsampling440, 517, 389, 8, 16, 4, 1},
        {"grey", img::GUID_WICPixelFormat8bppGray, img::kJpegSubsamplingDefault, 641, 299, 8, 8, 3, 1},
        {"BGR 4:2:0 in exactly one strip", bgr, img::kJpegSubsamplingDefault, 640, 48, 16, 16, 3, 1},
        {"BGR 4:2:0 in two whole strips", bgr, img::kJpegSubsampling420, 400, 96, 16, 16, 3, 5},
        {"BGR 4:2:0 one MCU row a strip", bgr, img::kJpegSubsampling420, 250, 170, 16, 16, 1, 3},
    };
    TempDir dir;
    for (const StripCase& c : cases) {
        const Picture p = MakePicture(c.format, c.width, c.height);
        img::EncoderOptions options;
        options.jpeg_subsampling = c.subsampling;
        const std::string strips = dir.File("strips.jpg"), serial = dir.File("serial.jpg");
        ASSERT_EQ(EncodeWith(detail::CreateJpegEncoderWithStrips(c.mcu_rows), p, strips, options, c.per_call), S_OK)
            << c.name;
        ASSERT_EQ(EncodeWith(detail::CreateJpegEncoderWithStrips(0), p, serial, options, c.per_call), S_OK) << c.name;
        const std::vector<uint8_t> strip_file = FileBytes(strips);
        const uint32_t strip_rows = c.mcu_rows * c.mcu_height;
        ExpectStripMarkers(strip_file, (c.width + c.mcu_width - 1) / c.mcu_width * c.mcu_rows,
                           (c.height + strip_rows - 1) / strip_rows, c.name);
        const std::vector<uint8_t> serial_file = FileBytes(serial);
        // Size, tables, profile: everything before the scan is the serial file's.
        EXPECT_TRUE(HeadersWithoutDri(strip_file) == HeadersWithoutDri(serial_file)) << c.name;
        const std::vector<uint8_t> a = DecodeStrictly(strip_file, c.name);
        const std::vector<uint8_t> b = DecodeStrictly(serial_file, c.name);
        EXPECT_EQ(a.size(), size_t(c.width) * c.height * (c.format == img::GUID_WICPixelFormat8bppGray ? 1 : 3))
            << c.name;
        EXPECT_TRUE(a == b) << c.name << ": the strips decode to other pixels";
    }
}

TEST(JpegStrips, OnlyLargePicturesAreCutIntoStrips) {
    const ProcessorsOverride processors(4);
    TempDir dir;
    const std::string by_size = dir.File("by_size.jpg"), serial = dir.File("serial.jpg");
    {
        // Just over 2 MP: strips, and the serial pixels.
        const Picture p = MakePicture(img::GUID_WICPixelFormat24bppBGR, 1800, 1200);
        ASSERT_EQ(EncodeWith(img::CreateJpegEncoder(), p, by_size, {}, 1), S_OK);
        ASSERT_EQ(EncodeWith(detail::CreateJpegEncoderWithStrips(0), p, serial, {}, 1), S_OK);
        const std::vector<uint8_t> file = FileBytes(by_size);
        const std::vector<Marker> m = Markers(file);
        EXPECT_EQ(Count(m, 0xDD), 1u);
        EXPECT_GE(Count(m, 0xD0), 1u);
        EXPECT_TRUE(DecodeStrictly(file, "2 MP") == DecodeStrictly(FileBytes(serial), "2 MP serial"));
    }
    {
        // A small picture is written as it always was, byte for byte.
        const Picture p = MakePicture(img::GUID_WICPixelFormat24bppBGR, 640, 480);
        ASSERT_EQ(EncodeWith(img::CreateJpegEncoder(), p, by_size, {}, 1), S_OK);
        ASSERT_EQ(EncodeWith(detail::CreateJpegEncoderWithStrips(0), p, serial, {}, 1), S_OK);
        EXPECT_EQ(Count(Markers(FileBytes(by_size)), 0xDD), 0u);
        EXPECT_TRUE(FileBytes(by_size) == FileBytes(serial));
    }
}

TEST(JpegStrips, PlanFitsTheRestartIntervalAndTheProcessors) {
    struct Case {
        const char* name;
        uint32_t width, height, mcu_width, mcu_height;
        unsigned processors;
        bool strips;
    };
    const Case cases[] = {
        {"24 MP 4:2:0 on 8", 6000, 4000, 16, 16, 8, true},
        {"24 MP 4:4:4 on 8", 6000, 4000, 8, 8, 8, true},
        {"the widest picture", 65500, 65500, 8, 8, 8, true},
        {"tall and narrow", 100, 30000, 16, 16, 8, true},
        {"many processors", 2000, 1100, 16, 16, 64, true},
        {"1 MP", 1000, 1000, 16, 16, 8, false},
        {"one processor", 6000, 4000, 16, 16, 1, false},
        {"one MCU row beyond an interval", 600000, 10, 8, 8, 8, false},
    };
    for (const Case& c : cases) {
        const detail::JpegStripLayout l =
            detail::PlanJpegStrips(c.width, c.height, c.mcu_width, c.mcu_height, c.processors);
        EXPECT_EQ(l.rows != 0, c.strips) << c.name;
        if (!l.rows) continue;
        const uint32_t mcus_per_row = (c.width + c.mcu_width - 1) / c.mcu_width;
        EXPECT_EQ(l.rows % c.mcu_height, 0u) << c.name;
        EXPECT_EQ(l.restart_interval, l.rows / c.mcu_height * mcus_per_row) << c.name;
        EXPECT_LE(l.restart_interval, 65535u) << c.name;
        EXPECT_GE((c.height + l.rows - 1) / l.rows, 2u) << c.name;
    }
    // 24 MP on 8 processors: two to four strips each.
    const detail::JpegStripLayout photo = detail::PlanJpegStrips(6000, 4000, 16, 16, 8);
    const uint32_t strips = (4000 + photo.rows - 1) / photo.rows;
    EXPECT_GE(strips, 16u);
    EXPECT_LE(strips, 32u);
    // Nine MCU rows of the widest picture are more than an interval can count.
    EXPECT_EQ(detail::FixedJpegStrips(65500, 8, 8, 9).rows, 0u);
    EXPECT_EQ(detail::FixedJpegStrips(65500, 8, 8, 8).restart_interval, 8188u * 8);
}

TEST(JpegStrips, ProfileAndDensityAreWrittenOnce) {
    const ProcessorsOverride processors(4);
    TempDir dir;
    // Large enough for two APP2 markers.
    std::vector<uint8_t> icc(70000);
    for (size_t i = 0; i < icc.size(); ++i) icc[i] = static_cast<uint8_t>(i * 13 + i / 251);
    const Facts facts{300.0, 150.0, icc};
    const Picture p = MakePicture(img::GUID_WICPixelFormat24bppBGR, 300, 200);
    const std::string path = dir.File("facts.jpg");
    ASSERT_EQ(EncodeWith(detail::CreateJpegEncoderWithStrips(2), p, path, {}, 1, facts), S_OK);
    const std::vector<Marker> m = Markers(FileBytes(path));
    EXPECT_EQ(Count(m, 0xE0), 1u);  // JFIF
    EXPECT_EQ(Count(m, 0xE2), 2u);
    auto frame = codec_test::OpenFrame(path);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->DpiX(), 300.0);
    EXPECT_EQ(frame->DpiY(), 150.0);
    ASSERT_EQ(frame->ColorContexts().size(), 1u);
    uint32_t size = 0;
    ASSERT_EQ(frame->ColorContexts()[0]->GetProfileBytes(0, nullptr, &size), S_OK);
    std::vector<uint8_t> read(size);
    ASSERT_EQ(frame->ColorContexts()[0]->GetProfileBytes(size, read.data(), &size), S_OK);
    EXPECT_TRUE(read == icc);
}

TEST(JpegStrips, AFailingWriteFailsTheEncode) {
    const ProcessorsOverride processors(4);
    const Picture p = MakePicture(img::GUID_WICPixelFormat24bppBGR, 320, 240);
    for (const uint32_t mcu_rows : {2u, 0u}) {
        EXPECT_TRUE(FAILED(EncodeWith(detail::CreateJpegEncoderWithStrips(mcu_rows), p, "/dev/full", {}, 1)))
            << mcu_rows << " MCU rows a strip";
    }
    // A closed descriptor.
    TempDir dir;
    const std::string path = dir.File("closed.jpg");
    ASSERT_EQ(EncodeWith(detail::CreateJpegEncoderWithStrips(2), p, path, {}, kAllRows), S_OK);
    std::vector<std::vector<uint8_t>> files = {FileBytes(path)};
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    close(fds[1]);
    EXPECT_TRUE(FAILED(detail::WriteJoinedJpegStrips(files, p.height, fds[1])));
}

// A frame header of one component, 9 rows high, 16 wide.
const std::vector<uint8_t> kFakeFrame = {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x09, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00};

// Strip files of one byte of scan data each (the strip's number), or a failure
// at strip `failing`: 0 an error, 1 out of memory, 2 another exception, 3 bytes
// that are no JPEG file.
struct FakeStrips {
    uint32_t failing;
    int how;

    HRESULT operator()(uint32_t index, const uint8_t*, size_t, uint32_t, std::vector<uint8_t>* out) const {
        if (index == failing) {
            if (how == 0) return img::WINCODEC_ERR_STREAMWRITE;
            if (how == 1) throw std::bad_alloc();
            if (how == 2) throw std::runtime_error("strip");
            *out = {0xFF, 0xD8, 0xFF, 0xD9};
            return S_OK;
        }
        *out = {0xFF, 0xD8};
        out->insert(out->end(), kFakeFrame.begin(), kFakeFrame.end());
        out->insert(out->end(), {0xFF, 0xDA, 0x00, 0x02, uint8_t(index), 0xFF, 0xD9});
        return S_OK;
    }
};

// Hands `count` strips of four rows to a writer of `threads` threads and
// finishes into `path`: the first failure, else Finish's result.
HRESULT WriteStrips(const FakeStrips& fake, uint32_t count, unsigned threads, const std::string& path) {
    detail::JpegStripWriter writer(fake, 4 * count, count, threads);
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<uint8_t> rows(4 * 3, uint8_t(i));
        const HRESULT hr = writer.Submit(i, rows, 3);
        if (FAILED(hr)) return hr;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const HRESULT hr = writer.Finish(fd);
    close(fd);
    return hr;
}

TEST(JpegStrips, StripFilesAreJoinedInOrder) {
    TempDir dir;
    const std::string path = dir.File("joined.jpg");
    ASSERT_EQ(WriteStrips({UINT32_MAX, 0}, 10, 3, path), S_OK);
    std::vector<uint8_t> expected = {0xFF, 0xD8};
    expected.insert(expected.end(), kFakeFrame.begin(), kFakeFrame.end());
    expected[7] = 0;  // the picture's 40 rows
    expected[8] = 40;
    expected.insert(expected.end(), {0xFF, 0xDA, 0x00, 0x02, 0x00});
    for (uint8_t i = 1; i < 10; ++i) expected.insert(expected.end(), {0xFF, uint8_t(0xD0 + (i - 1) % 8), i});
    expected.insert(expected.end(), {0xFF, 0xD9});
    EXPECT_EQ(FileBytes(path), expected);
}

TEST(JpegStrips, AFailingStripFailsThePictureAndWritesNothing) {
    struct Case {
        const char* name;
        FakeStrips fake;
        unsigned threads;
        HRESULT expected;
    };
    const Case cases[] = {
        {"the first strip", {0, 0}, 3, img::WINCODEC_ERR_STREAMWRITE},
        {"a middle strip", {5, 0}, 3, img::WINCODEC_ERR_STREAMWRITE},
        {"the last strip out of memory", {8, 1}, 3, E_OUTOFMEMORY},
        {"an exception", {3, 2}, 2, E_FAIL},
        {"no JPEG file", {4, 3}, 3, E_UNEXPECTED},
        {"one thread", {2, 0}, 1, img::WINCODEC_ERR_STREAMWRITE},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.File("failed.jpg");
        unlink(path.c_str());
        EXPECT_EQ(WriteStrips(c.fake, 9, c.threads, path), c.expected) << c.name;
        // Either the writer stopped before Finish, or Finish wrote nothing.
        EXPECT_TRUE(FileBytes(path).empty()) << c.name;
    }
}

TEST(JpegStrips, AnAbandonedEncodeStopsItsThreads) {
    const ProcessorsOverride processors(4);
    {
        // Strips still queued behind slow ones when the writer goes.
        detail::JpegStripWriter writer(
            [](uint32_t, const uint8_t*, size_t, uint32_t, std::vector<uint8_t>* out) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                *out = {0xFF, 0xD8, 0xFF, 0xD9};
                return S_OK;
            },
            32, 8, 2);
        for (uint32_t i = 0; i < 4; ++i) {
            std::vector<uint8_t> rows(3, 0);
            EXPECT_EQ(writer.Submit(i, rows, 3), S_OK);
        }
    }
    {
        // An encoder left with half its rows.
        const Picture p = MakePicture(img::GUID_WICPixelFormat24bppBGR, 200, 160);
        TempDir dir;
        std::unique_ptr<img::BitmapEncoder> e = detail::CreateJpegEncoderWithStrips(1);
        ASSERT_EQ(e->Initialize(dir.File("half.jpg"), {}), S_OK);
        ASSERT_EQ(e->SetSize(p.width, p.height), S_OK);
        GUID format = p.format;
        ASSERT_EQ(e->SetPixelFormat(&format), S_OK);
        ASSERT_EQ(e->WritePixels(p.height / 2, p.width * 3, p.rows.data()), S_OK);
        EXPECT_EQ(e->Commit(), img::WINCODEC_ERR_WRONGSTATE);
    }
}

}  // namespace
