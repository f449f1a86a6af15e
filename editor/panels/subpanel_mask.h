// The working area of the regional step: the photo's masks (the mask list with New and
// Remove all), the choice of the current mask's effect to edit (inside or outside the
// mask), the regional presets in a combo box (apply, save, update, delete, rename,
// restore the built-in ones), twenty slider rows of the chosen effect, Reset, and the
// overlay switch. The drag protocol is the slider sub-panel's in its regional mode: one
// regional history step per gesture. Everything shown is read from the application each
// time the panel refreshes; the panel keeps no mask data of its own.
#pragma once

#include <memory>
#include <string>

#include "editor/panels/mask_list_panel.h"
#include "editor/panels/panel_rows.h"
#include "editor/panels/slider_subpanel.h"
#include "ui/controls/check_buttons.h"
#include "ui/controls/color_button.h"
#include "ui/controls/label.h"
#include "ui/controls/menu_combo.h"
#include "ui/controls/split_line.h"

struct MASK_ITEM;

class CMaskSubPanel : public CSliderSubPanel {
public:
    static constexpr int kRowCount = 20;
    static constexpr UINT kOverlayId = 1000, kNewId = 1001, kRemoveAllId = 1002, kForegroundId = 1004,
                          kBackgroundId = 1005, kPresetId = 1006, kSwatchId = 1007, kFirstSliderId = 1008;
    static constexpr int kAmountRow = 0, kExposureRow = 3, kSaturationRow = 8, kVibranceRow = 9, kHueRow = 18;
    // The combo's groups: the state entry, the presets, the commands.
    static constexpr int kStateGroup = 0, kPresetGroup = 1, kCommandGroup = 2;
    static constexpr int kSaveEntry = 0, kRestoreEntry = 1, kUpdateOrDeleteEntry = 2, kRenameEntry = 3;

    LVCTRL::CTextCheckButton overlay_check;
    LVCTRL::CLabel title_label, effect_label, preset_label, color_label;
    LVCTRL::CTextPushButton new_button, remove_all_button;
    CMaskListPanel mask_list;
    LVCTRL::CTextRadioButton foreground_radio, background_radio;
    LVCTRL::CMenuComboBox preset_combo;
    LVCTRL::CColorButton color_swatch;
    SliderRow rows[kRowCount];
    LVCTRL::CSplitLine separators[7];
    int refilling = 0;  // the panel itself fills the combo: its notices are no choice

    explicit CMaskSubPanel(IEditorHost* host);

    // The refresh entry point: the mask list from the edit state, the height, the
    // overlay switch and effect choice from the application, then every control.
    void UpdateHeight() override;
    // The overlay switch as the application has it.
    void ShowOverlaySwitch();
    void ReloadControls() override;
    void WriteSliderValue(LVCTRL::CSlider* slider) override;
    int GetHistoryOperation(LVCTRL::CSlider* slider) override;
    void EndSliderDrag(LVCTRL::CSlider* slider, const std::wstring& text) override;
    int OnPanelCommand() override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

    // Refills the preset combo for the chosen effect of the current mask (only while an
    // image is open). A stored preset name no longer in the map is emptied.
    void RefreshPresetCombo();
    void UpdateColorSwatch();
    // The current mask (null without one), and the stored preset name of its chosen
    // effect.
    MASK_ITEM* CurrentMask();
    std::shared_ptr<std::wstring>* ChosenPresetName();
    // Whether the chosen effect's values differ from its stored preset's (false without).
    bool PresetEdited();

    void OnOverlayToggled();
    void OnNewMask();
    void OnRemoveAllMasks();
    void OnMaskSelected();
    // The radio button of the effect was clicked.
    void OnEffectChanged(bool foreground);
    void OnPresetSelected();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // The chosen effect's values of the current mask into the working values.
    void LoadChosenEffect();
    void RerenderWithOverlay();
    // The stored preset name of the chosen effect replaced (a new string: the history's
    // records share the old one).
    void SetChosenPresetName(const std::wstring& name);
    void ApplyPreset(const std::wstring& name);
    void RunPresetCommand(int64_t index);
};
