// The whole content of a file as bytes; empty when it cannot be read. For tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <string>

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A read error throws from inside the stream buffer whatever the stream's mask
    // says: /proc/<pid>/ files do so when the process is reaped while they are open.
    try {
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return std::string();
    }
}
