// Conversions between the system's wide strings (one character per code point) and
// Qt's strings, shared by the painter and the window layer.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace platform::paint {

// For showing and measuring: code points that are not characters (the escaped bytes
// of undecodable file names, lone surrogates) show as U+FFFD.
QString ToDisplayQString(std::wstring_view text);
void AppendDisplayChar(QString& out, char32_t c);
// Back from Qt (texts typed or picked by the user).
std::wstring FromQString(const QString& text);

}  // namespace platform::paint
