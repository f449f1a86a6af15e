// The editor's batch parameters: the batch record plus the names of the edit pane's two
// choices (global adjustments and watermark), in both XML forms and in ".znlvbat"
// presets, so that a preset or batch.xml brings the pane's choices back.
#pragma once

#include <memory>
#include <string>

#include "batch/batch_params.h"
#include "batch/batch_preset.h"

namespace LVCTRL {

// The stored name of the editor's current settings or watermark.
inline constexpr wchar_t kCurrentChoiceName[] = L"<current>";
// The prefix of a global preset of the user's folders ("<user>\folder\name").
inline constexpr wchar_t kUserPresetPrefix[] = L"<user>\\";

class CEditorBatchParams : public CBatchParams {
public:
    // Empty: None; kCurrentChoiceName; else "folder\name" (built-in) or
    // kUserPresetPrefix + "folder\name" (user).
    std::wstring global_preset;
    // Empty: None; kCurrentChoiceName; else the watermark preset's name.
    std::wstring watermark_preset;

    // The base's copy; the names too when the target is an editor record.
    void CopyTo(CBatchParams& target) const override;
    // The base's rules; both names always, from an editor record (else None).
    void AssignFromPreset(const CBatchParams& source) override;
    // The base's elements, then "global_preset" and "watermark_preset" when not empty.
    void WriteXml(TiXmlElement* parent, int presetForm) const override;
    // The base's elements, then both names (an absent element: None).
    void ReadXml(const TiXmlElement* parent, int presetForm) override;
};

// A batch preset whose record is an editor record.
class CEditorBatchPreset : public CBatchPreset {
public:
    CEditorBatchPreset();
};

class CEditorBatchPresets : public CBatchPresets {
public:
    std::unique_ptr<CAdjustmentPreset> CreateItem() override;
};

}  // namespace LVCTRL
