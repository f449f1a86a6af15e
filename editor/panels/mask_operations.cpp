/*
 * Translates a mask operation code into the matching history record and looks up the adjustment
 * values being edited.
 */
#include "editor/panels/mask_operations.h"

bool RecordMaskOperation(CHistory& history, int operation, std::shared_ptr<CSelectedRegion> region,
                         const std::wstring& text) {
    switch (operation) {
    case HISTORY_MASK_NEW: history.AddMaskNewRecord(); return true;
    case HISTORY_MASK_REMOVE_ALL: history.AddMaskRemoveAllRecord(); return true;
    case HISTORY_MASK_DELETE: history.AddMaskDeleteRecord(); return true;
    case HISTORY_MASK_RENAME: history.AddMaskRenameRecord(text); return true;
    case HISTORY_MASK_FEATHER:
    // The code is passed on so that feather and modify remain distinguishable in the record.
    case HISTORY_MASK_MODIFY: history.AddMaskModifyRecord(operation, std::move(region), text); return true;
    case HISTORY_MASK_HIDE:
    // Hide and show share one call, which is not told the direction.
    case HISTORY_MASK_SHOW: history.AddMaskShowRecord(); return true;
    default: return false;
    }
}

const RegionalAdjustments* ChosenEffectValues(const EDIT_STATE& state) {
    const MASK_ITEM* mask = state.FindMask(state.current_mask);
    if (!mask) return nullptr;
    // The mask keeps ownership, so the pointer must not outlive it.
    return (state.effect_flag ? mask->foreground : mask->background).get();
}
