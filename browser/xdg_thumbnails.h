// The desktop's shared thumbnail cache (the freedesktop thumbnail rules): a file that a
// file manager already showed has a 256-pixel PNG in $XDG_CACHE_HOME/thumbnails/large,
// named by the MD5 of the file's URI, that holds the URI and the file's modification time.
// Only an entry made for this very file in this very state is taken; the PNG is outside
// input and read as such.
#pragma once

#include <string>

#include "browser/thumbnail_thread.h"

namespace LVCTRL {

// "file://" and the path's bytes, escaped where a URI needs it.
std::string FileUri(const std::string& path);
// The cache entry's path for a file (UTF-8); empty without a home or cache folder.
std::string XdgThumbnailPath(const std::string& path);
// The cached thumbnail of the file at path in the state `stamp` (its modification time in
// whole seconds and, when the entry states one, its size must match): true with `image`
// filled (sRGB, opaque, at most 256 x 256). False for no entry, another file's or an older
// state's, or a damaged or oversized PNG.
bool ReadXdgThumbnail(const std::string& path, const FILE_STAMP& stamp, THUMBNAIL_IMAGE& image);

}  // namespace LVCTRL
