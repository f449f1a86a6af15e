/*
 * Keeps the live edit settings behind a mutex and hands out full copies with the stamp they had,
 * so that readers work without the lock and can tell by the stamp whether their copy is out of
 * date. A change also works out anew whether anything edits, which workers read without locking.
 */
#include "batch/editor_edit_settings.h"

namespace LVCTRL {

BATCH_EDIT_SETTINGS::BATCH_EDIT_SETTINGS() {
    ImageFile::CreateMetadataModifyItems(metadata);
    WatermarkFrame::WFInitFrameSettings(model);
    WatermarkFrame::WFInitFrameSettings(preview_model);
}

BATCH_EDIT_SETTINGS::~BATCH_EDIT_SETTINGS() { ImageFile::DeleteMetadataModifyItems(metadata); }

void BATCH_EDIT_SETTINGS::CopyFrom(const BATCH_EDIT_SETTINGS& other) {
    preset = other.preset;
    model = other.model;
    preview_model = other.preview_model;
    // The items are owned, so their contents are assigned through the library call; sharing them
    // would free them twice.
    ImageFile::AssignMetadataModifyItems(metadata, other.metadata);
}

PRESET_GROUPS BatchStepperGroups(PRESET_GROUPS groups) {
    groups.amount = 1;
    groups.basic = kBasicAll;
    groups.levels = kLevelsAll;
    return groups;
}

const GlobalPreset& BatchEmptyPreset() {
    // Built on the first call, and only once even when several threads arrive together.
    static const GlobalPreset empty = [] {
        GlobalPreset preset;
        GlobalAdjustments defaults;
        defaults.Reset();
        preset.Set(L"#Empty Settings#", defaults, BatchStepperGroups(PRESET_GROUPS()), 0);
        return preset;
    }();
    return empty;
}

bool IsEmptyBatchPreset(const GlobalPreset& preset) {
    const GlobalPreset& empty = BatchEmptyPreset();
    // The name is not compared, so the empty settings under kBatchEditPresetName still count as
    // empty.
    return (preset.autoWB != 0) == (empty.autoWB != 0) && preset.groups == empty.groups &&
           preset.settings == empty.settings;
}

void SetBatchEditPreset(GlobalPreset& preset, const GlobalAdjustments& settings, const PRESET_GROUPS& groups,
                        bool autoWB) {
    preset.Set(kBatchEditPresetName, settings, groups, autoWB ? 1 : 0);
}

CBatchEditSettings::CBatchEditSettings() { live_.preset = BatchEmptyPreset(); live_.preset.name = kBatchEditPresetName; }

uint32_t CBatchEditSettings::Get(BATCH_EDIT_SETTINGS& out) const {
    std::lock_guard<std::mutex> hold(lock_);
    out.CopyFrom(live_);
    return stamp_;
}

uint32_t CBatchEditSettings::Change(const std::function<void(BATCH_EDIT_SETTINGS&)>& change) {
    std::lock_guard<std::mutex> hold(lock_);
    // The mutex is not recursive: a callback that calls Get, Change or Stamp on this object would
    // deadlock.
    change(live_);
    edits_ = !IsEmptyBatchPreset(live_.preset) || WatermarkFrame::WFModelDrawsAnything(live_.model);
    return ++stamp_;
}

bool CBatchEditSettings::SetMetadataEdits(const ImageFile::MetadataModifyItems* edits) {
    std::lock_guard<std::mutex> hold(lock_);
    if (edits) {
        ImageFile::AssignMetadataModifyItems(live_.metadata, *edits);
    } else {
        ImageFile::DeleteMetadataModifyItems(live_.metadata);
        // Created again at once, so that later copies and the destructor find initialised items.
        ImageFile::CreateMetadataModifyItems(live_.metadata);
    }
    if (live_.model.layers.items.empty()) return false;
    ++stamp_;
    return true;
}

uint32_t CBatchEditSettings::Stamp() const {
    std::lock_guard<std::mutex> hold(lock_);
    return stamp_;
}

void CBatchEditSettings::ClearCaches() {
    cache_a_.Clear();
    cache_b_.Clear();
}

}  // namespace LVCTRL
