// Photo metadata read and written through exiv2: the EXIF directories (IFD0,
// EXIF, GPS, interoperability) keyed by tag number, the IPTC datasets by their
// display names ("Keywords", "By-line", "City" ...), and the XMP packet as a
// tree. Values are PROPVARIANTs of the kinds the system compares: tag values by
// their TIFF type (VT_UI2 for one SHORT, VT_VECTOR | VT_UI8 for RATIONALs with
// the numerator in the low half, VT_VECTOR | VT_R4 for FLOATs, VT_LPSTR in
// UTF-8 for ASCII, VT_BLOB for UNDEFINED); UserComment, the XP texts and the
// IPTC texts as VT_LPWSTR.
//
// Also the fast orientation change: the Orientation value of a JPEG or TIFF
// rewritten in place, the compressed image untouched.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/prop_variant.h"
#include "platform/base/win_types.h"

namespace platform::imaging {

// Metadata formats, for the trace lines and the writers' paths.
enum class MetadataFormat {
    Ifd,
    Exif,
    Gps,
    Interop,
    Iptc,
    Xmp,
};

struct MetadataDirectory {
    std::vector<std::pair<uint16_t, PROPVARIANT>> items;  // in file order

    const PROPVARIANT* Find(uint16_t tag) const;
};

enum XmpNodeKind : uint32_t {
    kXmpRoot = 0,
    kXmpStruct = 1,
    kXmpBag = 2,
    kXmpAlt = 3,
    kXmpSeq = 4,
    kXmpValue = 5,
};

struct XmpNode {
    uint32_t kind = kXmpRoot;
    std::wstring name;   // "/dc:title", "/{ulong=0}", "/exif:Flash" ...
    PROPVARIANT value;   // VT_LPWSTR for kXmpValue
    std::vector<XmpNode> children;
};

struct FrameMetadata {
    // The EXIF block exists (JPEG APP1 "Exif", the TIFF main IFD); the
    // directories are present when they hold at least one entry.
    bool exif_block = false;
    std::optional<MetadataDirectory> ifd0;
    std::optional<MetadataDirectory> exif;
    std::optional<MetadataDirectory> gps;
    std::optional<MetadataDirectory> interop;
    // IPTC datasets in file order, by IptcDatasetName: the texts of the named
    // ones as VT_LPWSTR, a number as VT_UI2, any other dataset as the bytes it
    // holds (VT_LPSTR). A dataset the file repeats (Keywords) is one VT_VECTOR
    // entry. The texts are decoded by the character set ("1:90"), listed as its bytes.
    std::vector<std::pair<std::string, PROPVARIANT>> iptc;
    bool iptc_block = false;
    std::unique_ptr<XmpNode> xmp;  // root of kind kXmpRoot, unnamed
};

// Reads the metadata of a JPEG or TIFF file held in memory. False when exiv2
// cannot parse the file's structure; a file without metadata gives true and an
// empty result. Never throws.
bool ReadFrameMetadata(const uint8_t* data, uint64_t size, FrameMetadata* out);

// The thumbnail a JPEG's EXIF block carries (IFD1), as JPEG bytes; empty when
// there is none.
std::vector<uint8_t> ReadExifThumbnail(const uint8_t* data, uint64_t size);

// The name an IPTC dataset is listed by: the WIC name of an application-record
// dataset that has one ("Keywords"), else "RECORD:DATASET" in decimal ("2:221").
std::string IptcDatasetName(uint16_t record, uint16_t dataset);
// The record and dataset a name stands for; false for any other text.
bool IptcDatasetOf(const std::string& name, uint16_t* record, uint16_t* dataset);

// What the image writer puts into a new JPEG or TIFF file.
struct MetadataWrite {
    MetadataDirectory ifd0;
    MetadataDirectory exif;
    MetadataDirectory gps;
    MetadataDirectory interop;
    // By dataset name: texts as VT_LPWSTR or VT_LPSTR (UTF-8), single or
    // VT_VECTOR; a dataset outside the name table as its bytes (VT_LPSTR or VT_BLOB).
    // The texts are written as UTF-8, which the character set then names: where a
    // text is not ASCII, or where the list holds a character set ("1:90", any value).
    std::vector<std::pair<std::string, PROPVARIANT>> iptc;
    std::vector<uint8_t> thumbnail;                         // JPEG bytes, JPEG files only
};

// Writes `metadata` into the file at `path` (bytes) in place of what it holds.
// Values of kinds a tag cannot take are left out and counted in `skipped`
// (may be null). E_FAIL with exiv2's message in `error` (may be null) when the
// file cannot be rewritten.
HRESULT WriteFrameMetadata(const std::string& path, const MetadataWrite& metadata, int* skipped,
                           std::string* error);

// Result of the in-place orientation change.
enum class OrientationPatch {
    Patched,      // the value was rewritten in place
    NoTag,        // the file is sound but holds no Orientation tag to patch, or an
                  // XMP orientation in a form this change does not patch
    NotReadable,  // the file cannot be opened for reading and writing
    BadFile,      // not a JPEG or TIFF this reader understands, or damaged
    WriteFailed,  // the write or the flush failed (the file may be unchanged)
};

// Rewrites the 2-byte Orientation value of IFD0 in a JPEG (APP1 "Exif") or
// TIFF file in place, and the one-digit tiff:Orientation of its XMP packet
// where it has one, and flushes it; nothing else of the file changes. `value`
// is 1-8.
OrientationPatch PatchOrientationInPlace(const std::string& path, uint16_t value);

// Sets the Orientation tag of a JPEG or TIFF file through exiv2, adding an EXIF
// block where there is none, and XMP's orientation where the file has one; the
// compressed image data are copied unchanged. For a working copy: exiv2
// rewrites the file. False on any failure.
bool SetOrientationTag(const std::string& path, uint16_t value);

}  // namespace platform::imaging
