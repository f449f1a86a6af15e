// File > Batch: the one batch dialog of the application, made on first use with the
// batch presets and the settings of batch.xml, run modally, and its settings written back
// to batch.xml after every run.
#include <tinyxml.h>

#include <memory>

#include "app/shell/editor_app.h"
#include "app/dialogs/web_pages.h"
#include "app/shell/main_wnd.h"
#include "batch/batch_settings_file.h"
#include "batch/ui/batch_process_dlg.h"
#include "utils/xml_file.h"

namespace LVCTRL {

CBatchProcessDlg& CZNLumivueApp::BatchDialog() {
    if (batch_dialog) return *batch_dialog;
    batch_dialog = std::make_unique<CBatchProcessDlg>(main_window.get());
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
