/*
 * Converts between bytes and wide text in both directions. DecodeUtf8 decides whether a valid
 * sequence starts at a position; a byte that starts none becomes one escape character, which
 * AppendBytesFromWide turns back into that byte. Strict decoding is what makes the round trip
 * exact, since an accepted overlong form would be written back shorter.
 */
#include "platform/base/text_bytes.h"

namespace platform {
namespace {

// The last branch takes whatever is left, so the caller must already have replaced surrogates and
// values above U+10FFFF. U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The length (1-4) of the complete, shortest-form UTF-8 sequence of a scalar value at
// s (left bytes remain), with its character in cp; 0 when none starts there.
size_t DecodeUtf8(const unsigned char* s, size_t left, char32_t& cp) {
    const unsigned char b0 = s[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t length;
    // Bounds for the second byte only; the lead bytes below narrow them, and the loop widens them
    // again for later bytes. E0 80 80 fails because 80 is under A0.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (left < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char b = s[i];
        if (b < lo || b > hi) return 0;
        cp = (cp << 6) | (b & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return length;
}

}  // namespace

void AppendWideFromBytes(std::wstring& out, const char* bytes, size_t size) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size;) {
        char32_t cp;
        const size_t length = DecodeUtf8(s + i, size - i, cp);
        if (length == 0) {
            // Only one byte is consumed, so decoding resumes at the next: E2 82 41 gives U+DCE2,
            // U+DC82 and A. Bytes below 0x80 always decode, so the escape falls in U+DC80..U+DCFF.
            out += static_cast<wchar_t>(kEscapedByteBase + s[i]);
            ++i;
        } else {
            out += static_cast<wchar_t>(cp);
            i += length;
        }
    }
}

void AppendBytesFromWide(std::string& out, const wchar_t* text, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        // Pairs are tested first because their low half may lie in the escape range. D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (IsHighSurrogate(c) && i + 1 < size && IsLowSurrogate(static_cast<char32_t>(text[i + 1]))) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (IsEscapedByte(c)) {
            out += static_cast<char>(c - kEscapedByteBase);
            continue;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            c = kReplacementCharacter;
        }
        AppendUtf8(out, c);
    }
}

}  // namespace platform
