// The open dialog of the watermark step's pictures (an image frame's, an image layer's):
// asked again until the chosen file decodes into the editor's picture cache, each failure
// named in a message box.
#pragma once

#include <string>

class CWnd;

namespace WatermarkFrame {

// `path` starts the dialog and receives the picture that loaded; `folder` (may be null)
// gives the dialog's first folder and keeps the last chosen file's folder. A choice equal
// to `reload` is read from disk again (an edited file); any other cached one is reused.
// False when the user cancelled.
bool WFChoosePicture(CWnd* owner, std::wstring& path, std::wstring* folder, const std::wstring& reload);

}  // namespace WatermarkFrame
