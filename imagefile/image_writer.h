// The one routine that writes image files: a colour image of 8 or 16 bits, with
// its alpha where the format holds one (PNG and TIFF, BMP at 8 bits), encoded
// as JPEG, TIFF, PNG or BMP into a temporary file, with its colour
// profile, the metadata that survives the caller's removal choices (EXIF, GPS
// and IPTC written by us, maker notes and XMP copied by ExifTool), a thumbnail
// for JPEG files, and then put in place of the target so that an existing file
// keeps its owner, group, mode and links and is never left half written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imagefile/file_formats.h"
#include "imagefile/image_file.h"
#include "imageprocess/color_profile.h"
#include "imageprocess/image_buffer.h"
#include "platform/imaging/metadata.h"

namespace ImageFile {

// Metadata left out on save (bits may be combined).
enum : uint32_t {
    REMOVE_CAMERA_DATA = 2,  // camera and capture information
    REMOVE_AUTHOR = 4,       // author and copyright
    REMOVE_LOCATION = 8,     // location
};

struct SAVE_OPTIONS {
    GUID container = GUID_ContainerFormatJpeg;  // one of the container table
    bool bits16 = false;       // 2 bytes per channel, written as 48bppRGB (64bppRGBA); else
                               // 24bppBGR (32bppBGRA)
    int32_t quality = 98;      // JPEG quality 1-100 (0 counts as 1, above 100 as 100)
    int32_t compression = 2;   // TIFF: 1 LZW, 2 ZIP, any other value none
    double resolution = 96.0;  // dots per unit
    uint32_t unit = RESOLUTION_UNIT_INCH;  // 4 per centimetre, anything else per inch
    uint32_t removalFlags = 0;             // REMOVE_*
    bool removeAll = false;                // no metadata at all
    bool padding = true;       // room for later edits (not reserved by this writer)
    bool thumbnail = true;     // a thumbnail in JPEG files
    const ImageProcess::ColorProfile::Profile* colorProfile = nullptr;  // null: sRGB
};

// The library's thumbnail size.
constexpr int THUMBNAIL_SIZE = 256;

// An image whose rows a producer is still writing, top to bottom: the writer
// encodes the rows already there while the producer makes the next ones.
class PendingRows {
public:
    virtual ~PendingRows() = default;
    // Returns once the first `rows` rows are written; false when they never will be.
    virtual bool WaitFor(int rows) = 0;
};

// Writes `image` to `path`. `metadata` is the set to filter and write (may be
// empty); `tagSource` (may be null) is a file whose maker notes and XMP ExifTool
// copies into the new one. Throws "no temp folder" when the library has none.
// 1 for a missing path, an invalid image or profile, or a layout other than 3
// or 4 (alpha last) channels of 8 bits (16 with bits16); 4 for a container
// without encoder or a size or layout the encoder refuses (alpha in a JPEG); 2 when the target exists but cannot be
// written, or the new file cannot be put in its place; -1 for a colour profile
// that cannot be embedded; 6 when pixels cannot be written; 8 when the metadata
// cannot be prepared or written, ExifTool's copy from `tagSource` included. The
// target is untouched on every failure. With `pending`, the image's rows are read
// only as it says they are written (6 when they never are).
ERR_CODE SaveImageFile(const CImageDataInfo& image, const METADATA_SET& metadata, const SAVE_OPTIONS& options,
                       const wchar_t* path, const wchar_t* tagSource, PendingRows* pending = nullptr);

// target := the parts of source that the removal flags keep: IFD0 and EXIF tags
// by KeepTagOnSave, GPS whole unless REMOVE_LOCATION, IPTC by KeepIptcItemOnSave,
// the XMP tree whole (filtered when ExifTool copies it). Empty lists stay null;
// the interoperability index is not copied (the save keeps it in a JPEG in the
// colour space it names).
void CopyMetadataFiltered(uint32_t removalFlags, const METADATA_SET& source, METADATA_SET& target);
bool KeepTagOnSave(unsigned short tag, uint32_t removalFlags);
bool KeepIptcItemOnSave(const std::string& name, uint32_t removalFlags);

// The set's IFD0, EXIF, GPS and IPTC lists and its interoperability index (with
// version 0100) into what the metadata writer puts into a new JPEG or TIFF file (XMP
// is ExifTool's). `padding` cannot be
// honoured by this writer and is ignored. True.
bool WriteJpegMetadata(platform::imaging::MetadataWrite& writer, const METADATA_SET& set, bool padding);
bool WriteTiffMetadata(platform::imaging::MetadataWrite& writer, const METADATA_SET& set, bool padding);
// Each entry that is not a nested reader; returns the number written.
int WriteTagList(platform::imaging::MetadataDirectory& writer, const METADATA_ITEMS<unsigned short>* list);
int WriteIptcList(std::vector<std::pair<std::string, PROPVARIANT>>& writer, const METADATA_ITEMS<std::string>* list);

// ExifTool's arguments for copying maker notes and XMP from `tagSource` into
// `target` (UTF-8 paths), honouring the removal flags also inside the XMP. An
// XMP orientation is given the value the new file's EXIF holds. Empty when
// nothing is to be copied.
std::vector<std::string> TagCopyArguments(const METADATA_SET& metadata, uint32_t removalFlags,
                                          const std::string& tagSource, const std::string& target);

}  // namespace ImageFile
