// Per-user base folders of the XDG Base Directory convention.
// Each returns a UTF-8 absolute path without a trailing slash. The variable is used
// when it holds an absolute path (relative values are ignored, as the convention
// says); otherwise the standard default under the home folder applies ($HOME, or
// the password database when HOME is unset). Nothing is created. Thread-safe.
#pragma once

#include <string>

namespace platform {

std::string HomeFolder();        // $HOME, else the password-database entry
std::string XdgDataHome();       // $XDG_DATA_HOME, default ~/.local/share
std::string XdgCacheHome();      // $XDG_CACHE_HOME, default ~/.cache
std::string XdgConfigHome();     // $XDG_CONFIG_HOME, default ~/.config
// $XDG_RUNTIME_DIR; when unset or relative, /run/user/<uid> if that folder exists,
// belongs to the user and is private (0700). Empty when neither is usable: the
// caller then picks its own private fallback.
std::string XdgRuntimeDir();

// A user folder of the xdg-user-dirs convention, by its key ("DESKTOP",
// "PICTURES", "DOCUMENTS", ...): the XDG_<key>_DIR entry of
// $XDG_CONFIG_HOME/user-dirs.dirs, else the variable XDG_<key>_DIR, else
// ~/<fallback>. Nothing is created; the folder may not exist.
std::string XdgUserDir(const std::string& key, const char* fallback);

}  // namespace platform
