// Batch presets: a named, stored set of batch parameters in a ".znlvbat" file of the
// BatchPresets folder, on the common preset-file framework; and the manager base that
// applies one to its target, the batch dialog.
#pragma once

#include <memory>

#include "batch/batch_params.h"
#include "ui/controls/presets_manager.h"

namespace LVCTRL {

struct AppFolders;

inline constexpr char kBatchPresetTypeTag[] = "znlv_batch_preset";
inline constexpr wchar_t kBatchPresetExtension[] = L".znlvbat";

class CBatchPreset : public CAdjustmentPreset {
public:
    std::unique_ptr<CBatchParams> params;

    CBatchPreset();
    // The preset form of the parameters.
    void WriteContent(TiXmlElement* root) override;
    BOOL ReadContent(TiXmlElement* root) override;
};

class CBatchPresets : public CAdjustmentPresets {
public:
    std::unique_ptr<CAdjustmentPreset> CreateItem() override;
};

// What a preset is applied to; null preset: nothing, 0.
class IBatchPresetTarget {
public:
    virtual ~IBatchPresetTarget() = default;
    virtual int ApplyPreset(const CBatchPreset* preset) = 0;
};

class CBatchPresetsManager : public CAdjustmentPresetsManager {
public:
    IBatchPresetTarget* target = nullptr;  // set by the dialog that owns the manager

    CBatchPresetsManager();
    // The target's result; 0 without a target, while an apply runs, or for an identifier
    // that is not listed. The all-zero identifier applies no preset.
    int ApplyPreset(const UniqueID& id) override;
    void ClearAppliedPreset() override {}
    // Takes the data folder's BatchPresets folder and loads its presets; the count.
    int LoadPresets(const AppFolders& folders);

private:
    bool applying_ = false;
};

}  // namespace LVCTRL
