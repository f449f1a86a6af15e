// Previews: a small 8-bit picture of a file with its record, by the file's kind.
// Files the codecs read give their embedded thumbnail when the picture is larger
// than asked, else are decoded at a reduced size where the codec can (JPEG's
// DCT) and scaled by area averaging, so only a preview-sized bitmap is ever made
// in full. Raw files give the preview LibRaw extracts, HEIF files libheif's. The
// record gets what a thumbnail needs: format, path, time, size and colour profile,
// not the metadata (ReadImageInfo reads that).
#include <algorithm>
#include <cmath>

#include "imagefile/file_formats.h"
#include "imagefile/image_file.h"
#include "imagefile/heif_bridge.h"
#include "imagefile/image_load.h"
#include "imagefile/libraw_bridge.h"
#include "imagefile/library_settings.h"
#include "imagefile/metadata_read.h"
#include "imagefile/ppm_file.h"
#include "imagefile/temp_file.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "platform/imaging/bitmap_scaler.h"
#include "platform/imaging/format_converter.h"

namespace ImageFile {

namespace {

namespace img = platform::imaging;

constexpr int32_t kMinPreviewSide = 16;

bool Larger(const img::BitmapSource& b, const int32_t max[2]) {
    return b.Width() > static_cast<uint32_t>(max[0]) || b.Height() > static_cast<uint32_t>(max[1]);
}

// `source` (made on the way, null when not needed) as a bitmap of `format`.
HRESULT Converted(const std::shared_ptr<img::Bitmap>& source, const GUID& format,
                  std::shared_ptr<img::Bitmap>* out) {
    if (source->Format() == format) {
        *out = source;
        return S_OK;
    }
    std::shared_ptr<img::FormatConverter> converter;
    HRESULT hr = img::FormatConverter::Create(source, format, &converter);
    if (FAILED(hr)) return hr;
    return img::Bitmap::CreateFromSource(*converter, out);
}

}  // namespace

ERR_CODE IMAGE_FILE_DATA::LoadWicPreview(IMAGE_FILE_DATA& record, CImageDataInfo& preview, const wchar_t* path,
                                         int, int32_t maxSize[2]) {
    record.Reset();
    preview.Empty();
    if (!path || !*path) return ERR_UNKNOWN;
    if (!GetFileLastWriteTime(record.lastWriteTime, path)) return ERR_FILE_ACCESS;
    maxSize[0] = std::max(maxSize[0], kMinPreviewSide);
    maxSize[1] = std::max(maxSize[1], kMinPreviewSide);
    std::wstring extension;
    GetFileExtension(path, extension);
    GUID container = GetContainerFormatFromExtension(extension.c_str());
    DECODER_SET d;
    if (const int code = OpenWicDecoder(path, d, container)) return static_cast<ERR_CODE>(code);
    const img::BitmapFrameDecode& full = *d.frame;
    if (!IsTableContainer(container) || !IsTablePixelFormat(full.Format())) return ERR_FORMAT_NOT_SUPPORTED;
    record.containerFormat = container;
    record.pixelFormat = full.Format();
    record.path = path;
    if (full.Width() == 0 || full.Height() == 0) return ERR_FORMAT_NOT_SUPPORTED;

    // The working picture: the thumbnail when the full one is too large and the
    // file has one; else the full frame, decoded no larger than needed.
    const img::BitmapSource* working = &full;
    std::shared_ptr<img::BitmapFrameDecode> thumbnail;
    if (Larger(full, maxSize) && SUCCEEDED(full.GetThumbnail(&thumbnail))) working = thumbnail.get();
    std::shared_ptr<img::Bitmap> bitmap;
    if (Larger(*working, maxSize)) {
        const double scale = std::min(double(maxSize[0]) / working->Width(), double(maxSize[1]) / working->Height());
        const auto w = static_cast<uint32_t>(std::max(1.0, std::nearbyint(working->Width() * scale)));
        const auto h = static_cast<uint32_t>(std::max(1.0, std::nearbyint(working->Height() * scale)));
        const auto* frame = static_cast<const img::BitmapFrameDecode*>(working);
        if (HRESULT hr = frame->DecodeAtLeast(w, h, &bitmap); FAILED(hr))
            return static_cast<ERR_CODE>(DecodeFailureCode(hr));
        const img::PixelFormatInfo& f = bitmap->FormatInfo();
        // The scaler averages whole samples: palettes and packed grey go to
        // colour first, so that no preview is larger than asked.
        if ((f.type == img::SampleType::Index || f.bits_per_sample < 8) &&
            FAILED(Converted(bitmap, img::GUID_WICPixelFormat32bppBGRA, &bitmap)))
            return ERR_READ_IMAGE_DATA;
        std::shared_ptr<img::BitmapScaler> scaler;
        std::shared_ptr<img::Bitmap> scaled;
        if (FAILED(img::BitmapScaler::Create(bitmap, w, h, &scaler)) ||
            FAILED(img::Bitmap::CreateFromSource(*scaler, &scaled)) ||
            FAILED(Converted(scaled, img::GUID_WICPixelFormat24bppBGR, &bitmap)))
            return ERR_READ_IMAGE_DATA;
    } else {
        const auto* frame = static_cast<const img::BitmapFrameDecode*>(working);
        if (HRESULT hr = frame->Decode(&bitmap); FAILED(hr)) return static_cast<ERR_CODE>(DecodeFailureCode(hr));
    }
    std::shared_ptr<img::Bitmap> upright;
    if (const int code = ApplyExifOrientation(d.frame.get(), bitmap, &upright)) return static_cast<ERR_CODE>(code);
    bitmap.reset();
    CImageDataInfo image, alpha;
    if (const int code = CopyBitmapToBuffers(upright.get(), image, CHANNEL_ORDER_BGR, &alpha))
        return static_cast<ERR_CODE>(code);
    record.width = image.width;
    record.height = image.height;
    // A thumbnail needs only the orientation (applied above) and the profile: no
    // metadata texts, which would cost an ExifTool run per file.
    ReadFrameProfile(d.frame.get(), container, record.colorProfile);
    // Metadata the reader cannot parse told neither orientation nor profile.
    if (HoldsRecordTags(container) && !d.frame->Metadata()) record.metadataIncomplete = true;
    if (image.channels == 3 && image.bytes_per_channel == 1 && image.storage == preview.storage) {
        preview.Swap(image);
        return ERR_NONE;
    }
    if (!preview.Create(image.width, image.height, 3, 1) ||
        !ImageProcess::ColorProfile::ConvertImage(preview, image, 0, 0, nullptr, nullptr)) {
        preview.Empty();
        return ERR_READ_METADATA;
    }
    return ERR_NONE;
}

ERR_CODE IMAGE_FILE_DATA::LoadRawPreview(IMAGE_FILE_DATA& record, CImageDataInfo& preview, const wchar_t* path,
                                         int, int32_t maxSize[2]) {
    RequireTempFolder();
    record.Reset();
    preview.Empty();
    if (!path || !IsRawFileName(path)) return ERR_FORMAT_NOT_SUPPORTED;
    FILETIME written{};
    if (!GetFileLastWriteTime(written, path)) return ERR_FILE_ACCESS;
    maxSize[0] = std::max(maxSize[0], kMinPreviewSide);
    maxSize[1] = std::max(maxSize[1], kMinPreviewSide);
    std::wstring extracted;
    bool adobeRgb = false;
    if (!LibRawExtractPreview(extracted, path, &adobeRgb)) return ERR_FORMAT_NOT_IDENTIFIED;
    const TempFile removed(extracted);
    int32_t size[2] = {maxSize[0], maxSize[1]};
    const ERR_CODE code = IsPpmFile(extracted.c_str())
                              ? LoadPpmPreview(record, preview, extracted.c_str(), CHANNEL_ORDER_BGR, size)
                              : LoadWicPreview(record, preview, extracted.c_str(), CHANNEL_ORDER_BGR, size);
    if (code != ERR_NONE) return code;
    record.containerFormat = GUID_ContainerFormatRaw;
    record.path = path;
    record.lastWriteTime = written;
    record.raw = true;
    if (adobeRgb) record.colorProfile = ImageProcess::ColorProfile::GetBuiltinProfile(ImageProcess::ColorProfile::BUILTIN_PROFILE_ADOBERGB);
    return ERR_NONE;
}

ERR_CODE IMAGE_FILE_DATA::LoadPreview(IMAGE_FILE_DATA& record, CImageDataInfo& preview, const wchar_t* path,
                                      int, const int32_t maxSize[2]) {
    if (!path || !*path) return ERR_UNKNOWN;
    int32_t size[2] = {maxSize[0], maxSize[1]};
    if (IsRawFileName(path)) return LoadRawPreview(record, preview, path, CHANNEL_ORDER_BGR, size);
    if (IsHeifFile(path)) return LoadHeifPreview(record, preview, path, size);
    if (IsPpmFile(path)) return LoadPpmPreview(record, preview, path, CHANNEL_ORDER_BGR, size);
    return LoadWicPreview(record, preview, path, CHANNEL_ORDER_BGR, size);
}

}  // namespace ImageFile
