// What the mask panel does with the regional presets besides loading them: a new preset
// from a name prompt, the built-in presets restored into the user's folder, and an
// update, deletion or rename of one preset, each reported to the user when its file
// operation fails (the map then stays as it was). UI thread only.
#pragma once

#include <memory>
#include <string>

#include "editor/presets/global_preset_manager.h"

// Asks for a name (proposing "New preset") until no preset file and no listed preset of
// that name in other letter case exists, and writes the values under it. The preset
// written, or null after Cancel or a failed write (told to the user).
std::unique_ptr<RegionalPreset> CreateRegionalPresetFromPrompt(const RegionalAdjustments& values,
                                                               const std::wstring& folder,
                                                               const RegionalPresetMap& map);
// Writes every built-in preset of builtin_folder into folder and loads the folder into
// the map (without clearing it). A user's preset of a built-in's name that holds other
// values is replaced only when the user agrees. Failures are told; false when any.
bool RestoreBuiltinRegionalPresets(RegionalPresetMap& map, const std::wstring& builtin_folder,
                                   const std::wstring& folder);
// The listed preset's values replaced and its file rewritten (atomically); false, file and
// entry unchanged and the user told, when the write fails.
bool UpdateRegionalPreset(RegionalPresetMap& map, const std::wstring& name, const RegionalAdjustments& values,
                          const std::wstring& folder);
// Asks whether to delete the preset; on Yes moves its file to the trash and removes the
// entry. True when it was deleted; a failure is told and keeps file and entry.
bool DeleteRegionalPreset(RegionalPresetMap& map, const std::wstring& name, const std::wstring& folder);
// Asks for a new name (again while another preset has it in any letter case) and renames
// file and entry; the new name, or empty after Cancel or a failure (told).
std::wstring RenameRegionalPreset(RegionalPresetMap& map, const std::wstring& name, const std::wstring& folder);
