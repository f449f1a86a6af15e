// Watermark presets from other people (.znwmp, with pictures after the document): loading
// and extracting never overrun, every picture path is empty or inside the resource
// folder, and nothing is written anywhere else.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/input_file.h"
#include "watermark/presets/resource_file.h"
#include "watermark/presets/wf_preset.h"

namespace {

// A private folder whose only entry may be the resource folder.
struct Folders {
    std::string root;
    std::wstring cache;
    Folders() {
        const char* base = getenv("TMPDIR");
        root = std::string(base && *base ? base : "/tmp") + "/lv_fuzz_wm_XXXXXX";
        if (!mkdtemp(root.data())) root.clear();
        Utf8ToWide(root + "/wmcache", cache);
        WatermarkFrame::WFSetResourceFolder(cache);
    }
    ~Folders() {
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }
    void Check() {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(root, ignored))
            FUZZ_CHECK(entry.path().filename() == "wmcache");
        std::filesystem::remove_all(root + "/wmcache", ignored);
    }
};

void CheckPaths(const WatermarkFrame::WF_SETTINGS& model, const std::wstring& folder) {
    WatermarkFrame::ForEachPicturePath(model, [&](const std::wstring& path) {
        FUZZ_CHECK(path.empty() || (path.starts_with(folder + L"/") && path.find(L'/', folder.size() + 1) ==
                                                                         std::wstring::npos));
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folders folders;
    static FuzzInputFile input(".znwmp");
    if (folders.root.empty()) return 0;
    WatermarkFrame::WFExtractResources(data, size, false);
    WatermarkFrame::WFExtractResources(data, size, true);
    folders.Check();
    const wchar_t* path = input.Write(data, size);
    if (!path) return 0;
    WatermarkFrame::CWFPreset preset;
    if (!preset.LoadFromFile(path, FALSE)) return 0;
    for (const bool previews : {false, true}) {
        WatermarkFrame::WF_SETTINGS model;
        WatermarkFrame::CWFPreset::GetModelWithResources(preset, model, previews);
        CheckPaths(model, folders.cache);
    }
    folders.Check();
    return 0;
}
