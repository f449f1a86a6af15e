// Decoders on the files a user's folders hold: FIFOs and devices under photo
// names, files cut or rewritten while they are decoded, BMP colour masks of
// every header version and width, TIFF pages of every sample layout, and the
// bounds of the structure walks (each fixture one byte short of what a check
// allows).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <tiffio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/imaging/codec.h"
#include "platform/imaging/codec_io.h"
#include "platform/imaging/tests/codec_test_util.h"
#include "platform/imaging/tests/imaging_test_util.h"
#include "tests/support/fifo_wait.h"
#include "tests/support/read_file.h"

namespace {

namespace img = platform::imaging;
using codec_test::Encode;
using codec_test::FrameOfBytes;
using codec_test::Pattern;
using codec_test::TempDir;
using imaging_test::ReadAll;

std::vector<uint8_t> FileBytes(const std::string& path) {
    const std::string bytes = ReadFile(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the file can
// be opened again as soon as this returns. An existing file is replaced.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Keeps the result code only; the stream, if one was opened, is released on return.
HRESULT Open(const std::string& path) {
    std::shared_ptr<img::InputStream> stream;
    return img::InputStream::OpenFile(path, &stream);
}

TEST(InputFiles, OnlyRegularFilesAreOpened) {
    TempDir dir;
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait forever.
    // That is why each Open below runs inside WithoutWaitingOn with the FIFO's path.
    ASSERT_EQ(mkfifo(dir.File("pipe.jpg").c_str(), 0600), 0);
    // Opening follows the link, so the photo name leads to a character device.
    ASSERT_EQ(symlink("/dev/null", dir.File("device.jpg").c_str()), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = dir.File("socket.jpg");
    // Strictly less, because the strcpy below also writes the terminating zero into the fixed
    // array.
    ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socket_path.c_str());
    // Binding is what creates the socket's entry in the folder; without it the case would find no
    // file at all.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    WriteBytes(dir.File("photo.jpg"), {1, 2, 3});
    struct Case {
        const char* name;
        HRESULT expected;
    } cases[] = {
        {"pipe.jpg", E_INVALIDARG},
        {"device.jpg", E_INVALIDARG},
        {"socket.jpg", HRESULT_FROM_ERRNO(ENXIO)},  // a socket cannot be opened at all
        {"", E_INVALIDARG},                         // the folder itself
        {"missing.jpg", HRESULT_FROM_ERRNO(ENOENT)},
        {"photo.jpg", S_OK},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(c.name);
        EXPECT_EQ(WithoutWaitingOn(dir.File("pipe.jpg"), [&] { return Open(path); }), c.expected) << c.name;
    }
    close(sock);
}

// A small picture of each container, as its encoder writes it.
struct Sample {
    const char* name;
    GUID container;
    GUID format;
};
const Sample kSamples[] = {
    {"s.jpg", img::GUID_ContainerFormatJpeg, img::GUID_WICPixelFormat24bppBGR},
    {"s.png", img::GUID_ContainerFormatPng, img::GUID_WICPixelFormat32bppBGRA},
    {"s.tif", img::GUID_ContainerFormatTiff, img::GUID_WICPixelFormat48bppRGB},
    {"s.bmp", img::GUID_ContainerFormatBmp, img::GUID_WICPixelFormat24bppBGR},
};

// Both outputs may be null. The stream is handed out before decoding starts, so the caller gets it
// even when the decode fails, while the pixels are written only on success. A file that yields no
// frame is reported as WINCODEC_ERR_BADIMAGE.
HRESULT DecodeFile(const std::string& path, std::shared_ptr<img::InputStream>* stream,
                   std::vector<uint8_t>* pixels) {
    std::shared_ptr<img::InputStream> opened;
    HRESULT hr = img::InputStream::OpenFile(path, &opened);
    if (FAILED(hr)) return hr;
    if (stream) *stream = opened;
    auto frame = codec_test::OpenStream(opened);
    if (!frame) return img::WINCODEC_ERR_BADIMAGE;
    std::shared_ptr<img::Bitmap> bitmap;
    if (FAILED(hr = frame->Decode(&bitmap))) return hr;
    if (pixels) *pixels = ReadAll(*bitmap);
    return S_OK;
}

// The bytes are read when the file is opened: cutting it afterwards (which
// ended a mapped read with SIGBUS) changes nothing for the decoder.
TEST(InputFiles, AFileCutAfterItWasOpenedStillDecodes) {
    TempDir dir;
    for (const Sample& s : kSamples) {
        auto source = Pattern(96, 64, s.format);
        ASSERT_EQ(Encode(s.container, *source, dir.File(s.name), {}, 96.0), S_OK) << s.name;
        std::vector<uint8_t> whole;
        // The reference decode has to come before the cut, while the file on disk is still
        // complete.
        ASSERT_EQ(DecodeFile(dir.File(s.name), nullptr, &whole), S_OK) << s.name;
        std::shared_ptr<img::InputStream> stream;
        ASSERT_EQ(img::InputStream::OpenFile(dir.File(s.name), &stream), S_OK);
        // The stream is already open and the file is now empty, so the pixels compared below can
        // only come from what the stream holds.
        ASSERT_EQ(truncate(dir.File(s.name).c_str(), 0), 0);
        auto frame = codec_test::OpenStream(stream);
        ASSERT_TRUE(frame) << s.name;
        std::shared_ptr<img::Bitmap> bitmap;
        ASSERT_EQ(frame->Decode(&bitmap), S_OK) << s.name;
        EXPECT_EQ(ReadAll(*bitmap), whole) << s.name;
    }
}

// Files cut and written again while they are opened and decoded, over and
// over: each decode gives a picture or an error, and the program lives.
// LUMIVUE_CUT_LOOP_SECONDS runs the loop for that long instead (by hand).
TEST(InputFiles, FilesRewrittenWhileDecoded) {
    TempDir dir;
    // The bytes are what the writer puts back after each cut; the pixels are the decode of the
    // untouched file, against which each later decode is compared.
    struct Target {
        std::string path;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> pixels;
    };
    std::vector<Target> targets;
    for (const Sample& s : kSamples) {
        auto source = Pattern(256, 192, s.format);
        Target t{dir.File(s.name), {}, {}};
        ASSERT_EQ(Encode(s.container, *source, t.path, {}, 96.0), S_OK) << s.name;
        t.bytes = FileBytes(t.path);
        ASSERT_EQ(DecodeFile(t.path, nullptr, &t.pixels), S_OK) << s.name;
        targets.push_back(std::move(t));
    }
    std::atomic<bool> stop{false};
    // The thread starts only after the targets are complete, and neither side changes them
    // afterwards, so they are shared without a lock. From here to the join the test uses no
    // ASSERT: returning early would destroy a thread that is still joinable, which ends the
    // program.
    std::thread writer([&] {
        for (uint64_t round = 0; !stop; ++round) {
            const Target& t = targets[round % targets.size()];
            // Opened without O_TRUNC, so the length changes only through the ftruncate below and
            // the file stays the same one a reader may have open. Rounds 0 and 3 cut to nothing,
            // round 1 leaves a third of the bytes, round 2 a quarter and round 5 a half.
            const int fd = open(t.path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) continue;
            // Cut to nothing or to a part, then the whole content again.
            if (ftruncate(fd, static_cast<off_t>(round % 3 == 0 ? 0 : t.bytes.size() / (2 + round % 5))) == 0)
                img::detail::WriteFullyAt(fd, t.bytes.data(), t.bytes.size(), 0);
            close(fd);
        }
    });
    const char* seconds = std::getenv("LUMIVUE_CUT_LOOP_SECONDS");
    // Without the variable the end time is not used: the loop below makes 400 decodes, 100 for
    // each of the four files.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds ? std::atoi(seconds) : 0);
    int whole = 0, torn = 0, refused = 0;
    for (int i = 0; seconds ? std::chrono::steady_clock::now() < end : i < 400; ++i) {
        const Target& t = targets[i % targets.size()];
        std::vector<uint8_t> pixels;
        // A failed open counts as refused too, as does a file caught while it was empty or partly
        // written.
        if (DecodeFile(t.path, nullptr, &pixels) != S_OK) {
            ++refused;
            continue;
        }
        // A read that meets the cut can find a page the cut has just cleared:
        // uncompressed pixels then decode as they were read, at their size.
        EXPECT_EQ(pixels.size(), t.pixels.size()) << t.path;
        // The conditional picks the counter itself, not a copy of its value, so the increment
        // lands on whole or on torn.
        ++(pixels == t.pixels ? whole : torn);
    }
    // The flag must be set before the join, since the writer loops until it sees it, and the join
    // must come before the targets go out of scope, since the writer reads them by reference.
    stop = true;
    writer.join();
    if (seconds) std::printf("%d whole, %d torn, %d refused\n", whole, torn, refused);
    // Refusals alone would satisfy the loop, so at least one decode has to match the untouched
    // picture.
    EXPECT_GT(whole, 0);
}

// BMP headers of every version, with their colour masks where the version
// keeps them: `header` 40 puts the masks after it (three, or four for
// BI_ALPHABITFIELDS), 52 and up holds red, green and blue, 56 and up alpha too.
std::vector<uint8_t> MaskedBmp(uint32_t header, uint16_t bpp, uint32_t compression, const uint32_t (&masks)[4],
                               int32_t width, const std::vector<uint8_t>& pixels) {
    // Bytes added between the header and the pixels: four masks of 4 bytes or three after a
    // 40-byte header, none for the larger headers, which hold the masks themselves.
    const uint32_t after = header == 40 ? (compression == 6 ? 16 : 12) : 0;
    std::vector<uint8_t> f(14 + header + after, 0);
    f[0] = 'B';
    f[1] = 'M';
    // The pixels start where the vector ends at this point, so this must be set before they are
    // appended. A 40-byte header with four masks gives 14 + 40 + 16 = 70, a 124-byte header 138.
    img::detail::PutLe32(&f[10], static_cast<uint32_t>(f.size()));
    img::detail::PutLe32(&f[14], header);
    img::detail::PutLe32(&f[18], static_cast<uint32_t>(width));
    // The height is fixed at one row, so the caller passes that row already padded to a multiple
    // of 4 bytes.
    img::detail::PutLe32(&f[22], 1);
    img::detail::PutLe16(&f[26], 1);
    img::detail::PutLe16(&f[28], bpp);
    img::detail::PutLe32(&f[30], compression);
    // A 52-byte header has room for three masks: the file part built so far ends at 14 + 52 = 66,
    // which is just where a fourth would start.
    const uint32_t kept = header == 40 ? after / 4 : header >= 56 ? 4 : 3;
    // Offset 54 serves every version, because 14 + 40 is both the end of a 40-byte header and the
    // place of the red mask inside a larger one.
    for (uint32_t i = 0; i < kept; ++i) img::detail::PutLe32(&f[54 + 4 * i], masks[i]);
    f.insert(f.end(), pixels.begin(), pixels.end());
    // The total size is known only now that the pixels are in place.
    img::detail::PutLe32(&f[2], static_cast<uint32_t>(f.size()));
    return f;
}

TEST(BmpMasks, EveryMaskIsHonoured) {
    enum : uint32_t { BITFIELDS = 3, ALPHABITFIELDS = 6 };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        GUID format;
        std::vector<uint8_t> pixels;  // as decoded, blue first
    };
    // The shared pixel bytes 40 30 20 10 read as the little-endian value 0x10203040, so these
    // masks pick red 0x10, green 0x20, blue 0x30 and alpha 0x40.
    const uint32_t rgba_high_first[4] = {0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    const uint32_t standard[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    const uint32_t no_alpha[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};
    // Bytes 10, 20, 30 are red, green, blue under these masks and come out as 30, 20, 10. With no
    // alpha mask the fourth byte is dropped, even when it holds 99.
    const uint32_t red_low[4] = {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0};
    const uint32_t a1r5g5b5[4] = {0x7C00, 0x03E0, 0x001F, 0x8000};
    // Four-bit values are stretched to eight bits by 255 / 15 = 17 a step, so 1, 2, 4 and 8 become
    // 17, 34, 68 and 136.
    const uint32_t a4r4g4b4[4] = {0x0F00, 0x00F0, 0x000F, 0xF000};
    // The bytes 00 00 F8 BF form 0xBFF80000. Green is 512 of 1023, or 127.6 on the 8-bit scale,
    // and 128 is expected, so scaling rounds to nearest; alpha 2 of 3 gives 170.
    const uint32_t wide[4] = {0x3FF00000u, 0x000FFC00u, 0x000003FFu, 0xC0000000u};  // 10-10-10-2
    // 0xF5 is 11110101 in binary, so the run from its lowest bit is one bit long. The pixel 0xFF
    // has that bit set, 1 of 1, which gives red 255; the empty green and blue masks give 0.
    const uint32_t gaps[4] = {0x000000F5u, 0, 0, 0};
    const std::vector<uint8_t> issue_bytes = {0x40, 0x30, 0x20, 0x10};
    const Case cases[] = {
        // Red in the high byte, alpha in the low one: RGBA 10 20 30 40.
        {"alpha bit fields after a 40-byte header", MaskedBmp(40, 32, ALPHABITFIELDS, rgba_high_first, 1, issue_bytes),
         img::GUID_WICPixelFormat32bppBGRA, {0x30, 0x20, 0x10, 0x40}},
        {"version 4 header", MaskedBmp(108, 32, BITFIELDS, rgba_high_first, 1, issue_bytes),
         img::GUID_WICPixelFormat32bppBGRA, {0x30, 0x20, 0x10, 0x40}},
        {"version 5 header", MaskedBmp(124, 32, BITFIELDS, rgba_high_first, 1, issue_bytes),
         img::GUID_WICPixelFormat32bppBGRA, {0x30, 0x20, 0x10, 0x40}},
        {"version 3 header", MaskedBmp(56, 32, BITFIELDS, rgba_high_first, 1, issue_bytes),
         img::GUID_WICPixelFormat32bppBGRA, {0x30, 0x20, 0x10, 0x40}},
        {"the layer's own BGRA", MaskedBmp(124, 32, BITFIELDS, standard, 1, {1, 2, 3, 4}),
         img::GUID_WICPixelFormat32bppBGRA, {1, 2, 3, 4}},
        {"the layer's own BGR", MaskedBmp(124, 32, BITFIELDS, no_alpha, 1, {1, 2, 3, 4}),
         img::GUID_WICPixelFormat32bppBGR, {1, 2, 3, 4}},
        {"red in the low byte", MaskedBmp(40, 32, BITFIELDS, red_low, 1, {10, 20, 30, 0}),
         img::GUID_WICPixelFormat24bppBGR, {30, 20, 10}},
        {"version 2 header, no alpha", MaskedBmp(52, 32, BITFIELDS, red_low, 1, {10, 20, 30, 99}),
         img::GUID_WICPixelFormat24bppBGR, {30, 20, 10}},
        // 0x801F: blue, opaque; 0x7C00: red, clear.
        {"16-bit with one alpha bit", MaskedBmp(108, 16, BITFIELDS, a1r5g5b5, 2, {0x1F, 0x80, 0x00, 0x7C}),
         img::GUID_WICPixelFormat32bppBGRA, {255, 0, 0, 255, 0, 0, 255, 0}},
        // 0x8421: alpha 8, red 4, green 2, blue 1 of 15.
        {"16-bit 4-4-4-4", MaskedBmp(40, 16, ALPHABITFIELDS, a4r4g4b4, 1, {0x21, 0x84, 0, 0}),
         img::GUID_WICPixelFormat32bppBGRA, {17, 34, 68, 136}},
        // Red 1023, green 512, blue 0 of 1023; alpha 2 of 3.
        {"10-bit colour, 2-bit alpha", MaskedBmp(124, 32, BITFIELDS, wide, 1, {0x00, 0x00, 0xF8, 0xBF}),
         img::GUID_WICPixelFormat32bppBGRA, {0, 128, 255, 170}},
        {"a mask with gaps counts to its first gap", MaskedBmp(40, 32, BITFIELDS, gaps, 1, {0xFF, 0, 0, 0}),
         img::GUID_WICPixelFormat24bppBGR, {0, 0, 255}},
    };
    for (const Case& c : cases) codec_test::ExpectBmpDecodes(c.file, c.format, c.pixels, c.what);
}

// Pixel rows must all lie in the file: the last byte missing is refused.
TEST(BmpBounds, RowsOneByteShort) {
    using codec_test::Bmp;
    struct Case {
        const char* what;
        int32_t width, height;
        uint16_t bpp;
        std::vector<uint32_t> table;
    } cases[] = {
        {"24-bit", 3, 4, 24, {}},
        {"24-bit top-down", 3, -4, 24, {}},
        {"32-bit", 2, 3, 32, {}},
        {"16-bit", 3, 2, 16, {}},
        {"8-bit palette", 5, 3, 8, {0xFF000000u, 0xFFFFFFFFu}},
        {"1-bit palette", 9, 2, 1, {0xFF000000u, 0xFFFFFFFFu}},
    };
    for (const Case& c : cases) {
        // Rows are padded to a multiple of 4 bytes. Three 24-bit pixels take 72 bits, and (72 +
        // 31) / 32 * 4 is 12 bytes, of which 9 hold colour; nine 1-bit pixels take 4 bytes.
        const uint64_t row = (uint64_t(c.width) * c.bpp + 31) / 32 * 4;
        // A negative height marks a top-down picture, so the number of rows is its absolute value.
        const std::vector<uint8_t> rows(row * std::abs(c.height), 0x11);
        const auto whole = Bmp(c.width, c.height, c.bpp, 0, c.table, rows);
        auto frame = FrameOfBytes(img::GUID_ContainerFormatBmp, whole);
        ASSERT_TRUE(frame) << c.what;
        std::shared_ptr<img::Bitmap> b;
        EXPECT_EQ(frame->Decode(&b), S_OK) << c.what;
        // The headers are untouched, so the frame still opens and the refusal comes from Decode.
        // In most cases the missing byte is only row padding, which counts as part of the row; in
        // the 32-bit case it belongs to a pixel.
        frame = FrameOfBytes(img::GUID_ContainerFormatBmp, std::vector<uint8_t>(whole.begin(), whole.end() - 1));
        ASSERT_TRUE(frame) << c.what;
        EXPECT_EQ(frame->Decode(&b), img::WINCODEC_ERR_BADIMAGE) << c.what;
    }
}

// The chunk walk reads a chunk's length and type only when all eight bytes are
// there: files that end 5, 7 or 8 bytes into a chunk are refused, never read
// beyond their end.
TEST(PngBounds, FileEndsInsideAChunkHeader) {
    TempDir dir;
    auto source = Pattern(5, 4, img::GUID_WICPixelFormat24bppBGR);
    ASSERT_EQ(Encode(img::GUID_ContainerFormatPng, *source, dir.File("p.png"), {}, 96.0), S_OK);
    const std::vector<uint8_t> png = FileBytes(dir.File("p.png"));
    // The end of the header chunk: signature, IHDR of 13 bytes.
    const size_t after_header = 8 + 8 + 13 + 4;
    // The header chunk ends at byte 33, so the files are 38, 40 and 41 bytes long. They stop one
    // byte into the next chunk's type, one byte before the type is complete, and right after it.
    for (const size_t left : {size_t(5), size_t(7), size_t(8)}) {
        const std::vector<uint8_t> cut(png.begin(), png.begin() + after_header + left);
        std::unique_ptr<img::BitmapDecoder> d;
        ASSERT_EQ(img::BitmapDecoder::Create(img::GUID_ContainerFormatPng, &d), S_OK);
        const HRESULT hr = d->Initialize(img::InputStream::FromBytes(cut));
        // The refusal may come at either stage: from Initialize as a bad header, or later from
        // Decode as a bad image.
        if (FAILED(hr)) {
            EXPECT_EQ(hr, img::WINCODEC_ERR_BADHEADER) << left;
            continue;
        }
        std::shared_ptr<img::BitmapFrameDecode> frame;
        ASSERT_EQ(d->GetFrame(0, &frame), S_OK);
        std::shared_ptr<img::Bitmap> b;
        EXPECT_EQ(frame->Decode(&b), img::WINCODEC_ERR_BADIMAGE) << left;
    }
}

// A TIFF page written with libtiff in one of the sample layouts: RGB or RGBA
// samples of 8 or 16 bits, interleaved or in planes, in strips of 5 rows or in
// tiles of 16 x 16 (both cut at the picture's edges).
struct Layout {
    uint16_t samples;
    uint16_t bits;
    bool planar;
    bool tiled;
    uint16_t compression;
};

// A sample is computed from its position and channel alone, so the writer and the expected pixels
// agree without sharing a picture. At x 1, y 0, channel 2 the sum is 37 + 118 + 3 = 158; for 16
// bits it becomes 158 * 263 + 34 = 41588, or 0xA274, whose unequal bytes would show a swap.
uint16_t LayoutSample(uint32_t x, uint32_t y, uint32_t c, uint16_t bits) {
    const uint32_t v = x * 37 + y * 101 + c * 59 + (x ^ y) * 3;
    return bits == 8 ? static_cast<uint16_t>(v & 0xFF) : static_cast<uint16_t>((v * 263 + c * 17) & 0xFFFF);
}

bool WriteLayout(const std::string& path, const Layout& l, uint32_t width, uint32_t height) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
    // RGB accounts for three samples, so the fourth has to be declared as an extra one, here alpha
    // not multiplied into the colours.
    if (l.samples == 4) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    const uint32_t piece_w = l.tiled ? 16 : width, piece_h = l.tiled ? 16 : 5;
    if (l.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, piece_w);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, piece_h);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, piece_h);
    }
    // In planes, each piece holds one sample per pixel and the outer loop runs once per channel;
    // interleaved, it holds them all and the loop runs once.
    const uint32_t per_pixel = l.planar ? 1 : l.samples, bytes = l.bits / 8;
    std::vector<uint8_t> piece(size_t(piece_w) * piece_h * per_pixel * bytes);
    bool ok = true;
    for (uint32_t plane = 0; plane < (l.planar ? l.samples : 1u); ++plane)
        for (uint32_t y0 = 0; y0 < height; y0 += piece_h)
            for (uint32_t x0 = 0; x0 < width; x0 += piece_w) {
                // The last strip is written short, with 3 rows when the height is 23, but a tile
                // is stored at full size even where it reaches past the picture.
                const uint32_t rows = l.tiled ? piece_h : std::min(piece_h, height - y0);
                // Clears what the previous piece left, so the part of a tile outside the picture
                // is written as zeros.
                std::fill(piece.begin(), piece.end(), 0);
                for (uint32_t j = 0; j < rows && y0 + j < height; ++j)
                    for (uint32_t i = 0; i < piece_w && x0 + i < width; ++i)
                        for (uint32_t k = 0; k < per_pixel; ++k) {
                            const uint16_t v = LayoutSample(x0 + i, y0 + j, l.planar ? plane : k, l.bits);
                            // Rows are piece_w pixels apart, not the picture's width. For 16-bit
                            // RGB strips 37 pixels wide, row 1, pixel 2, sample 1 is at ((37 + 2)
                            // * 3 + 1) * 2 = 236.
                            uint8_t* at = &piece[((size_t(j) * piece_w + i) * per_pixel + k) * bytes];
                            if (bytes == 1) *at = static_cast<uint8_t>(v);
                            else std::memcpy(at, &v, 2);
                        }
                const tmsize_t size = static_cast<tmsize_t>(size_t(piece_w) * rows * per_pixel * bytes);
                const auto sample = static_cast<uint16_t>(plane);
                // libtiff returns -1 when a write fails. After the first failure the remaining
                // writes are skipped, but the loops run out and the file is still closed.
                ok = ok && (l.tiled ? TIFFWriteTile(tif, piece.data(), x0, y0, 0, sample)
                                    : TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, y0, sample), piece.data(), size)) >= 0;
            }
    ok = ok && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    return ok;
}

// The pixels the decoder gives for a layout: 8-bit colour blue first, 16-bit
// red first, alpha last.
std::vector<uint8_t> ExpectedPixels(const Layout& l, uint32_t width, uint32_t height) {
    std::vector<uint8_t> out;
    static const uint32_t kBlueFirst[4] = {2, 1, 0, 3};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t k = 0; k < l.samples; ++k) {
                // Maps the output position to the channel the file stores: for 8 bits, position 0
                // takes channel 2, which is blue. Sixteen-bit samples keep their order and are
                // pushed low byte first.
                const uint16_t v = LayoutSample(x, y, l.bits == 8 ? kBlueFirst[k] : k, l.bits);
                out.push_back(static_cast<uint8_t>(v));
                if (l.bits == 16) out.push_back(static_cast<uint8_t>(v >> 8));
            }
    return out;
}

TEST(TiffLayouts, EverySampleLayoutDecodes) {
    TempDir dir;
    // Both tile directions and the strips end in partial pieces: 37 columns are two full tiles and
    // 5 columns of a third, and 23 rows are four strips of 5 and one of 3.
    constexpr uint32_t kWidth = 37, kHeight = 23;
    for (const uint16_t samples : {3, 4})
        for (const uint16_t bits : {8, 16})
            for (const bool planar : {false, true})
                for (const bool tiled : {false, true}) {
                    // Interleaved strips and planar tiles are left uncompressed; interleaved tiles
                    // and planar strips use LZW.
                    const Layout l{samples, bits, planar, tiled,
                                   static_cast<uint16_t>(tiled == planar ? COMPRESSION_NONE : COMPRESSION_LZW)};
                    const std::string what = std::to_string(samples) + " samples of " + std::to_string(bits) +
                                             (planar ? " bits, planar" : " bits, interleaved") +
                                             (tiled ? ", tiles" : ", strips");
                    // Each combination overwrites the same file, as TIFFOpen in "w" mode starts it
                    // afresh.
                    const std::string path = dir.File("layout.tif");
                    ASSERT_TRUE(WriteLayout(path, l, kWidth, kHeight)) << what;
                    auto frame = codec_test::OpenFrame(path);
                    ASSERT_TRUE(frame) << what;
                    const GUID expected = bits == 8 ? (samples == 3 ? img::GUID_WICPixelFormat24bppBGR
                                                                    : img::GUID_WICPixelFormat32bppBGRA)
                                                    : (samples == 3 ? img::GUID_WICPixelFormat48bppRGB
                                                                    : img::GUID_WICPixelFormat64bppRGBA);
                    EXPECT_TRUE(frame->Format() == expected) << what;
                    std::shared_ptr<img::Bitmap> b;
                    ASSERT_EQ(frame->Decode(&b), S_OK) << what;
                    EXPECT_EQ(ReadAll(*b), ExpectedPixels(l, kWidth, kHeight)) << what;
                }
}

// A planar page of 16-bit RGB whose three planes (one strip each) end the file,
// written by hand so that the last byte of the last plane is the file's last.
std::vector<uint8_t> PlanarTiffEndingInItsData(uint32_t width, uint32_t height) {
    enum : uint16_t { SHORT = 3, LONG = 4 };
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const uint32_t plane = width * height * 2;
    // The directory takes a 2-byte count, 12 bytes per entry and a 4-byte link to the next
    // directory, which stays zero because there is none. With ten entries the arrays start at 8 +
    // 2 + 120 + 4 = 134 and the pixel data at 166.
    const uint32_t entries = 10, ifd = 8, arrays = ifd + 2 + 12 * entries + 4;
    const uint32_t bits_at = arrays, offsets_at = arrays + 8, counts_at = arrays + 20, data_at = arrays + 32;
    // Entries are in ascending tag order, as TIFF requires. The last field holds the value itself
    // when it fits in 4 bytes and otherwise the offset of an array. Tag 278, rows per strip,
    // equals the height, which makes each plane a single strip.
    const Entry list[entries] = {
        {256, LONG, 1, width}, {257, LONG, 1, height}, {258, SHORT, 3, bits_at}, {259, SHORT, 1, 1},
        {262, SHORT, 1, 2},    {273, LONG, 3, offsets_at}, {277, SHORT, 1, 3},  {278, LONG, 1, height},
        {279, LONG, 3, counts_at}, {284, SHORT, 1, 2},
    };
    std::vector<uint8_t> f(data_at + 3 * plane, 0);
    f[0] = f[1] = 'I';
    img::detail::PutLe16(&f[2], 42);
    img::detail::PutLe32(&f[4], ifd);
    img::detail::PutLe16(&f[ifd], entries);
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t* e = &f[ifd + 2 + 12 * i];
        img::detail::PutLe16(e, list[i].tag);
        img::detail::PutLe16(e + 2, list[i].type);
        img::detail::PutLe32(e + 4, list[i].count);
        // A single SHORT fills the first two bytes of the 4-byte value field, and the other two
        // are already zero.
        if (list[i].type == SHORT && list[i].count == 1) img::detail::PutLe16(e + 8, list[i].value);
        else img::detail::PutLe32(e + 8, list[i].value);
    }
    for (uint32_t k = 0; k < 3; ++k) {
        img::detail::PutLe16(&f[bits_at + 2 * k], 16);
        // For 9 x 7 a plane is 126 bytes, so the planes start at 166, 292 and 418, and the last
        // ends at 544, the size of the file.
        img::detail::PutLe32(&f[offsets_at + 4 * k], data_at + k * plane);
        img::detail::PutLe32(&f[counts_at + 4 * k], plane);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                img::detail::PutLe16(&f[data_at + k * plane + (y * width + x) * 2], LayoutSample(x, y, k, 16));
    }
    return f;
}

// The file one byte short of its last plane: refused, never read beyond.
TEST(TiffLayouts, PlanarDataOneByteShort) {
    const std::vector<uint8_t> whole = PlanarTiffEndingInItsData(9, 7);
    auto frame = FrameOfBytes(img::GUID_ContainerFormatTiff, whole);
    ASSERT_TRUE(frame);
    std::shared_ptr<img::Bitmap> b;
    ASSERT_EQ(frame->Decode(&b), S_OK);
    // Only the sample count and the bit depth of this layout affect the expected pixels, since the
    // decoder gives interleaved samples for planar pages too.
    EXPECT_EQ(ReadAll(*b), ExpectedPixels({3, 16, true, false, COMPRESSION_NONE}, 9, 7));
    // The cut leaves 543 bytes while the last strip claims to reach 544. The directory is intact,
    // so the frame opens and Decode has to refuse.
    frame = FrameOfBytes(img::GUID_ContainerFormatTiff, std::vector<uint8_t>(whole.begin(), whole.end() - 1));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Decode(&b), img::WINCODEC_ERR_BADIMAGE);
}

}  // namespace
