#include "fuzz/image_decoder.h"

#include <algorithm>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/imaging/codec.h"
#include "platform/imaging/format_converter.h"
#include "platform/imaging/pixel_format.h"

namespace fuzz_support {

namespace {

namespace img = platform::imaging;

// Pictures whose bitmap is larger than this are only described: their pixels would
// exhaust the campaign's memory and time, and the decoders refuse what the layer cannot
// hold anyway. Counted in bytes, rows included: a few bytes of RLE may validly state a
// picture one pixel wide and millions of rows high.
constexpr uint64_t kMaxDecodedBytes = uint64_t(1) << 25;
// The conversion is checked on the start of the first row.
constexpr uint32_t kMaxConvertedWidth = 4096;
constexpr uint32_t kMaxFrames = 4;

void CheckFrame(const img::BitmapFrameDecode& frame, bool thumbnail) {
    FUZZ_CHECK(frame.Width() > 0 && frame.Height() > 0);
    FUZZ_CHECK(img::FindPixelFormat(frame.Format()) != nullptr);
    const img::PixelFormatInfo* info = img::FindPixelFormat(frame.Format());
    if (img::DefaultStride(frame.Width(), info->bits_per_pixel) * frame.Height() > kMaxDecodedBytes) return;
    std::shared_ptr<img::Bitmap> bitmap;
    if (SUCCEEDED(frame.Decode(&bitmap))) {
        FUZZ_CHECK(bitmap && bitmap->Width() == frame.Width() && bitmap->Height() == frame.Height());
        FUZZ_CHECK(bitmap->Format() == frame.Format());
        // Every format the loaders take converts for display.
        std::shared_ptr<img::FormatConverter> converter;
        if (SUCCEEDED(img::FormatConverter::Create(bitmap, img::GUID_WICPixelFormat24bppBGR, &converter))) {
            const uint32_t width = std::min(bitmap->Width(), kMaxConvertedWidth);
            std::vector<uint8_t> row(size_t(width) * 3);
            const img::PixelRect first{0, 0, static_cast<int32_t>(width), 1};
            FUZZ_CHECK(SUCCEEDED(converter->CopyPixels(&first, static_cast<uint32_t>(row.size()), row.size(), row.data())));
        }
    }
    std::shared_ptr<img::Bitmap> reduced;
    if (SUCCEEDED(frame.DecodeAtLeast(16, 16, &reduced)))
        FUZZ_CHECK(reduced->Width() <= frame.Width() && reduced->Height() <= frame.Height());
    if (thumbnail) return;
    std::shared_ptr<img::BitmapFrameDecode> thumb;
    if (SUCCEEDED(frame.GetThumbnail(&thumb))) CheckFrame(*thumb, true);
    frame.Metadata();
}

}  // namespace

void DecodeImage(const GUID& container, const uint8_t* data, size_t size) {
    std::unique_ptr<img::BitmapDecoder> decoder;
    FUZZ_CHECK(SUCCEEDED(img::BitmapDecoder::Create(container, &decoder)));
    if (FAILED(decoder->Initialize(img::InputStream::FromBytes(std::vector<uint8_t>(data, data + size))))) return;
    FUZZ_CHECK(decoder->FrameCount() > 0);
    for (uint32_t i = 0; i < decoder->FrameCount() && i < kMaxFrames; ++i) {
        std::shared_ptr<img::BitmapFrameDecode> frame;
        if (FAILED(decoder->GetFrame(i, &frame))) continue;
        FUZZ_CHECK(frame != nullptr);
        CheckFrame(*frame, false);
    }
}

}  // namespace fuzz_support
