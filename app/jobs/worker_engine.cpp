/*
 * Carries out the stages of a worker request by forwarding to the image-file library and the
 * develop pipeline. A raw picture goes from DecodeImage through ConvertRaw to a linear source,
 * from which the develop image is filled; any other picture goes the opposite way,
 * FillDevelopFromImage first and DeriveSource after it. The engine keeps nothing between calls:
 * what one stage produces reaches the next through the caller's buffers.
 */
#include "app/jobs/worker_engine.h"

#include "app/jobs/progress_state.h"
#include "develop/noise_reduction.h"
#include "develop/raw_conversion.h"
#include "imagefile/heif_bridge.h"
#include "imagefile/image_load.h"
#include "imagefile/lossless_transform.h"
#include "imagefile/ppm_file.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/row_executor.h"
#include "utils/text_functions.h"

namespace LVCTRL {

using ImageFile::IMAGE_FILE_DATA;

int CWorkerEngine::RotateFile(const std::wstring& path, bool clockwise) {
    return ImageFile::LosslessTransform(path.c_str(),
                                        clockwise ? ImageFile::TRANSFORM_ROTATE_RIGHT : ImageFile::TRANSFORM_ROTATE_LEFT,
                                        OnImageProcessProgress);
}

int CWorkerEngine::DecodeImage(IMAGE_FILE_DATA& record, CImageDataInfo& decoded, CImageDataInfo& second,
                               const wchar_t* path, bool raw, const std::function<void(int rows)>& rows) {
    // The raw flag goes first, so a raw file never reaches the header checks. Only the HEIF and
    // general loaders are given `second`, and only the general one `rows`, so a caller cannot
    // count on either for a raw or PPM file.
    if (raw) return IMAGE_FILE_DATA::LoadRawFile(record, decoded, path);
    if (ImageFile::IsHeifFile(path)) return IMAGE_FILE_DATA::LoadHeifImage(record, decoded, path, &second);
    if (ImageFile::IsPpmFile(path)) return IMAGE_FILE_DATA::LoadPpmFile(record, decoded, path);
    return IMAGE_FILE_DATA::LoadWicImage(record, decoded, path, ImageFile::CHANNEL_ORDER_BGR, &second, rows);
}

bool CWorkerEngine::ConvertRaw(CImageDataInfo& source, RAW_TONE_DATA& tone, const CImageDataInfo& decoded,
                               const IMAGE_FILE_DATA& record) {
    RAW_COLOR_INFO color;
    std::copy(record.wbMultipliers, record.wbMultipliers + 4, color.multipliers);
    std::copy(record.camToXyz, record.camToXyz + 12, color.camera);
    return ImageProcess::ConvertRawToWorkingImage(source, tone, decoded, color, record.preview, record.previewProfile,
                                                  OnImageProcessProgress);
}

int CWorkerEngine::FillDevelopFromRaw(CImageDataInfo& develop, const CImageDataInfo& source,
                                      const RAW_TONE_DATA& tone) {
    return FillDevelopArea(develop, source, tone, RECT{0, 0, source.width, source.height});
}

int CWorkerEngine::FillDevelopArea(CImageDataInfo& develop, const CImageDataInfo& source, const RAW_TONE_DATA& tone,
                                   const RECT& area) {
    // The buffer is sized before the bounds test: area {100, 50, 400, 250} asks for 300 by 200
    // pixels, and a -1 further down leaves `develop` without a usable picture.
    if (!develop.Create(area.right - area.left, area.bottom - area.top, source.channels, source.bytes_per_channel))
        return 9;
    // Right and bottom are exclusive: with a source 6000 wide, right = 6000 passes and 6001
    // returns -1.
    const bool inside = area.left >= 0 && area.top >= 0 && area.right <= source.width && area.bottom <= source.height;
    if (!inside) return -1;
    return ImageProcess::ToneMapArea(develop, source, area.left, area.top, tone) ? 0 : -1;
}

int CWorkerEngine::FillDevelopFromImage(CImageDataInfo& develop, const CImageDataInfo& decoded,
                                        const ImageProcess::ColorProfile::Profile& profile) {
    if (!develop.Create(decoded.width, decoded.height, 3, 2)) return 9;
    const ImageProcess::ColorProfile::Profile* working = ImageProcess::ColorProfile::GetCameraRgbProfile();
    // GetTransformSet needs a real working profile, as the pointer is dereferenced for it; without
    // one the set stays null and ConvertImage is called with that.
    const ImageProcess::ColorProfile::TransformSet* set =
        working ? ImageProcess::ColorProfile::GetTransformSet(profile, *working) : nullptr;
    return ImageProcess::ColorProfile::ConvertImage(develop, decoded, 0, 0, set, OnImageProcessProgress) ? 0 : -1;
}

bool CWorkerEngine::DeriveSource(CImageDataInfo& source, RAW_TONE_DATA& tone, const CImageDataInfo& develop,
                                 bool hdr) {
    return ImageProcess::BuildRawToneData(source, tone, develop, hdr);
}

void CWorkerEngine::EstimateNoise(const CImageDataInfo& image, const RAW_TONE_DATA* tone, double* luma,
                                  double* chroma) {
    ImageProcess::EstimateNoiseLevels(image, tone, luma, chroma);
}

bool CWorkerEngine::CopyFile(const std::wstring& source, const std::wstring& target) {
    return CopyFileChunked(source.c_str(), target.c_str(), true);
}

int CWorkerEngine::ReadFileInfo(IMAGE_FILE_DATA& record, const std::wstring& path) {
    // Only HEIF has a reader of its own here; raw and PPM files, which DecodeImage tells apart, go
    // to the general one.
    if (ImageFile::IsHeifFile(path.c_str())) return IMAGE_FILE_DATA::ReadHeifInfo(record, path.c_str());
    return IMAGE_FILE_DATA::ReadImageInfo(record, path.c_str());
}

}  // namespace LVCTRL
