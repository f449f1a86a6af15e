// One-pixel TIFFs that carry another file's tags: files the codecs cannot read (camera
// raw, HEIF) get their metadata read through such a TIFF, into which ExifTool copies
// their tags.
#pragma once

#include <cstdint>
#include <string>

#include "imagefile/image_file.h"
#include "imageprocess/color_profile.h"

namespace ImageFile {

// Makes a new ".tif" in the library's temporary folder (throws "no temp folder" without
// one) holding one black pixel, 16-bit when `bits16`, written with the image writer in
// the given TIFF compression with `profile` and no metadata, then copies the tags of
// `source` into it with ExifTool's `tagArguments`, plus the chroma siting, component
// order and interoperability tags that ExifTool's "-all" leaves out. `tiffPath` receives the file, which
// the caller deletes. -1 when the TIFF cannot be made, 7 when the tags cannot be copied
// (no file is left then).
ERR_CODE MakeTagCarrier(const wchar_t* source, bool bits16, int32_t compression,
                        const ImageProcess::ColorProfile::Profile& profile,
                        const char* const* tagArguments, int count, std::wstring& tiffPath);

}  // namespace ImageFile
