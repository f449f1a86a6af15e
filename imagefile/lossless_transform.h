// Mirroring or turning a photo on disk by a quarter turn without losing
// anything: JPEG and TIFF files get a new EXIF Orientation value (the
// compressed image untouched); PNG files get their stored samples turned, in
// their own colour type and depth, with every other chunk kept; BMP files are
// decoded, transformed and written again (24-bit, or 32-bit with alpha). The
// file's bytes choose the route, not its name. Where none is possible the
// change fails with a code and the file stays as it was.
#pragma once

#include "imageprocess/geometry.h"

namespace ImageFile {

// Operations.
enum : int {
    TRANSFORM_MIRROR_LEFT_RIGHT = 0,
    TRANSFORM_MIRROR_TOP_BOTTOM = 1,
    TRANSFORM_ROTATE_LEFT = 2,   // a quarter turn counter-clockwise
    TRANSFORM_ROTATE_RIGHT = 3,  // a quarter turn clockwise
};

// The EXIF orientation after `operation` on a picture of orientation `old`; 1
// for an old value outside 1-8 or an unknown operation.
int TransformedOrientation(int old, int operation);

// Returns 0 when done; 1 no path; 3 no extension; 4 an unknown extension, one
// longer than four characters, a container that has no lossless change (HEIF),
// or an animated PNG; 2 a file that does not exist or cannot be read, or a new
// file that cannot be put in its place; -1 a file that cannot be opened for
// writing, a failed pixel transform or an unknown operation; 3 when no decoder
// reads the file; 8 when the Orientation of a JPEG or TIFF cannot be written;
// 5 for a damaged PNG, 9 for one too large to hold, 6 when its new content
// cannot be written; else the loader's or the writer's code on the BMP route. `progress` (may be
// null) is used by the pixel transforms. Throws "no temp folder" like the writer.
int LosslessTransform(const wchar_t* path, int operation, ImageProcess::ProgressCallback progress);

}  // namespace ImageFile
