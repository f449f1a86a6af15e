// What the watermark preset manager needs of the editor: the watermark history's current
// model, applying a preset or clearing the design as one history step, and the preset
// list following a change of the folder. UI thread.
#pragma once

#include "watermark/presets/wf_presets_manager.h"

namespace LVCTRL {

class CZNLumivueApp;

class CWatermarkPresetHost : public WatermarkFrame::IWFPresetHost {
public:
    explicit CWatermarkPresetHost(CZNLumivueApp& app) : app_(app) {}

    const WatermarkFrame::WF_SETTINGS& CurrentModel() const override;
    void ApplyPresetModel(const WatermarkFrame::WF_SETTINGS& model, const std::wstring& preset_name) override;
    void ClearCurrentModel() override;
    void PresetsChanged() override;

private:
    CZNLumivueApp& app_;
};

}  // namespace LVCTRL
