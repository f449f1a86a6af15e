// The metadata read from one image file (tag lists per directory, IPTC datasets,
// the XMP tree) and the display texts kept beside it. Copies are deep.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imagefile/prop_variant.h"

namespace ImageFile {

// Values keyed by tag number (unsigned short) or IPTC dataset name (std::string).
// A list held by a METADATA_SET is never empty, and a numeric list holds no VT_UNKNOWN.
template <typename T>
class METADATA_ITEMS {
public:
    virtual ~METADATA_ITEMS() = default;
    std::map<T, PROPVARIANT> items;
};

enum XMP_ITEM_KIND : uint32_t {
    XMP_ITEM_ROOT = 0,
    XMP_ITEM_STRUCT = 1,
    XMP_ITEM_BAG = 2,
    XMP_ITEM_ALT = 3,
    XMP_ITEM_SEQ = 4,
    XMP_ITEM_VALUE = 5,
};

struct METADATA_XMP_ITEM {
    uint32_t kind = XMP_ITEM_ROOT;
    std::wstring name;  // the child's query name; the root holds "/xmp" or "/ifd/xmp"
    PROPVARIANT value;  // used by XMP_ITEM_VALUE
    std::vector<METADATA_XMP_ITEM> children;
};

struct METADATA_SET {
    std::unique_ptr<METADATA_ITEMS<unsigned short>> ifd0;  // main IFD
    std::unique_ptr<METADATA_ITEMS<unsigned short>> exif;  // EXIF IFD
    std::unique_ptr<METADATA_ITEMS<unsigned short>> gps;   // GPS IFD
    std::unique_ptr<METADATA_ITEMS<std::string>> iptc;     // datasets by name ("Keywords", ...)
    std::unique_ptr<METADATA_XMP_ITEM> xmp;
    std::string interopIndex;  // tag 1 of the interoperability IFD ("R98", ...), may be empty

    METADATA_SET() = default;
    METADATA_SET(const METADATA_SET& other);
    METADATA_SET& operator=(const METADATA_SET& other);
    ~METADATA_SET() = default;

    void Clear();
};

struct METADATA_DISPLAY_MAPS {
    std::map<unsigned short, std::wstring> tags;  // IFD0 and EXIF tags; GPS text under 34853
    std::map<std::string, std::wstring> iptc;     // by dataset name
    std::map<std::string, std::wstring> xmp;      // "group:tag", e.g. "XMP-dc:Title"
    std::map<std::string, std::wstring> composite;  // ExifTool composite tags ("LensID")

    void Clear();
};

}  // namespace ImageFile
