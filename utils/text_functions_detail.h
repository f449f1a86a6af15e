// Internals of text_functions.cpp that tests observe.
#pragma once

#include <cstddef>
#include <functional>

namespace text_functions_detail {

inline constexpr size_t kCopyChunkSize = 16u * 1024 * 1024;

// CopyFileChunked, reporting the size of every chunk read.
bool CopyFileChunked(const wchar_t* source, const wchar_t* target, bool overwrite,
                     const std::function<void(size_t)>& onChunk);

}  // namespace text_functions_detail
