// The application's global preset commands: a new preset from the current settings
// (235), a new preset folder (236) and a reload of the folders from disk (237). Each one
// changes presets or folders the preset panel's preview thread may be rendering, so each
// pauses that thread right before the change (after its dialog, during which the panel
// may paint and ask for thumbnails again). UI thread.
#pragma once

#include <string>

#include "editor/presets/global_preset_manager.h"
#include "editor/presets/preset_panel.h"

class CWnd;

namespace LVCTRL {

// The preset dialog in create mode on the current settings, proposing the folder last
// used; on OK the preset is written into its user folder (made when missing) and the
// panel opens that folder with the preset selected. A failed write is reported. True
// when the preset was written.
bool CreateGlobalPresetCommand(GlobalPresetManager& manager, CPresetPanel& panel, const GlobalAdjustments& settings,
                               CWnd* parent);

// Asks for a new folder name in the user's preset root until the name is free or the
// user cancels, and makes the folder. A name that differs from a listed folder's only
// in letter case counts as taken. True with the name when the folder was made.
bool PromptCreatePresetFolder(GlobalPresetManager& manager, std::wstring& name);

// A new user folder (asked for), then the folder list with it in view.
bool NewPresetFolderCommand(GlobalPresetManager& manager, CPresetPanel& panel);

// Drops what vanished from disk, scans for new folders and presets, and reopens the
// panel's current view.
void ReloadPresetsCommand(GlobalPresetManager& manager, CPresetPanel& panel);

}  // namespace LVCTRL
