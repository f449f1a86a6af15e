/*
 * Turns a batch item's file into pixels ready for the writer. A decoder fills an image together
 * with its record, and the later steps read the record again: the resize takes its resolution, the
 * conversion its colour profile. Save options have to be filled before the conversion, because
 * their container, depth and profile decide what the pixels become. Resize and conversion both
 * build their result in a second buffer and swap it in only after success.
 */
#include "batch/item_steps.h"

#include <algorithm>
#include <vector>

#include "app/jobs/worker_engine.h"
#include "imagefile/file_formats.h"
#include "imagefile/heif_bridge.h"
#include "imagefile/image_load.h"
#include "imagefile/ppm_file.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/resize.h"
#include "ui/framework/file_dialogs.h"
#include "ui/framework/file_helpers.h"
#include "utils/dictionary.h"

namespace LVCTRL {

using ImageFile::IMAGE_FILE_DATA;
namespace cp = ImageProcess::ColorProfile;

// A key without a dictionary entry comes back as its own text, so a line built from it is not
// empty and still tells which text was wanted.
std::wstring BatchText(const wchar_t* key) {
    const wchar_t* text = localization::dictionary::LookupText(key);
    return text ? text : key;
}

// The tests run in order and the first match picks the loader: raw, then HEIF, then PPM, with the
// general codecs for whatever is left. Each loader reports a number, 0 for success, which becomes
// the error text at the end.
std::wstring DecodeImageFile(const std::wstring& path, CImageDataInfo& image, IMAGE_FILE_DATA& record) {
    if (path.empty()) return GetFileErrorText(ImageFile::ERR_UNKNOWN, true);
    const wchar_t* file = path.c_str();
    int code;
    // The editor's loaders, but the alpha stays in the picture for formats that keep it.
    if (ImageFile::IsRawFileName(file)) code = IMAGE_FILE_DATA::LoadRawImage(record, image, file);
    else if (ImageFile::IsHeifFile(file)) code = IMAGE_FILE_DATA::LoadHeifImage(record, image, file, nullptr);
    else if (ImageFile::IsPpmFile(file)) code = IMAGE_FILE_DATA::LoadPpmFile(record, image, file);
    else code = IMAGE_FILE_DATA::LoadWicImage(record, image, file, ImageFile::CHANNEL_ORDER_BGR, nullptr);
    return code == 0 ? std::wstring() : GetFileErrorText(code, true);
}

// Decoding goes into a scratch image, and only the conversion after it fills `image` and `tone`.
// The record must be loaded before the conversion, which takes the raw state, the profile and the
// HDR flag from it.
std::wstring DecodeImageForDevelop(const std::wstring& path, CImageDataInfo& image, IMAGE_FILE_DATA& record,
                                   RAW_TONE_DATA& tone,
                                   const std::function<SIZE(const IMAGE_FILE_DATA&, int, int)>& needed) {
    if (path.empty()) return GetFileErrorText(ImageFile::ERR_UNKNOWN, true);
    CWorkerEngine engine;
    CImageDataInfo scratch, second;
    const wchar_t* file = path.c_str();
    const bool raw = ImageFile::IsRawFileName(file);
    // Only the general codecs decode reduced; the engine picks the same loader otherwise.
    const int code = needed && !raw && !ImageFile::IsHeifFile(file) && !ImageFile::IsPpmFile(file)
                         ? IMAGE_FILE_DATA::LoadWicImage(record, scratch, file, ImageFile::CHANNEL_ORDER_BGR,
                                                         &second, {}, needed)
                         : engine.DecodeImage(record, scratch, second, file, raw);
    if (code != 0) return GetFileErrorText(code, true);
    // The record decides the path here, not the file name tested above. Whichever conversion
    // fails, the line reads as an unsupported format, since both return only a bool.
    const bool ok = record.raw ? engine.ConvertRaw(image, tone, scratch, record)
                               : ImageProcess::BuildRawToneDataFromImage(image, tone, scratch, record.colorProfile,
                                                                         record.hdr != 0);
    return ok ? std::wstring() : BatchText(L"IDS_MSG_FILE_FORMAT_NOT_SUPPORT");
}

void FillSaveOptions(ImageFile::SAVE_OPTIONS& o, const BATCH_FORMAT_PARAMS& format, double resolution, int unit) {
    o.bits16 = format.bit16;
    o.quality = format.quality;
    o.compression = format.compression;
    o.resolution = resolution;
    o.unit = static_cast<uint32_t>(unit);
    o.removalFlags = static_cast<uint32_t>(format.remove_metadata);
    o.removeAll = format.remove_all_metadata;
    // The options hold a pointer to the profile, not a copy, so a profile taken from the format
    // must live as long as the options are used. A missing or invalid one falls back to built-in
    // profile 0.
    o.colorProfile = format.profile && format.profile->IsValid() ? format.profile : &cp::GetBuiltinProfile(0);
    // Must follow the general assignments, because some cases override them: type 5 with bit16 set
    // ends with 8 bits and built-in profile 0, whatever profile was chosen. A type not listed
    // leaves the container as the caller had it.
    switch (format.file_type) {
        case 1: o.container = ImageFile::GUID_ContainerFormatJpeg, o.bits16 = false; break;
        case 2: o.container = ImageFile::GUID_ContainerFormatTiff; break;
        case 4: o.container = ImageFile::GUID_ContainerFormatPng; break;
        case 5:
            o.container = ImageFile::GUID_ContainerFormatBmp, o.bits16 = false;
            o.colorProfile = &cp::GetBuiltinProfile(0);
            break;
        default: break;
    }
}

// PNG and TIFF hold alpha at either depth, BMP only at 8 bits.
bool FormatHoldsAlpha(const ImageFile::SAVE_OPTIONS& o) {
    return o.container == ImageFile::GUID_ContainerFormatPng || o.container == ImageFile::GUID_ContainerFormatTiff ||
           (o.container == ImageFile::GUID_ContainerFormatBmp && !o.bits16);
}

std::wstring ConvertForOutput(CImageDataInfo& image, const IMAGE_FILE_DATA& record,
                              const ImageFile::SAVE_OPTIONS& options) {
    // Four channels survive only when the picture has them and the format holds them; everything
    // else becomes three. A 4-channel picture gives 4 for PNG and 3 for JPEG, and a 3-channel one
    // stays at 3 in both.
    const int channels = image.channels == 4 && FormatHoldsAlpha(options) ? 4 : 3;
    const int bytes = options.bits16 ? 2 : 1;
    const cp::Profile& target = options.colorProfile ? *options.colorProfile : cp::GetBuiltinProfile(0);
    // Without a valid source profile there is nothing to convert from, so the set stays null and
    // only channels and depth can change.
    const cp::TransformSet* set = record.colorProfile.IsValid() ? cp::GetTransformSet(record.colorProfile, target)
                                                                : nullptr;
    if (image.channels == channels && image.bytes_per_channel == bytes && !set) return {};
    CImageDataInfo converted;
    if (!converted.Create(image.width, image.height, channels, bytes) ||
        !cp::ConvertImage(converted, image, 0, 0, set, nullptr))
        return BatchText(L"IDS_MSG_UNKNOWN_ERROR");
    image.Swap(converted);
    return {};
}

std::wstring ResizeImageForBatch(CImageDataInfo& image, const RESIZE_PARAMS& params, const IMAGE_FILE_DATA& record,
                                 SIZE size) {
    SIZE target{};
    // The target is worked out from `size`, but compared with the image's real size. If a 6000 x
    // 4000 picture was decoded at 3000 x 2000 and the target is also 3000 x 2000, no resampling is
    // needed.
    ComputeResizeTarget(&target, params, size.cx, size.cy, record.resolution,
                        static_cast<int>(record.resolutionUnit));
    if (target.cx == image.width && target.cy == image.height) return {};
    CImageDataInfo resized;
    if (!ImageProcess::ResizeImage(image, resized, target.cx, target.cy, ImageProcess::RESIZE_LANCZOS3, nullptr))
        return localization::dictionary::LookupFormat(L"IDS_BATCHDLG_FAILED_RESIZE_IMAGE",
                                                      {int(target.cx), int(target.cy)});
    image.Swap(resized);
    return {};
}

bool TakesMetadataEdits(const std::wstring& ext) {
    // Built once, at the first call, and shared by later ones; the language makes that
    // initialization safe across threads. The search compares exactly, so `ext` must have the same
    // form and letter case as the list's entries.
    static const std::vector<std::wstring> extensions = [] {
        std::vector<std::wstring> list;
        FillExtensionList(list, FORMAT_MASK_JPEG | FORMAT_MASK_TIFF | FORMAT_MASK_HEIF | FORMAT_MASK_CAMERARAW);
        return list;
    }();
    return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

}  // namespace LVCTRL
