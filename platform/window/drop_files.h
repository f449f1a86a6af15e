// Dropped files: the handle that WM_DROPFILES carries and its queries.
#pragma once

#include <string>
#include <vector>

#include "platform/window/wnd_types.h"

// index 0xFFFFFFFF: the number of files. A null buffer: the length of the name (in
// characters, without the terminator). Else copies at most size - 1 characters and a
// terminator and returns the number copied; 0 for an index out of range or a handle
// that was finished.
UINT DragQueryFile(HDROP drop, UINT index, wchar_t* buffer, UINT size);
// The drop point in the client coordinates of the window that got it.
BOOL DragQueryPoint(HDROP drop, POINT* point);
// Frees the handle; a second call does nothing.
void DragFinish(HDROP drop);

namespace platform::window {
HDROP MakeDropHandle(std::vector<std::wstring> paths, POINT point);
}
