// Deleting to the freedesktop.org trash (Trash format 1.0): the item moves
// to files/ of a trash folder and an info/<name>.trashinfo records its original
// path and the deletion time, so that file managers can restore it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Moves every path to its trash: the home trash ($XDG_DATA_HOME/Trash) for items
// on the same file system, else the volume's $top/.Trash/$uid or
// $top/.Trash-$uid. All paths are checked first: when one is missing or has no
// usable trash, nothing is moved and the result is false. A later failure stops
// the run (items moved so far stay in the trash) and gives false. Name clashes
// in the trash get a unique name.
bool MoveToTrash(const std::vector<std::string>& paths);

}  // namespace platform
