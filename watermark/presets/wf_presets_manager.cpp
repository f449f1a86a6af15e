/*
 * Moves models between the editor, reached through host, and the preset collection, and restores
 * the built-in presets into the user's folder. Creating and updating copy the host's current model
 * into a preset; applying resolves the preset's pictures, reports fonts that are not installed and
 * hands the finished model to the host. The restore works in two passes, first looking for the
 * user's files that differ, then copying, so that a single question covers them all.
 */
#include "watermark/presets/wf_presets_manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cwchar>
#include <set>

#include "platform/base/file_io.h"
#include "platform/paint/font_map.h"
#include "ui/controls/installed_fonts.h"
#include "ui/framework/file_helpers.h"
#include "ui/framework/message_box.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"

namespace WatermarkFrame {

namespace {

using localization::dictionary;

bool IsInstalled(const std::wstring& family) {
    const std::vector<std::wstring>& installed = LVCTRL::InstalledFontFamilies();
    const std::wstring mapped = platform::paint::MapFontFamily(family).toStdWString();
    // Either name is enough: a family missing under its own name still counts as installed when
    // the one it maps to is there.
    return std::find(installed.begin(), installed.end(), family) != installed.end() ||
           std::find(installed.begin(), installed.end(), mapped) != installed.end();
}

std::string Native(const std::wstring& path) {
    std::string out;
    WideToUtf8(path, out);
    return out;
}

bool SameContent(const std::wstring& a, const std::wstring& b) {
    std::string x, y;
    // A file that cannot be read counts as different, so the restore asks before replacing it.
    return platform::ReadWholeFile(Native(a), x) && platform::ReadWholeFile(Native(b), y) && x == y;
}

bool Exists(const std::wstring& path) {
    struct stat st {};
    // With lstat a symbolic link counts as existing even when its target is gone.
    return lstat(Native(path).c_str(), &st) == 0;
}

}  // namespace

CWFPresetsManager::CWFPresetsManager() {
    presets = std::make_unique<CWFPresets>();
    extension = kWFPresetExtension;
}

CWFPresetsManager& WFPresetsManager() {
    static CWFPresetsManager manager;
    return manager;
}

std::vector<std::wstring> WFMissingFonts(const WF_SETTINGS& model) {
    // The set does both the sorting and the removal of repeated names.
    std::set<std::wstring> missing;
    for (const WATERMARK_SETTINGS& layer : model.layers.items)
        if (layer.type == 1 && !layer.font_name.empty() && !IsInstalled(layer.font_name))
            missing.insert(layer.font_name);
    return {missing.begin(), missing.end()};
}

int CWFPresetsManager::CreatePreset(const wchar_t* name, UniqueID* new_id) {
    if (!host) return -1;
    auto preset = std::make_unique<CWFPreset>();
    // A nonzero identifier passed in is used for the preset; otherwise the preset keeps its own,
    // which new_id receives on success.
    if (new_id && *new_id != ZeroUniqueID) preset->id = *new_id;
    if (name && *name)
        preset->name = name;
    else
        Utf8ToWide(preset->id.ToString(), preset->name);
    preset->model = host->CurrentModel();
    preset->model.layers.selected = -1;
    std::unique_ptr<CAdjustmentPreset> item = std::move(preset);
    // The identifier is copied first because item is handed over to AddPreset and may be empty
    // afterwards.
    const UniqueID id = item->id;
    if (!AddPreset(item)) return -1;
    if (new_id) *new_id = id;
    host->PresetsChanged();
    return 1;
}

int CWFPresetsManager::StoreCurrentModel(CAdjustmentPreset* preset) {
    auto* wf = dynamic_cast<CWFPreset*>(preset);
    if (!host || !wf) return 0;
    wf->model = host->CurrentModel();
    wf->model.layers.selected = -1;
    return 1;
}

int CWFPresetsManager::ApplyPreset(const UniqueID& id) {
    const auto* preset = dynamic_cast<const CWFPreset*>(presets->Find(id));
    if (!host || id == ZeroUniqueID || !preset) return 0;
    WF_SETTINGS model;
    // This comes before the font check and the host call, so the host gets paths to full pictures
    // and not "RES:" references.
    CWFPreset::GetModelWithResources(*preset, model, false);
    const std::vector<std::wstring> missing = WFMissingFonts(model);
    if (!missing.empty()) {
        std::wstring names;
        for (const std::wstring& family : missing) names += (names.empty() ? L"" : L"\n") + DisplayText(family);
        ShowMessageBox(
            dictionary::LookupFormat(L"IDS_MSG_PRESET_FONT_MISSING", {DisplayText(preset->name), names}).c_str(),
            MB_ICONINFORMATION, nullptr);
    }
    host->ApplyPresetModel(model, preset->name);
    return 1;
}

void CWFPresetsManager::ClearAll() {
    if (host) host->ClearCurrentModel();
}

bool WFInstallBuiltinPresets(CWFPresetsManager& manager, const std::wstring& builtin_folder) {
    std::vector<std::wstring> files;
    ScanFolder(builtin_folder + L"/", {}, files, false);
    std::vector<std::wstring> sources;
    std::wstring differing;  // the user's presets a restore would replace
    for (const std::wstring& path : files) {
        if (!path.ends_with(kWFPresetExtension)) continue;
        sources.push_back(path);
        const std::wstring own = manager.folder + L"/" + FileNameOf(path);
        if (Exists(own) && !SameContent(path, own)) {
            const std::wstring name = FileNameOf(path);
            // Names are joined as A", "B, without the outer quotes. Cutting the extension turns
            // Gold.znwmp into Gold.
            differing += (differing.empty() ? L"" : L"\", \"") +
                         DisplayText(name.substr(0, name.size() - wcslen(kWFPresetExtension)));
        }
    }
    const bool replace =
        differing.empty() ||
        ShowMessageBox(dictionary::LookupFormat(L"IDS_MSG_PRESET_RESTORE_REPLACE", {differing}).c_str(),
                       MB_YESNO | MB_ICONQUESTION, nullptr) == IDYES;
    int copied = 0;
    for (const std::wstring& path : sources) {
        const std::wstring own = manager.folder + L"/" + FileNameOf(path);
        // After a refusal only absent files are copied: with one built-in changed, one identical
        // and one absent, just the last. Without a refusal identical files are copied again and
        // counted too.
        if (!replace && Exists(own)) continue;
        if (CopyFileChunked(path.c_str(), own.c_str(), true)) ++copied;
    }
    if (copied == 0) return false;
    // The collection is read again before the host is told, so that the host finds the restored
    // presets in it.
    ScanPresetFolder(manager.presets.get(), manager.folder.c_str(), manager.extension.c_str());
    if (manager.host) manager.host->PresetsChanged();
    return true;
}

}  // namespace WatermarkFrame
