// The records of the folder strip: one cell, one history entry, and the notification
// codes the strip sends its parent. Window-free: the strip window adds the label layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "browser/thumbnail_thread.h"
#include "platform/base/win_types.h"

namespace LVCTRL {

// WM_NOTIFY codes of the folder strip (control id 1005) to its parent.
enum : UINT {
    FPLN_FOLDERCHANGED = 0x78,
    FPLN_ITEMSCHANGED = 0x79,
    FPLN_OPENITEM = 0x7A,
    FPLN_HOTCHANGED = 0x7B,
    FPLN_SELCHANGED = 0x7C,
    FPLN_CONTEXTMENU = 0x7D,
    FPLN_ITEMCOMMAND = 0x7E,
};

// The listing of the computer root: "/", the home folder and the user's mounts.
inline constexpr const wchar_t* kComputerFolder = L"<COMPUTER>";
// The name of the up-level cell.
inline constexpr const wchar_t* kUpLevelName = L"<..>";

// One cell of the strip. `name` is the name inside the listed folder as the system's
// wide string (bytes that are not UTF-8 travel escaped, so it names the file exactly);
// at the computer root it is the folder's absolute path. `display_text` is what is shown.
struct LISTITEM {
    int kind = 0;      // 1 folder-like (the up-level cell, a folder, a root entry), 0 file
    int up_level = 0;  // 1 only for the up-level cell
    int raw = 0;       // 1 for a camera raw extension
    std::wstring name;
    std::wstring display_text;
    int selected = 0;
    // The cell's identity for the thumbnail thread: a new cell never reuses an old one's.
    uint64_t serial = NextItemSerial();
    std::shared_ptr<const THUMBNAIL_IMAGE> thumbnail;  // null until the thumbnail thread delivers one
    FILE_STAMP thumbnail_stamp;  // the file's stamp read before that thumbnail was decoded; 0 = none

    static uint64_t NextItemSerial();
};

// One visited folder, and the cell that had the focus when it was left.
struct HISTORY_ITEM {
    std::wstring folder;
    std::ptrdiff_t anchor_index = -1;
    int anchor_selected = 0;
};

}  // namespace LVCTRL
