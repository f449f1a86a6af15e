// Loading camera raw files: LibRaw's decode read back from its temporary TIFF with the
// raw file's tags, with the embedded preview for the raw conversion.

#include <algorithm>

#include "develop/raw_conversion.h"
#include "imagefile/buffer_handover.h"
#include "imagefile/file_formats.h"
#include "imagefile/image_load.h"
#include "imagefile/libraw_bridge.h"
#include "imagefile/library_settings.h"
#include "imagefile/temp_file.h"
#include "imageprocess/builtin_profiles.h"

namespace ImageFile {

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
    std::copy(info.whiteBalance, info.whiteBalance + 4, record.wbMultipliers);
    std::copy(info.camToXyz, info.camToXyz + 12, record.camToXyz);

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

ERR_CODE IMAGE_FILE_DATA::LoadRawImage(IMAGE_FILE_DATA& record, CImageDataInfo& image, const wchar_t* path) {
    CImageDataInfo raw;
    if (const ERR_CODE code = LoadRawFile(record, raw, path)) return code;
    RAW_TONE_DATA tone;
    RAW_COLOR_INFO color;
    std::copy(record.wbMultipliers, record.wbMultipliers + 4, color.multipliers);
    std::copy(record.camToXyz, record.camToXyz + 12, color.camera);
    if (!ImageProcess::ConvertRawToWorkingImage(image, tone, raw, color, record.preview, record.previewProfile,
                                                nullptr)) {
        return ERR_FORMAT_NOT_SUPPORTED;
    }
    ImageProcess::TONE_LUT_PAIR tables{tone.tone_lut_f->data, tone.display_lut->data};
    if (!ImageProcess::ParallelRowsPair(ImageProcess::ApplyToneLutRows, true, image, image, 0, 0, &tables, nullptr,
                                        0, 0, nullptr)) {
        return ERR_FORMAT_NOT_SUPPORTED;
    }
    return ERR_NONE;
}

}  // namespace ImageFile
