// The ready-to-show texts of a file's metadata: exposure, aperture, focal length,
// dates, GPS position, IPTC values, and the XMP values and lens name that
// ExifTool reports.
#pragma once

#include <string>

#include "imagefile/image_file.h"
#include "imagefile/prop_variant.h"

namespace ImageFile {

// A wide string gives its text and 1; a vector of wide strings gives its non-empty
// elements as a normalised list and their count; anything else "" and 0.
int PropVariantToListText(std::wstring& text, const PROPVARIANT& value);

// A vector of three rationals, unsigned or signed (degrees, minutes, seconds), as
// decimal degrees, parts with a zero denominator skipped; 0 for anything else.
double GpsRationalsToDegrees(const PROPVARIANT& value);

// Fills the XMP and composite maps from ExifTool's JSON answer (objects per group,
// "Composite" into the composite map) and derives the lens name; then lets the
// XMP values override their IPTC counterparts. Values that the answer leaves
// unquoted (numbers, booleans) are kept as their text. Without an answer (empty
// json) only the lens name from LensModel is derived. Any bytes are accepted: a
// damaged answer adds nothing.
void ApplyExifToolTexts(METADATA_DISPLAY_MAPS& maps, const std::string& json);

// While one lives, the display texts that this thread's loaders build come from the
// metadata read in-process only: no ExifTool round trip, so no XMP or lens texts but the
// XMP creation date (what the capture time needs). For readers of many files at once
// (the batch list and run), which the one ExifTool child would serialise. Nests.
class InProcessDisplayTexts {
public:
    InProcessDisplayTexts();
    ~InProcessDisplayTexts();
    InProcessDisplayTexts(const InProcessDisplayTexts&) = delete;
    InProcessDisplayTexts& operator=(const InProcessDisplayTexts&) = delete;

private:
    bool previous_;
};

}  // namespace ImageFile
