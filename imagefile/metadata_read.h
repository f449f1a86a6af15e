// Filling the image-file record from a decoded frame: colour profile,
// resolution, the metadata set (EXIF directories, IPTC, the XMP tree) and the
// values derived from it, then the display texts. The record's entry point is
// IMAGE_FILE_DATA::ReadFrameInfo.
#pragma once

#include <memory>
#include <string>

#include "imagefile/image_file.h"
#include "imageprocess/color_profile.h"
#include "platform/imaging/codec.h"
#include "platform/imaging/metadata.h"

namespace ImageFile {

using Frame = platform::imaging::BitmapFrameDecode;

// The metadata of a JPEG frame (APP1 EXIF, APP13 IPTC, XMP under "/xmp") into
// `set`, cleared first. False without a frame.
bool ReadMetadataFromJpegFrame(const Frame* frame, METADATA_SET& set);
// The same for TIFF frames (the main IFD, its IPTC entry, XMP under "/ifd/xmp").
bool ReadMetadataFromTiffFrame(const Frame* frame, METADATA_SET& set);

// A directory's tags as a list keyed by tag number: UserComment given as a
// narrow text (or as a vector of them, the last taken) becomes wide, and is left
// out when only blanks remain. Null when nothing is left.
std::unique_ptr<METADATA_ITEMS<unsigned short>> ReadTagList(const platform::imaging::MetadataDirectory* reader);
// IPTC datasets by name; a repeated name keeps the last entry. Null when empty.
std::unique_ptr<METADATA_ITEMS<std::string>> ReadIptcList(
    const std::vector<std::pair<std::string, PROPVARIANT>>* reader);
// Fills `item`'s children from an XMP node's children.
void ReadXmpTree(const platform::imaging::XmpNode& reader, METADATA_XMP_ITEM& item);
// The text of tag 1 of the interoperability directory, when it is a narrow text.
void ReadInteropIndex(const platform::imaging::FrameMetadata& metadata, METADATA_SET& set);

// The trace name of a metadata format ("IFD", "EXIF", "GPS" ...).
const char* GetMetadataFormatName(platform::imaging::MetadataFormat format, std::string& name);

// The containers whose metadata the record reads (JPEG, TIFF, HEIF).
bool HoldsRecordTags(const GUID& container);

// The profile that describes the frame's pixels: its embedded ICC profile, else, for
// the containers whose metadata the record reads (JPEG, TIFF, HEIF), the built-in one
// that EXIF ColorSpace names, else sRGB. Read from the frame's own metadata, without
// ExifTool: what a thumbnail needs besides the orientation.
void ReadFrameProfile(const Frame* frame, const GUID& container, ImageProcess::ColorProfile::Profile& profile);

// The frame's main EXIF directory (JPEG APP1 IFD0, TIFF IFD0); false when the
// frame has no EXIF block. An EXIF block without entries gives an empty one.
bool GetIfdMetadataReader(const Frame* frame, const platform::imaging::MetadataDirectory** reader);

}  // namespace ImageFile
