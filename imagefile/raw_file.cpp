#include "imagefile/raw_file.h"

#include <algorithm>

#include "imagefile/buffer_handover.h"
#include "imagefile/file_formats.h"
#include "imagefile/image_load.h"
#include "imagefile/libraw_bridge.h"
#include "imagefile/library_settings.h"
#include "imagefile/ppm_file.h"
#include "imagefile/tag_carrier.h"
#include "imagefile/temp_file.h"
#include "imageprocess/builtin_profiles.h"

namespace ImageFile {
namespace {

void TakeRawArrays(IMAGE_FILE_DATA& record, const RAW_INFO& info) {
    std::copy(info.whiteBalance, info.whiteBalance + 4, record.wbMultipliers);
    std::copy(info.camToXyz, info.camToXyz + 12, record.camToXyz);
}

}  // namespace

ERR_CODE IMAGE_FILE_DATA::LoadRawFile(IMAGE_FILE_DATA& record, CImageDataInfo& image, const wchar_t* path) {
    RequireTempFolder();
    record.Reset();
    image.Empty();
    if (!IsRawFileName(path)) return ERR_FORMAT_NOT_SUPPORTED;
    FILETIME written{};
    if (!GetFileLastWriteTime(written, path)) return ERR_FILE_ACCESS;

    RAW_INFO info;
    std::wstring tiffPath;
    if (!LibRawExtractImage(tiffPath, path, info)) return ERR_FORMAT_NOT_SUPPORTED;
    const TempFile tiff(tiffPath);
    const ERR_CODE code = LoadWicImage(record, image, tiff.Wide().c_str(), CHANNEL_ORDER_RGB, nullptr);
    if (code != ERR_NONE) return code;
    if ((image.channels != 3 && image.channels != 4) || image.bytes_per_channel != 2) {
        return ERR_COMPONENT_NOT_CREATED;
    }
    record.containerFormat = GUID_ContainerFormatRaw;
    record.path = path;
    record.lastWriteTime = written;
    if (const auto* linear = ImageProcess::ColorProfile::GetLinearCameraRgbProfile()) {
        record.colorProfile.CopyFrom(*linear);
    } else {
        record.colorProfile.Close();
    }
    record.raw = true;
    TakeRawArrays(record, info);

    // A file whose preview cannot be read must not keep the preview of the file this
    // record held before: the raw conversion would match its exposure to that picture.
    IMAGE_FILE_DATA previewRecord;
    CImageDataInfo preview;
    int32_t maxSize[2] = {256, 256};
    if (LoadRawPreview(previewRecord, preview, path, CHANNEL_ORDER_BGR, maxSize) == ERR_NONE) {
        HandOverImage(record.preview, preview);
        record.previewProfile.CopyFrom(previewRecord.colorProfile);
    } else {
        record.preview.Empty();
        record.previewProfile.Close();
    }
    return ERR_NONE;
}

ERR_CODE IMAGE_FILE_DATA::LoadRawPreview(IMAGE_FILE_DATA& record, CImageDataInfo& preview,
                                         const wchar_t* path, int /*channelOrder*/, int32_t maxSize[2]) {
    RequireTempFolder();
    record.Reset();
    preview.Empty();
    if (!IsRawFileName(path)) return ERR_FORMAT_NOT_SUPPORTED;
    FILETIME written{};
    if (!GetFileLastWriteTime(written, path)) return ERR_FILE_ACCESS;
    maxSize[0] = std::max<int32_t>(maxSize[0], 16);
    maxSize[1] = std::max<int32_t>(maxSize[1], 16);

    std::wstring extracted;
    if (!LibRawExtractPreview(extracted, path)) return ERR_FORMAT_NOT_IDENTIFIED;
    const TempFile file(extracted);
    int32_t size[2] = {maxSize[0], maxSize[1]};
    const ERR_CODE code =
        IsPpmFile(file.Wide().c_str())
            ? LoadPpmPreview(record, preview, file.Wide().c_str(), CHANNEL_ORDER_BGR, size)
            : LoadWicPreview(record, preview, file.Wide().c_str(), CHANNEL_ORDER_BGR, size);
    if (code != ERR_NONE) return code;
    record.containerFormat = GUID_ContainerFormatRaw;
    record.path = path;
    record.lastWriteTime = written;
    record.raw = true;
    return ERR_NONE;
}

ERR_CODE PrepareRawFileInfo(IMAGE_FILE_DATA& record, const wchar_t* path, std::wstring& tiffPath) {
    RAW_INFO info;
    if (!LibRawBaseInfo(path, info)) return ERR_FORMAT_NOT_SUPPORTED;
    record.raw = true;
    record.width = info.imageWidth;
    record.height = info.imageHeight;
    TakeRawArrays(record, info);

    static const char* const kTagArguments[] = {"-all",         "--ImageWidth",     "--ImageHeight",
                                                "--ExifImageWidth", "--ExifImageHeight", "--ColorSpace"};
    return MakeTagCarrier(path, true, 2,
                          ImageProcess::ColorProfile::GetBuiltinProfile(ImageProcess::ColorProfile::BUILTIN_PROFILE_SRGB),
                          kTagArguments, 6, tiffPath);
}

}  // namespace ImageFile
