// The edit settings of the editor's batch edit pane: the global adjustments, the
// watermark and frame design (with full-size and preview pictures) and the batch's
// metadata edits, behind one lock and a change stamp. The UI thread changes them; the
// batch task's threads and the input list's thumbnail thread take copies. The pane's
// enabled state and whether anything edits are atomic flags, so worker threads never
// ask a window.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "editor/presets/adjustment_preset.h"
#include "imagefile/metadata_edit.h"
#include "watermark/render/image_cache.h"
#include "watermark/wf_model.h"

namespace LVCTRL {

// The name every chosen adjustment set carries.
inline constexpr wchar_t kBatchEditPresetName[] = L"#Current Settings#";

// A private copy of the settings.
struct BATCH_EDIT_SETTINGS {
    GlobalPreset preset;
    WatermarkFrame::WF_SETTINGS model;          // full-size pictures
    WatermarkFrame::WF_SETTINGS preview_model;  // preview pictures
    ImageFile::MetadataModifyItems metadata{};  // owned

    BATCH_EDIT_SETTINGS();
    ~BATCH_EDIT_SETTINGS();
    BATCH_EDIT_SETTINGS(const BATCH_EDIT_SETTINGS&) = delete;
    BATCH_EDIT_SETTINGS& operator=(const BATCH_EDIT_SETTINGS&) = delete;
    void CopyFrom(const BATCH_EDIT_SETTINGS& other);
};

// The groups the pane's steppers write: the amount, every basic and every levels value,
// the other words as given.
PRESET_GROUPS BatchStepperGroups(PRESET_GROUPS groups);
// "#Empty Settings#": no auto white balance, the stepper groups at their defaults. What
// None and Reset all choose, and what counts as no adjustment at all.
const GlobalPreset& BatchEmptyPreset();
// The preset edits nothing: auto white balance off as the empty preset's, the same
// groups, equal settings.
bool IsEmptyBatchPreset(const GlobalPreset& preset);
// preset = (kBatchEditPresetName, settings, groups, autoWB), only the groups copied.
void SetBatchEditPreset(GlobalPreset& preset, const GlobalAdjustments& settings, const PRESET_GROUPS& groups,
                        bool autoWB);

class CBatchEditSettings {
public:
    CBatchEditSettings();

    // Copies the settings into `out` under the lock; the stamp they had.
    uint32_t Get(BATCH_EDIT_SETTINGS& out) const;
    // Runs change(settings) under the lock, then bumps the stamp. The new stamp.
    uint32_t Change(const std::function<void(BATCH_EDIT_SETTINGS&)>& change);
    // Stores the metadata edits (null: none), whatever the pane's state, so that a text
    // watermark shows them after a mode switch. True when they can show (the design has
    // a layer): the stamp was bumped and previews should be redrawn.
    bool SetMetadataEdits(const ImageFile::MetadataModifyItems* edits);
    uint32_t Stamp() const;

    // The pane is enabled (editing mode); set by the UI thread.
    void SetEnabled(bool on) { enabled_ = on; }
    bool Enabled() const { return enabled_; }
    // Enabled, and the adjustments are not empty or the design draws anything. Any thread.
    bool HasAnyEdit() const { return enabled_ && edits_; }

    // Cache A serves the previews' watermark-only path, cache B the developed previews
    // and the full-size render; each render holds its cache's lock.
    WatermarkFrame::CWFImageCache& PreviewCache() { return cache_a_; }
    WatermarkFrame::CWFImageCache& RenderCache() { return cache_b_; }
    void ClearCaches();

private:
    mutable std::mutex lock_;
    BATCH_EDIT_SETTINGS live_;
    uint32_t stamp_ = 0;
    std::atomic<bool> enabled_{false};
    std::atomic<bool> edits_{false};
    WatermarkFrame::CWFImageCache cache_a_, cache_b_;
};

}  // namespace LVCTRL
