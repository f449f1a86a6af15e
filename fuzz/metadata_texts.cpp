// ExifTool's JSON answer turned into display texts, and the list and keyword texts typed by
// users or read from files.
#include <string>

#include "imagefile/metadata_item.h"
#include "imagefile/metadata_set.h"
#include "imagefile/metadata_texts.h"
#include "utils/text_functions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ImageFile::METADATA_DISPLAY_MAPS maps;
    ImageFile::ApplyExifToolTexts(maps, text);

    std::wstring wide;
    Utf8ToWide(text.c_str(), wide);
    std::wstring list = wide;
    ImageFile::NormalizeListText(list);
    ImageFile::MetadataItemKeywords keywords;
    keywords.SetText(wide.c_str());
    ImageFile::MetadataItemString multiLine(true);
    multiLine.SetText(wide.c_str());
    return 0;
}
