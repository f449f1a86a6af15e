// One preset folder with its file extension and the user's operations on its presets:
// new from the current settings, overwrite, rename, delete, export, import, apply and
// default. A kind of preset derives it and fills in what touches its owner. Every
// operation runs on the UI thread and tells the user of failures in the message box.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/controls/preset_file.h"

class CAdjustmentPresetsManager {
public:
    UniqueID default_preset;  // all zero: none; kept in memory, the owner persists it
    std::unique_ptr<CAdjustmentPresets> presets;  // created by the derived constructor
    std::wstring folder;     // without a trailing '/'
    std::wstring extension;  // with its leading dot
    std::wstring last_import_folder;
    std::wstring last_export_folder;

    CAdjustmentPresetsManager() = default;
    virtual ~CAdjustmentPresetsManager() = default;
    CAdjustmentPresetsManager(const CAdjustmentPresetsManager&) = delete;
    CAdjustmentPresetsManager& operator=(const CAdjustmentPresetsManager&) = delete;

    // A preset from the owner's current settings, added with AddPreset (an empty name:
    // the identifier's text). 1 with *new_id set, -1 when AddPreset failed, 0 when
    // nothing was created (the user cancelled).
    virtual int CreatePresetFromCurrent(const wchar_t* name, UniqueID* new_id) = 0;
    // Replaces the preset's content by the current settings; FALSE when the owner declined.
    virtual BOOL UpdatePresetFromCurrent(CAdjustmentPreset* preset) = 0;
    virtual BOOL SupportsDefaultPreset() { return TRUE; }
    // Deletes the presets and their files; a preset whose file cannot be removed stays
    // and is named in one message. Returns the number deleted.
    virtual int DeletePresets(const std::vector<UniqueID>& ids);
    // Copies files the user chooses into the folder, each under a name not yet taken and
    // with a fresh identifier; files that are no preset of this kind are named in one
    // message. Returns the number imported.
    virtual int ImportPresets();
    virtual int ApplyPreset(const UniqueID& id) = 0;
    // After NewPresetFromPrompt created (FALSE) or overwrote (TRUE) the preset.
    virtual void OnPresetSaved(const UniqueID& /*id*/, BOOL /*overwritten*/) {}
    virtual void ClearAppliedPreset() = 0;

    // Writes the preset into the folder and lists it; the collection takes it over on
    // success. Refused (the caller keeps it): a null preset, a listed identifier, a name
    // in use, a file of that name already in the folder, a failed write (with the message).
    BOOL AddPreset(std::unique_ptr<CAdjustmentPreset>& preset);
    // Rewrites the preset from the current settings; FALSE for an unknown id or a failed
    // write (with the message); TRUE without writing when the owner declined.
    BOOL UpdatePreset(const UniqueID& id);
    // Asks for a name and creates the preset, or overwrites the one of that name.
    void NewPresetFromPrompt();
    // Asks for a new name and renames the file; the new name, or null when nothing was
    // renamed.
    const wchar_t* RenamePreset(const UniqueID& id);
    // Exports through a save dialog (its own overwrite question); the copy gets a fresh
    // identifier, so that it is another preset when imported again.
    BOOL ExportPreset(const UniqueID& id);
    // Exports into a folder the user chooses, never overwriting: taken names get "-1",
    // "-2" ... Returns the number exported.
    int ExportPresets(const std::vector<UniqueID>& ids);
    // Writes the identifier into the preset file; TRUE only when the file holds it now.
    BOOL ReplacePresetIdInFile(const wchar_t* path, const UniqueID& id);

private:
    std::wstring PathOf(const std::wstring& name) const;
    // The first "name-n" (n = 1, 2 ...) whose file does not exist in the folder `in`.
    std::wstring FreeName(const std::wstring& in, const std::wstring& name) const;
    std::wstring FileFilter() const;
};
