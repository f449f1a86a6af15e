// The preset panel's record of one global preset's thumbnail. Every global preset holds
// one by shared pointer and its copies share it. The panel writes the geometry on the UI
// thread; the bitmap is shared with the preview thread under the lock: the panel reads
// under LockRead (with a short time-out), the thread and the update command write under
// LockWrite.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/win_types.h"
#include "utils/locks.h"

struct LISTITEM_PRESET {
    int selected = 0;
    RECT itemRect{};   // the grid cell
    RECT imageRect{};  // where the thumbnail is drawn
    RECT nameRect{};   // the name under it, full cell width
    int sourceImageNumber = -1;  // the source the thumbnail was last requested for
    // The thumbnail: premultiplied BGRA, 4 bytes a pixel, rows packed; empty (0 x 0)
    // until rendered.
    std::vector<uint8_t> bitmap;
    int bitmapWidth = 0, bitmapHeight = 0;
    read_wirte_lock lock;

    // Drops the bitmap; the caller holds the write side.
    void ClearBitmap() {
        bitmap.clear();
        bitmap.shrink_to_fit();
        bitmapWidth = bitmapHeight = 0;
    }
};
