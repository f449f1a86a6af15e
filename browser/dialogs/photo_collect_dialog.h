// Collecting the photos that chosen files and folders stand for, with a progress dialog
// that counts them and can be stopped while folders are scanned.
#pragma once

#include <string>
#include <vector>

#include "platform/window/wnd.h"

namespace LVCTRL {

// Above this many photos the user is asked before the command goes on.
constexpr size_t kManyPhotos = 5000;

// Fills files from paths as CollectPhotoFiles does, for the formats of format_mask (the
// file dialogs' FORMAT_MASK_ values). Folders are scanned under the progress dialog
// titled title; more than kManyPhotos photos are named in a question. False when the user
// stopped the scan or declined.
bool CollectPhotosWithProgress(const std::vector<std::wstring>& paths, unsigned format_mask, const std::wstring& title,
                               CWnd* parent, std::vector<std::wstring>& files);

}  // namespace LVCTRL
