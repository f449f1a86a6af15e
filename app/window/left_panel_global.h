// The left panel's page of the global step: the histogram block on top, the preset panel
// under its title bar and the history list below it.
//
// The preset thumbnails follow the photo: at once after an open, an image operation or
// a close, and 500 ms after the user stopped moving through the history (so that undo
// and redo stay quick). The panel renders from its own copy of the edit state's develop
// block, because the history replaces the current state while the preview thread reads.
// While the panel lists its folders no thumbnail shows: the photo is held back until a
// folder opens, so an open does not reduce it for nothing.
#pragma once

#include "app/window/left_panel_page.h"
#include "editor/edit_state.h"
#include "editor/history.h"
#include "editor/presets/preset_panel.h"

namespace LVCTRL {

struct EditorSettings;

class CLeftPanel_Global : public CLeftPanelHistoryPage {
public:
    static constexpr UINT_PTR kPreviewSourceTimer = 101;
    static constexpr UINT kPreviewSourceDelayMs = 500;

    CPresetPanel presets;

    // The history is the application's edit history; the manager the application's
    // global presets (neither owned).
    CLeftPanel_Global(IEditorHost* host, CHistory* edit_history, GlobalPresetManager* preset_manager);

    // The preset panel's remembered choices: taken before the panel is created, given
    // back when the window closes. The last user folder and the open one are kept as
    // paths; the open one opens again when the panel is created.
    void LoadPresetSettings(const EditorSettings& settings);
    void StorePresetSettings(EditorSettings& settings) const;

    // The thumbnails' source follows the current edit state: at once (open, close, an
    // image operation) or after a pause (history moves).
    void FollowEditState(bool at_once);

protected:
    bool AddPanelsAboveHistory() override;
    void OnTimer(UINT_PTR id) override;

private:
    void TakePreviewSource();

    CHistory* edit_history_;
    GlobalPresetManager* preset_manager_;
    int reopen_kind_ = 1;      // of the folder to open with the panel: 1 official, 0 user
    std::wstring reopen_name_;  // empty: the folder list
    DEVELOP_BLOCK preview_develop_;  // what the preview thread renders with
    bool source_held_ = false;        // the current photo waits for a folder to open
};

// Holds the preset thumbnails back while an application command runs (it has the
// processor to itself and may change what they are made from); they go on with the
// panel's next paint.
class CPresetPreviewPause {
public:
    explicit CPresetPreviewPause(CLeftPanel_Global* page);
    ~CPresetPreviewPause();
    CPresetPreviewPause(const CPresetPreviewPause&) = delete;
    CPresetPreviewPause& operator=(const CPresetPreviewPause&) = delete;

private:
    CLeftPanel_Global* page_;
};

}  // namespace LVCTRL
