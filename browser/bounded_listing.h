// Reading a folder without letting a dead mount freeze the window: the listing runs on a
// thread of its own and the caller waits a short while for it. A folder that stays
// silent longer is reported as still being read (ETIMEDOUT); once its listing arrives the
// owner is told, and the next call for that folder returns it at once.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/folder_list_model.h"

namespace LVCTRL {

class CBoundedLister {
public:
    // late: runs on the reading thread when a listing arrives after its caller gave up.
    CBoundedLister(std::function<void()> late, std::chrono::milliseconds limit = std::chrono::milliseconds(200),
                   CFolderPhotoListModel::Lister inner = nullptr);
    // The model's lister.
    int operator()(const std::wstring& path, int type, const std::vector<std::wstring>& extensions,
                   std::vector<std::wstring>& folders, std::vector<std::wstring>& files);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace LVCTRL
