// A temporary folder tree for the browser tests, built from names given as bytes.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser/folder_list_model.h"
#include "utils/tests/temp_folder.h"

class FolderTree : public TempFolder {
public:
    FolderTree() { chmod(Path().c_str(), 0755); }
    void Dir(const std::string& name) const { mkdir(Path(name).c_str(), 0755); }
    void File(const std::string& name) const { WriteFile(name, "x"); }
    void Link(const std::string& name, const std::string& target) const { symlink(target.c_str(), Path(name).c_str()); }
    void Fifo(const std::string& name) const { mkfifo(Path(name).c_str(), 0644); }
    // A bound Unix socket left in the folder (its descriptor closed).
    void Socket(const std::string& name) const {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, Path(name).c_str(), sizeof address.sun_path - 1);
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        close(fd);
    }
};

// The names of the model's items behind the up-level cell.
inline std::vector<std::wstring> ItemNames(const LVCTRL::CFolderPhotoListModel& model) {
    std::vector<std::wstring> names;
    for (size_t i = 1; i < model.Items().size(); ++i) names.push_back(model.Items()[i]->name);
    return names;
}
