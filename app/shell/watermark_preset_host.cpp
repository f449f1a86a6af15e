/*
 * Connects the preset manager to the document's watermark history and the preset list, telling the
 * application after each recorded step that the model was replaced.
 */
#include "app/shell/watermark_preset_host.h"

#include "app/shell/editor_app.h"
#include "app/shell/main_wnd.h"
#include "watermark/history/wf_history.h"
#include "watermark/ui/wf_history_panel.h"

namespace LVCTRL {

const WatermarkFrame::WF_SETTINGS& CWatermarkPresetHost::CurrentModel() const {
    return app_.document->wm_history.current;
}

void CWatermarkPresetHost::ApplyPresetModel(const WatermarkFrame::WF_SETTINGS& model, const std::wstring& name) {
    WatermarkFrame::WFRecordChange(WatermarkFrame::WF_OP_APPLY_PRESET, name, &model);
    app_.WatermarkModelReplaced();
}

void CWatermarkPresetHost::ClearCurrentModel() {
    // Cleared in place before recording, because this WFRecordChange call is given no model,
    // unlike the one in ApplyPresetModel.
    WatermarkFrame::WFClearModel(app_.document->wm_history.current);
    WatermarkFrame::WFRecordChange(WatermarkFrame::WF_OP_CLEAR_ALL, L"");
    app_.WatermarkModelReplaced();
}

void CWatermarkPresetHost::PresetsChanged() {
    // Without a main window or a created list there is nothing to reload.
    if (app_.main_window && app_.main_window->left_panel.watermark.presets.m_hWnd)
        app_.main_window->left_panel.watermark.presets.ReloadList(true);
}

}  // namespace LVCTRL
