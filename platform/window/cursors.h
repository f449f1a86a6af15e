// Cursors: the standard shapes, cursors made from pixels, and the current cursor.
// SetCursor changes the shape at once, for the whole application, as on Windows;
// windows set theirs when they get WM_SETCURSOR. A cursor larger than the platform
// shows (a big brush ring) is drawn over the window under the pointer instead, at the
// pointer and following it, while the pointer itself is hidden; it goes when the
// cursor changes or the pointer leaves the program's windows.
#pragma once

#include <cstdint>

#include "platform/window/wnd_types.h"

class QCursor;

// The name of a numbered resource, as Win32 forms it (the low 16 bits of the number).
inline const wchar_t* MAKEINTRESOURCE(unsigned id) { return reinterpret_cast<const wchar_t*>(uintptr_t{id & 0xFFFF}); }

inline const wchar_t* const IDC_ARROW = reinterpret_cast<const wchar_t*>(32512);
inline const wchar_t* const IDC_IBEAM = reinterpret_cast<const wchar_t*>(32513);
inline const wchar_t* const IDC_WAIT = reinterpret_cast<const wchar_t*>(32514);
inline const wchar_t* const IDC_CROSS = reinterpret_cast<const wchar_t*>(32515);
inline const wchar_t* const IDC_UPARROW = reinterpret_cast<const wchar_t*>(32516);
inline const wchar_t* const IDC_SIZENWSE = reinterpret_cast<const wchar_t*>(32642);
inline const wchar_t* const IDC_SIZENESW = reinterpret_cast<const wchar_t*>(32643);
inline const wchar_t* const IDC_SIZEWE = reinterpret_cast<const wchar_t*>(32644);
inline const wchar_t* const IDC_SIZENS = reinterpret_cast<const wchar_t*>(32645);
inline const wchar_t* const IDC_SIZEALL = reinterpret_cast<const wchar_t*>(32646);
inline const wchar_t* const IDC_NO = reinterpret_cast<const wchar_t*>(32648);
inline const wchar_t* const IDC_HAND = reinterpret_cast<const wchar_t*>(32649);
inline const wchar_t* const IDC_APPSTARTING = reinterpret_cast<const wchar_t*>(32650);
inline const wchar_t* const IDC_HELP = reinterpret_cast<const wchar_t*>(32651);

// A standard cursor, or a cursor resource of the program: "cursor_<id>[<dpi>].png" of
// the resource folder at the DPI step of the primary monitor (the greatest not above its
// DPI, else the smallest there is), with the hot spot the image's "HotSpot" text gives
// ("x,y"; the centre without one). Shared: the same handle for every load. Null when
// neither exists. The instance is ignored.
HCURSOR LoadCursor(HINSTANCE instance, const wchar_t* id);
// A cursor of premultiplied BGRA pixels with its hot spot; null for bad input. Sides
// above 256 pixels make a cursor drawn over the window (see above).
HCURSOR CreateCursorFromPixels(const uint8_t* pixels, int width, int height, int stride, int hot_x, int hot_y);
BOOL DestroyCursor(HCURSOR cursor);
// Shows the cursor (null hides it); returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

namespace platform::window {
// The Qt cursor of a handle; null for an unknown handle.
const QCursor* QtCursor(HCURSOR cursor);
// A widget of Qt's own is under the pointer: its own cursor shows.
void ShowWidgetCursor(const QCursor& cursor);
// The pointer moved or went to another window: a cursor drawn over the window follows
// it, or goes when no window of the program is under the pointer.
void PlaceCursorOverlay();
}  // namespace platform::window
