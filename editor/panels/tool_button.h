// One on-image tool button of a panel's tool strip: its command, icon ("btn_" + image and
// the "_hot" form), shortcut and tooltip key, and its row in the strip.
#pragma once

#include "platform/base/win_types.h"

struct TOOL_BUTTON {
    int row;
    UINT command;
    const wchar_t* image;
    const wchar_t* shortcut;
    const wchar_t* tip_key;
};
