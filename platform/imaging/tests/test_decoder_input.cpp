// Decoders on the files a user's folders hold: FIFOs and devices under photo
// names, files cut or rewritten while they are decoded.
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
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/imaging/codec.h"
#include "platform/imaging/codec_io.h"
#include "platform/imaging/tests/codec_test_util.h"
#include "platform/imaging/tests/imaging_test_util.h"
#include "tests/support/fifo_wait.h"

namespace {

namespace img = platform::imaging;
using codec_test::Encode;
using codec_test::FrameOfBytes;
using codec_test::Pattern;
using codec_test::TempDir;
using imaging_test::ReadAll;

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

HRESULT Open(const std::string& path) {
    std::shared_ptr<img::InputStream> stream;
    return img::InputStream::OpenFile(path, &stream);
}

TEST(InputFiles, OnlyRegularFilesAreOpened) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("pipe.jpg").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/null", dir.File("device.jpg").c_str()), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = dir.File("socket.jpg");
    ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socket_path.c_str());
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
        ASSERT_EQ(DecodeFile(dir.File(s.name), nullptr, &whole), S_OK) << s.name;
        std::shared_ptr<img::InputStream> stream;
        ASSERT_EQ(img::InputStream::OpenFile(dir.File(s.name), &stream), S_OK);
        ASSERT_EQ(truncate(dir.File(s.name).c_str(), 0), 0);
        auto frame = codec_test::OpenStream(stream);
        ASSERT_TRUE(frame) << s.name;
        std::shared_ptr<img::Bitmap> bitmap;
        ASSERT_EQ(frame->Decode(&bitmap), S_OK) << s.name;
        EXPECT_EQ(ReadAll(*bitmap), whole) << s.name;
    }
}

// Files cut and written again while they are opened and decoded, over and
// over: each decode gives the picture or an error, and the program lives.
// LUMIVUE_CUT_LOOP_SECONDS runs the loop for that long instead (by hand).
TEST(InputFiles, FilesRewrittenWhileDecoded) {
    TempDir dir;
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
    std::thread writer([&] {
        for (uint64_t round = 0; !stop; ++round) {
            const Target& t = targets[round % targets.size()];
            const int fd = open(t.path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) continue;
            // Cut to nothing or to a part, then the whole content again.
            if (ftruncate(fd, static_cast<off_t>(round % 3 == 0 ? 0 : t.bytes.size() / (2 + round % 5))) == 0)
                img::detail::WriteFullyAt(fd, t.bytes.data(), t.bytes.size(), 0);
            close(fd);
        }
    });
    const char* seconds = std::getenv("LUMIVUE_CUT_LOOP_SECONDS");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds ? std::atoi(seconds) : 0);
    int decoded = 0, refused = 0;
    for (int i = 0; seconds ? std::chrono::steady_clock::now() < end : i < 400; ++i) {
        const Target& t = targets[i % targets.size()];
        std::vector<uint8_t> pixels;
        if (DecodeFile(t.path, nullptr, &pixels) == S_OK) {
            ++decoded;
            // What a read finds is a part of the file from its start: a
            // success is the whole picture.
            EXPECT_EQ(pixels, t.pixels) << t.path;
        } else {
            ++refused;
        }
    }
    stop = true;
    writer.join();
    if (seconds) std::printf("%d decoded, %d refused\n", decoded, refused);
    EXPECT_GT(decoded + refused, 0);
}

}  // namespace
