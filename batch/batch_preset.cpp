/*
 * Writes batch parameters into a preset's XML and hands the preset found by identifier to the
 * manager's target. LoadPresets scans a folder into the same list that ApplyPreset searches.
 * Without a target, applying has no effect.
 */
#include "batch/batch_preset.h"

#include <tinyxml.h>

#include "app/settings/app_paths.h"

namespace LVCTRL {

CBatchPreset::CBatchPreset() : CAdjustmentPreset(kBatchPresetTypeTag), params(std::make_unique<CBatchParams>()) {}

// The 1 picks the preset form and must match the one in ReadContent; batch.xml uses 0.
void CBatchPreset::WriteContent(TiXmlElement* root) { params->WriteXml(root, 1); }

BOOL CBatchPreset::ReadContent(TiXmlElement* root) {
    if (!root) return FALSE;
    params->ReadXml(root, 1);
    return TRUE;
}

std::unique_ptr<CAdjustmentPreset> CBatchPresets::CreateItem() { return std::make_unique<CBatchPreset>(); }

CBatchPresetsManager::CBatchPresetsManager() {
    presets = std::make_unique<CBatchPresets>();
    extension = kBatchPresetExtension;
}

int CBatchPresetsManager::ApplyPreset(const UniqueID& id) {
    if (!target || applying_) return 0;
    // Set around the target's call, so an ApplyPreset arriving from inside it returns 0 instead of
    // recursing.
    applying_ = true;
    int result = 0;
    if (id == ZeroUniqueID) {
        result = target->ApplyPreset(nullptr);
    } else if (const auto* preset = dynamic_cast<const CBatchPreset*>(presets->Find(id))) {
        result = target->ApplyPreset(preset);
    }
    applying_ = false;
    return result;
}

int CBatchPresetsManager::LoadPresets(const AppFolders& folders) {
    folder = folders.batchPresetsFolder;
    return ScanPresetFolder(presets.get(), folder.c_str(), extension.c_str());
}

}  // namespace LVCTRL
