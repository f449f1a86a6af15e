// Metadata edit presets: a chosen part of a twelve-slot edit set in a ".znmp" file of
// the MetaPresets folder, on the common preset-file framework, and the one global
// manager that applies them to, and makes them from, the metadata edit dialog open.
#pragma once

#include <memory>

#include "imagefile/metadata_edit.h"
#include "ui/controls/presets_manager.h"

namespace LVCTRL {

class CMetadataEditUI;

inline constexpr char kMetadataPresetTypeTag[] = "metaModsPreset";
inline constexpr wchar_t kMetadataPresetExtension[] = L".znmp";

class CMetadataEditPreset : public CAdjustmentPreset {
public:
    ImageFile::MetadataModifyItems items{};

    CMetadataEditPreset();
    ~CMetadataEditPreset() override;
    void Assign(const CAdjustmentPreset& other) override;
    void WriteContent(TiXmlElement* root) override;
    BOOL ReadContent(TiXmlElement* root) override;
};

class CMetadataEditPresets : public CAdjustmentPresets {
public:
    std::unique_ptr<CAdjustmentPreset> CreateItem() override;
};

class CMetadataEditPresetsManager : public CAdjustmentPresetsManager {
public:
    CMetadataEditUI* edit_dialog = nullptr;  // the dialog open; null when none is
    bool applying = false;                   // set while a preset is applied

    CMetadataEditPresetsManager();
    // Asks the edit dialog's fields, lets the user trim them (CMetaPresetCreateDlg) and
    // adds the preset.
    int CreatePresetFromCurrent(const wchar_t* name, UniqueID* new_id) override;
    BOOL UpdatePresetFromCurrent(CAdjustmentPreset* preset) override;
    BOOL SupportsDefaultPreset() override { return FALSE; }
    // The edit dialog's ApplyPreset; 0 without a dialog, while an apply runs, or for an
    // identifier that is not listed.
    int ApplyPreset(const UniqueID& id) override;
    void OnPresetSaved(const UniqueID& id, BOOL overwritten) override;
    void ClearAppliedPreset() override {}
    // Takes the folder and loads its presets; the count.
    int LoadPresets(const std::wstring& presets_folder);

private:
    // The edit dialog's current edits trimmed by the user; false when cancelled.
    bool AskForEdits(ImageFile::MetadataModifyItems& items);
};

// The one manager of the process.
CMetadataEditPresetsManager& GetMetadataEditPresetsManager();

}  // namespace LVCTRL
