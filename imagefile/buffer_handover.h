// Handing a finished image over to a caller's buffer without copying where the two
// buffers are of the same storage kind.
#pragma once

#include "imageprocess/image_buffer.h"

namespace ImageFile {

// `target` receives the content of `source`: exchanged when both have the same storage
// kind, else copied into the target's kind. `source` is left empty or with the target's
// old content, for the caller to discard.
inline void HandOverImage(CImageDataInfo& target, CImageDataInfo& source) {
    if (target.storage == source.storage) {
        target.Swap(source);
    } else {
        target.Empty();
        target.CopyFrom(source);
    }
}

}  // namespace ImageFile
