// What the window tools (the UI demo, the control gallery) do around their windows:
// let the UI settle for a while, and save the screen under a window.
#pragma once

#include <string>

class QWidget;

// Handles events for about the given time.
void SettleUi(int ms);
// The screen's pixels under the window's frame (or under a child window) into a PNG; says on stdout what it wrote
// (on stderr what it could not).
bool SaveScreenArea(QWidget* frame, const std::string& path);
