/*
 * Decodes pictures through the imaging layer's codecs into pixel buffers, and writes a buffer out
 * as TIFF. LoadWicImage opens the file and then takes one of two ways: an upright frame already in
 * the buffer's layout is decoded straight into it, otherwise the frame is decoded to a bitmap,
 * turned by its EXIF orientation and converted row by row. ShapeOf fixes the buffer's channels and
 * bytes for both ways, and SameLayout builds on it to tell whether conversion can be skipped.
 * LoadImageToBuffer adds a colour conversion and always ends in 8 bits.
 */
#include "imagefile/image_load.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>

#include "develop/fill_masked_pixels.h"
#include "imagefile/exif_tags.h"
#include "imagefile/file_formats.h"
#include "imagefile/metadata_read.h"
#include "platform/imaging/metadata.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/copy_blend.h"
#include "imageprocess/page_advice.h"
#include "platform/imaging/flip_rotator.h"
#include "platform/imaging/pixel_bits.h"
#include "utils/text_functions.h"

namespace ImageFile {

namespace {

namespace img = platform::imaging;

// FlipRotator options for EXIF orientations 1 to 8.
constexpr uint32_t kOrientationSteps[9] = {
    0,
    img::kTransformRotate0,
    img::kTransformFlipHorizontal,
    img::kTransformRotate180,
    img::kTransformFlipVertical,
    img::kTransformRotate90 | img::kTransformFlipHorizontal,
    img::kTransformRotate90,
    img::kTransformRotate270 | img::kTransformFlipHorizontal,
    img::kTransformRotate270,
};

// Goes through memcpy because a sample in a byte row need not be aligned for 16-bit access, and
// reading through a cast pointer would break the aliasing rules.
inline uint16_t Sample16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline float SampleFloat(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
// value x 65535, nearest (ties to even), limited to 0..65535; NaN gives 0.
inline uint16_t FloatTo16(float v) {
    // Computed in double, where the product of a float and 65535 is exact, so rounding happens
    // once. 0.5 gives 32767.5, which goes to the even 32768, and 1.2 is cut to 65535. The zero
    // test is written as a negation because a NaN fails the comparison and so lands there together
    // with the negatives.
    const double x = static_cast<double>(v) * 65535.0;
    if (!(x > 0.0)) return 0;
    if (x >= 65535.0) return 65535;
    return static_cast<uint16_t>(std::nearbyint(x));
}

// The layout a source format gets in the buffer, which can differ from its own. `channels` is 3 or
// 4 and leaves out a separate alpha plane; `bytes` is per channel, 1 or 2.
struct Shape {
    int channels;
    int bytes;
    bool alpha;    // the source carries alpha
    bool indexed;
};

// Samples wider than 8 bits and floats take 2 bytes, the rest 1. An indexed source counts as
// carrying alpha because its palette entries have an alpha byte, even if they are all opaque. An
// 8-bit BGRA source gives 4 channels of 1 byte, or 3 when the caller wants the alpha in a plane.
Shape ShapeOf(const img::PixelFormatInfo& f, bool alpha_plane) {
    const bool indexed = f.type == img::SampleType::Index;
    const bool alpha = indexed || f.alpha == img::AlphaKind::Straight || f.alpha == img::AlphaKind::Premultiplied;
    const int bytes = (f.bits_per_sample > 8 || f.type == img::SampleType::Float) ? 2 : 1;
    return Shape{alpha && !alpha_plane ? 4 : 3, bytes, alpha, indexed};
}

// One row of pixels converted into the buffer's layout (see CopyBitmapToBuffers).
void ConvertRow(const img::PixelFormatInfo& f, const std::vector<uint32_t>& palette, const uint8_t* src,
                uint32_t width, int channels, bool swap, uint8_t* dst, uint8_t* alpha) {
    // A palette entry holds alpha in its highest byte and blue in its lowest, so 0xFF102030 is
    // written as 0x30, 0x20, 0x10 and, with four channels, 0xFF. `alpha` is not written here:
    // CopyBitmapToBuffers passes null for indexed sources.
    if (f.type == img::SampleType::Index) {
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned index = f.bits_per_pixel == 8 ? src[x] : img::detail::GetPackedPixel(src, x, f.bits_per_pixel);
            // An index beyond the palette shows as opaque black.
            const uint32_t c = index < palette.size() ? palette[index] : img::kColorOutsidePalette;
            uint8_t* d = dst + size_t(x) * channels;
            d[0] = static_cast<uint8_t>(c);
            d[1] = static_cast<uint8_t>(c >> 8);
            d[2] = static_cast<uint8_t>(c >> 16);
            if (channels == 4) d[3] = static_cast<uint8_t>(c >> 24);
        }
        return;
    }
    // Gray is repeated into three channels. The fixed steps of 3 and 6 bytes per pixel hold only
    // for a 3-channel buffer, which is what ShapeOf gives a format without alpha.
    if (f.gray) {
        for (uint32_t x = 0; x < width; ++x) {
            if (f.type == img::SampleType::Float) {
                const uint16_t v = FloatTo16(SampleFloat(src + 4 * size_t(x)));
                for (int c = 0; c < 3; ++c) Put16(dst + 6 * size_t(x) + 2 * c, v);
            } else if (f.bits_per_sample == 16) {
                const uint16_t v = Sample16(src + 2 * size_t(x));
                for (int c = 0; c < 3; ++c) Put16(dst + 6 * size_t(x) + 2 * c, v);
            } else {
                unsigned v = f.bits_per_sample == 8 ? src[x] : img::detail::GetPackedPixel(src, x, f.bits_per_pixel);
                // The factor is 255, 85, 17 or 1 for 1, 2, 4 or 8 bits, so the highest value
                // reaches 255: a 4-bit 9 becomes 153 and a 15 becomes 255.
                v = v * (255u / ((1u << f.bits_per_sample) - 1));  // 1, 2, 4 bits spread over 0..255
                std::memset(dst + 3 * size_t(x), static_cast<int>(v), 3);
            }
        }
        return;
    }
    // The step through the source follows the samples it stores, not the channels written: a
    // 4-sample pixel still advances by four when the buffer takes three.
    const unsigned samples = f.bits_per_pixel / f.bits_per_sample;
    const bool keep_alpha = channels == 4;
    // Gives the source sample for each buffer channel. A swap exchanges the first and the third;
    // the middle one and the alpha, read at index 3, stay where they are.
    const unsigned order[3] = {swap ? 2u : 0u, 1u, swap ? 0u : 2u};
    for (uint32_t x = 0; x < width; ++x) {
        if (f.type == img::SampleType::Float) {
            const uint8_t* s = src + size_t(x) * samples * 4;
            uint8_t* d = dst + size_t(x) * channels * 2;
            for (int c = 0; c < 3; ++c) Put16(d + 2 * c, FloatTo16(SampleFloat(s + 4 * order[c])));
            if (keep_alpha) Put16(d + 6, FloatTo16(SampleFloat(s + 12)));
            if (alpha) Put16(alpha + 2 * size_t(x), FloatTo16(SampleFloat(s + 12)));
        } else if (f.bits_per_sample == 16) {
            const uint8_t* s = src + size_t(x) * samples * 2;
            uint8_t* d = dst + size_t(x) * channels * 2;
            for (int c = 0; c < 3; ++c) std::memcpy(d + 2 * c, s + 2 * order[c], 2);
            if (keep_alpha) std::memcpy(d + 6, s + 6, 2);
            if (alpha) std::memcpy(alpha + 2 * size_t(x), s + 6, 2);
        } else {
            const uint8_t* s = src + size_t(x) * samples;
            uint8_t* d = dst + size_t(x) * channels;
            for (int c = 0; c < 3; ++c) d[c] = s[order[c]];
            if (keep_alpha) d[3] = s[3];
            if (alpha) alpha[x] = s[3];
        }
    }
}

// The frame's EXIF orientation; 1 without one, or for a value outside 1 to 8
// (the picture then stays as stored).
int FrameOrientation(const img::BitmapFrameDecode* frame) {
    const img::MetadataDirectory* reader = nullptr;
    if (!GetIfdMetadataReader(frame, &reader)) return 1;
    const PROPVARIANT* v = reader->Find(TAG_ORIENTATION);
    // A tag of another type counts as absent. The range check also keeps the result usable as an
    // index into kOrientationSteps.
    if (!v || v->vt != VT_UI2 || v->uiVal < 1 || v->uiVal > 8) return 1;
    return v->uiVal;
}

// Whether the buffer's layout is the frame's own, so that the codec can decode
// straight into it.
bool SameLayout(const img::PixelFormatInfo& f, int channelOrder, bool alpha_plane) {
    // An indexed frame never qualifies, nor one whose alpha must be split off into a plane. The
    // bit count rules out others: 8-bit gray has 8 bits against the buffer's 24, and a format with
    // a padding byte has 32 against 24.
    const Shape shape = ShapeOf(f, alpha_plane);
    return !shape.indexed && !(alpha_plane && shape.alpha) &&
           GetPixelFormatBits(f.format) == static_cast<unsigned>(shape.channels * shape.bytes * 8) &&
           GetPixelFormatChannelOrder(f.format) == channelOrder;
}

}  // namespace

bool IsTableContainer(const GUID& container) {
    return std::find(std::begin(kContainerFormats), std::end(kContainerFormats), container) !=
           std::end(kContainerFormats);
}

bool IsTablePixelFormat(const GUID& format) {
    return std::find(std::begin(kPixelFormats), std::end(kPixelFormats), format) != std::end(kPixelFormats);
}

// A size that overflows counts as lack of memory, like a failed allocation; every other failure is
// reported as unreadable image data.
int DecodeFailureCode(HRESULT hr) {
    return hr == E_OUTOFMEMORY || hr == img::WINCODEC_ERR_VALUEOVERFLOW ? ERR_NOT_ENOUGH_MEMORY
                                                                          : ERR_READ_IMAGE_DATA;
}

// `container` goes in as a first guess, which LoadWicImage takes from the file extension, and
// comes out as the format that opened the file. The guess is tried first and then the table in its
// order, so a file with the wrong extension can still open. When no decoder accepts the file, the
// guess is left unchanged. `out` is emptied first, so nothing of an earlier file survives in it.
int OpenWicDecoder(const wchar_t* path, DECODER_SET& out, GUID& container) {
    out = DECODER_SET();
    if (!path || !*path) return ERR_UNKNOWN;
    std::string utf8;
    if (WideToUtf8(path, utf8) < 0) return ERR_FILE_ACCESS;
    std::shared_ptr<img::InputStream> stream;
    if (FAILED(img::InputStream::OpenFile(utf8, &stream))) return ERR_FILE_ACCESS;
    out.stream = stream;
    bool found = false;
    // A null GUID means there is no guess. A guess whose decoder cannot be created ends the call
    // with -1, whereas the loop below merely passes over such a format.
    if (!(container == GUID{})) {
        if (FAILED(img::BitmapDecoder::Create(container, &out.decoder))) return ERR_COMPONENT_NOT_CREATED;
        found = SUCCEEDED(out.decoder->Initialize(out.stream));
    }
    for (size_t i = 0; !found && i < std::size(kContainerFormats); ++i) {
        if (kContainerFormats[i] == container) continue;
        out.decoder.reset();
        if (FAILED(img::BitmapDecoder::Create(kContainerFormats[i], &out.decoder))) continue;
        if (SUCCEEDED(out.decoder->Initialize(out.stream))) {
            found = true;
            container = kContainerFormats[i];
        }
    }
    if (!found) {
        out.decoder.reset();
        return ERR_FORMAT_NOT_IDENTIFIED;
    }
    if (out.decoder->FrameCount() == 0) return ERR_FORMAT_NOT_SUPPORTED;
    // Only the first frame is taken; further pages of a file are not looked at.
    if (FAILED(out.decoder->GetFrame(0, &out.frame))) return ERR_READ_IMAGE_DATA;
    return ERR_NONE;
}

// Without a turn to make, the caller gets the same bitmap back, not a copy. `*out` is set before
// the turning starts, so after a failed turn it still holds the unturned bitmap and the caller
// must go by the return code.
int ApplyExifOrientation(const img::BitmapFrameDecode* frame, const std::shared_ptr<img::Bitmap>& bitmap,
                         std::shared_ptr<img::Bitmap>* out) {
    if (!frame || !bitmap || !out) return ERR_COMPONENT_NOT_CREATED;
    *out = bitmap;
    const int orientation = FrameOrientation(frame);
    if (orientation == 1) return ERR_NONE;
    std::shared_ptr<img::FlipRotator> rotator;
    if (FAILED(img::FlipRotator::Create(bitmap, kOrientationSteps[orientation], &rotator)))
        return ERR_FORMAT_NOT_SUPPORTED;
    std::shared_ptr<img::Bitmap> turned;
    const HRESULT hr = img::Bitmap::CreateFromSource(*rotator, &turned);
    if (FAILED(hr)) return DecodeFailureCode(hr);
    *out = std::move(turned);
    return ERR_NONE;
}

// False only for an indexed bitmap without colours; one of another type succeeds with an empty
// list.
bool ReadBitmapPalette(const img::BitmapSource& bitmap, std::vector<uint32_t>& colors) {
    colors.clear();
    if (bitmap.FormatInfo().type != img::SampleType::Index) return true;
    const img::PalettePtr palette = bitmap.GetPalette();
    if (!palette || palette->colors.empty()) return false;
    colors = palette->colors;
    return true;
}

int CopyBitmapToBuffers(const img::Bitmap* bitmap, CImageDataInfo& image, int channelOrder,
                        CImageDataInfo* alpha) {
    if (!bitmap) return ERR_COMPONENT_NOT_CREATED;
    if (bitmap->Width() == 0 || bitmap->Height() == 0) return ERR_FORMAT_NOT_SUPPORTED;
    if (!IsTablePixelFormat(bitmap->Format())) return ERR_FORMAT_NOT_SUPPORTED;
    std::vector<uint32_t> palette;
    if (!ReadBitmapPalette(*bitmap, palette)) return ERR_READ_IMAGE_DATA;
    std::shared_ptr<img::BitmapLock> lock;
    // Lock is not a const method, hence the cast, but the lock is for reading and the rows are
    // only read. It has to live until the last row is copied, because `src` points into its data.
    const HRESULT hr = const_cast<img::Bitmap*>(bitmap)->Lock(nullptr, img::kLockRead, &lock);
    if (FAILED(hr)) return hr == E_OUTOFMEMORY ? ERR_NOT_ENOUGH_MEMORY : ERR_READ_IMAGE_DATA;
    if (!lock->Data()) return ERR_READ_IMAGE_DATA;

    const img::PixelFormatInfo& f = bitmap->FormatInfo();
    const Shape shape = ShapeOf(f, alpha != nullptr);
    const int width = static_cast<int>(bitmap->Width());
    const int height = static_cast<int>(bitmap->Height());
    // The bitmap's sizes are unsigned: one above 2147483647 passes the zero test above but turns
    // negative in the cast, and is refused here.
    if (width <= 0 || height <= 0) return ERR_FORMAT_NOT_SUPPORTED;
    if (!image.Create(width, height, shape.channels, shape.bytes)) return ERR_NOT_ENOUGH_MEMORY;
    ImageProcess::PreferLargePages(image.GetPixels(), uint64_t(image.stride) * uint64_t(height));
    // A plane is made only when the source has an alpha channel of its own. Otherwise the caller's
    // plane is emptied, so that it cannot keep the alpha of an earlier picture.
    const bool plane = alpha && shape.alpha && !shape.indexed;
    if (plane && !alpha->Create(width, height, 1, shape.bytes)) return ERR_NOT_ENOUGH_MEMORY;
    if (alpha && !plane) alpha->Empty();

    const int source_order = GetPixelFormatChannelOrder(f.format);
    const bool straight = SameLayout(f, channelOrder, alpha != nullptr);
    // Counts the pixels alone. The bitmap and the buffer may pad their rows differently, so each
    // side is stepped by its own stride and the padding is not copied.
    const uint64_t row_bytes = uint64_t(width) * shape.channels * shape.bytes;
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = lock->Data() + uint64_t(y) * lock->Stride();
        uint8_t* dst = image.GetPixels() + uint64_t(y) * image.stride;
        if (straight) {
            std::memcpy(dst, src, row_bytes);
            continue;
        }
        uint8_t* a = plane ? alpha->GetPixels() + uint64_t(y) * alpha->stride : nullptr;
        ConvertRow(f, palette, src, bitmap->Width(), shape.channels, source_order != channelOrder, dst, a);
    }
    return ERR_NONE;
}

ERR_CODE IMAGE_FILE_DATA::LoadWicImage(IMAGE_FILE_DATA& record, CImageDataInfo& image, const wchar_t* path,
                                       int channelOrder, CImageDataInfo* alpha,
                                       const std::function<void(int rows)>& rows,
                                       const std::function<SIZE(const IMAGE_FILE_DATA&, int, int)>& needed) {
    // The outputs are emptied before the arguments are checked, so even a call that fails at once
    // leaves no earlier picture in them.
    record.Reset();
    image.Empty();
    if (alpha) alpha->Empty();
    if (!path || !*path) return ERR_UNKNOWN;
    if (!GetFileLastWriteTime(record.lastWriteTime, path)) return ERR_FILE_ACCESS;
    std::wstring extension;
    GetFileExtension(path, extension);
    GUID container = GetContainerFormatFromExtension(extension.c_str());
    DECODER_SET d;
    if (const int code = OpenWicDecoder(path, d, container)) return static_cast<ERR_CODE>(code);
    // The container needs its own check, since OpenWicDecoder tries the guess without looking it
    // up in the table.
    if (!IsTableContainer(container) || !IsTablePixelFormat(d.frame->Format())) return ERR_FORMAT_NOT_SUPPORTED;
    record.containerFormat = container;
    record.pixelFormat = d.frame->Format();
    record.path = path;
    // What the caller needs may depend on the resolution: the record is read first then.
    bool info = false;
    if (needed) info = ReadFrameInfo(record, d.frame.get(), d.frame.get());
    // Orientations 5 to 8 include a quarter turn, so width and height change places: a stored 4000
    // x 3000 frame is 3000 x 4000 upright.
    const bool sideways = FrameOrientation(d.frame.get()) >= 5;
    const auto full_width = static_cast<int>(sideways ? d.frame->Height() : d.frame->Width());
    const auto full_height = static_cast<int>(sideways ? d.frame->Width() : d.frame->Height());
    SIZE least{0, 0};
    // The size is passed as arguments because this function sets record.width and record.height
    // only after the decode.
    if (needed) least = needed(record, full_width, full_height);
    // Both sides must be at most half. For a 6000 x 4000 picture a need of 1500 x 1000 reduces,
    // while 3200 x 1000 does not, since 6400 exceeds 6000. The zeros of "all of it" fail the first
    // two tests.
    const bool reduce = least.cx > 0 && least.cy > 0 && least.cx * 2 <= full_width && least.cy * 2 <= full_height;
    if (!reduce && FrameOrientation(d.frame.get()) == 1 &&
        SameLayout(d.frame->FormatInfo(), channelOrder, alpha != nullptr)) {
        // Upright and already in the buffer's layout: decoded straight into the buffer.
        const Shape shape = ShapeOf(d.frame->FormatInfo(), alpha != nullptr);
        if (!image.Create(static_cast<int>(d.frame->Width()), static_cast<int>(d.frame->Height()), shape.channels,
                          shape.bytes))
            return ERR_NOT_ENOUGH_MEMORY;
        const uint64_t size = uint64_t(image.stride) * uint64_t(image.height);
        ImageProcess::PreferLargePages(image.GetPixels(), size);
        // Whoever hears of rows works with the record's profile: it is read first then.
        if (rows) {
            if (!needed) info = ReadFrameInfo(record, d.frame.get(), d.frame.get());
            d.frame->SetRowsDecoded([&rows](uint32_t done) { rows(static_cast<int>(done)); });
        }
        const HRESULT hr = d.frame->CopyPixels(nullptr, static_cast<uint32_t>(image.stride), size, image.GetPixels());
        // Taken off before the result is looked at, so that the -1 of a failed decode comes after
        // the row counts.
        d.frame->SetRowsDecoded({});
        if (FAILED(hr)) {
            if (rows) rows(-1);
            image.Empty();
            return static_cast<ERR_CODE>(DecodeFailureCode(hr));
        }
        record.width = image.width;
        record.height = image.height;
        if (!rows && !needed) info = ReadFrameInfo(record, d.frame.get(), d.frame.get());
        // The pixels stay in `image` even when the frame's information could not be read, so a
        // caller that gets ERR_READ_METADATA still holds a decoded picture.
        return info ? ERR_NONE : ERR_READ_METADATA;
    }
    // The way for frames that need turning, converting or reducing. It never calls `rows`, not
    // even with -1 on failure, because the buffer is filled only after the whole decode.
    std::shared_ptr<img::Bitmap> bitmap;
    // The codec works on the frame as stored, while `least` is upright, so a sideways frame gets
    // the two exchanged: an upright need of 1000 x 1500 is asked for as 1500 x 1000.
    const HRESULT decoded = reduce ? d.frame->DecodeAtLeast(static_cast<uint32_t>(sideways ? least.cy : least.cx),
                                                            static_cast<uint32_t>(sideways ? least.cx : least.cy),
                                                            &bitmap)
                                   : d.frame->Decode(&bitmap);
    if (FAILED(decoded)) return static_cast<ERR_CODE>(DecodeFailureCode(decoded));
    std::shared_ptr<img::Bitmap> upright;
    if (const int code = ApplyExifOrientation(d.frame.get(), bitmap, &upright)) return static_cast<ERR_CODE>(code);
    bitmap.reset();  // only one full copy of the pixels besides the buffer
    if (const int code = CopyBitmapToBuffers(upright.get(), image, channelOrder, alpha))
        return static_cast<ERR_CODE>(code);
    record.width = reduce ? full_width : image.width;
    record.height = reduce ? full_height : image.height;
    // When `needed` was given, the information was already read before the decode and must not be
    // read twice.
    if (!needed) info = ReadFrameInfo(record, d.frame.get(), upright.get());
    return info ? ERR_NONE : ERR_READ_METADATA;
}

// Loads a file blue first, converted to `target`, or left in its own profile when `target` is null
// or not valid. `image` is emptied first and filled only at the end, from a separate decoded
// buffer. Alpha, if the file has it, stays as a fourth channel.
int LoadImageToBuffer(CImageDataInfo& image, const wchar_t* path, const ImageProcess::ColorProfile::Profile* target) {
    image.Empty();
    IMAGE_FILE_DATA record;
    CImageDataInfo decoded;
    const ERR_CODE code = IMAGE_FILE_DATA::LoadWicImage(record, decoded, path, CHANNEL_ORDER_BGR, nullptr);
    if (code != ERR_NONE) return code;
    using namespace ImageProcess::ColorProfile;
    const Profile& to = target && target->IsValid() ? *target : record.colorProfile;
    // A null set is fine when both profiles are the same, as they are when the file's own profile
    // is the goal.
    const TransformSet* set = GetTransformSet(record.colorProfile, to);
    // No transform between two different profiles is a failed conversion, not a copy.
    if (!set && !record.colorProfile.IsSameAs(to)) return ERR_COMPONENT_NOT_CREATED;
    if (!image.Create(decoded.width, decoded.height, decoded.channels, 1)) return ERR_COMPONENT_NOT_CREATED;
    // Equal profiles and 8-bit samples need no more than a copy. With 16-bit samples ConvertImage
    // runs even without a set, because the target buffer has one byte per channel.
    bool ok;
    if (!set && decoded.bytes_per_channel == 1)
        ok = ImageProcess::CopyImageRect(decoded, image, 0, 0, 0, 0, decoded.width, decoded.height);
    else
        ok = ConvertImage(image, decoded, 0, 0, set, nullptr);
    // A four-channel result must also get through FillMaskedPixels; if either step fails, the
    // half-made picture is dropped.
    if (!ok || (image.channels == 4 && !ImageProcess::FillMaskedPixels(image))) {
        image.Empty();
        return ERR_COMPONENT_NOT_CREATED;
    }
    return ERR_NONE;
}

// The samples are written as they lie in the buffer under formats that name red first, so the
// caller must pass red-first pixels; LoadImageToBuffer delivers blue first. Single-channel buffers
// are refused.
HRESULT WriteBufferToTiff(const CImageDataInfo& image, const wchar_t* path) {
    if (!image.IsValid(true) || image.channels == 1) return E_INVALIDARG;
    std::string utf8;
    if (!path || WideToUtf8(path, utf8) < 0) return E_INVALIDARG;
    std::unique_ptr<img::BitmapEncoder> encoder;
    HRESULT hr = img::BitmapEncoder::Create(GUID_ContainerFormatTiff, &encoder);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = encoder->Initialize(utf8, {}))) return hr;
    if (FAILED(hr = encoder->SetSize(static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height))))
        return hr;
    const bool four = image.channels > 3;
    GUID format = image.bytes_per_channel == 1
                      ? (four ? img::GUID_WICPixelFormat32bppRGBA : img::GUID_WICPixelFormat24bppRGB)
                      : (four ? img::GUID_WICPixelFormat64bppRGBA : img::GUID_WICPixelFormat48bppRGB);
    // SetPixelFormat takes the format by pointer and may put another one in its place. Rows in the
    // asked layout would then be misread, so a changed format ends the write.
    const GUID asked = format;
    if (FAILED(hr = encoder->SetPixelFormat(&format))) return hr;
    if (!(format == asked)) return img::WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    // One row per call, each from its own address, so padding between the buffer's rows does not
    // reach the file.
    for (int y = 0; y < image.height; ++y)
        if (FAILED(hr = encoder->WritePixels(1, static_cast<uint32_t>(image.stride), image.GetPixelPtr(0, y))))
            return hr;
    // Commit comes last, after all rows; the error returns above leave without it.
    return encoder->Commit();
}

}  // namespace ImageFile
