// A file's record without its pixels: format, size as shown, resolution,
// profile, metadata and display texts, read through the codecs' headers. Raw
// files give their sizes through LibRaw and their tags through a one-pixel
// TIFF into which ExifTool copies them, when ExifTool answers.
#include <cstring>

#include "imagefile/file_formats.h"
#include "imagefile/image_file.h"
#include "imagefile/image_load.h"
#include "imagefile/libraw_bridge.h"
#include "imagefile/metadata_read.h"
#include "imagefile/tag_carrier.h"
#include "imagefile/temp_file.h"
#include "imageprocess/builtin_profiles.h"

namespace ImageFile {

ERR_CODE IMAGE_FILE_DATA::ReadImageInfo(IMAGE_FILE_DATA& record, const wchar_t* path) {
    record.Reset();
    if (!path || !*path) return ERR_UNKNOWN;
    if (!GetFileLastWriteTime(record.lastWriteTime, path)) return ERR_FILE_ACCESS;
    record.path = path;
    const bool raw = IsRawFileName(path);
    std::wstring tiff;
    if (raw) {
        RAW_INFO info;
        // A raw file LibRaw cannot read is a failure, not an empty record.
        if (!LibRawBaseInfo(path, info)) return ERR_FORMAT_NOT_IDENTIFIED;
        record.raw = true;
        record.width = info.imageWidth;
        record.height = info.imageHeight;
        std::memcpy(record.wbMultipliers, info.whiteBalance, sizeof record.wbMultipliers);
        std::memcpy(record.camToXyz, info.camToXyz, sizeof record.camToXyz);
        const char* args[] = {"-all", "--ImageWidth", "--ImageHeight", "--ExifImageWidth", "--ExifImageHeight",
                              "--ColorSpace"};
        const ERR_CODE code = MakeTagCarrier(
            path, true, TIFF_COMPRESSION_ZIP,
            ImageProcess::ColorProfile::GetBuiltinProfile(ImageProcess::ColorProfile::BUILTIN_PROFILE_SRGB), args, 6,
            tiff);
        if (code == ERR_READ_METADATA) {
            // LibRaw's facts stand without ExifTool, which only adds the tags.
            record.containerFormat = GUID_ContainerFormatRaw;
            record.metadataIncomplete = true;
            return ERR_NONE;
        }
        if (code != ERR_NONE) return code;
    }
    const TempFile removed(tiff);
    const wchar_t* read = raw ? tiff.c_str() : path;
    std::wstring extension;
    GetFileExtension(read, extension);
    GUID container = GetContainerFormatFromExtension(extension.c_str());
    DECODER_SET d;
    if (const int code = OpenWicDecoder(read, d, container)) return static_cast<ERR_CODE>(code);
    const GUID format = d.frame->Format();
    if (!IsTableContainer(container) || !IsTablePixelFormat(format)) return ERR_FORMAT_NOT_SUPPORTED;
    record.containerFormat = container;
    record.pixelFormat = format;
    if (!raw) {
        record.width = static_cast<int32_t>(d.frame->Width());
        record.height = static_cast<int32_t>(d.frame->Height());
        const platform::imaging::MetadataDirectory* ifd = nullptr;
        if (GetIfdMetadataReader(d.frame.get(), &ifd)) {
            const PROPVARIANT* v = ifd->Find(274);
            if (v && v->vt == VT_UI2 && v->uiVal >= 5 && v->uiVal <= 8) std::swap(record.width, record.height);
        }
    }
    if (!ReadFrameInfo(record, d.frame.get(), d.frame.get())) return ERR_READ_METADATA;
    if (raw) {
        record.containerFormat = GUID_ContainerFormatRaw;
        record.pixelFormat = GUID{};
        record.colorProfile.Close();
    }
    return ERR_NONE;
}

}  // namespace ImageFile
