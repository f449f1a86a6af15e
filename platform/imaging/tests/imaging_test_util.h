// Small helpers shared by the imaging tests: bitmaps filled from byte lists and
// the pixels of any source read back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/imaging/bitmap.h"

namespace imaging_test {

namespace img = platform::imaging;

// A bitmap whose rows are `row_bytes` bytes each, taken from `bytes` in order.
inline std::shared_ptr<img::Bitmap> BitmapFromBytes(uint32_t width, uint32_t height,
                                                    const GUID& format,
                                                    const std::vector<uint8_t>& bytes) {
    std::shared_ptr<img::Bitmap> b;
    EXPECT_EQ(img::Bitmap::Create(width, height, format, 0, &b), S_OK);
    if (!b) return b;
    const uint64_t row = img::RowBytes(width, b->FormatInfo().bits_per_pixel);
    EXPECT_EQ(bytes.size(), row * height);
    std::shared_ptr<img::BitmapLock> lock;
    EXPECT_EQ(b->Lock(nullptr, img::kLockWrite, &lock), S_OK);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(lock->Data() + y * lock->Stride(), bytes.data() + y * row, row);
    return b;
}

template <class T>
std::vector<uint8_t> AsBytes(const std::vector<T>& values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// Every pixel of the source, rows packed without padding.
inline std::vector<uint8_t> ReadAll(const img::BitmapSource& source) {
    const uint64_t row = img::RowBytes(source.Width(), source.FormatInfo().bits_per_pixel);
    std::vector<uint8_t> out(row * source.Height());
    EXPECT_EQ(source.CopyPixels(nullptr, static_cast<uint32_t>(row), out.size(), out.data()), S_OK);
    return out;
}

template <class T>
std::vector<T> ReadAllAs(const img::BitmapSource& source) {
    const std::vector<uint8_t> bytes = ReadAll(source);
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

}  // namespace imaging_test
