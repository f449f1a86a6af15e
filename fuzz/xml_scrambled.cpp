// The scrambled form of the settings file. The input is taken twice: as a whole "enc" file,
// and as a document text that is scrambled first, so that the fuzzer can shape the text.
#include <memory>
#include <string>
#include <vector>

#include "fuzz/xml_round_trip.h"
#include "utils/xml_file.h"

namespace {

TiXmlElement* LoadScrambledText(const std::string& text) {
    std::vector<uint8_t> file;
    if (!ScrambleData(text.c_str(), text.size() + 1, file)) return nullptr;
    return LoadScrambledXml(file.data(), file.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::unique_ptr<TiXmlElement> file(LoadScrambledXml(data, size));
    if (file) CheckRoundTrip(*file, LoadScrambledText);

    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckPreparedTextStaysInBounds(text);
    const std::unique_ptr<TiXmlElement> root(LoadScrambledText(text));
    if (root) CheckRoundTrip(*root, LoadScrambledText);
    return 0;
}
