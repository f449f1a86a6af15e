// Binary PPM files ("P6", 8 bits per sample), read and written without the imaging
// layer: the editor opens them, thumbnails preview them and the raw bridge receives
// embedded raw previews in this form. No metadata, no colour profile.
// The record's loaders are IMAGE_FILE_DATA::LoadPpmFile and LoadPpmPreview.
#pragma once

#include "imagefile/image_file.h"
#include "imageprocess/image_buffer.h"

namespace ImageFile {

// The file opens for reading and begins with "P6".
bool IsPpmFile(const wchar_t* path);

// Reads the file into `image` as 3 channels of 1 byte, blue first. 4 for a file that is
// not PPM, a header that is not as required (maximum other than 255, a number longer
// than the reader takes, a file ending inside the header) or a pixel part of any other
// length than width x height x 3; 9 for a width or height below 1 or a failed
// allocation; -1 when the file cannot be opened; 5 when the pixels cannot be read.
int ReadPpmFile(const wchar_t* path, CImageDataInfo& image);

// Writes an image of 3 channels of 1 byte as "P6\n<w> <h>\n255\n" and the rows from the
// top, red first. 1 for an invalid image, 4 for another layout (no file is made), 2 when
// the file cannot be written. The target is replaced only once the new file is complete.
int WritePpmFile(const wchar_t* path, const CImageDataInfo& image);

}  // namespace ImageFile
