// Plays a script of input into the gallery. One command a line ('#' starts a comment);
// NAME is a name the page gave a window ("exposure.slider", "page"), X and Y are
// client coordinates of that window in pixels or in percent of its size ("50%"):
//
//   click NAME X Y            press NAME X Y            release NAME X Y
//   move NAME X Y             dblclick NAME X Y         drag NAME X1 Y1 X2 Y2 [STEPS]
//   wheel NAME DELTA [X Y]    key NAME KEY              type NAME TEXT
//   focus NAME                wait MS                   dump FILE
//   shot FILE                 (the window as on the screen, PNG; an X server is needed)
//   xclick NAME X Y           xdrag NAME X1 Y1 X2 Y2 [STEPS]
//   xdragto SLIDER POSITION [STEPS]   (the thumb to where the slider takes the position)
//   xkey NAME KEYS            (to the focused NAME; keys as xdotool names them: ctrl+z)
//   xbutton NAME X Y BUTTON   (a real click of X button BUTTON: 3 right, 8 back, 9 forward)
//   xwheel NAME NOTCHES X Y   (real wheel notches there: positive away from the user)
//
// The plain commands send input the way the window layer receives it from Qt; the x
// commands move the real pointer through xdotool (an X server is needed). KEY is a
// character or one of Up Down Left Right Return Escape Tab Backspace Delete Home End.
#pragma once

#include <string>

class CGalleryPage;
class CWnd;

// Runs the script's commands in order; false with the reason (and its line) in error
// when a command fails or cannot be read.
bool PlayScript(const std::string& path, CWnd* top, CGalleryPage* page, std::string& error);
