// Argument lines and answer markers of the stay-open protocol; see exiftool_protocol.h.
#include "imagefile/exiftool_protocol.h"

#include <cstring>
#include <strings.h>

namespace ImageFile {

namespace {

constexpr char kCStringPrefix[] = "#[CSTR]";
constexpr size_t kCStringPrefixLength = sizeof(kCStringPrefix) - 1;

bool HasLineBreak(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

// ExifTool drops leading white space of a plain line and skips lines starting with '#'.
bool ChangedAsPlainLine(const char* arg) {
    const unsigned char first = static_cast<unsigned char>(arg[0]);
    return first == '#' || first == ' ' || first == '\t' || first == '\v' || first == '\f' ||
           HasLineBreak(arg);
}

}  // namespace

std::string EscapeCString(const std::string& value) {
    std::string out;
    out.reserve(value.size() + 8);
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

bool AppendArgumentLine(std::string& block, const char* arg) {
    if (!arg || !*arg) return false;
    if (std::strncmp(arg, kCStringPrefix, kCStringPrefixLength) == 0) {
        if (HasLineBreak(arg)) return false;
        block += arg;
    } else if (ChangedAsPlainLine(arg)) {
        block += kCStringPrefix;
        block += EscapeCString(arg);
    } else {
        block += arg;
    }
    block += '\n';
    return true;
}

std::string ReadyMarker(bool numbered, unsigned number) {
    return numbered ? "{ready" + std::to_string(number) + "}" : std::string("{ready}");
}

bool ExtractAnswer(const char* output, size_t size, const std::string& marker, std::string& answer) {
    size_t end = size;
    if (end > 0 && output[end - 1] == '\n') --end;
    else return false;
    if (end > 0 && output[end - 1] == '\r') --end;
    if (end < marker.size() || std::memcmp(output + end - marker.size(), marker.data(), marker.size()) != 0)
        return false;
    end -= marker.size();
    // Only a marker on a line of its own ends the answer: a value may end in the same
    // text. The line break before it belongs to the protocol, not to the answer.
    if (end > 0) {
        if (output[end - 1] != '\n') return false;
        --end;
        if (end > 0 && output[end - 1] == '\r') --end;
    }
    answer.assign(output, end);
    return true;
}

bool IsErrorAnswer(const std::string& answer) {
    return answer.size() >= 6 && strncasecmp(answer.c_str(), "Error:", 6) == 0;
}

void TrimSingleObjectArray(std::string& answer) {
    if (answer.size() > 4 && answer[0] == '[' && answer[1] == '{') {
        answer.pop_back();
        answer.erase(0, 1);
    }
}

}  // namespace ImageFile
