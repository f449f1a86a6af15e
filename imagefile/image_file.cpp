/*
 * Maps result codes to message keys, and gives the record of one image file its empty state and
 * its deep copy. Default construction is Reset, and copy construction is default construction
 * followed by assignment. The list of fields therefore stands in two places, Reset and operator=,
 * and a field added to the record has to be considered in both, or it starts undefined or is lost
 * in copies.
 */
#include "imagefile/image_file.h"

#include <cstring>

namespace ImageFile {

const char* GetErrorTextKey(int code, bool reading) {
    switch (code) {
        case ERR_NONE:
            return nullptr;
        case ERR_FILE_ACCESS:
            return reading ? "IDS_MSG_FILE_NOT_EXIST_OR_NOT_READABLE" : "IDS_MSG_FILE_NOT_WRITABLE";
        case ERR_FORMAT_NOT_IDENTIFIED:
            return "IDS_MSG_FILE_FORMAT_NOT_IDENTIFIED";
        case ERR_FORMAT_NOT_SUPPORTED:
            return "IDS_MSG_FILE_FORMAT_NOT_SUPPORT";
        case ERR_READ_IMAGE_DATA:
            return "IDS_MSG_READ_IMAGE_DATA_ERROR";
        case ERR_WRITE_IMAGE_DATA:
            return "IDS_MSG_WRITE_IMAGE_DATA_ERROR";
        case ERR_READ_METADATA:
            return "IDS_MSG_READ_IMAGE_METADATA_ERROR";
        case ERR_WRITE_METADATA:
            return "IDS_MSG_WRITE_IMAGE_METADATA_ERROR";
        case ERR_NOT_ENOUGH_MEMORY:
            return "IDS_MSG_NOT_ENOUGH_MEMORY";
        default:
            return "IDS_MSG_UNKNOWN_ERROR";
    }
}

IMAGE_FILE_DATA::IMAGE_FILE_DATA() { Reset(); }

IMAGE_FILE_DATA::IMAGE_FILE_DATA(const IMAGE_FILE_DATA& other) : IMAGE_FILE_DATA() { *this = other; }

IMAGE_FILE_DATA& IMAGE_FILE_DATA::operator=(const IMAGE_FILE_DATA& other) {
    // Assigning a record to itself ends here, so CopyFrom is never asked to copy a profile or the
    // preview onto itself.
    if (this == &other) return *this;
    containerFormat = other.containerFormat;
    pixelFormat = other.pixelFormat;
    metadata = other.metadata;
    displayTexts = other.displayTexts;
    tiffCompression = other.tiffCompression;
    resolution = other.resolution;
    resolutionUnit = other.resolutionUnit;
    width = other.width;
    height = other.height;
    colorProfile.CopyFrom(other.colorProfile);
    path = other.path;
    lastWriteTime = other.lastWriteTime;
    hdr = other.hdr;
    raw = other.raw;
    metadataIncomplete = other.metadataIncomplete;
    std::memcpy(wbMultipliers, other.wbMultipliers, sizeof(wbMultipliers));
    std::memcpy(camToXyz, other.camToXyz, sizeof(camToXyz));
    // A source without a valid preview must not leave this record's old one standing: the swap
    // hands the old picture to `empty`, which goes at the end of the block.
    if (other.preview.IsValid(true)) {
        preview.CopyFrom(other.preview);
    } else {
        CImageDataInfo empty;
        preview.Swap(empty);
    }
    previewProfile.CopyFrom(other.previewProfile);
    return *this;
}

IMAGE_FILE_DATA::~IMAGE_FILE_DATA() = default;

void IMAGE_FILE_DATA::Reset() {
    containerFormat = GUID{};
    pixelFormat = GUID{};
    metadata.Clear();
    displayTexts.Clear();
    resolutionUnit = RESOLUTION_UNIT_INCH;
    width = 0;
    height = 0;
    tiffCompression = TIFF_COMPRESSION_NONE;
    // Belongs with the inch unit set above: an empty record reads as 96 dots per inch, and
    // changing one of the two alone changes what it says.
    resolution = 96.0;
    colorProfile.Close();
    path.clear();
    lastWriteTime = FILETIME{};
    hdr = 0;
    raw = false;
    metadataIncomplete = false;
    std::memset(wbMultipliers, 0, sizeof(wbMultipliers));
    std::memset(camToXyz, 0, sizeof(camToXyz));
}

}  // namespace ImageFile
