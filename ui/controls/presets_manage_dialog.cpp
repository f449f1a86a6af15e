/*
 * Builds a window with a list of presets beside a column of buttons and passes what the user does
 * there to the preset manager. OnInitDialog creates the controls, hides the buttons that do not
 * apply and fills the list; LayoutControls sizes the window to its contents. Clicks arrive in
 * OnCommand, list events in OnNotify and Enter in OnOK, and they share the same handlers. A list
 * item carries the address of an identifier inside a preset the manager's collection owns, so
 * after presets are removed the list must be refilled before an item is read again.
 */
#include "ui/controls/presets_manage_dialog.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <algorithm>

#include "ui/controls/dialog_controls.h"
#include "ui/framework/layout_helpers.h"
#include "ui/framework/message_box.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

// Close has no value here: it uses IDCANCEL, so its click passes through OnCommand to the base
// class.
enum : UINT {
    kListId = 1001,
    kRenameId = 1002,
    kDeleteId = 1003,
    kDefaultId = 1004,
    kApplyId = 1005,
    kExportId = 1006,
    kImportId = 1007,
};

}  // namespace

CPresetsManageDlg::CPresetsManageDlg(CAdjustmentPresetsManager* presets_manager, CWnd* parent)
    : CBaseDialog(1000, parent), manager(presets_manager) {}

BOOL CPresetsManageDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    SetWindowText(DictText(L"IDS_MANAGE_PRESETS"));
    // Tab stops everywhere, so that the keyboard reaches the list and every button.
    const DWORD common = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP;
    // The controls are created with an empty rectangle because LayoutControls gives them their
    // places later.
    const RECT none{0, 0, 0, 0};
    list.Create(common | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, none, this, kListId);
    // The member button is a reference, so the loop below creates the dialog's own buttons. Those
    // that need a selection start disabled; Import and Close work without one and are not touched
    // by UpdateButtons.
    const struct {
        CButtonDef& button;
        std::wstring text;
        UINT id;
        bool enabled;
    } buttons[] = {
        {rename_button, DictText(L"IDS_RENAME"), kRenameId, false},
        {delete_button, DictText(L"IDS_DELETE"), kDeleteId, false},
        {default_button, DictText(L"IDS_PRESETSMANAGEDLG_BUTTON_DEFAULT"), kDefaultId, false},
        {apply_button, DictText(L"IDS_APPLY"), kApplyId, false},
        {export_button, DictText(L"IDS_EXPORT") + L"\u2026", kExportId, false},
        {import_button, DictText(L"IDS_IMPORT") + L"\u2026", kImportId, true},
        {close_button, DictText(L"IDS_CLOSE"), IDCANCEL, true},
    };
    for (const auto& b : buttons)
        b.button.Create(b.text.c_str(), common | BS_PUSHBUTTON | (b.enabled ? 0 : WS_DISABLED), none, this, b.id);
    // The same two conditions are tested again in LayoutControls, which leaves no room for a
    // hidden button; keep both places in step.
    if (!manager->SupportsDefaultPreset()) default_button.ShowWindow(SW_HIDE);
    if (!show_apply) apply_button.ShowWindow(SW_HIDE);
    SetWndTreeFont(this, TRUE);
    Relayout();
    CenterWindow();
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_TWOCLICKACTIVATE | LVS_EX_DOUBLEBUFFER);
    ThemeFontSet* fs = dpi_context.font_set;
    list.InsertColumn(0, L"*", LVCFMT_LEFT, fs->ScaleX(20));
    // The names take the rest of the list's 200 pixels up to its inner edge, inside its
    // border, so that nothing scrolls sideways.
    list.InsertColumn(1, DictText(L"IDS_PRESETS").c_str(), LVCFMT_LEFT);
    static_cast<QTreeWidget*>(list.GetWidget())->header()->setStretchLastSection(true);
    FillList();
    return TRUE;
}

// Rebuilds the list from the manager's collection. The selection is lost with the old items, so
// the button states are set anew at the end.
void CPresetsManageDlg::FillList() {
    list.DeleteAllItems();
    std::vector<CAdjustmentPreset*> sorted;
    manager->presets->GetSortedPresets(sorted);
    for (size_t i = 0; i < sorted.size(); ++i) {
        const int item = list.InsertItem(static_cast<int>(i), L"");
        list.SetItemText(item, 1, DisplayText(sorted[i]->name).c_str());
        // The address stays good while the preset is in the collection: each preset is a separate
        // heap object, so adding others does not move it.
        list.SetItemData(item, reinterpret_cast<DWORD_PTR>(&sorted[i]->id));
        if (sorted[i]->id == manager->default_preset) list.SetItemText(item, 0, L"*");
    }
    UpdateButtons();
}

void CPresetsManageDlg::UpdateButtons() {
    const UINT n = list.GetSelectedCount();
    delete_button.EnableWindow(n > 0);
    export_button.EnableWindow(n > 0);
    rename_button.EnableWindow(n == 1);
    default_button.EnableWindow(n == 1);
    apply_button.EnableWindow(n == 1);
}

// The identifiers are copied, not referenced, so the result outlives the presets; DeletePresets
// relies on this when it erases them one after another.
int CPresetsManageDlg::GetSelectedIds(std::vector<UniqueID>& ids) {
    ids.clear();
    for (int item = list.GetNextItem(-1, LVNI_SELECTED); item >= 0; item = list.GetNextItem(item, LVNI_SELECTED))
        ids.push_back(IdOf(item));
    return static_cast<int>(ids.size());
}

// Focus and selection are separate in a list view: with rows 2 and 3 selected and the focus moved
// to an unselected row 5, the result is 2.
int CPresetsManageDlg::MarkedItem() const {
    const int focused = list.GetNextItem(-1, LVNI_FOCUSED);
    if (focused >= 0 && list.GetItemState(focused, LVIS_SELECTED)) return focused;
    return list.GetNextItem(-1, LVNI_SELECTED);
}

// The item must be a valid index, and the reference may not be kept beyond the removal of its
// preset.
const UniqueID& CPresetsManageDlg::IdOf(int item) const {
    return *reinterpret_cast<const UniqueID*>(list.GetItemData(item));
}

void CPresetsManageDlg::ApplyMarked() {
    const int item = MarkedItem();
    if (item >= 0) manager->ApplyPreset(IdOf(item));
}

// RenamePreset returns null when the user cancels or the rename fails, and the item then keeps its
// text. The preset object itself is reloaded rather than replaced, so the address in the item data
// still holds.
void CPresetsManageDlg::OnRename() {
    const int item = MarkedItem();
    if (item < 0) return;
    // The item keeps its place until the next refill.
    if (const wchar_t* name = manager->RenamePreset(IdOf(item))) list.SetItemText(item, 1, DisplayText(name).c_str());
}

void CPresetsManageDlg::OnDelete() {
    if (ShowMessageBox(DictText(L"IDS_MSG_PRESET_DELETE_SELECTED").c_str(), MB_YESNO | MB_ICONQUESTION, nullptr) != IDYES)
        return;
    std::vector<UniqueID> ids;
    GetSelectedIds(ids);
    // Refilled as soon as one preset is gone, even if others were kept, because its item now
    // points at a destroyed identifier.
    if (manager->DeletePresets(ids) > 0) FillList();
}

void CPresetsManageDlg::OnDefault() {
    const int item = MarkedItem();
    if (item < 0) return;
    // At most one item may bear the mark, so all marks are cleared before the new one is set.
    for (int i = 0; i < list.GetItemCount(); ++i) list.SetItemText(i, 0, L"");
    const UniqueID& id = IdOf(item);
    // Pressing the button on the current default takes the mark away again and leaves no default
    // preset.
    if (id == manager->default_preset) {
        manager->default_preset = ZeroUniqueID;
    } else {
        manager->default_preset = id;
        list.SetItemText(item, 0, L"*");
    }
}

// One preset goes through a save dialog where the user picks the file name; several go into one
// chosen folder under their own names.
void CPresetsManageDlg::OnExport() {
    if (list.GetSelectedCount() == 1) {
        const int item = MarkedItem();
        if (item >= 0) manager->ExportPreset(IdOf(item));
        return;
    }
    std::vector<UniqueID> ids;
    GetSelectedIds(ids);
    manager->ExportPresets(ids);
}

BOOL CPresetsManageDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case kRenameId: OnRename(); return TRUE;
        case kDeleteId: OnDelete(); return TRUE;
        case kDefaultId: OnDefault(); return TRUE;
        case kApplyId: ApplyMarked(); return TRUE;
        case kExportId: OnExport(); return TRUE;
        case kImportId:
            if (manager->ImportPresets() > 0) FillList();
            return TRUE;
        default: break;
        }
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

BOOL CPresetsManageDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Notifications of other controls, such as the dialog's buttons, are left to the base class.
    if (!header || header->idFrom != kListId) return CBaseDialog::OnNotify(wParam, lParam, result);
    switch (header->code) {
    case LVN_ITEMCHANGED:
    case LVN_DELETEITEM: UpdateButtons(); break;
    case NM_DBLCLK:
        // The index is -1 for a double click on the empty area, which must not apply the preset
        // still selected.
        if (reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem >= 0) ApplyMarked();
        break;
    case LVN_KEYDOWN: {
        const WORD key = reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey;
        // Keys bypass the buttons' disabled state, so the counts repeat the conditions of
        // UpdateButtons. VK_F1 + 1 is the F2 key.
        if (key == VK_DELETE && list.GetSelectedCount() > 0) OnDelete();
        else if (key == VK_F1 + 1 && list.GetSelectedCount() == 1) OnRename();
        break;
    }
    default: return CBaseDialog::OnNotify(wParam, lParam, result);
    }
    *result = 0;
    return TRUE;
}

void CPresetsManageDlg::OnOK() {
    // Enter applies from the list and never closes the dialog.
    if (GetFocus() == &list) ApplyMarked();
}

void CPresetsManageDlg::LayoutControls(int cx, int cy, ThemeFontSet* fs) {
    // Close is created last, so its window handle shows that all other controls exist. A layout
    // before that has nothing to place.
    if (!close_button.m_hWnd) return;
    // The new font must be set before FitCtrlToText measures the button texts with it.
    if (dpi_change) SetWndTreeFont(this, TRUE);
    const int m = fs->metrics[11], g = fs->metrics[4], h = fs->metrics[12], b = fs->metrics[13];
    const bool with_default = manager->SupportsDefaultPreset() != 0;
    const int list_width = fs->ScaleX(200);
    // All buttons share the width of the widest visible one, and b is the lower limit.
    int button_width = b;
    for (CButtonDef* button : {&rename_button, &delete_button, &default_button, &apply_button, &export_button,
                               &import_button, &close_button}) {
        if ((button == &default_button && !with_default) || (button == &apply_button && !show_apply)) continue;
        button_width = std::max(button_width, FitCtrlToText(button, m, TRUE));
    }
    const int width = 2 * m + list_width + g + button_width;
    // The height does not depend on Apply. With Default and Apply shown, the seven buttons with
    // gaps and margins take 7h + 4g + 4m of the 9h + 3g + 4m reserved; the rest stays free below
    // Close.
    const int height = 2 * (g + 2 * m + 4 * h) + (with_default ? h + g : 0);
    // The size is set only when it differs, so a layout caused by this very resize finds it right
    // and does not resize again.
    if (cx != width || cy != height) SetWindowClientSize(this, width, height);
    list.MoveWindow(m, m, list_width, height - 2 * m, TRUE);
    list.SetColumnWidth(0, fs->ScaleX(20));
    const int x = m + list_width + g;
    int y = m;
    rename_button.MoveWindow(x, y, button_width, h, TRUE);
    y += h + g;
    delete_button.MoveWindow(x, y, button_width, h, TRUE);
    if (with_default) {
        y += h + g;
        default_button.MoveWindow(x, y, button_width, h, TRUE);
    }
    if (show_apply) {
        y += h + g;
        apply_button.MoveWindow(x, y, button_width, h, TRUE);
    }
    // The wider step m, instead of g, sets the export and import pair apart from the commands
    // above, and Close apart from the pair.
    y += h + m;
    export_button.MoveWindow(x, y, button_width, h, TRUE);
    y += h + g;
    import_button.MoveWindow(x, y, button_width, h, TRUE);
    y += h + m;
    close_button.MoveWindow(x, y, button_width, h, TRUE);
}

}  // namespace LVCTRL
