// The photos a list of chosen paths stands for, as the metadata and batch commands take
// them from the folder strip: a folder gives the photos in it and in its sub-folders.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace LVCTRL {

// Appends to files, in the order given, each path that is a regular file (after following
// links) with one of the lower-case extensions, and for each folder its such files and those
// of its sub-folders, each folder's files in natural order before its sub-folders. Hidden
// names are passed over, and so are sub-folders reached through a link (a link may lead back
// up or across the whole disk); a folder given by a link is scanned. Paths that do not exist
// are skipped. keep_going is asked with the number found so far after each folder; false
// stops the scan, and the function returns false.
bool CollectPhotoFiles(const std::vector<std::wstring>& paths, const std::vector<std::wstring>& extensions,
                       std::vector<std::wstring>& files, const std::function<bool(size_t found)>& keep_going);

}  // namespace LVCTRL
