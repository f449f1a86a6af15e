/*
 * Converts file names between bytes, wide strings and QString; the QString versions go through the
 * byte versions.
 */
#include "platform/window/native_path.h"

#include <QFile>

#include "platform/base/text_bytes.h"

namespace platform::window {

std::wstring WideFromNativePath(const QByteArray& bytes) {
    std::wstring out;
    AppendWideFromBytes(out, bytes.constData(), static_cast<size_t>(bytes.size()));
    return out;
}

QByteArray NativePathFromWide(const std::wstring& path) {
    const std::string bytes = BytesFromWide(path);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Encoding to bytes first gives names from Qt the same byte-to-wide conversion as names read as
// bytes.
std::wstring WideFromQtPath(const QString& path) { return WideFromNativePath(QFile::encodeName(path)); }

QString QtPathFromWide(const std::wstring& path) { return QFile::decodeName(NativePathFromWide(path)); }

}  // namespace platform::window
