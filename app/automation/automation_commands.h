// The requests of the automation hook (automation_server.h) and their JSON answers:
//   dump          the main window's tree, its menus as they show when opened, the menu
//                 open on the screen, the modal dialog in front (with a message box's
//                 text), the tooltip showing, the window with the keyboard focus and the editor's state
//                 (with the mask list); the batch dialog's parameters, place and list
//                 once File > Batch has made it
//   command ID    posts the command to the main window as a menu would
//   close         posts WM_CLOSE to the main window as the desktop's logout does (also
//                 while the window is disabled)
//   dialog ID     ends the modal dialog in front as its button ID would
//   metadata PATHS  the metadata dialog over the tab-separated files (edit-metadata command)
//   mask OP [TEXT]  a mask step (history operation OP, TEXT a new name) as the mask
//                 panel asks for it
//   idle          answers once what is queued has been handled
//   repaint       every window of the main window paints itself whole (what the screen
//                 shows when nothing is left stale)
//   screenshot PATH  the screen under the main window (open menus included) as a PNG
// Anything else is answered {"error": ...}.
#pragma once

#include <string>

namespace LVCTRL {

class CZNLumivueApp;

std::string HandleAutomationRequest(CZNLumivueApp& app, const std::string& request);

}  // namespace LVCTRL
