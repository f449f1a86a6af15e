// The record's HEIF loaders: the decode of heif_decode.cpp plus the file's colour
// profile, size and metadata.
#include <algorithm>
#include <cmath>
#include <vector>

#include "imagefile/buffer_handover.h"
#include "imagefile/file_formats.h"
#include "imagefile/heif_bridge.h"
#include "imagefile/image_file.h"
#include "imagefile/tag_carrier.h"
#include "imagefile/temp_file.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/resize.h"
#include "platform/imaging/pixel_format.h"

namespace ImageFile {

namespace {

// False for a profile that was never filled, which BuildHeifColorProfile allows while still
// returning 0. Callers then fall back to the codec's profile or to built-in sRGB.
bool IsNamed(const ImageProcess::ColorProfile::Profile& profile) {
    return profile.IsValid() && profile.Name()[0] != 0;
}

}  // namespace

// Fills the record from the codecs if they can read the file, else from a small TIFF that carries
// its tags, else from libheif's values alone. The last two routes share the closing assignments,
// which put the HEIF file's own facts over those of the TIFF. `primary` must stay open throughout.
ERR_CODE IMAGE_FILE_DATA::ReadHeifMetadata(IMAGE_FILE_DATA& record, const wchar_t* path,
                                           const heif_image_handle* primary) {
    record.Reset();
    if (path == nullptr || primary == nullptr) return ERR_UNKNOWN;
    ImageProcess::ColorProfile::Profile profile;
    uint32_t hdr = 0;
    if (const int code = BuildHeifColorProfile(primary, profile, hdr)) return ERR_CODE(code);
    const int width = heif_image_handle_get_width(primary);
    const int height = heif_image_handle_get_height(primary);
    const int depth = heif_image_handle_get_luma_bits_per_pixel(primary);

    // The codecs read the file's metadata themselves where they can read the file.
    if (ReadImageInfo(record, path) == ERR_NONE) {
        // A named profile from libheif replaces the codec's; otherwise the codec's stays. The HDR
        // flag is taken from libheif in either case.
        if (IsNamed(profile)) record.colorProfile.CopyFrom(profile);
        record.hdr = hdr;
        return ERR_NONE;
    }

    // A leading "--" excludes a tag from the "-all" copy. libheif has already turned the picture,
    // so a copied orientation would turn it again, and the size tags would contradict the
    // one-pixel carrier. The count passed to MakeTagCarrier must match this list.
    static const char* const kTagArguments[] = {"-all",           "--Orientation",     "--ImageWidth",
                                                "--ImageHeight",  "--ExifImageWidth", "--ExifImageHeight",
                                                "--ColorSpace"};
    const ImageProcess::ColorProfile::Profile& described =
        IsNamed(profile) ? profile
                         : ImageProcess::ColorProfile::GetBuiltinProfile(ImageProcess::ColorProfile::BUILTIN_PROFILE_SRGB);
    std::wstring carrier;
    const ERR_CODE made = MakeTagCarrier(path, depth > 8, 1, described, kTagArguments, 7, carrier);
    if (made == ERR_NONE) {
        const TempFile tiff(carrier);
        // This describes the TIFF, not the HEIF file: its path, time, container and size are all
        // replaced below.
        if (const ERR_CODE code = ReadImageInfo(record, tiff.Wide().c_str())) return code;
    } else if (made == ERR_READ_METADATA) {
        // ExifTool only adds the tags: without its answer the record holds what libheif
        // gives, in the form the one-pixel TIFF would have given it.
        record.pixelFormat = depth > 8 ? platform::imaging::GUID_WICPixelFormat48bppRGB
                                       : platform::imaging::GUID_WICPixelFormat24bppBGR;
        record.colorProfile.CopyFrom(described);
        // Tells callers that the tags are absent because they could not be read, although the
        // result is still ERR_NONE.
        record.metadataIncomplete = true;
    } else {
        return made;
    }
    if (!GetFileLastWriteTime(record.lastWriteTime, path)) return ERR_FILE_ACCESS;
    record.path = path;
    record.containerFormat = GUID_ContainerFormatHeif;
    // These are the sizes after rotation and crop, so they agree with the image
    // HeifDecodeImageHandle produces.
    record.width = width;
    record.height = height;
    record.hdr = hdr;
    return ERR_NONE;
}

// Decoding comes before the metadata, so a file whose pixels fail never reaches the slower tag
// reading. If the metadata fails instead, `image` still holds the decoded pixels. `second` is only
// emptied, as nothing here fills it.
ERR_CODE IMAGE_FILE_DATA::LoadHeifImage(IMAGE_FILE_DATA& record, CImageDataInfo& image, const wchar_t* path,
                                        CImageDataInfo* second) {
    record.Reset();
    image.Empty();
    if (second != nullptr) second->Empty();
    // Declared before the handle so that it is destroyed after it; the same order is kept in the
    // other loaders.
    HeifContext context;
    HeifImageHandle primary;
    if (const int code = OpenHeifFile(path, context, primary)) return ERR_CODE(code);
    if (const int code = HeifDecodeImageHandle(primary.get(), image)) return ERR_CODE(code);
    return ReadHeifMetadata(record, path, primary.get());
}

// Works on a local image through decode, shrink and narrowing, and hands it over in the last step,
// so `preview` stays empty on every failure. `maxSize` must point to a width and a height.
ERR_CODE IMAGE_FILE_DATA::LoadHeifPreview(IMAGE_FILE_DATA& record, CImageDataInfo& preview,
                                          const wchar_t* path, const int32_t maxSize[2]) {
    record.Reset();
    preview.Empty();
    HeifContext context;
    HeifImageHandle primary;
    if (const int code = OpenHeifFile(path, context, primary)) return ERR_CODE(code);

    // The first thumbnail libheif hands out, else the primary image.
    HeifImageHandle thumbnail;
    const int count = heif_image_handle_get_number_of_thumbnails(primary.get());
    if (count > 0) {
        std::vector<heif_item_id> ids(static_cast<size_t>(count));
        const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary.get(), ids.data(), count);
        // A failed request leaves `thumbnail` empty, which receive() requires for the next try;
        // the first success ends the loop.
        for (int i = 0; i < listed && !thumbnail; ++i) {
            heif_image_handle_get_thumbnail(primary.get(), ids[size_t(i)], thumbnail.receive());
        }
    }
    // A thumbnail that cannot be used (one that decodes short of the size it states)
    // leaves the preview to the primary image.
    CImageDataInfo image;
    // The error code for a missing thumbnail merely sends the next line to the primary image.
    int decoded = thumbnail ? HeifDecodeImageHandle(thumbnail.get(), image) : ERR_UNKNOWN;
    if (decoded != ERR_NONE) decoded = HeifDecodeImageHandle(primary.get(), image);
    if (decoded != ERR_NONE) return ERR_CODE(decoded);
    if (image.width > maxSize[0] || image.height > maxSize[1]) {
        // The smaller ratio keeps both sides within bounds: 4000x3000 into 256x256 gives
        // min(0.064, 0.085), so 256x192. Images that already fit are not enlarged.
        const double scale = std::min(double(maxSize[0]) / image.width, double(maxSize[1]) / image.height);
        const int w = std::max(1, int(std::nearbyint(image.width * scale)));
        // A very flat picture could round to zero: 4 rows at 0.064 give 0.256, which becomes 0 and
        // is raised to 1.
        const int h = std::max(1, int(std::nearbyint(image.height * scale)));
        CImageDataInfo scaled;
        if (!ImageProcess::ResizeImage(image, scaled, w, h, ImageProcess::RESIZE_AUTO, nullptr)) {
            return ERR_NOT_ENOUGH_MEMORY;
        }
        image.Swap(scaled);
    }
    // Previews have one byte per channel, so deeper images are narrowed here. Doing it after the
    // resize means fewer pixels to convert when the image was shrunk.
    if (image.bytes_per_channel != 1) {
        CImageDataInfo narrow(image.width, image.height, 3, 1, IMAGE_STORAGE_BUFFER);
        if (!narrow.IsValid(true) ||
            !ImageProcess::ColorProfile::ConvertImage(narrow, image, 0, 0, nullptr, nullptr)) {
            return ERR_NOT_ENOUGH_MEMORY;
        }
        image.Swap(narrow);
    }
    // A thumbnail needs only its colour profile (libheif turned the picture upright):
    // the file's metadata, read through the codecs or ExifTool, is left to ReadHeifInfo.
    ImageProcess::ColorProfile::Profile profile;
    uint32_t hdr = 0;
    // The colour description comes from the primary image even when the pixels came from a
    // thumbnail.
    if (const int code = BuildHeifColorProfile(primary.get(), profile, hdr)) return ERR_CODE(code);
    if (!GetFileLastWriteTime(record.lastWriteTime, path)) return ERR_FILE_ACCESS;
    record.path = path;
    record.containerFormat = GUID_ContainerFormatHeif;
    // This gives the depth of the file, not of the preview: a 10-bit file is recorded as 48bppRGB
    // although its preview has 8 bits per channel.
    record.pixelFormat = heif_image_handle_get_luma_bits_per_pixel(primary.get()) > 8
                             ? platform::imaging::GUID_WICPixelFormat48bppRGB
                             : platform::imaging::GUID_WICPixelFormat24bppBGR;
    record.colorProfile.CopyFrom(IsNamed(profile) ? profile : ImageProcess::ColorProfile::GetBuiltinProfile(
                                                                  ImageProcess::ColorProfile::BUILTIN_PROFILE_SRGB));
    record.hdr = hdr;
    // Unlike ReadHeifMetadata, this records the preview's size. It must be read before the
    // handover below.
    record.width = image.width;
    record.height = image.height;
    HandOverImage(preview, image);
    return ERR_NONE;
}

// Follows LoadHeifImage without the decode, so a file with undecodable pixels can still yield its
// information.
ERR_CODE IMAGE_FILE_DATA::ReadHeifInfo(IMAGE_FILE_DATA& record, const wchar_t* path) {
    record.Reset();
    HeifContext context;
    HeifImageHandle primary;
    if (const int code = OpenHeifFile(path, context, primary)) return ERR_CODE(code);
    return ReadHeifMetadata(record, path, primary.get());
}

}  // namespace ImageFile
