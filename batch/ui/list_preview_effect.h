// The preview effect of the batch input list: a routine that the editor's batch dialog
// installs while it is open, which applies the batch's edits to each thumbnail's picture
// on the list's thumbnail thread before the thumbnail is scaled and drawn.
#pragma once

#include <functional>

#include "imagefile/image_file.h"
#include "imageprocess/image_buffer.h"

namespace LVCTRL {

// Replaces `picture` (in the record's colour profile) by its edited form; `largeSide` is
// the longest side the thumbnail is drawn with. Called on the thumbnail thread.
using ListPreviewEffect =
    std::function<void(CImageDataInfo& picture, const ImageFile::IMAGE_FILE_DATA& record, int largeSide)>;

// Installs the routine (an empty one removes it). UI thread.
void SetListPreviewEffect(ListPreviewEffect effect);
// Runs the installed routine, if any. Any thread.
void ApplyListPreviewEffect(CImageDataInfo& picture, const ImageFile::IMAGE_FILE_DATA& record, int largeSide);

}  // namespace LVCTRL
