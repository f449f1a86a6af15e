// The common base of the two dialogs that edit the twelve metadata fields: the result
// and working edit sets, the capture-time dialog, the field titles, and the preset row
// (a list of metadata presets with create, manage and reset buttons) through which the
// global metadata presets manager applies and creates presets.
#pragma once

#include <array>
#include <string>

#include "browser/dialogs/capture_time_dialog.h"
#include "imagefile/metadata_edit.h"
#include "ui/framework/base_dialog.h"
#include "utils/unique_id.h"

namespace LVCTRL {

class CMetadataEditPreset;
class CMetadataEditPresetsManager;

// The twelve field titles in edit-slot order, looked up the first time a metadata edit
// dialog opens.
std::array<std::wstring, ImageFile::MODIFY_ITEM_COUNT>& MetadataFieldTitles();
void FillMetadataFieldTitles();

// The glyph captions of the small square buttons.
inline constexpr wchar_t kGlyphHistory[] = L"\u2261";
inline constexpr wchar_t kGlyphEdit[] = L"\u22EF";
inline constexpr wchar_t kGlyphReset[] = L"\u21BB";
inline constexpr wchar_t kGlyphCreate[] = L"\u271A";
inline constexpr wchar_t kGlyphManage[] = L"\u263C";

// The text of "IDS_MENUITEM_EDIT" cut before its first "(" (the edit buttons' tooltip).
std::wstring EditButtonTip();
// The text without blanks, tabs and line breaks at both ends.
std::wstring TrimmedFieldText(const std::wstring& text);
// Pops the field's history up at the button's lower left corner; the chosen entry, or
// nothing. `slot` is the edit-set index 1..11.
bool PickFromHistory(CWnd* button, int slot, std::wstring& picked);

// WM_CTLCOLOR answer that draws a field's label or text in theme colour `slot` (3 red:
// the field is deleted; 2 grey: it keeps its value) over the control's own background.
HBRUSH FieldTextColor(CDC* dc, int slot, CBrush& brush);

class CMetadataEditUI : public CBaseDialog {
public:
    enum : UINT { kPresetList = 1000, kCreateButton = 1001, kManageButton = 1002, kResetButton = 1003 };

    CStaticDef preset_label;
    CComboBoxDef preset_list;
    CButtonDef create_button;
    CButtonDef manage_button;
    CButtonDef reset_button;
    CDateTimeModifyDlg date_dlg;
    ImageFile::MetadataModifyItems result{};
    CMetadataEditPresetsManager* presets_manager;
    ImageFile::MetadataModifyItems working{};

    explicit CMetadataEditUI(CWnd* parent);
    ~CMetadataEditUI() override;

    // Fills the set from the dialog's fields.
    virtual void GetModifications(ImageFile::MetadataModifyItems& items) = 0;
    // Shows a preset's active items in the fields; false, nothing changed, for null.
    virtual bool ApplyPreset(const CMetadataEditPreset* preset) = 0;

    // The custom entry, then the presets by name; selects the one of `id` (or the first).
    void RefillPresetCombo(const UniqueID& id);
    // The preset row at the top; returns the height it takes.
    int LayoutPresetRow(int label_width, int right, ThemeFontSet* font_set);
    // A manual change selects the custom entry, unless a preset is being applied.
    void SelectCustomPreset();
    // The 13-point glyph font on the preset row's buttons.
    void SetGlyphFont(CWnd* button, ThemeFontSet* font_set);

    BOOL OnInitDialog() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
};

}  // namespace LVCTRL
