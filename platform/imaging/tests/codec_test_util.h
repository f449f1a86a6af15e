// Helpers of the codec tests: a folder of their own, patterned bitmaps of any
// format, encoding a source to a file, opening frames, and BMP files written
// byte by byte and decoded.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/codec.h"
#include "platform/imaging/codec_io.h"
#include "platform/imaging/tests/imaging_test_util.h"

namespace codec_test {

namespace img = platform::imaging;

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/lv_codec_XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A bitmap whose samples vary in x, y and channel, so that swapped channels,
// shifted rows or lost low bytes all show.
inline std::shared_ptr<img::Bitmap> Pattern(uint32_t w, uint32_t h, const GUID& format) {
    std::shared_ptr<img::Bitmap> b;
    EXPECT_EQ(img::Bitmap::Create(w, h, format, 0, &b), S_OK);
    if (!b) return b;
    std::shared_ptr<img::BitmapLock> lock;
    EXPECT_EQ(b->Lock(nullptr, img::kLockWrite, &lock), S_OK);
    const uint64_t row = img::RowBytes(w, b->FormatInfo().bits_per_pixel);
    const bool wide = b->FormatInfo().bits_per_sample == 16;
    for (uint32_t y = 0; y < h; ++y)
        for (uint64_t i = 0; i < row; ++i) {
            const uint64_t v = (i * 37 + y * 101 + (i % 3) * 53) ^ (y << 3);
            // 16-bit samples: the high byte changes slowly, the low byte fast.
            lock->Data()[y * lock->Stride() + i] = static_cast<uint8_t>(wide && (i % 2) ? (v >> 2) + y : v);
        }
    return b;
}

inline HRESULT Encode(const GUID& container, const img::BitmapSource& source, const std::string& path,
                      const img::EncoderOptions& options, double dpi,
                      const img::ColorContext* profile = nullptr) {
    std::unique_ptr<img::BitmapEncoder> e;
    HRESULT hr = img::BitmapEncoder::Create(container, &e);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = e->Initialize(path, options))) return hr;
    if (FAILED(hr = e->SetSize(source.Width(), source.Height()))) return hr;
    GUID format = source.Format();
    if (FAILED(hr = e->SetPixelFormat(&format))) return hr;
    if (!(format == source.Format())) return E_INVALIDARG;
    if (FAILED(hr = e->SetResolution(dpi, dpi))) return hr;
    if (profile && FAILED(hr = e->SetColorContext(*profile))) return hr;
    const uint64_t row = img::RowBytes(source.Width(), source.FormatInfo().bits_per_pixel);
    const uint32_t stride = static_cast<uint32_t>((row + 31) / 32 * 32);
    std::vector<uint8_t> pixels(uint64_t(stride) * source.Height());
    if (FAILED(hr = source.CopyPixels(nullptr, stride, pixels.size(), pixels.data()))) return hr;
    if (FAILED(hr = e->WritePixels(source.Height(), stride, pixels.data()))) return hr;
    return e->Commit();
}

// Frame 0 of a file, probing the four containers; null when none reads it.
inline std::shared_ptr<img::BitmapFrameDecode> OpenStream(std::shared_ptr<img::InputStream> stream) {
    for (const GUID& g : {img::GUID_ContainerFormatBmp, img::GUID_ContainerFormatJpeg,
                          img::GUID_ContainerFormatPng, img::GUID_ContainerFormatTiff}) {
        std::unique_ptr<img::BitmapDecoder> d;
        if (FAILED(img::BitmapDecoder::Create(g, &d)) || FAILED(d->Initialize(stream))) continue;
        std::shared_ptr<img::BitmapFrameDecode> f;
        if (SUCCEEDED(d->GetFrame(0, &f))) return f;
    }
    return nullptr;
}

inline std::shared_ptr<img::BitmapFrameDecode> OpenFrame(const std::string& path) {
    std::shared_ptr<img::InputStream> stream;
    if (FAILED(img::InputStream::OpenFile(path, &stream))) return nullptr;
    return OpenStream(std::move(stream));
}

inline std::shared_ptr<img::BitmapFrameDecode> FrameOfBytes(const GUID& container, std::vector<uint8_t> bytes) {
    std::unique_ptr<img::BitmapDecoder> d;
    if (FAILED(img::BitmapDecoder::Create(container, &d))) return nullptr;
    if (FAILED(d->Initialize(img::InputStream::FromBytes(std::move(bytes))))) return nullptr;
    std::shared_ptr<img::BitmapFrameDecode> f;
    d->GetFrame(0, &f);
    return f;
}

// The BMP of `file` decodes to `format` with `pixels` (rows top first, packed).
inline void ExpectBmpDecodes(const std::vector<uint8_t>& file, const GUID& format, const std::vector<uint8_t>& pixels,
                             const char* what) {
    auto frame = FrameOfBytes(img::GUID_ContainerFormatBmp, file);
    ASSERT_TRUE(frame) << what;
    EXPECT_TRUE(frame->Format() == format) << what;
    std::shared_ptr<img::Bitmap> b;
    ASSERT_EQ(frame->Decode(&b), S_OK) << what;
    EXPECT_EQ(imaging_test::ReadAll(*b), pixels) << what;
}

// A BMP with a 40-byte header: `table` is the palette (0xAARRGGBB) for 8 bits
// or less, the three masks for compression 3; `pixels` as they lie in the file.
inline std::vector<uint8_t> Bmp(int32_t w, int32_t h, uint16_t bpp, uint32_t compression,
                                const std::vector<uint32_t>& table, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> f(54 + table.size() * 4, 0);
    f[0] = 'B';
    f[1] = 'M';
    img::detail::PutLe32(&f[10], static_cast<uint32_t>(f.size()));
    img::detail::PutLe32(&f[14], 40);
    img::detail::PutLe32(&f[18], static_cast<uint32_t>(w));
    img::detail::PutLe32(&f[22], static_cast<uint32_t>(h));
    img::detail::PutLe16(&f[26], 1);
    img::detail::PutLe16(&f[28], bpp);
    img::detail::PutLe32(&f[30], compression);
    for (size_t i = 0; i < table.size(); ++i) img::detail::PutLe32(&f[54 + 4 * i], table[i]);
    if (bpp <= 8) img::detail::PutLe32(&f[46], static_cast<uint32_t>(table.size()));
    f.insert(f.end(), pixels.begin(), pixels.end());
    img::detail::PutLe32(&f[2], static_cast<uint32_t>(f.size()));
    return f;
}

// Bytes that stand for an ICC profile where only their passage is tested.
inline std::vector<uint8_t> SomeProfileBytes() {
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    return bytes;
}

}  // namespace codec_test
