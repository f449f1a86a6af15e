// Pictures of every common dialog at the screen's DPI, for a person to look at.
#pragma once

namespace ctest {

// Shows each dialog, saves FOLDER/<dialog>-<dpi>.png and returns 0, or 1 on a failure.
int SaveDialogScreenshots(const char* folder);

}  // namespace ctest
