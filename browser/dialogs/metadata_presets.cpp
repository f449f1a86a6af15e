/*
 * Stores metadata edit sets as presets and moves them between the preset collection and the open
 * edit dialog. A preset owns a full set of edit items and reads and writes it as XML. The single
 * manager reaches the dialog through edit_dialog, which the dialog sets and clears itself, so
 * creating, updating and applying do nothing while none is open. Sets are copied item by item
 * between owners, so each one frees its own.
 */
#include "browser/dialogs/metadata_presets.h"

#include <tinyxml.h>

#include "browser/dialogs/metadata_edit_ui.h"
#include "browser/dialogs/preset_create_dialog.h"

namespace LVCTRL {

CMetadataEditPreset::CMetadataEditPreset() : CAdjustmentPreset(kMetadataPresetTypeTag) {
    ImageFile::CreateMetadataModifyItems(items);
}

CMetadataEditPreset::~CMetadataEditPreset() { ImageFile::DeleteMetadataModifyItems(items); }

// A preset of another type passes on only its common part; the edit items then stay as they are.
void CMetadataEditPreset::Assign(const CAdjustmentPreset& other) {
    CAdjustmentPreset::Assign(other);
    if (const auto* preset = dynamic_cast<const CMetadataEditPreset*>(&other))
        ImageFile::AssignMetadataModifyItems(items, preset->items);
}

void CMetadataEditPreset::WriteContent(TiXmlElement* root) { ImageFile::WriteMetadataModifyItemsXml(items, root); }

BOOL CMetadataEditPreset::ReadContent(TiXmlElement* root) {
    ImageFile::ReadMetadataModifyItemsXml(items, root);
    return TRUE;
}

// Fixes the concrete type of the collection's items, on which the dynamic_casts in the manager
// depend.
std::unique_ptr<CAdjustmentPreset> CMetadataEditPresets::CreateItem() { return std::make_unique<CMetadataEditPreset>(); }

CMetadataEditPresetsManager::CMetadataEditPresetsManager() {
    presets = std::make_unique<CMetadataEditPresets>();
    extension = kMetadataPresetExtension;
}

CMetadataEditPresetsManager& GetMetadataEditPresetsManager() {
    // Built at the first call and kept until the program ends, so dialogs can hold a pointer to
    // it.
    static CMetadataEditPresetsManager manager;
    return manager;
}

int CMetadataEditPresetsManager::LoadPresets(const std::wstring& presets_folder) {
    folder = presets_folder;
    return ScanPresetFolder(presets.get(), folder.c_str(), extension.c_str());
}

// Returns false at once, with the items untouched, if no edit dialog is open. Callers use the
// items only after true, which means the user confirmed.
bool CMetadataEditPresetsManager::AskForEdits(ImageFile::MetadataModifyItems& items) {
    if (!edit_dialog) return false;
    edit_dialog->GetModifications(items);
    CMetaPresetCreateDlg dialog(items);
    return dialog.DoModal() == IDOK;
}

// Returns 1 when the preset was added, 0 when no dialog was open or the user cancelled, and -1
// when AddPreset refused it. new_id is written only in the first case.
int CMetadataEditPresetsManager::CreatePresetFromCurrent(const wchar_t* name, UniqueID* new_id) {
    ImageFile::MetadataModifyItems items{};
    ImageFile::CreateMetadataModifyItems(items);
    int result = 0;
    if (AskForEdits(items)) {
        auto preset = std::make_unique<CMetadataEditPreset>();
        if (preset->id == ZeroUniqueID || preset->id == NullUniqueID) preset->id.Generate();
        if (name && *name) {
            preset->name = name;
        } else {
            const std::string text = preset->id.ToString();
            // Without a name the preset is named after its id, widened character by character.
            preset->name.assign(text.begin(), text.end());
        }
        ImageFile::AssignMetadataModifyItems(preset->items, items);
        // Copied now because the preset pointer is null after the release below.
        const UniqueID id = preset->id;
        std::unique_ptr<CAdjustmentPreset> base(preset.release());
        result = AddPreset(base) ? 1 : -1;
        if (result > 0 && new_id) *new_id = id;
    }
    ImageFile::DeleteMetadataModifyItems(items);
    return result;
}

// Edits go to a temporary set first, so cancelling leaves the preset unchanged.
BOOL CMetadataEditPresetsManager::UpdatePresetFromCurrent(CAdjustmentPreset* preset) {
    auto* target = dynamic_cast<CMetadataEditPreset*>(preset);
    if (!target) return FALSE;
    ImageFile::MetadataModifyItems items{};
    ImageFile::CreateMetadataModifyItems(items);
    const bool confirmed = AskForEdits(items);
    if (confirmed) ImageFile::AssignMetadataModifyItems(target->items, items);
    ImageFile::DeleteMetadataModifyItems(items);
    return confirmed ? TRUE : FALSE;
}

int CMetadataEditPresetsManager::ApplyPreset(const UniqueID& id) {
    if (!edit_dialog || applying) return 0;
    // Blocks nested calls and tells SelectCustomPreset that the field changes come from a preset.
    // There must be no return before it is cleared, or later presets would be refused.
    applying = true;
    int result = 0;
    if (id == ZeroUniqueID) {
        // The zero id stands for the custom entry; the edit dialog answers null with false, giving
        // 0. An id without a metadata preset gives 0 too.
        result = edit_dialog->ApplyPreset(nullptr) ? 1 : 0;
    } else if (const auto* preset = dynamic_cast<const CMetadataEditPreset*>(presets->Find(id))) {
        result = edit_dialog->ApplyPreset(preset) ? 1 : 0;
    }
    applying = false;
    return result;
}

void CMetadataEditPresetsManager::OnPresetSaved(const UniqueID& id, BOOL) {
    // Selects the saved preset in the list without applying it, so the fields keep their texts.
    if (edit_dialog) edit_dialog->RefillPresetCombo(id);
}

}  // namespace LVCTRL
