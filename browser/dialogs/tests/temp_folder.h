// A folder of its own under /tmp for one test, removed with everything in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

struct TempFolder {
    TempFolder() {
        char base[] = "/tmp/lv_meta_test_XXXXXX";
        if (mkdtemp(base)) path = base;
    }
    ~TempFolder() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
    std::wstring Wide() const { return path.wstring(); }
    std::filesystem::path path;
};
