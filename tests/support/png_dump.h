// Writes test pictures as PNG files for a person to look at; the test target
// defines LV_PICTURE_DIR (the build's pictures folder). Failures to write are
// ignored: the pictures are for inspection, not for the verdict.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifndef LV_PICTURE_DIR
#define LV_PICTURE_DIR "."
#endif

namespace test_support {

// rgb: width x height x 3 bytes, rows packed, red first.
inline void WritePngRgb8(const std::string& name, int width, int height,
                         const std::vector<uint8_t>& rgb) {
    std::filesystem::create_directories(LV_PICTURE_DIR);
    const std::string path = std::string(LV_PICTURE_DIR) + "/" + name + ".png";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, const_cast<png_bytep>(rgb.data() + size_t(y) * width * 3));
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

}  // namespace test_support
