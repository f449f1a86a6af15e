// The desktop's colours for the system's own colour slots (COLOR_*), from Qt's palette.
#pragma once

#include "platform/base/win_types.h"

constexpr int COLOR_WINDOW = 5, COLOR_WINDOWTEXT = 8, COLOR_HIGHLIGHT = 13, COLOR_BTNFACE = 15,
              COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18;
// Black for an unknown index.
COLORREF GetSysColor(int index);
