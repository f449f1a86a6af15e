// The whole content of a file as bytes; empty when it cannot be read. For tests.
#pragma once

#include <filesystem>
#include <string>

#include "platform/base/file_io.h"

inline std::string ReadFile(const std::filesystem::path& path) {
    std::string content;
    platform::ReadWholeFile(path.string(), content);
    return content;
}
