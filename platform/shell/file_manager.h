// Showing a file or folder in the desktop's file manager.
#pragma once

#include <string>

namespace platform {

// Result codes, numbered as the system reports a failed shell launch.
constexpr int kShowOk = 0;
constexpr int kShowFileNotFound = 2;  // the path does not exist
constexpr int kShowNoHandler = 31;    // no file manager could be started

// open_folder false: the containing folder with the item selected; true: the
// folder itself. Asks org.freedesktop.FileManager1 over the session bus
// (dbus-send), else opens the folder with xdg-open; both are looked up in the absolute
// entries of PATH only. The path always travels as one argument of the program's
// argument vector (a URI or an absolute path), never through a shell. Returns one of
// the codes above.
int ShowInFileManager(const std::string& path, bool open_folder);

// Opens a web address (or a file) with the desktop's default application through
// xdg-open, found as above; the target is one argument of its argument vector. False
// when xdg-open could not be started.
bool OpenWithDesktop(const std::string& target);

}  // namespace platform
