// File > Batch: the one batch dialog of the application, made on first use with the
// batch presets and the settings of batch.xml, run modally, and its settings written back
// to batch.xml after every run. The dialog's edit pane reads the editor through a host.
#include <tinyxml.h>

#include <memory>

#include "app/shell/editor_app.h"
#include "app/dialogs/web_pages.h"
#include "app/shell/main_wnd.h"
#include "batch/batch_settings_file.h"
#include "batch/ui/editor_batch_dlg.h"
#include "utils/xml_file.h"
#include "watermark/presets/wf_presets_manager.h"

namespace LVCTRL {
namespace {

// The editor as the batch edit pane sees it: the open photo's adjustments and design,
// the preset managers and the temporary folder.
class CEditorBatchHost : public IBatchEditorHost {
public:
    explicit CEditorBatchHost(CZNLumivueApp& app) : app_(app) {}
    bool ImageOpen() const override { return app_.document && app_.document->IsOpen(); }
    void CurrentSettings(GlobalAdjustments& out) const override {
        if (app_.document) out = app_.document->settings;
    }
    void CurrentWatermark(WatermarkFrame::WF_SETTINGS& out) const override {
        if (app_.document) out = app_.document->wm_history.current;
    }
    GlobalPresetManager* GlobalPresets() const override { return app_.preset_manager.get(); }
    WatermarkFrame::CWFPresetsManager* WatermarkPresets() const override { return &WatermarkFrame::WFPresetsManager(); }
    std::wstring TempFolder() const override { return app_.folders.tempFolder; }

private:
    CZNLumivueApp& app_;
};

}  // namespace

CBatchProcessDlg& CZNLumivueApp::BatchDialog() {
    if (batch_dialog) return *batch_dialog;
    batch_dialog = std::make_unique<CBatchDlg>(main_window.get(), std::make_unique<CEditorBatchHost>(*this));
    CBatchProcessDlg& dialog = *batch_dialog;
    dialog.presets_manager.LoadPresets(folders);
    const std::unique_ptr<TiXmlElement> root(LoadXmlFromFile(folders.batchSettingsPath.c_str()));
    if (root && root->ValueStr() == kBatchSettingsRoot) dialog.LoadSettings(root.get());
    // The automation's scripted path answers the folder picker as it answers the file dialogs.
    dialog.answer_folder = [this](std::wstring& folder) {
        if (scripted_file_path.empty()) return false;
        folder.swap(scripted_file_path);
        scripted_file_path.clear();
        return true;
    };
    dialog.help_command = [this] {
        if (web_pages) web_pages->OpenWebPage(L"help", {{L"section", L"batch"}});
    };
    return dialog;
}

void CZNLumivueApp::BatchCommand(const std::vector<std::wstring>* files) {
    CBatchProcessDlg& dialog = BatchDialog();
    dialog.RunModal(files);
    TiXmlElement root(kBatchSettingsRoot);
    dialog.SaveSettings(&root);
    SaveXmlToFile(&root, folders.batchSettingsPath.c_str());
}

}  // namespace LVCTRL
