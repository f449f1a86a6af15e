// Loading camera raw files: LibRaw's decode goes straight into the caller's buffer, and
// the raw file's tags reach the record through a one-pixel TIFF into which ExifTool copies
// them (rather than through a full-size temporary TIFF of the pixels, whose writing, tag
// copy and reading back would cost more than the decode itself). The embedded preview
// comes along for the raw conversion. The tags and the preview need nothing of the
// decode: they are made and read on the task scheduler's threads while LibRaw decodes.

#include <tbb/task_group.h>

#include <algorithm>

#include "develop/raw_conversion.h"
#include "imagefile/buffer_handover.h"
#include "imagefile/file_formats.h"
#include "imagefile/image_load.h"
#include "imagefile/libraw_bridge.h"
#include "imagefile/library_settings.h"
#include "imagefile/tag_carrier.h"
#include "imagefile/temp_file.h"
#include "imageprocess/builtin_profiles.h"
#include "platform/imaging/pixel_format.h"

namespace ImageFile {

ERR_CODE IMAGE_FILE_DATA::LoadRawFile(IMAGE_FILE_DATA& record, CImageDataInfo& image, const wchar_t* path) {
    RequireTempFolder();
    record.Reset();
    image.Empty();
    if (!IsRawFileName(path)) return ERR_FORMAT_NOT_SUPPORTED;
    FILETIME written{};
    if (!GetFileLastWriteTime(written, path)) return ERR_FILE_ACCESS;

    // The raw file's tags but those that describe the pixels. Without them (no ExifTool,
    // a file it cannot read) the image still loads, with no metadata, and says so.
    static const char* const kTagArguments[] = {"-all",           "--Orientation",     "--ImageWidth",
                                                "--ImageHeight",  "--ExifImageWidth", "--ExifImageHeight",
                                                "--ColorSpace"};
    ERR_CODE carried = ERR_NONE, described = ERR_NONE;
    IMAGE_FILE_DATA previewRecord;
    CImageDataInfo preview;
    ERR_CODE previewed = ERR_NONE;
    RAW_INFO info;
    bool decoded = false;
    {
        // Declared after what the tasks write: on an exception it waits for them first.
        tbb::task_group side;
        side.run([&] {
            std::wstring carrier;
            carried = MakeTagCarrier(
                path, true, TIFF_COMPRESSION_NONE,
                ImageProcess::ColorProfile::GetBuiltinProfile(ImageProcess::ColorProfile::BUILTIN_PROFILE_SRGB),
                kTagArguments, 7, carrier);
            if (carried != ERR_NONE) return;
            const TempFile tags(carrier);
            described = ReadImageInfo(record, tags.Wide().c_str());
        });
        side.run([&] {
            int32_t maxSize[2] = {256, 256};
            previewed = LoadRawPreview(previewRecord, preview, path, CHANNEL_ORDER_BGR, maxSize);
        });
        decoded = LibRawDecodeImage(path, image, info);
        side.wait();
    }
    // A failed load leaves the record empty, as the tags' task may have filled it.
    if (!decoded) {
        record.Reset();
        return ERR_FORMAT_NOT_SUPPORTED;
    }
    if ((image.channels != 3 && image.channels != 4) || image.bytes_per_channel != 2) {
        record.Reset();
        image.Empty();
        return ERR_COMPONENT_NOT_CREATED;
    }
    if (carried != ERR_NONE) {
        record.metadataIncomplete = true;
    } else if (described != ERR_NONE) {
        record.Reset();
        image.Empty();
        return described;
    }
    record.containerFormat = GUID_ContainerFormatRaw;
    record.pixelFormat = image.channels == 4 ? platform::imaging::GUID_WICPixelFormat64bppRGBA
                                             : platform::imaging::GUID_WICPixelFormat48bppRGB;
    record.path = path;
    record.lastWriteTime = written;
    record.width = image.width;
    record.height = image.height;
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
    if (previewed == ERR_NONE) {
        HandOverImage(record.preview, preview);
        record.previewProfile.CopyFrom(previewRecord.colorProfile);
    } else {
        record.preview.Empty();
        record.previewProfile.Close();
    }
    return ERR_NONE;
}

ERR_CODE IMAGE_FILE_DATA::LoadRawImage(IMAGE_FILE_DATA& record, CImageDataInfo& image, const wchar_t* path) {
    // The decoded raw image becomes the working image where it lies.
    if (const ERR_CODE code = LoadRawFile(record, image, path)) {
        image.Empty();
        return code;
    }
    RAW_TONE_DATA tone;
    RAW_COLOR_INFO color;
    std::copy(record.wbMultipliers, record.wbMultipliers + 4, color.multipliers);
    std::copy(record.camToXyz, record.camToXyz + 12, color.camera);
    if (!ImageProcess::ConvertRawToWorkingImage(image, tone, image, color, record.preview, record.previewProfile,
                                                nullptr)) {
        image.Empty();
        return ERR_FORMAT_NOT_SUPPORTED;
    }
    return ImageProcess::ToneMapArea(image, image, 0, 0, tone) ? ERR_NONE : ERR_FORMAT_NOT_SUPPORTED;
}

}  // namespace ImageFile
