/*
 * Turns clicks on the boxes of a dialog into a consistent set of states, and those states into bit
 * words and back. Two tables tie control ids to words: groups with a header above consecutive
 * items, and single boxes. Items are the source of a header's state except when the header itself
 * is clicked, which writes all its items.
 */
#include "editor/presets/preset_group_checks.h"

#include "platform/window/control_constants.h"

namespace {

// A three-state header with the items below it, each standing for a bit of one word.
struct CheckGroup {
    int header, first, count;
    uint32_t PRESET_GROUPS::*word;
    uint32_t bits[8];
};
const CheckGroup kGroups[] = {
    {1005, 1006, 8, &PRESET_GROUPS::basic, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}},
    {1014, 1015, 5, &PRESET_GROUPS::levels, {0x01, 0x02, 0x04, 0x08, 0x10}},
    {1021, 1022, 2, &PRESET_GROUPS::color, {0x01, 0x02}},
    {1025, 1026, 3, &PRESET_GROUPS::details, {0x01, 0x02, 0x04}},
    {1029, 1030, 2, &PRESET_GROUPS::effects, {0x01, 0x02}},
};
// Boxes that stand alone for a whole word.
struct SingleCheck {
    int id;
    uint32_t PRESET_GROUPS::*word;
};
const SingleCheck kSingles[] = {{1020, &PRESET_GROUPS::curves},
                                {1024, &PRESET_GROUPS::splittone},
                                {1032, &PRESET_GROUPS::color_correct},
                                {1033, &PRESET_GROUPS::amount}};

// Null for a box that belongs to no group, such as 1020; 1017 lies in 1015 to 1019 and gives the
// group of header 1014.
const CheckGroup* GroupOf(int id) {
    for (const CheckGroup& g : kGroups)
        if (id == g.header || (id >= g.first && id < g.first + g.count)) return &g;
    return nullptr;
}

}  // namespace

bool PresetGroupChecks::IsHeader(int id) {
    for (const CheckGroup& g : kGroups)
        if (g.header == id) return true;
    return false;
}

// The header must be one from kGroups, since the lookup is not tested. With two of five items
// checked it becomes indeterminate, with five checked.
void PresetGroupChecks::SetHeaderFromItems(int header) {
    const CheckGroup* g = GroupOf(header);
    int checked = 0;
    for (int i = 0; i < g->count; ++i) checked += State(g->first + i) == BST_CHECKED;
    state_[header - kFirstId] = checked == 0 ? BST_UNCHECKED : checked == g->count ? BST_CHECKED : BST_INDETERMINATE;
}

void PresetGroupChecks::Preselect(const GlobalAdjustments& settings) {
    PRESET_GROUPS changed;
    GetChangedSettingsGroups(changed, settings);
    // Resets box 1004 too, which neither table covers.
    for (int& s : state_) s = BST_UNCHECKED;
    for (const CheckGroup& g : kGroups) {
        for (int i = 0; i < g.count; ++i)
            state_[g.first + i - kFirstId] = (changed.*g.word & g.bits[i]) ? BST_CHECKED : BST_UNCHECKED;
        SetHeaderFromItems(g.header);
    }
    for (const SingleCheck& s : kSingles) state_[s.id - kFirstId] = changed.*s.word ? BST_CHECKED : BST_UNCHECKED;
}

void PresetGroupChecks::Clicked(int id, int new_state) {
    if (id < kFirstId || id > kLastId) return;
    state_[id - kFirstId] = new_state;
    const CheckGroup* g = GroupOf(id);
    if (g && id == g->header) {
        // Checked selects the whole group; any other state of the cycle clears it.
        const int all = new_state == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
        state_[id - kFirstId] = all;
        for (int i = 0; i < g->count; ++i) state_[g->first + i - kFirstId] = all;
    } else if (g) {
        // Both directions end here: checking the values checks the mode, and unchecking the mode
        // while the values are on puts it straight back. The header is counted afterwards.
        if (id == kColorValues || id == kColorMode)
            if (State(kColorValues) == BST_CHECKED) state_[kColorMode - kFirstId] = BST_CHECKED;
        SetHeaderFromItems(g->header);
    }
}

void PresetGroupChecks::SetAll(bool checked) {
    for (int id = 1005; id <= kLastId; ++id) state_[id - kFirstId] = checked ? BST_CHECKED : BST_UNCHECKED;
}

void PresetGroupChecks::Read(PRESET_GROUPS& groups, int& auto_wb) const {
    groups = PRESET_GROUPS{};
    auto_wb = State(kAutoWB) == BST_CHECKED;
    for (const CheckGroup& g : kGroups) {
        const int header = State(g.header);
        if (header == BST_UNCHECKED) continue;
        // An indeterminate header takes the checked items only: 1015 and 1017 give 0x01 | 0x04 =
        // 0x05 in levels.
        for (int i = 0; i < g.count; ++i)
            if (header == BST_CHECKED || State(g.first + i) == BST_CHECKED) groups.*g.word |= g.bits[i];
    }
    for (const SingleCheck& s : kSingles) groups.*s.word = State(s.id) == BST_CHECKED;
    // Bit 0x01 of basic belongs to box 1006, the stored white balance, and is dropped even when
    // that box is still checked.
    if (auto_wb) groups.basic &= ~0x01u;
}
