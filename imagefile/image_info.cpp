// A file's record without its pixels: format, size as shown, resolution,
// profile, metadata and display texts, read through the codecs' headers.
#include "imagefile/file_formats.h"
#include "imagefile/image_file.h"
#include "imagefile/image_load.h"
#include "imagefile/metadata_read.h"

namespace ImageFile {

ERR_CODE IMAGE_FILE_DATA::ReadImageInfo(IMAGE_FILE_DATA& record, const wchar_t* path) {
    record.Reset();
    if (!path || !*path) return ERR_UNKNOWN;
    if (!GetFileLastWriteTime(record.lastWriteTime, path)) return ERR_FILE_ACCESS;
    record.path = path;
    std::wstring extension;
    GetFileExtension(path, extension);
    GUID container = GetContainerFormatFromExtension(extension.c_str());
    DECODER_SET d;
    if (const int code = OpenWicDecoder(path, d, container)) return static_cast<ERR_CODE>(code);
    const GUID format = d.frame->Format();
    if (!IsTableContainer(container) || !IsTablePixelFormat(format)) return ERR_FORMAT_NOT_SUPPORTED;
    record.containerFormat = container;
    record.pixelFormat = format;
    record.width = static_cast<int32_t>(d.frame->Width());
    record.height = static_cast<int32_t>(d.frame->Height());
    const platform::imaging::MetadataDirectory* ifd = nullptr;
    if (GetIfdMetadataReader(d.frame.get(), &ifd)) {
        const PROPVARIANT* v = ifd->Find(274);
        if (v && v->vt == VT_UI2 && v->uiVal >= 5 && v->uiVal <= 8) std::swap(record.width, record.height);
    }
    return ReadFrameInfo(record, d.frame.get(), d.frame.get()) ? ERR_NONE : ERR_READ_METADATA;
}

}  // namespace ImageFile
