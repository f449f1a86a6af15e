// A global preset applied to the open photo: its chosen groups (and, when it asks for
// it, the automatic white balance) over the working record, recorded as one history step
// named after the preset.
#pragma once

#include "app/document/document.h"
#include "editor/presets/adjustment_preset.h"

namespace LVCTRL {

// True when the settings changed and the step was added; false without a photo in the
// global step or when the preset changes nothing. UI thread.
bool ApplyGlobalPresetToDocument(CEditorDocument& doc, const GlobalPreset& preset);

}  // namespace LVCTRL
