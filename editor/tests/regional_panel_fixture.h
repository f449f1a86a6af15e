// The regional right panel in a tall window over the recording application in the
// regional step, with private preset folders (the user's and the built-in one), the
// panel refreshed after every change the application makes, and pointer input on the
// mask list's rows and icons.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editor/panels/right_panel_regional.h"
#include "editor/presets/tests/preset_test_files.h"
#include "editor/tests/panel_fixture.h"

inline std::string RegionalDoc(const std::string& values_body) {
    return "<preset><appver>10.0.0.3</appver><type>regional</type><values>" + values_body + "</values></preset>";
}

class RegionalPanelTest : public PanelTest<CRightPanel_Regional> {
public:
    ScratchFolder scratch;
    CMaskSubPanel& mask = panel.mask_panel.mask;
    CMaskListPanel& list = panel.mask_panel.mask.mask_list;

    void SetUp() override {
        step_entry = "regional step";
        host.step = 1;
        host.regional_folder = scratch / L"user";
        host.builtin_regional_folder = scratch / L"builtin";
        MakeFolder(host.regional_folder);
        MakeFolder(host.builtin_regional_folder);
        host.on_history_changed = [this] { panel.RefreshPanels(); };
        Open(340, 1400);
    }
    void TearDown() override {
        host.on_history_changed = nullptr;
        PanelTest::TearDown();
    }
    std::vector<std::string> MaskOps() const { return host.Entries("mask "); }
    const std::vector<MASK_ITEM>& Masks() const { return host.history.current_state.masks; }
    // The mask names from the top row down, the current one marked with '*'.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (auto it = Masks().rbegin(); it != Masks().rend(); ++it)
            rows.push_back((it->number == host.history.current_state.current_mask ? "*" : "") +
                           Narrow(it->name ? *it->name : L""));
        return rows;
    }
    // The centre of a row (from the top) or of its command icon k (0 delete ... 3 hide).
    QPoint RowPoint(int row, int command = -1) {
        ThemeFontSet* fs = list.ContextInUse()->font_set;
        const int R = fs->metrics[3], g6 = fs->metrics[5], m = CMaskListPanel::RowGap(fs);
        const int y = m + row * (R + m) + R / 2;
        if (command < 0) return {g6 + 4, y};
        return {list.client_size[0] - (command + 1) * (R + g6) + R / 2, y};
    }
    void ClickList(QPoint p) {
        QWidget* w = list.GetWidget();
        wtest::Move(w, p);
        wtest::Press(w, p);
        wtest::Release(w, p);
        wtest::Pump();
    }
    // A choice in the preset combo as the menu makes it.
    bool ChoosePreset(int64_t group, int64_t index) {
        return mask.preset_combo.ChooseFromMenu(static_cast<UINT>(index + 1000 * group + 1));
    }
    std::vector<std::string> ComboGroup(size_t group) const {
        std::vector<std::string> texts;
        if (group < mask.preset_combo.groups.size())
            for (const std::wstring& t : mask.preset_combo.groups[group]) texts.push_back(Narrow(t));
        return texts;
    }
    std::string ComboShown() const {
        const std::wstring* s = mask.preset_combo.SelectedString();
        return s ? Narrow(*s) : "";
    }
};
