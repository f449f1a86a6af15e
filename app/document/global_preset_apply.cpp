#include "app/document/global_preset_apply.h"

#include "editor/history_operations.h"

namespace LVCTRL {

bool ApplyGlobalPresetToDocument(CEditorDocument& doc, const GlobalPreset& preset) {
    if (!doc.IsOpen() || doc.edit_step != 0) return false;
    GlobalAdjustments applied = doc.settings;
    CopySelectedSettings(applied, preset.settings, preset.groups);
    // Whatever groups were chosen: the preset asks for the photo's own white balance.
    if (preset.autoWB) doc.AutoWhiteBalanceValues(applied.temp, applied.tint);
    if (applied == doc.settings) return false;
    {
        // The render threads copy the record at the same time.
        life_lock hold(&doc.settings);
        doc.settings = applied;
    }
    doc.AddGlobalHistoryStep(HISTORY_APPLY_PRESET, preset.name);
    return true;
}

}  // namespace LVCTRL
