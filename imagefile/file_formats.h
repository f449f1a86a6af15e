// The container and pixel formats the image-file library accepts, and the
// functions that tell a file's format from its name.
#pragma once

#include <string>

#include "platform/base/win_types.h"
#include "platform/imaging/container_format.h"

namespace ImageFile {

using platform::imaging::GUID_ContainerFormatBmp;
using platform::imaging::GUID_ContainerFormatHeif;
using platform::imaging::GUID_ContainerFormatJpeg;
using platform::imaging::GUID_ContainerFormatPng;
using platform::imaging::GUID_ContainerFormatTiff;
// The system's own containers for camera raw and PPM files.
inline constexpr GUID GUID_ContainerFormatRaw =
    {0x4D118B6Eu, 0x1648, 0x451B, {0x9A, 0x07, 0x1E, 0xA0, 0xAB, 0xB2, 0x74, 0x61}};
inline constexpr GUID GUID_ContainerFormatPpm =
    {0x89867597u, 0xE384, 0x461D, {0x8D, 0x3D, 0xDF, 0x50, 0xCC, 0x93, 0x1D, 0x30}};

// Containers in the order decoders are probed: BMP, JPEG, PNG, TIFF, HEIF.
extern const GUID kContainerFormats[5];
// Pixel formats the loaders accept, in table order.
extern const GUID kPixelFormats[25];

// The lower-cased text after the last "."; empty (0) for a null path, no ".", or a
// text longer than 8 characters that holds one of \ / : * ? " < > |. Returns the length.
size_t GetFileExtension(const wchar_t* path, std::wstring& extension);

// BMP, JPEG, PNG, TIFF or HEIF for a known extension of 3 or 4 characters (any
// case); GUID_NULL otherwise.
GUID GetContainerFormatFromExtension(const wchar_t* extension);

// The extension names a camera raw format ("3fr", "arw", "cr2", ... "srw").
bool IsRawFileName(const wchar_t* path);

// Bits per pixel of a pixel format of the table (and 96bppRGBFloat); 0 for others.
unsigned GetPixelFormatBits(const GUID& pixelFormat);

// 0 red first, 1 blue first, -1 grey, indexed or unknown.
int GetPixelFormatChannelOrder(const GUID& pixelFormat);

// The file's last-write time; false when it cannot be opened or read or is not a
// regular file (a FIFO or a device is refused without waiting).
bool GetFileLastWriteTime(FILETIME& time, const wchar_t* path);

}  // namespace ImageFile
