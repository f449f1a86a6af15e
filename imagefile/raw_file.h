// Loading camera raw files: LibRaw's decode read back from its temporary TIFF with the
// raw file's tags (IMAGE_FILE_DATA::LoadRawFile), the embedded preview
// (IMAGE_FILE_DATA::LoadRawPreview), and the raw part of reading a file's information.
#pragma once

#include <string>

#include "imagefile/image_file.h"

namespace ImageFile {

// The raw part of IMAGE_FILE_DATA::ReadImageInfo: the raw flag, LibRaw's image size and
// the raw arrays go into the record, and `tiffPath` receives a new one-pixel TIFF in the
// temporary folder that carries the raw file's tags, for the caller to read as the
// file's metadata and then delete. 4 when LibRaw cannot read the file (the record then
// holds nothing of it); -1 when the TIFF cannot be written; 7 when the tags cannot be
// copied (the TIFF is removed on both). Throws "no temp folder" without one.
ERR_CODE PrepareRawFileInfo(IMAGE_FILE_DATA& record, const wchar_t* path, std::wstring& tiffPath);

}  // namespace ImageFile
