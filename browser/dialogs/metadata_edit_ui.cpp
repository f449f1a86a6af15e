/*
 * Supplies what the metadata edit dialogs share: field titles, text helpers, the history menu and
 * the preset row. The constructor creates the result and working edit sets, OnInitDialog copies
 * the first into the second and registers the dialog with the global presets manager, and closing
 * or destroying it takes the registration back. Choosing a preset goes through that manager, which
 * calls the dialog's own ApplyPreset. The preset list holds the custom entry at index 0 and the
 * sorted presets from index 1, and the list handling relies on that shift by one.
 */
#include "browser/dialogs/metadata_edit_ui.h"

#include "browser/dialogs/metadata_presets.h"
#include "imagefile/metadata_history.h"
#include "platform/window/menu.h"
#include "ui/controls/dialog_controls.h"
#include "ui/controls/presets_manage_dialog.h"
#include "ui/framework/layout_helpers.h"
#include "ui/framework/theme_colors.h"
#include "utils/dictionary.h"
#include "utils/text_format.h"
#include "utils/text_functions.h"

namespace LVCTRL {

// The titles are empty strings until FillMetadataFieldTitles has run.
std::array<std::wstring, ImageFile::MODIFY_ITEM_COUNT>& MetadataFieldTitles() {
    static std::array<std::wstring, ImageFile::MODIFY_ITEM_COUNT> titles;
    return titles;
}

void FillMetadataFieldTitles() {
    auto& titles = MetadataFieldTitles();
    // A filled first title marks the whole array as done, so later calls keep the texts of the
    // first lookup.
    if (!titles[0].empty()) return;
    // The order must be that of the edit slots, because dialogs index titles and edit items with
    // the same number.
    static const wchar_t* const kKeys[ImageFile::MODIFY_ITEM_COUNT] = {
        L"IDS_METADATA_ITEM_CAPTURE_TIME", L"IDS_METADATA_ITEM_CREATOR", L"IDS_METADATA_ITEM_COPYRIGHT",
        L"IDS_METADATA_ITEM_TITLE",        L"IDS_METADATA_ITEM_HEADLINE", L"IDS_METADATA_ITEM_DESC",
        L"IDS_METADATA_ITEM_COUNTRY",      L"IDS_METADATA_ITEM_STATE",   L"IDS_METADATA_ITEM_CITY",
        L"IDS_METADATA_ITEM_SUBLOCATION",  L"IDS_METADATA_ITEM_KEYWORDS", L"IDS_METADATA_ITEM_COMMENT"};
    for (int i = 0; i < ImageFile::MODIFY_ITEM_COUNT; ++i) titles[i] = DictText(kKeys[i]);
}

std::wstring EditButtonTip() {
    const std::wstring text = DictText(L"IDS_MENUITEM_EDIT");
    // Without a "(" find returns npos and substr keeps the whole text; "Edit(E)" becomes "Edit".
    return text.substr(0, text.find(L'('));
}

std::wstring TrimmedFieldText(const std::wstring& text) {
    const wchar_t* blanks = L" \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    // Text of blanks only has no first character to keep, and substr would throw on npos.
    if (first == std::wstring::npos) return L"";
    // For two blanks, "ab" and a line break, first is 2 and the last kept index 3, so the length
    // is 3 - 2 + 1 = 2.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Leaves picked untouched when it returns false. The result is the stored entry, not its display
// form, so callers convert it before showing it.
bool PickFromHistory(CWnd* button, int slot, std::wstring& picked) {
    const auto& entries = ImageFile::g_MetadataModsHistory.GetItems(slot);
    if (entries.empty()) return false;
    CMenu menu;
    menu.CreatePopupMenu();
    // Ids start at 1 because TrackPopupMenu returns 0 when the menu is dismissed: with three
    // entries the ids are 1 to 3, and id 2 picks entries[1].
    for (size_t i = 0; i < entries.size(); ++i)
        menu.AppendMenu(MF_STRING, i + 1, DisplayText(entries[i]).c_str());
    RECT r{};
    button->GetWindowRect(&r);
    // TPM_RETURNCMD hands the choice back as the return value, so these small ids are not sent to
    // the dialog as commands.
    const UINT chosen = static_cast<UINT>(menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERPOSANIMATION | TPM_RETURNCMD,
                                                              r.left, r.bottom, button->GetParent()));
    if (chosen == 0 || chosen > entries.size()) return false;
    picked = entries[chosen - 1];
    return true;
}

// The caller owns the brush and must keep it alive after the return, as the control paints with
// it; the dialog passes a member. It is created anew only when the background colour changes.
HBRUSH FieldTextColor(CDC* dc, int slot, CBrush& brush) {
    const D2D1_COLOR_F& color = GetThemeColorTable().data[slot];
    dc->SetTextColor(ColorFToColorRef(&color));
    // The background the control was going to have.
    if (!brush.IsCreated() || brush.Color() != dc->GetBkColor()) brush.CreateSolidBrush(dc->GetBkColor());
    return &brush;
}

// The sets exist from construction on, so result can be filled before the dialog is opened.
CMetadataEditUI::CMetadataEditUI(CWnd* parent)
    : CBaseDialog(1000, parent), presets_manager(&GetMetadataEditPresetsManager()) {
    ImageFile::CreateMetadataModifyItems(result);
    ImageFile::CreateMetadataModifyItems(working);
}

CMetadataEditUI::~CMetadataEditUI() {
    ImageFile::DeleteMetadataModifyItems(result);
    ImageFile::DeleteMetadataModifyItems(working);
    // The manager outlives the dialog and would keep a dangling pointer. The comparison leaves
    // another dialog's registration alone.
    if (presets_manager->edit_dialog == this) presets_manager->edit_dialog = nullptr;
}

// Derived dialogs call this before creating their own controls, as they need the titles and the
// loaded capture-time change. The titles must also be filled before the date dialog takes its own
// from slot 0.
BOOL CMetadataEditUI::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    FillMetadataFieldTitles();
    presets_manager->edit_dialog = this;
    ImageFile::AssignMetadataModifyItems(working, result);
    date_dlg.title_arg = MetadataFieldTitles()[ImageFile::MODIFY_CAPTIME];
    date_dlg.committed = static_cast<const ImageFile::MetadataModifyCapTime*>(working[0])->change;

    const RECT none{0, 0, 0, 0};
    preset_label.Create(DictText(L"IDS_PRESET").c_str(), kLabelStyle | SS_RIGHT | WS_GROUP, none, this, 0xFFFF);
    preset_list.Create(kListStyle, none, this, kPresetList);
    const DWORD button = kChildStyle | WS_TABSTOP | BS_NOTIFY;
    create_button.Create(kGlyphCreate, button, none, this, kCreateButton);
    manage_button.Create(kGlyphManage, button, none, this, kManageButton);
    reset_button.Create(kGlyphReset, button, none, this, kResetButton);
    tooltip.AddTool(&create_button, DictText(L"IDS_PRESETSPANEL_TOOLTIP_CREATE").c_str());
    tooltip.AddTool(&manage_button, DictText(L"IDS_MANAGE_PRESETS").c_str());
    tooltip.AddTool(&reset_button, DictText(L"IDS_RESET").c_str());
    // This entry stays at index 0 for good; RefillPresetCombo deletes only what follows it.
    preset_list.AddString(localization::FormatText(L"<%s>", {DictText(L"IDS_CUSTOM")}).c_str());
    RefillPresetCombo(ZeroUniqueID);
    return TRUE;
}

void CMetadataEditUI::OnDestroy() {
    // An ended dialog is no longer the one the manager applies presets to.
    if (presets_manager->edit_dialog == this) presets_manager->edit_dialog = nullptr;
    CBaseDialog::OnDestroy();
}

// Does nothing without a list window. An id that is zero or no longer among the presets ends on
// the custom entry.
void CMetadataEditUI::RefillPresetCombo(const UniqueID& id) {
    if (!preset_list.m_hWnd) return;
    while (preset_list.GetCount() > 1) preset_list.DeleteString(1);
    std::vector<CAdjustmentPreset*> sorted;
    presets_manager->presets->GetSortedPresets(sorted);
    int select = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        preset_list.AddString(DisplayText(sorted[i]->name).c_str());
        if (id != ZeroUniqueID && sorted[i]->id == id) select = static_cast<int>(i) + 1;
    }
    // SetCurSel sends no CBN_SELCHANGE, so refilling the list does not apply the selected preset.
    preset_list.SetCurSel(select);
    FitComboDropWidth(&preset_list);
}

void CMetadataEditUI::SelectCustomPreset() {
    // Applying a preset writes to the fields, and their EN_CHANGE ends up here; without this test
    // the preset just chosen would lose its selection.
    if (presets_manager->applying) return;
    if (preset_list.m_hWnd) preset_list.SetCurSel(0);
}

void CMetadataEditUI::SetGlyphFont(CWnd* button, ThemeFontSet* fs) { button->SetFont(&fs->gdi_fonts[7], TRUE); }

// Places the square buttons from the right edge inwards: with right at 400 and a height of 30 they
// start at 370, 340 and 310. The list takes the space left, never less than 0. The returned height
// includes the margins above and below.
int CMetadataEditUI::LayoutPresetRow(int label_width, int right, ThemeFontSet* fs) {
    const int m = fs->metrics[11], g = fs->metrics[4], h = fs->metrics[12];
    for (CWnd* b : std::initializer_list<CWnd*>{&create_button, &manage_button, &reset_button}) SetGlyphFont(b, fs);
    preset_label.MoveWindow(m, m, label_width, h, TRUE);
    reset_button.MoveWindow(right - h, m, h, h, TRUE);
    manage_button.MoveWindow(right - 2 * h, m, h, h, TRUE);
    create_button.MoveWindow(right - 3 * h, m, h, h, TRUE);
    const int left = m + label_width + g;
    preset_list.MoveWindow(left, m, std::max(0, right - 3 * h - g - left), h, TRUE);
    return h + 2 * m;
}

BOOL CMetadataEditUI::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kPresetList && code == CBN_SELCHANGE) {
        const int selection = preset_list.GetCurSel();
        // Index 0 is the custom entry and a negative value means no selection; neither has a
        // preset to apply.
        if (selection <= 0) return TRUE;
        std::vector<CAdjustmentPreset*> sorted;
        presets_manager->presets->GetSortedPresets(sorted);
        // The list is sorted afresh, so the index fits as long as the presets are unchanged since
        // the last refill; the size test keeps it in range.
        if (static_cast<size_t>(selection - 1) < sorted.size()) presets_manager->ApplyPreset(sorted[selection - 1]->id);
        return TRUE;
    }
    if (id == kCreateButton && code == BN_CLICKED) {
        presets_manager->NewPresetFromPrompt();
        return TRUE;
    }
    if (id == kManageButton && code == BN_CLICKED) {
        // Remembers the preset by id and not by index, since managing can rename, reorder or
        // delete presets. If it is gone, the refill selects the custom entry.
        UniqueID keep = ZeroUniqueID;
        const int selection = preset_list.GetCurSel();
        std::vector<CAdjustmentPreset*> sorted;
        presets_manager->presets->GetSortedPresets(sorted);
        if (selection > 0 && static_cast<size_t>(selection - 1) < sorted.size()) keep = sorted[selection - 1]->id;
        CPresetsManageDlg manage(presets_manager, this);
        manage.show_apply = 0;
        manage.DoModal();
        RefillPresetCombo(keep);
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

}  // namespace LVCTRL
