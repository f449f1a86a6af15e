// Decoding image files through the imaging layer's codecs into the system's
// image buffer: opening a decoder (by the name's container, else by probing),
// turning the picture upright by its EXIF orientation, copying pixels into the
// buffer's layouts, and the loaders built on them. The record's entry point is
// IMAGE_FILE_DATA::LoadWicImage.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imagefile/image_file.h"
#include "imageprocess/color_profile.h"
#include "imageprocess/image_buffer.h"
#include "platform/imaging/bitmap.h"
#include "platform/imaging/codec.h"

namespace ImageFile {

// Channel orders of the loaders.
enum : int {
    CHANNEL_ORDER_RGB = 0,  // red first: raw data only
    CHANNEL_ORDER_BGR = 1,  // blue first: every other image
};

struct DECODER_SET {
    platform::imaging::InputStreamPtr stream;
    std::unique_ptr<platform::imaging::BitmapDecoder> decoder;
    std::shared_ptr<platform::imaging::BitmapFrameDecode> frame;  // frame 0
};

// Opens `path` with the decoder of `container` (when not GUID_NULL), else, or
// when that decoder refuses the bytes, the first of the container table that
// reads them; `container` receives the one used. 1 for an empty path, 2 for a
// file that cannot be read, -1 when no decoder can be made for a given
// container, 3 when none reads the file, 4 for no frame, 5 for a frame that
// cannot be had.
int OpenWicDecoder(const wchar_t* path, DECODER_SET& out, GUID& container);

// The bitmap turned upright by the frame's EXIF Orientation (1 to 8); `out` is
// the input itself when nothing is to be done. -1 for a missing argument, 5
// when the turned bitmap cannot be made (9 when memory is short).
int ApplyExifOrientation(const platform::imaging::BitmapFrameDecode* frame,
                         const std::shared_ptr<platform::imaging::Bitmap>& bitmap,
                         std::shared_ptr<platform::imaging::Bitmap>* out);

// The palette of an indexed bitmap (0xAARRGGBB); true with no colours for other
// formats, false for an indexed bitmap without a palette.
bool ReadBitmapPalette(const platform::imaging::BitmapSource& bitmap, std::vector<uint32_t>& colors);

// Copies the bitmap into `image` (created here) in the buffer layout of its
// format: 8 or 16 bits, 3 channels, or 4 when it has alpha and no alpha plane
// is given (the plane then receives the alpha). -1 for a missing bitmap, 4 for
// a zero size or a format outside the table, 5 for a missing palette or a
// failed lock, 9 when memory is short.
int CopyBitmapToBuffers(const platform::imaging::Bitmap* bitmap, CImageDataInfo& image,
                        int channelOrder, CImageDataInfo* alpha);

// An 8-bit image of the file (3 or 4 channels) converted from its profile to
// `target` (none: no conversion). LoadWicImage's codes; -1 when the
// conversion fails.
int LoadImageToBuffer(CImageDataInfo& image, const wchar_t* path,
                      const ImageProcess::ColorProfile::Profile* target);

// Writes a 3- or 4-channel buffer of 8 or 16 bits to a TIFF as it stands (red
// first, as raw data are held). E_INVALIDARG for an invalid buffer, else the
// first failing step's result.
HRESULT WriteBufferToTiff(const CImageDataInfo& image, const wchar_t* path);

// The container is in the container table / the pixel format in the loaders' table.
bool IsTableContainer(const GUID& container);
bool IsTablePixelFormat(const GUID& format);

// The decoder's HRESULT as a file result code: 9 for memory, 5 otherwise.
int DecodeFailureCode(HRESULT hr);

}  // namespace ImageFile
