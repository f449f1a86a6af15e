// The editor's application: CLumivueApp with the editor's main window, its shortcuts per
// edit step, its commands and the hand-over from a later start.
//
// The document (opening, saving, the history), the worker and the tips, about and share
// dialogs plug in here as they are built: OpenImageFile, ConfirmCloseDocument and
// CloseImage are the seams of the document, OnShowTips the one of the tips dialog.
#pragma once

#include <memory>

#include "app/command_ids.h"
#include "app/lumivue_app.h"
#include "app/work_thread.h"

namespace LVCTRL {

class CHelpDlg;
class CMainWnd;

class CZNLumivueApp : public CLumivueApp {
public:
    int edit_step = -1;  // -1 no image, 0 global, 1 regional, 2 watermark and frame
    std::wstring open_file;  // the photo shown (empty: none)
    std::vector<std::wstring> open_requests;  // every path an open was asked for, in order
    std::unique_ptr<CMainWnd> main_window;
    CWorkThread worker;

    CZNLumivueApp();
    ~CZNLumivueApp() override;

    bool HasBatchProcessing() override { return true; }
    void OnAppCommand(WORD id) override;
    bool ActivateFromSecondInstance(const std::vector<std::string>& args) override;
    CWorkThread* GetWorkThread() override { return &worker; }
    bool ShouldShowSharePrompt() override;
    bool CreateMainWindow() override;
    void DestroyMainWindow() override;
    void BuildAcceleratorTable() override;
    void OnThreadMessage(const MSG& msg) override;

    // Opens the photo at the path (an empty path asks with the open dialog). Until the
    // document is built it checks the file as opening will and reports what it finds.
    void OpenImageFile(const std::wstring& path);
    // Whether the main window may close: asks about unsaved changes (Yes saves).
    bool ConfirmCloseDocument();
    void CloseImage();

    // F1 and the start-up request: the help and tips dialog.
    void OnShowTips();
    bool TipsShown() const;
    void ShowAbout();

private:
    std::unique_ptr<CHelpDlg> help_dialog_;
    // Panels: the left and right bars (312) or all four (313) shown or hidden together.
    void TogglePanels(bool all);
};

}  // namespace LVCTRL
