// File names between the file system's bytes and the system's wide strings, losslessly:
// a byte that is not part of valid UTF-8 becomes U+DC80..U+DCFF and goes back to the
// same byte. Used where Qt hands over file names (drops, file pickers).
#pragma once

#include <QByteArray>
#include <QString>
#include <string>

namespace platform::window {

std::wstring WideFromNativePath(const QByteArray& bytes);
QByteArray NativePathFromWide(const std::wstring& path);
// A path Qt gives as text (Qt decodes names as UTF-8; its own escapes of
// undecodable bytes are not kept by every dialog, so these names are as Qt gives them).
std::wstring WideFromQtPath(const QString& path);
QString QtPathFromWide(const std::wstring& path);

}  // namespace platform::window
