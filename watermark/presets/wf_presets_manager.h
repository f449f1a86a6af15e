// The watermark and frame presets of the user's folder: created from and applied to the
// watermark editor's current model, with the font check of applying, and the restore of
// the built-in presets. The editor side (its current model and history) is reached
// through IWFPresetHost. UI thread.
#pragma once

#include <string>

#include "ui/controls/presets_manager.h"
#include "watermark/presets/wf_preset.h"

namespace WatermarkFrame {

class IWFPresetHost {
public:
    virtual ~IWFPresetHost() = default;
    // The watermark history's current model.
    virtual const WF_SETTINGS& CurrentModel() const = 0;
    // Makes the model current as one history step ("apply preset", the preset's name).
    virtual void ApplyPresetModel(const WF_SETTINGS& model, const std::wstring& preset_name) = 0;
    // Clears the current model as one history step ("clear all").
    virtual void ClearCurrentModel() = 0;
    // The list of presets changed (created, restored).
    virtual void PresetsChanged() {}
};

class CWFPresetsManager : public CAdjustmentPresetsManager {
public:
    IWFPresetHost* host = nullptr;

    CWFPresetsManager();

    // 1 on success, -1 on failure (told by the framework); the host's current model with
    // no layer selected. An empty name: the identifier's text.
    int CreatePreset(const wchar_t* name, UniqueID* new_id);
    // Copies the current model into the preset (the update then rewrites its file).
    int StoreCurrentModel(CAdjustmentPreset* preset);
    // 1 when applied, 0 for an unknown identifier or no host. Text layers whose family is
    // not installed (neither the name nor the family it maps to) are named in one
    // information box; the preset applies all the same.
    int ApplyPreset(const UniqueID& id) override;
    void ClearAll();

    int CreatePresetFromCurrent(const wchar_t* name, UniqueID* new_id) override { return CreatePreset(name, new_id); }
    BOOL UpdatePresetFromCurrent(CAdjustmentPreset* preset) override { return StoreCurrentModel(preset); }
    void ClearAppliedPreset() override {}
};

// The process's watermark preset manager; the application sets its folder and loads it
// at start-up.
CWFPresetsManager& WFPresetsManager();

// Copies the built-in presets (builtin_folder's "*.znwmp" files) into the manager's
// folder. A user's file of the same name with other content is replaced only when the
// user agrees (one question naming them all). Reloads the collection when anything was
// copied; true then.
bool WFInstallBuiltinPresets(CWFPresetsManager& manager, const std::wstring& builtin_folder);

// The sorted, distinct font names of the model's text layers that are not installed.
std::vector<std::wstring> WFMissingFonts(const WF_SETTINGS& model);

}  // namespace WatermarkFrame
