#include "platform/window/native_path.h"

#include <QFile>

namespace platform::window {

namespace {

// Length of the valid UTF-8 sequence at p (1-4), 0 when it is not valid.
int ValidSequence(const unsigned char* p, size_t left, char32_t* out) {
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        *out = b0;
        return 1;
    }
    int n;
    char32_t c;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (left < static_cast<size_t>(n)) return 0;
    for (int i = 1; i < n; ++i) {
        const unsigned char b = p[i];
        if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    *out = c;
    return n;
}

void AppendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::wstring WideFromNativePath(const QByteArray& bytes) {
    std::wstring out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const size_t size = static_cast<size_t>(bytes.size());
    for (size_t i = 0; i < size;) {
        char32_t c;
        const int n = ValidSequence(p + i, size - i, &c);
        if (n == 0) {
            out += static_cast<wchar_t>(0xDC00 + p[i]);
            ++i;
        } else {
            out += static_cast<wchar_t>(c);
            i += static_cast<size_t>(n);
        }
    }
    return out;
}

QByteArray NativePathFromWide(const std::wstring& path) {
    QByteArray out;
    for (wchar_t wc : path) {
        const char32_t c = static_cast<char32_t>(wc);
        if (c >= 0xDC80 && c <= 0xDCFF) out += static_cast<char>(c - 0xDC00);
        else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) AppendUtf8(out, 0xFFFD);
        else AppendUtf8(out, c);
    }
    return out;
}

std::wstring WideFromQtPath(const QString& path) { return WideFromNativePath(QFile::encodeName(path)); }

QString QtPathFromWide(const std::wstring& path) { return QFile::decodeName(NativePathFromWide(path)); }

}  // namespace platform::window
