// The look of Qt's own controls, menus and pickers, taken from the theme: a palette of
// the theme's colours and the controls' font (font index 5 at the system DPI) as the
// application font, over the window layer's fixed style. Nothing of it comes from the
// desktop, so the program looks the same on every machine.
#pragma once

#include "platform/paint/d2d_types.h"

// Installs the palette and the font (UI thread; once). The colour table's builder calls
// it with the theme's fixed slots before it reads the system colours (slots 11-17),
// which then come from this palette too.
void InstallThemeLook(const D2D1_COLOR_F* colors);
