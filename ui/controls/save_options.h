// The user's save choices that the application keeps between saves: the image writer's
// options followed by a file-name prefix and suffix and the output size in pixels.
#pragma once

#include <cstdint>
#include <string>

#include "imagefile/image_writer.h"

struct SAVE_OPTIONS : ImageFile::SAVE_OPTIONS {
    std::wstring prefix;  // put before the file name, joined with "-"
    std::wstring suffix;  // put after the file name, joined with "-"
    int32_t width = 1;    // output width in pixels
    int32_t height = 1;   // output height in pixels
};

// The value with three decimals, less while the last one is 0: 2.5, 3, 0.123.
void FormatTrimmedNumber(double value, std::wstring& out);
