/*
 * Turns a path into finished thumbnail pixels in one call. LoadPicture decodes a preview or the
 * whole picture, ApplyListPreviewEffect works on it, and the rest resizes, converts to 8-bit BGRA
 * and premultiplies. Picture and file record travel as a pair, because the record's colour profile
 * decides how the pixels are converted. The output pixels are filled last, so a failure at an
 * earlier step leaves them empty.
 */
#include "batch/ui/thumb_maker.h"
#include "batch/ui/list_preview_effect.h"

#include <algorithm>
#include <cmath>

#include "imagefile/file_formats.h"
#include "imagefile/heif_bridge.h"
#include "imagefile/image_file.h"
#include "imagefile/image_load.h"
#include "imagefile/ppm_file.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/resize.h"

namespace LVCTRL {
namespace {

namespace cp = ImageProcess::ColorProfile;

bool LoadPicture(const std::wstring& path, int large, bool highQuality, CImageDataInfo& image,
                 ImageFile::IMAGE_FILE_DATA& record) {
    const int32_t max_size[2] = {large, large};
    bool loaded = ImageFile::IMAGE_FILE_DATA::LoadPreview(record, image, path.c_str(), 1, max_size) ==
                      ImageFile::ERR_NONE &&
                  image.IsValid(true);
    if (!highQuality || ImageFile::IsRawFileName(path.c_str())) return loaded;
    // One side reaching the size is enough: with large 256, a 256 x 171 preview is kept, while a
    // 160 x 120 one goes on to the full decode, as does a failed preview.
    if (loaded && (image.width >= large || image.height >= large)) return true;
    // Decoded into separate objects, so that a failure here leaves the preview usable.
    CImageDataInfo full;
    ImageFile::IMAGE_FILE_DATA full_record;
    int code;
    if (ImageFile::IsHeifFile(path.c_str()))
        code = ImageFile::IMAGE_FILE_DATA::LoadHeifImage(full_record, full, path.c_str(), nullptr);
    else if (ImageFile::IsPpmFile(path.c_str()))
        code = ImageFile::IMAGE_FILE_DATA::LoadPpmFile(full_record, full, path.c_str());
    else
        code = ImageFile::IMAGE_FILE_DATA::LoadWicImage(full_record, full, path.c_str(), ImageFile::CHANNEL_ORDER_BGR,
                                                        nullptr);
    if (code != ImageFile::ERR_NONE || !full.IsValid(true)) return loaded;
    // Both must change together, or the preview's profile would be applied to the full picture's
    // pixels.
    image.Swap(full);
    record = std::move(full_record);
    return true;
}

}  // namespace

bool MakeThumbnail(const std::wstring& path, int large, bool highQuality, THUMB_RESULT& out) {
    out.pixels.clear();
    out.width = out.height = 0;
    // Records what was asked for, even where the preview ends up being used.
    out.high_quality = highQuality;
    if (large <= 0) return false;
    CImageDataInfo picture;
    ImageFile::IMAGE_FILE_DATA record;
    try {
        if (!LoadPicture(path, large, highQuality, picture, record)) return false;
        ApplyListPreviewEffect(picture, record, large);
    } catch (...) {  // a loader without its temporary folder
        return false;
    }
    // The longer side becomes the large size; the list never draws it larger than it is.
    const int w = picture.width, h = picture.height;
    // For 6000 x 4000 and large 256 this gives 256 x 171; the floor of 1 keeps a 10000 x 10 strip
    // from rounding to height 0.
    const int tw = w >= h ? large : std::max(1, static_cast<int>(std::lrint(double(large) * w / h)));
    const int th = w >= h ? std::max(1, static_cast<int>(std::lrint(double(large) * h / w))) : large;
    CImageDataInfo scaled;
    if (!ImageProcess::ResizeImage(picture, scaled, tw, th, ImageProcess::RESIZE_LANCZOS3, nullptr)) return false;
    CImageDataInfo bgra(tw, th, 4, 1, IMAGE_STORAGE_BUFFER);
    if (!bgra.IsValid(true)) return false;
    const bool managed = record.colorProfile.IsValid();
    if (!(managed ? cp::ConvertImageWithProfiles(bgra, scaled, 0, 0, record.colorProfile,
                                                 cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_SRGB), nullptr, nullptr)
                  : cp::ConvertImage(bgra, scaled, 0, 0, nullptr, nullptr)))
        return false;
    out.width = tw;
    out.height = th;
    out.pixels.resize(size_t(tw) * th * 4);
    for (int y = 0; y < th; ++y) {
        const uint8_t* row = bgra.GetPixelPtr(0, y);
        uint8_t* to = out.pixels.data() + size_t(y) * tw * 4;
        for (int x = 0; x < tw; ++x, row += 4, to += 4) {
            // Asks the scaled picture, since bgra has four channels even when the source had no
            // alpha.
            const unsigned a = scaled.channels == 4 ? row[3] : 255;
            // Adding 127 rounds to nearest: 200 at alpha 128 becomes 100, and alpha 255 leaves the
            // value unchanged.
            for (int c = 0; c < 3; ++c) to[c] = static_cast<uint8_t>((row[c] * a + 127) / 255);
            to[3] = static_cast<uint8_t>(a);
        }
    }
    return true;
}

}  // namespace LVCTRL
