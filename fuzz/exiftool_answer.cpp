// What a stay-open ExifTool sends back, and the argument lines built from values that come
// from files and users. The first byte picks the ready marker; the rest is the output.
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "imagefile/exiftool_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string marker = ImageFile::ReadyMarker((data[0] & 1) != 0, data[0] >> 1);
    const char* output = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;

    std::string answer;
    if (ImageFile::ExtractAnswer(output, length, marker, answer)) {
        FUZZ_CHECK(answer.size() + marker.size() < length);
        FUZZ_CHECK(memcmp(answer.data(), output, answer.size()) == 0);
        ImageFile::IsErrorAnswer(answer);
        ImageFile::TrimSingleObjectArray(answer);
    }

    // The output as one argument (up to its first zero byte): it goes as exactly one line.
    const std::string argument(output, strnlen(output, length));
    std::string block = "-j\n";
    if (ImageFile::AppendArgumentLine(block, argument.c_str())) {
        const std::string line = block.substr(3);
        FUZZ_CHECK(!line.empty() && line.find_first_of("\r\n") == line.size() - 1);
    } else {
        FUZZ_CHECK(block == "-j\n");
    }
    FUZZ_CHECK(ImageFile::EscapeCString(argument).find_first_of("\r\n") == std::string::npos);
    return 0;
}
