// The bridge between the image-file library and LibRaw: a camera raw file decoded into a
// 16-bit image of linear camera RGB without white balance, its embedded preview extracted
// into a temporary file, and its basic raw information read without decoding. Each call
// uses a LibRaw object of its own, so calls may run on several threads at once. The
// temporary files are the caller's.
#pragma once

#include <cstdint>
#include <string>

class CImageDataInfo;

namespace ImageFile {

// What the bridge reports of a raw file. When LibRaw's flip turns the image by 90
// degrees (4 or more) each width/height pair is stored swapped.
struct RAW_INFO {
    int32_t rawWidth = 0;
    int32_t rawHeight = 0;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t previewWidth = 0;
    int32_t previewHeight = 0;
    // As-shot multipliers, else the daylight ones; a value of 0 or less is stored as 1.
    double whiteBalance[4] = {};
    // Camera from XYZ (D65), four rows of three.
    double camToXyz[12] = {};
    int64_t captureTime = 0;  // seconds since 1970, 0 when the file states none
    int32_t reserved = 0;
};

// Decodes the raw file into `image`: 16-bit linear camera RGB (red first, turned as the
// file says), the white balance taken back out, 3 channels (4 for four-colour cameras).
// `info` is cleared first and filled on success. False for a file LibRaw cannot decode,
// whose raw data LibRaw reports damaged, or when the buffer cannot be had.
bool LibRawDecodeImage(const wchar_t* rawPath, CImageDataInfo& image, RAW_INFO& info);

// Writes the embedded preview into a new temporary ".jpg" (JPEG preview) or ".ppm"
// (bitmap preview), or, when there is none, a half-size development as ".tif" (Adobe
// RGB; refused when LibRaw reports the raw data damaged). `adobeRgb` (may be null) tells
// whether a JPEG preview is in Adobe RGB by the raw file's EXIF colour space, which the
// written preview does not carry. `outputPath` takes the file's path on success only.
bool LibRawExtractPreview(std::wstring& outputPath, const wchar_t* rawPath, bool* adobeRgb = nullptr);

// Opens the file without unpacking it and fills `info` (which is not cleared first).
bool LibRawBaseInfo(const wchar_t* rawPath, RAW_INFO& info);

}  // namespace ImageFile
