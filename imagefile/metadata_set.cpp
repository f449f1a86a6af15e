/*
 * Gives the metadata set its deep copy, and both the set and the display maps a way to be emptied
 * for reuse.
 */
#include "imagefile/metadata_set.h"

namespace ImageFile {

namespace {

template <typename T>
std::unique_ptr<T> CloneOrNull(const std::unique_ptr<T>& p) {
    // Null stays null; copying the XMP root copies its vector of children and with it the whole
    // tree.
    return p ? std::make_unique<T>(*p) : nullptr;
}

}  // namespace

METADATA_SET::METADATA_SET(const METADATA_SET& other) { *this = other; }

METADATA_SET& METADATA_SET::operator=(const METADATA_SET& other) {
    // Without this test Clear would destroy the source before it is cloned.
    if (this == &other) return *this;
    Clear();
    ifd0 = CloneOrNull(other.ifd0);
    exif = CloneOrNull(other.exif);
    gps = CloneOrNull(other.gps);
    iptc = CloneOrNull(other.iptc);
    xmp = CloneOrNull(other.xmp);
    interopIndex = other.interopIndex;
    return *this;
}

void METADATA_SET::Clear() {
    ifd0.reset();
    exif.reset();
    gps.reset();
    iptc.reset();
    xmp.reset();
    interopIndex.clear();
}

void METADATA_DISPLAY_MAPS::Clear() {
    tags.clear();
    iptc.clear();
    xmp.clear();
    composite.clear();
}

}  // namespace ImageFile
