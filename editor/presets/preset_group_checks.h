// The check boxes of the global preset dialog as plain states, with the rules that tie
// them together: a group header checks or clears its whole group and shows whether all,
// some or none of its items are chosen; colour values never go without the colour mode;
// automatic white balance takes the place of the stored white balance. The dialog keeps
// its controls in step with these states; the rules live here alone.
#pragma once

#include "editor/presets/adjustment_preset.h"

class PresetGroupChecks {
public:
    static constexpr int kFirstId = 1004, kLastId = 1033;
    static constexpr int kAutoWB = 1004, kWhiteBalance = 1006, kColorMode = 1022, kColorValues = 1023;

    // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE by control id.
    int State(int id) const { return state_[id - kFirstId]; }
    // Box 1006 is usable only while automatic white balance is off.
    bool WhiteBalanceEnabled() const { return State(kAutoWB) == 0; }

    // The boxes of the groups that differ in the settings; auto white balance off.
    void Preselect(const GlobalAdjustments& settings);
    // After a click changed box id to new_state (the automatic cycle of its kind).
    void Clicked(int id, int new_state);
    // Check all / check none: every box from 1005 on.
    void SetAll(bool checked);
    // The groups and the automatic white balance the boxes stand for.
    void Read(PRESET_GROUPS& groups, int& auto_wb) const;

    static bool IsHeader(int id);

private:
    void SetHeaderFromItems(int header);
    int state_[kLastId - kFirstId + 1] = {};
};
