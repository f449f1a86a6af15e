// The editor's batch dialog: the batch dialog with the edit pane at its right edge, the
// editor's parameter record and presets (which carry the pane's choices), the pane's
// image routine as the run's edit step and as the input list's preview effect.
#pragma once

#include <memory>

#include "batch/ui/batch_edit_pane.h"
#include "batch/ui/batch_process_dlg.h"

namespace LVCTRL {

class CBatchDlg : public CBatchProcessDlg {
public:
    static constexpr UINT kEditPane = 1040;

    CBatchEditSettings edit_settings;
    CEditorBatchParams* editor_params;  // the base's parameter record
    CBatchEditParamWnd edit_pane;

    CBatchDlg(CWnd* parent, std::unique_ptr<IBatchEditorHost> host);
    ~CBatchDlg() override;

    int ApplyPreset(const CBatchPreset* preset) override;
    void SaveParamsToPreset(CBatchPreset& preset) override;
    void UpdateControls() override;
    IBatchEditProcessor* EditProcessor() override { return &edit_pane.processor; }

    BOOL OnInitDialog() override;
    void LayoutControls(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    void OnDestroy() override;

private:
    std::unique_ptr<IBatchEditorHost> host_;
    // The pane follows the mode: enabled only in the editing mode.
    void FollowMode();
    void HandMetadataEdits();
};

}  // namespace LVCTRL
