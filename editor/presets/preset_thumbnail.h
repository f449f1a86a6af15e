// What painting does with one preset's thumbnail: show the rendered bitmap when it is
// current, otherwise the placeholder, and ask the preview thread for a stale one. Painting
// waits at most 10 ms for an item's lock and never for a render.
#pragma once

#include <functional>

#include "editor/presets/preset_preview_thread.h"

inline constexpr int kThumbnailLockWaitMs = 10;

// The staleness rule: an item is stale when it was last requested for another source or
// its bitmap does not have the thumbnail size. A stale item gets `request` (with its
// preset) appended to `requests`, its source number set and its bitmap emptied. When the
// bitmap is current, draw is called with its pixels under the item's read lock and the
// result is true; false means: draw the placeholder.
bool PaintPresetThumbnail(GlobalPreset& preset, int source_image_number, int width, int height,
                          const PRESET_PREVIEW_REQUEST& request, PresetRequestList& requests,
                          const std::function<void(const uint8_t* bgra, int width, int height)>& draw);
// Drops an item's bitmap (the update command, and a folder that is closed).
void ReleasePresetThumbnail(GlobalPreset& preset);
