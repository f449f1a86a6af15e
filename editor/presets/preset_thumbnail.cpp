/*
 * Chooses between drawing the stored bitmap and asking for a new one; the request goes into the
 * caller's list, not straight to the preview thread.
 */
#include "editor/presets/preset_thumbnail.h"

bool PaintPresetThumbnail(GlobalPreset& preset, int source_image_number, int width, int height,
                          const PRESET_PREVIEW_REQUEST& request, PresetRequestList& requests,
                          const std::function<void(const uint8_t* bgra, int width, int height)>& draw) {
    LISTITEM_PRESET& item = *preset.listItem;
    // The preview thread holds the lock only to test or store a bitmap; a busy item shows
    // its placeholder this time.
    if (item.lock.LockRead(kThumbnailLockWaitMs) != 0) return false;
    const bool stale =
        item.sourceImageNumber != source_image_number || item.bitmapWidth != width || item.bitmapHeight != height;
    if (!stale && draw) draw(item.bitmap.data(), item.bitmapWidth, item.bitmapHeight);
    // Given up before ReleasePresetThumbnail, which takes the write lock of the same item.
    item.lock.UnlockRead();
    if (!stale) return true;
    PRESET_PREVIEW_REQUEST entry = request;
    entry.preset = &preset;
    requests.push_back(entry);
    item.sourceImageNumber = source_image_number;
    // CPresetPreviewThread::RenderEntry skips an item whose bitmap is not empty, so without this
    // the stale picture would stay.
    ReleasePresetThumbnail(preset);
    return false;
}

void ReleasePresetThumbnail(GlobalPreset& preset) {
    LISTITEM_PRESET& item = *preset.listItem;
    item.lock.LockWrite(-1);
    item.ClearBitmap();
    item.lock.UnlockWrite();
}
