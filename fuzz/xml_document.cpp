// Plain XML documents (settings, presets, histories imported from other people): loading
// never overruns, and what loads survives a save.
#include <memory>
#include <string>

#include "fuzz/xml_round_trip.h"
#include "utils/xml_file.h"

namespace {

TiXmlElement* ReloadPlain(const std::string& printed) { return LoadXmlFromText(printed.data(), printed.size()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckPreparedTextStaysInBounds(text);
    const std::unique_ptr<TiXmlElement> root(LoadXmlFromText(text.data(), text.size()));
    if (root) CheckRoundTrip(*root, ReloadPlain);
    return 0;
}
