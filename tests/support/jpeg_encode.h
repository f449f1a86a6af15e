// Test JPEGs made in memory with libjpeg: grey (1 channel), RGB (3, red first) or
// CMYK (4) rows, packed without padding.
#pragma once

#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace test_support {

// Compresses packed 8-bit rows with libjpeg into a complete JPEG held in memory. WriteJpegFile
// stores the bytes EncodeJpeg returns, so both give the same stream for the same pixels.
inline std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& pixels, int width, int height, int channels,
                                       int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // Set before jpeg_create_compress, which already reports its errors through it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = channels;
    cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : channels == 4 ? JCS_CMYK : JCS_RGB;
    // Reads in_color_space, so it comes after it, and resets the tables that jpeg_set_quality then
    // scales.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // jpeg_write_scanlines advances next_scanline; at width 10 with 3 channels, row 2 starts
        // at byte 60.
        JSAMPROW row = const_cast<uint8_t*>(&pixels[size_t(cinfo.next_scanline) * width * channels]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // Copied first: the library allocated buffer, and jpeg_destroy_compress leaves freeing it to
    // the caller.
    std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

inline bool WriteJpegFile(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height,
                          int channels, int quality) {
    const std::vector<uint8_t> bytes = EncodeJpeg(pixels, width, height, channels, quality);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Closing flushes, so a failed open, write or flush all give false.
    return static_cast<bool>(out);
}

}  // namespace test_support
