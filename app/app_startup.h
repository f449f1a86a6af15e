// What the application's start-up and exit do for the image-file library: its three
// settings and the ExifTool driver.
#pragma once

#include <string>

#include "app/app_paths.h"

namespace ImageFile {
class IFConfigs;
}

namespace LVCTRL {

// Before any file operation, in this order: the library's software text (the
// application's name), its temporary folder (the application's, when it exists and is
// readable and writable; else none) and its camera configuration (not owned, may be
// null); then starts the ExifTool driver unless `commandLine` holds a '|'.
void InitImageFileLibrary(const AppFolders& folders, const ImageFile::IFConfigs* cameraConfigs,
                          const std::wstring& commandLine);

// At exit: ends the ExifTool driver and its tool.
void ExitImageFileLibrary();

}  // namespace LVCTRL
