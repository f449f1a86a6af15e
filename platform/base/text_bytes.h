// The one conversion between bytes that should be UTF-8 (file names, texts of files and
// libraries) and the system's wide strings. Lossless: Linux names are bytes, and a name
// from an old camera or a share must come back to the same bytes to be opened, saved or
// renamed, so each byte that is not part of valid UTF-8 travels as U+DC80..U+DCFF
// ("surrogate escape") and goes back to that byte.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

constexpr char32_t kEscapedByteBase = 0xDC00;
constexpr char32_t kReplacementCharacter = 0xFFFD;

// True for the characters U+DC80..U+DCFF that stand for a stray byte.
inline bool IsEscapedByte(char32_t c) { return c >= kEscapedByteBase + 0x80 && c <= kEscapedByteBase + 0xFF; }

// Appends size bytes as wide characters: complete, shortest-form UTF-8 sequences of
// scalar values as their character, any other byte b as U+DC00 + b.
void AppendWideFromBytes(std::wstring& out, const char* bytes, size_t size);
// Appends size wide characters as bytes: escaped bytes as the raw byte, a UTF-16 pair
// that reached a wide string unmerged as its character, other surrogates and values
// beyond U+10FFFF as U+FFFD, everything else as UTF-8.
void AppendBytesFromWide(std::string& out, const wchar_t* text, size_t size);

inline std::wstring WideFromBytes(const std::string& bytes) {
    std::wstring out;
    AppendWideFromBytes(out, bytes.data(), bytes.size());
    return out;
}
inline std::string BytesFromWide(const std::wstring& text) {
    std::string out;
    AppendBytesFromWide(out, text.data(), text.size());
    return out;
}

}  // namespace platform
