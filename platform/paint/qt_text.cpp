/*
 * Turns wide strings into Qt strings one code point at a time, putting U+FFFD where a value is no
 * character, and back through Qt's own conversion.
 */
#include "platform/paint/qt_text.h"

namespace platform::paint {

void AppendDisplayChar(QString& out, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        out += QChar(0xFFFD);
    } else if (c >= 0x10000) {
        // For example, U+1F600 becomes the pair D83D DE00.
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(static_cast<char16_t>(c));
    }
}

QString ToDisplayQString(std::wstring_view text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (wchar_t wc : text) AppendDisplayChar(out, static_cast<char32_t>(wc));
    return out;
}

std::wstring FromQString(const QString& text) { return text.toStdWString(); }

}  // namespace platform::paint
