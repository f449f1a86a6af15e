#include "imagefile/lossless_transform.h"

#include <unistd.h>

#include <string>

#include "imagefile/file_formats.h"
#include "imagefile/image_file.h"
#include "imagefile/image_load.h"
#include "imagefile/image_writer.h"
#include "imagefile/library_settings.h"
#include "imagefile/metadata_read.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/rotate.h"
#include "platform/imaging/flip_rotator.h"
#include "platform/imaging/metadata.h"
#include "platform/imaging/png_reorient.h"
#include "utils/file_replace.h"
#include "utils/text_functions.h"

namespace ImageFile {

namespace {

namespace img = platform::imaging;

// New orientation by old orientation (rows 1-8) and operation (columns 0-3).
constexpr int kOrientationTable[8][4] = {
    {2, 4, 8, 6}, {1, 3, 5, 7}, {4, 2, 6, 8}, {3, 1, 7, 5},
    {6, 8, 4, 2}, {5, 7, 1, 3}, {8, 6, 2, 4}, {7, 5, 3, 1},
};

// Adds the Orientation tag where the file has none: exiv2 rewrites a working
// copy (the compressed image is copied as it stands), which then replaces the
// file keeping its owner, mode and links.
bool AddOrientationTag(const std::string& path, uint16_t value) {
    FileReplacement replacement;
    if (!replacement.Begin(path, GetTempFolderUtf8())) return false;
    if (!img::SetOrientationTag(replacement.WorkingPath(), value)) return false;
    return replacement.Commit();
}

// A JPEG or TIFF, opened as `d`: its Orientation value changed where it lies.
int ChangeOrientationInPlace(DECODER_SET d, const std::string& utf8, int operation) {
    int old = 1;
    const img::MetadataDirectory* ifd = nullptr;
    if (GetIfdMetadataReader(d.frame.get(), &ifd))
        if (const PROPVARIANT* v = ifd->Find(274); v && v->vt == VT_UI2) old = v->uiVal;
    const auto value = static_cast<uint16_t>(TransformedOrientation(old, operation));
    d = DECODER_SET();  // the decoder's copy of the file goes before the file changes
    switch (img::PatchOrientationInPlace(utf8, value)) {
        case img::OrientationPatch::Patched:
            return ERR_NONE;
        case img::OrientationPatch::NotReadable:
            return ERR_COMPONENT_NOT_CREATED;
        case img::OrientationPatch::NoTag:
        case img::OrientationPatch::BadFile:
            return AddOrientationTag(utf8, value) ? ERR_NONE : ERR_WRITE_METADATA;
        case img::OrientationPatch::WriteFailed:
            break;
    }
    return ERR_WRITE_METADATA;
}

// The flip-rotator's options of each operation.
constexpr uint32_t kTransforms[4] = {img::kTransformFlipHorizontal, img::kTransformFlipVertical,
                                     img::kTransformRotate270, img::kTransformRotate90};

// A PNG, read as `png`, keeps its samples, their colour type and depth, and
// every other chunk (platform/imaging/png_reorient.h); the new file replaces the
// old keeping its owner, mode and links.
int ReorientPngFile(const std::string& path, const img::InputStream& png, int operation) {
    FileReplacement replacement;
    if (!replacement.Begin(path, GetTempFolderUtf8(), "", FileReplacement::EMPTY)) return ERR_COMPONENT_NOT_CREATED;
    switch (const HRESULT hr = img::ReorientPng(png, kTransforms[operation], replacement.WorkingPath())) {
        case S_OK:
            return replacement.Commit() ? ERR_NONE : ERR_FILE_ACCESS;
        case img::WINCODEC_ERR_UNKNOWNIMAGEFORMAT:
            return ERR_FORMAT_NOT_IDENTIFIED;
        case img::WINCODEC_ERR_UNSUPPORTEDOPERATION:
            return ERR_FORMAT_NOT_SUPPORTED;
        case E_OUTOFMEMORY:
        case img::WINCODEC_ERR_VALUEOVERFLOW:
            return ERR_NOT_ENOUGH_MEMORY;
        default:
            return hr == img::WINCODEC_ERR_BADIMAGE ? ERR_READ_IMAGE_DATA : ERR_WRITE_IMAGE_DATA;
    }
}

// A BMP is decoded, transformed and written again.
int Reencode(const wchar_t* path, int operation, ImageProcess::ProgressCallback progress) {
    IMAGE_FILE_DATA record;
    CImageDataInfo image;
    if (const ERR_CODE code = IMAGE_FILE_DATA::LoadWicImage(record, image, path, CHANNEL_ORDER_BGR, nullptr))
        return code;
    if (record.containerFormat != GUID_ContainerFormatBmp) return ERR_FORMAT_NOT_SUPPORTED;
    // A palette's colours come with an alpha the file cannot hold: the picture
    // is colour alone.
    const img::PixelFormatInfo* stored = img::FindPixelFormat(record.pixelFormat);
    if (image.channels == 4 && stored && stored->type == img::SampleType::Index) {
        CImageDataInfo colour;
        if (!colour.Create(image.width, image.height, 3, image.bytes_per_channel) ||
            !ImageProcess::ColorProfile::ConvertImage(colour, image, 0, 0, nullptr, nullptr))
            return ERR_COMPONENT_NOT_CREATED;
        image.Swap(colour);
    }
    if (operation <= TRANSFORM_MIRROR_TOP_BOTTOM) {
        if (!ImageProcess::FlipImage(image, operation, progress)) return ERR_COMPONENT_NOT_CREATED;
    } else {
        CImageDataInfo turned;
        if (!ImageProcess::RotateImage90(image, turned, operation == TRANSFORM_ROTATE_RIGHT, progress))
            return ERR_COMPONENT_NOT_CREATED;
        image.Swap(turned);
    }
    SAVE_OPTIONS o;
    o.container = record.containerFormat;
    o.colorProfile = record.colorProfile.IsValid() ? &record.colorProfile : nullptr;
    o.bits16 = image.bytes_per_channel == 2;
    o.quality = 98;
    o.compression = 2;
    o.resolution = record.resolution;
    o.unit = record.resolutionUnit;
    return SaveImageFile(image, record.metadata, o, path, path);
}

}  // namespace

int TransformedOrientation(int old, int operation) {
    if (old < 1 || old > 8 || operation < 0 || operation > 3) return 1;
    return kOrientationTable[old - 1][operation];
}

int LosslessTransform(const wchar_t* path, int operation, ImageProcess::ProgressCallback progress) {
    if (!path || !*path) return ERR_UNKNOWN;
    std::wstring extension;
    if (GetFileExtension(path, extension) == 0) return ERR_FORMAT_NOT_IDENTIFIED;
    if (extension.size() > 4) return ERR_FORMAT_NOT_SUPPORTED;
    const GUID container = GetContainerFormatFromExtension(extension.c_str());
    if (container == GUID{}) return ERR_FORMAT_NOT_SUPPORTED;
    // HEIF keeps its orientation in the container's own transforms, which
    // readers apply and an EXIF value cannot change: nothing can be done losslessly.
    if (container == GUID_ContainerFormatHeif) return ERR_FORMAT_NOT_SUPPORTED;
    std::string utf8;
    if (WideToUtf8(path, utf8) < 0 || access(utf8.c_str(), R_OK) != 0) return ERR_FILE_ACCESS;
    if (access(utf8.c_str(), W_OK) != 0) return ERR_COMPONENT_NOT_CREATED;
    if (operation < 0 || operation > 3) return ERR_COMPONENT_NOT_CREATED;
    // The bytes choose the route, whatever the name says.
    DECODER_SET d;
    GUID actual = container;
    if (const int code = OpenWicDecoder(path, d, actual)) return code;
    if (actual == GUID_ContainerFormatPng) {
        const img::InputStreamPtr png = d.stream;
        d = DECODER_SET();
        return ReorientPngFile(utf8, *png, operation);
    }
    if (actual == GUID_ContainerFormatBmp) {
        d = DECODER_SET();
        return Reencode(path, operation, progress);
    }
    return ChangeOrientationInPlace(std::move(d), utf8, operation);
}

}  // namespace ImageFile
