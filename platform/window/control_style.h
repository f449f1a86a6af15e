// The style of Qt's controls: Fusion, whatever the desktop's style (so the program
// looks the same everywhere), with the check-box and radio glyphs and the gap to
// their text the Windows controls have (13 and 3 pixels at 96 DPI, scaled by the DPI
// of the control's window), since the system's layouts size such controls as text
// plus the Windows glyph; the whole control takes clicks, as there; and a trackbar's
// ticks stand where Windows puts them, whatever the control's size: at the first and
// last position and, for a slider with a tick interval (TBS_AUTOTICKS), at every
// interval from the first.
#pragma once

namespace platform::window {

// Installs the style and its own palette for the application, in place of the
// desktop's (once, on the UI thread; the window framework then sets its theme's).
void InstallControlStyle();

}  // namespace platform::window
