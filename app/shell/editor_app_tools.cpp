// The application's side of the on-image tools: the tool set made with the main window,
// the toggle commands, the image operations the tools end in, the single view while a
// geometry tool is on, Undo and Redo while liquify is on, and the option panels' help.
#include "app/shell/editor_app.h"
#include "app/shell/main_wnd.h"
#include "app/dialogs/web_pages.h"
#include "platform/thread/message_queue.h"
#include "ui/controls/subpanel.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

// The application whose panels ask for help (the help callback carries no context).
CZNLumivueApp* g_help_app = nullptr;

void OpenSubPanelHelp(CSubPanel* panel) {
    if (!g_help_app || !g_help_app->web_pages) return;
    const wchar_t* section = g_help_app->tool_set ? g_help_app->tool_set->HelpSection(panel) : nullptr;
    if (!section && g_help_app->regional_tools) section = g_help_app->regional_tools->HelpSection(panel);
    WebQuery query;
    if (section) query.emplace_back(L"section", section);
    g_help_app->web_pages->OpenWebPage(L"help", query);
}

}  // namespace

void CZNLumivueApp::CreateImageWndTools() {
    tool_set = std::make_unique<CEditorToolSet>(*this);
    tool_set->ApplyOptions(settings.editor.tools);
    regional_tools = std::make_unique<CRegionalToolSet>(*this);
    regional_tools->ApplyOptions(settings.editor.tools);
    document->bridge.SetToolPreview(tool_set->PreviewStages());
    std::string cache;
    WideToUtf8(folders.cacheFolder, cache);
    tool_set->SetLiquifyFolder(cache);
    tool_set->SetCloneRenderer([this](CImageWnd* wnd, CImageDataInfo* destination, CImageDataInfo* source,
                                      double scale, int x, int y, CImageDataInfo* full_source) {
        RenderEditorImage(wnd, destination, source, scale, x, y, full_source);
    });
    g_help_app = this;
    SetSubPanelHelpFunc(&OpenSubPanelHelp);
}

void CZNLumivueApp::CollectSettings() {
    if (main_window && main_window->m_hWnd) {
        main_window->StoreDockStates();
        main_window->left_panel.global.StorePresetSettings(settings.editor);
    }
    if (regional_tools) regional_tools->StoreOptions(settings.editor.tools);
    if (tool_set) tool_set->StoreOptions(settings.editor.tools);
    if (mask_brush) mask_brush->StoreOptions(settings.editor.tools);
}

void CZNLumivueApp::ToggleTool(WORD id) {
    // The global step's tools and the regional step's mask tools, each only in its step.
    const bool regional = CRegionalToolSet::IsToolCommand(id);
    if (regional ? !regional_tools : !tool_set) return;
    const auto is_on = [this](WORD command) {
        if (CRegionalToolSet::IsToolCommand(command)) return regional_tools && regional_tools->IsOn(command);
        return CEditorToolSet::IsToolCommand(command) && tool_set && tool_set->IsOn(command);
    };
    // A tool switches on only over a photo in its step; off, always.
    if (!is_on(id) && (!document->IsOpen() || document->edit_step != (regional ? 1 : 0) || !MainImageWnd())) return;
    if (regional) regional_tools->Toggle(id);
    else tool_set->Toggle(id);
    for (auto& [command, on] : tool_states) {
        if (!CEditorToolSet::IsToolCommand(command) && !CRegionalToolSet::IsToolCommand(command)) continue;
        on = is_on(command) ? 1 : 0;
        document->bridge.SetToolOn(command, on != 0);
    }
}

CImageWnd* CZNLumivueApp::MainImageWnd() {
    return main_window && main_window->HasImage() ? main_window->MainImageWnd() : nullptr;
}

CRightPanel_Regional* CZNLumivueApp::RegionalPage() {
    return main_window ? &main_window->right_panel.regional : nullptr;
}

void CZNLumivueApp::RunImageOperation(IMAGE_OPERATION_REQUEST& request) { document->ApplyImageOperation(request); }

// The liquify tool tells of a finished stroke before it stores the stroke's state, and
// a toggle before the tool-state map follows: the buttons are refreshed afterwards.
void CZNLumivueApp::ToolStateChanged() {
    platform::PostThreadMessage(platform::GetCurrentThreadId(), WM_LV_APP_TOOL_STATE, 0, 0);
}

void CZNLumivueApp::MarkModified() {
    if (document->IsOpen()) document->SetModified(true);
}

bool CZNLumivueApp::LiquifyHasChanges() const { return tool_set && tool_set->LiquifyStates() > 1; }

void CZNLumivueApp::UndoRedo(WORD id) {
    if (document->edit_step <= 1 && tool_set && tool_set->StepLiquify()) {
        ToolStateChanged();
        return;
    }
    document->StepHistory(id == ID_LV_EDIT_UNDO ? -1 : -2);
}

bool CZNLumivueApp::LeaveToolsForHistory() {
    if (tool_set && tool_set->LiquifyHasChanges()) {
        const int answer = MessageBox(localization::dictionary::LookupText(L"IDS_MSG_LEAVE_LIQUIFY"),
                                      MB_YESNOCANCEL | MB_ICONQUESTION, nullptr);
        if (answer == IDCANCEL) return false;
        if (answer == IDNO) tool_set->DropLiquifyChanges();
    }
    SwitchOffTools();
    return true;
}

void CZNLumivueApp::ForceSingleView(int on) {
    if (main_window) main_window->ForceSingleView(on);
}

}  // namespace LVCTRL
