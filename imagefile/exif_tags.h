// EXIF and TIFF tag numbers the loader, the writer and the metadata reader look up.
#pragma once

namespace ImageFile {

constexpr unsigned short TAG_IMAGE_WIDTH = 256;
constexpr unsigned short TAG_IMAGE_LENGTH = 257;
constexpr unsigned short TAG_COMPRESSION = 259;
constexpr unsigned short TAG_ORIENTATION = 274;
constexpr unsigned short TAG_X_RESOLUTION = 282;
constexpr unsigned short TAG_Y_RESOLUTION = 283;
constexpr unsigned short TAG_RESOLUTION_UNIT = 296;
constexpr unsigned short TAG_SOFTWARE = 305;
constexpr unsigned short TAG_YCBCR_POSITIONING = 531;
constexpr unsigned short TAG_COMPONENTS_CONFIGURATION = 37121;
constexpr unsigned short TAG_MAKER_NOTE = 37500;
constexpr unsigned short TAG_USER_COMMENT = 37510;
constexpr unsigned short TAG_COLOR_SPACE = 40961;
constexpr unsigned short TAG_PIXEL_X = 40962;
constexpr unsigned short TAG_PIXEL_Y = 40963;
// The interoperability directory's.
constexpr unsigned short TAG_INTEROP_INDEX = 1;
constexpr unsigned short TAG_INTEROP_VERSION = 2;

}  // namespace ImageFile
