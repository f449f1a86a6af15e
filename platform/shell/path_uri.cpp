/*
 * Encodes a path byte by byte, so a UTF-8 character becomes several escapes, and FileUri puts the
 * scheme in front.
 */
#include "platform/shell/path_uri.h"

namespace platform {

std::string PercentEncodePath(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    // Unsigned, so byte 0xE9 indexes hex with 14 and 9, giving %E9; a negative value would index
    // outside the table.
    for (unsigned char c : path) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string FileUri(const std::string& absolute_path) { return "file://" + PercentEncodePath(absolute_path); }

}  // namespace platform
