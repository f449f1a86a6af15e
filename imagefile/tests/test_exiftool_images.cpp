/*
 * Writes small valid image files in five formats to paths the caller chooses. The JPEG, PNG and
 * TIFF writers encode one shared gradient, while the HEIC is copied from a stored file and the GIF
 * comes from a constant byte array. The writers share no state between calls and report failure
 * through their return value.
 */
#include "imagefile/tests/test_exiftool_images.h"

#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "tests/support/jpeg_encode.h"

namespace testimages {

namespace {

// With 8 steps the gradient's largest value is 7 * 32 = 224, which fits in a byte.
constexpr int kSize = 8;

std::vector<unsigned char> Pixels() {
    std::vector<unsigned char> rgb(kSize * kSize * 3);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Pixels are packed by rows, three bytes each: x = 1, y = 2 starts at (2 * 8 + 1) * 3
            // = 51.
            unsigned char* p = &rgb[(y * kSize + x) * 3];
            p[0] = static_cast<unsigned char>(x * 32);
            p[1] = static_cast<unsigned char>(y * 32);
            p[2] = 128;
        }
    return rgb;
}

}  // namespace

bool WriteJpeg(const std::string& path) {
    return test_support::WriteJpegFile(path, Pixels(), kSize, kSize, 3, 75);
}

bool WritePng(const std::string& path) {
    png_image image{};
    // libpng refuses the structure unless the version is set and the rest starts out as zero.
    image.version = PNG_IMAGE_VERSION;
    image.width = kSize;
    image.height = kSize;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb = Pixels();
    // A row stride of 0 tells libpng that the rows follow each other without padding.
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool WriteTiff(const std::string& path) {
    // This handler is global to libtiff, so its warnings stay off for the whole process
    // afterwards.
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSize);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSize);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // All eight rows go into a single strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kSize);
    std::vector<unsigned char> rgb = Pixels();
    bool ok = true;
    // Each row is 8 * 3 = 24 bytes; the first failed row ends the loop.
    for (int y = 0; y < kSize && ok; ++y) ok = TIFFWriteScanline(tif, &rgb[y * kSize * 3], y, 0) >= 0;
    TIFFClose(tif);
    return ok;
}

bool WriteHeic(const std::string& path) {
    std::ifstream in(LUMIVUE_TEST_DATA "/photo_8x8.heic", std::ios::binary);
    std::ofstream out(path, std::ios::binary);
    out << in.rdbuf();
    // Copying through rdbuf leaves the state of the input stream alone, so good() tells whether it
    // was opened. An empty source makes the insertion fail and shows up in the output stream.
    return in.good() && static_cast<bool>(out.flush());
}

bool WriteGif(const std::string& path) {
    // GIF89a, 1 x 1, a two-colour table, one image block.
    static const unsigned char kGif[] = {
        0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
        0x00, 0xff, 0xff, 0xff, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02,
        0x02, 0x44, 0x01, 0x00, 0x3b};
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(kGif), sizeof(kGif));
    // Flushing first brings a failed write into the returned state.
    return static_cast<bool>(out.flush());
}

}  // namespace testimages
