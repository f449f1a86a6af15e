// Percent-encoding of file paths, as trash info files and file:// URIs carry them.
#pragma once

#include <string>

namespace platform {

// Every byte except unreserved URI characters and '/' becomes %XX (upper case), so
// the text holds no blank, comma, quote or control character.
std::string PercentEncodePath(const std::string& path);
// "file://" followed by the encoded absolute path.
std::string FileUri(const std::string& absolute_path);

}  // namespace platform
