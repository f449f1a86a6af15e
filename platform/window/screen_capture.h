// Letting the UI settle for a while and saving the screen under a window: the automation
// hook's screenshots and the window tools' (UI demo, control gallery).
#pragma once

#include <string>

class QWidget;

// Handles events for about the given time.
void SettleUi(int ms);
// The screen's pixels under the window's frame (or under a child window) into a PNG; says on stdout what it wrote
// (on stderr what it could not).
bool SaveScreenArea(QWidget* frame, const std::string& path);
