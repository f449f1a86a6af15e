// Deleting to the freedesktop.org trash (Trash format 1.0): the item moves
// to files/ of a trash folder and an info/<name>.trashinfo records its original
// path and the deletion time, so that file managers can restore it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Why an item did not go to the trash.
enum class TrashFailure {
    kNone,
    kGone,        // the item does not exist (any more)
    kPermission,  // its folder may not be changed by this user
    kNoTrash,     // its volume has no trash this user may use
    kOther,       // anything else (see the error number)
};

// What a move to the trash did: the item that stopped it, the reason and the error
// number behind it; and where each item moved went, in the order given (its name in
// the trash may differ from its own: clashes get a number).
struct TrashReport {
    std::string failed_path;  // empty when every item moved
    TrashFailure reason = TrashFailure::kNone;
    int error = 0;
    std::vector<std::string> trashed;  // the paths in the trash's files/ folder
};

// Moves every path to its trash: the home trash ($XDG_DATA_HOME/Trash) for items
// on the same file system, else the volume's $top/.Trash/$uid or
// $top/.Trash-$uid. All paths are checked first: when one is missing, sits in a
// folder this user may not change or has no usable trash, nothing is moved and the
// result is false. A later failure stops the run (items moved so far stay in the
// trash) and gives false. Name clashes in the trash get a unique name. `report`, when
// given, says what happened.
bool MoveToTrash(const std::vector<std::string>& paths, TrashReport* report = nullptr);

}  // namespace platform
