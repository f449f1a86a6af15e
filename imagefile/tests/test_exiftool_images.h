// Tiny images for the ExifTool tests, written with the format libraries themselves.
#pragma once

#include <string>

namespace testimages {

// An 8 x 8 RGB gradient; false when the file could not be written.
bool WriteJpeg(const std::string& path);
bool WritePng(const std::string& path);
bool WriteTiff(const std::string& path);
// An 8 x 8 HEIC copied from tests/data (made once with heif-enc: an encoder at test time
// would bring its own leaks into sanitizer runs); a 1 x 1 GIF written byte by byte.
bool WriteHeic(const std::string& path);
bool WriteGif(const std::string& path);

}  // namespace testimages
