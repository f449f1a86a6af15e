// Internals of text_functions.cpp that tests observe.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace text_functions_detail {

inline constexpr size_t kCopyChunkSize = 16u * 1024 * 1024;
inline constexpr int kRandomNameAttempts = 1 << 20;

// A number 0..32767 from the system's random source; false when it cannot be read.
bool DrawFromSystem(unsigned& number);
// MakeRandomFileName with its numbers from `draw`.
bool MakeRandomFileName(std::wstring& path, const wchar_t* folder, const wchar_t* suffix,
                        const std::function<bool(unsigned&)>& draw);

// CopyFileChunked, reporting the size of every chunk read.
bool CopyFileChunked(const wchar_t* source, const wchar_t* target, bool overwrite,
                     const std::function<void(size_t)>& onChunk);

}  // namespace text_functions_detail
