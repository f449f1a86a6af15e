// The history steps of the mask operations as the mask panels ask for them (74 new ... 81
// show), and the chosen effect of the current mask: shared by the application and its
// stand-in until the application's own mask operations take over.
#pragma once

#include <memory>
#include <string>

#include "editor/history.h"

// Records the operation's step (region for 78 and 79, text the new name for 77 or the
// step's text); false for another operation.
bool RecordMaskOperation(CHistory& history, int operation, std::shared_ptr<CSelectedRegion> region,
                         const std::wstring& text);
// The values of the current mask's chosen effect; null without a current mask.
const RegionalAdjustments* ChosenEffectValues(const EDIT_STATE& state);
