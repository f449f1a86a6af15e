// Shared by the loading, saving, preview and orientation suites: a folder of the
// test's own that is also the library's temporary folder, patterned images whose
// every pixel differs (so turns, mirrors and swapped channels show), and files
// of layouts our encoders do not write, made with the format libraries.
#pragma once

#include <gtest/gtest.h>

#include <png.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imagefile/image_file.h"
#include "imagefile/image_writer.h"
#include "imageprocess/image_buffer.h"
#include "utils/tests/temp_folder.h"

namespace fixture {

// The library's temporary folder points at a folder of this object's own.
class LibraryTemp {
public:
    LibraryTemp();
    ~LibraryTemp();
    const TempFolder& Folder() const { return temp_; }

private:
    TempFolder temp_;
};

// Sample (x, y, channel) of the pattern images, 8 or 16 bits.
uint16_t PatternSample(int x, int y, int channel, int bytes);
// An image of that pattern; channels 1, 3 or 4, bytes 1 or 2.
void MakePattern(CImageDataInfo& image, int width, int height, int channels, int bytes);
// Blue-first pixel (x, y) of an image as 8- or 16-bit samples.
std::vector<uint16_t> Pixel(const CImageDataInfo& image, int x, int y);
// Whether two images hold the same samples (size, channels and depth too).
bool SamePixels(const CImageDataInfo& a, const CImageDataInfo& b);

// A metadata set whose IFD0 holds only Orientation `o`.
ImageFile::METADATA_SET OrientedMetadata(int o);

// Saves with the writer; the code.
int Save(const CImageDataInfo& image, const std::wstring& path, ImageFile::SAVE_OPTIONS options,
         const ImageFile::METADATA_SET& metadata = ImageFile::METADATA_SET());

// Layouts written with libtiff / libpng / libjpeg directly. Samples follow the
// pattern (red first in the file); alpha where there is one is PatternSample(.., 3).
bool WriteTiff(const std::string& path, int width, int height, int samples, int bits, bool float_samples,
               int photometric, int pages = 1, bool with_orientation = true);
// A PNG written with libpng: `write` sets the header and chunks and writes the
// rows; libpng's errors end it with false.
bool WritePng(const std::string& path, const std::function<void(png_structp, png_infop)>& write);
bool WritePalettePng(const std::string& path, int width, int height, const std::vector<uint32_t>& argb,
                     const std::vector<uint8_t>& indices, int bits);
bool WriteGreyAlphaPng(const std::string& path, int width, int height);
bool WriteCmykJpeg(const std::string& path, int width, int height);

// Runs exiftool with the arguments (UTF-8); true when it exits with 0.
bool RunExifTool(const std::vector<std::string>& arguments);

// Every compressed strip or tile of a TIFF's first page, and the entropy-coded
// data of a JPEG (from the first SOS to the end): what a lossless change must keep.
std::vector<uint8_t> TiffCompressedData(const std::string& path);
std::vector<uint8_t> JpegScanData(const std::string& path);

}  // namespace fixture
