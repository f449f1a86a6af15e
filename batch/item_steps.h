// The image steps of one batch item: decoding (whole, or for developing), the save
// options of the run's format, the colour and depth conversion and the resize. Each
// returns an empty text on success, else the error text of its line.
#pragma once

#include <functional>
#include <string>

#include "batch/batch_params.h"
#include "develop/raw_tone_data.h"
#include "imagefile/image_file.h"
#include "imagefile/image_writer.h"
#include "imageprocess/image_buffer.h"

namespace LVCTRL {

// The whole picture: a raw file developed with the default raw look, other files with
// the loader their bytes call for.
std::wstring DecodeImageFile(const std::wstring& path, CImageDataInfo& image, ImageFile::IMAGE_FILE_DATA& record);
// The 16-bit working image and its tone data, as the develop renderer takes them.
// `needed` (see LoadWicImage) lets a JPEG be decoded reduced; the record keeps the
// file's size.
std::wstring DecodeImageForDevelop(
    const std::wstring& path, CImageDataInfo& image, ImageFile::IMAGE_FILE_DATA& record, RAW_TONE_DATA& tone,
    const std::function<SIZE(const ImageFile::IMAGE_FILE_DATA&, int, int)>& needed = {});

// The writer's options for the run's format, with the decoded file's resolution. JPEG
// and BMP are written with 8 bits; BMP in sRGB.
void FillSaveOptions(ImageFile::SAVE_OPTIONS& options, const BATCH_FORMAT_PARAMS& format, double resolution,
                     int unit);
// Whether the container holds an alpha channel at the options' depth.
bool FormatHoldsAlpha(const ImageFile::SAVE_OPTIONS& options);

// The image in the options' profile and depth, with alpha only where the format holds it
// (a JPEG from a PNG with alpha drops it). In place.
std::wstring ConvertForOutput(CImageDataInfo& image, const ImageFile::IMAGE_FILE_DATA& record,
                              const ImageFile::SAVE_OPTIONS& options);

// Resizes to what the parameters give for a picture of `size` (the image's own, or the
// full picture's when it was decoded reduced) and the record's resolution; nothing when
// that is the image's size.
std::wstring ResizeImageForBatch(CImageDataInfo& image, const RESIZE_PARAMS& params,
                                 const ImageFile::IMAGE_FILE_DATA& record, SIZE size);

// The extensions metadata edits are written into (JPEG, TIFF, HEIF, camera raw).
bool TakesMetadataEdits(const std::wstring& ext);

// A dictionary text for a line.
std::wstring BatchText(const wchar_t* key);

}  // namespace LVCTRL
