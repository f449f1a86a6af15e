/*
 * Links the preset panel to the edit history, the preset manager and the saved settings.
 * LoadPresetSettings has to run before the panels are created, because AddPanelsAboveHistory opens
 * the folder it picked out. Later changes of the edit state reach TakePreviewSource directly,
 * after a timer or through the panel's sourceWanted call, and that method alone decides whether
 * the panel gets a new photo.
 */
#include "app/window/left_panel_global.h"

#include "app/settings/settings_record.h"
#include "editor/presets/preset_title_panel.h"
#include "utils/dictionary.h"

namespace LVCTRL {

CLeftPanel_Global::CLeftPanel_Global(IEditorHost* host, CHistory* edit_history, GlobalPresetManager* preset_manager)
    : CLeftPanelHistoryPage(host, edit_history),
      presets(preset_manager, host),
      edit_history_(edit_history),
      preset_manager_(preset_manager) {
    // TakePreviewSource tests presets.folderName again, so the name must be set before the panel
    // calls this; otherwise the photo stays held.
    presets.sourceWanted = [this] {
        if (source_held_) TakePreviewSource();
    };
}

namespace {

// The name of a folder directly in `root` (empty for any other path).
std::wstring NameInRoot(const std::wstring& path, const std::wstring& root) {
    const size_t slash = path.rfind(L'/');
    // The last slash must sit exactly where the root ends: with root "C:/p", "C:/p/Foo" gives
    // "Foo", while "C:/p/a/Foo" has its last slash further on and gives an empty name.
    if (slash == std::wstring::npos || slash != root.size() || path.compare(0, slash, root) != 0) return {};
    return path.substr(slash + 1);
}

}  // namespace

bool CLeftPanel_Global::AddPanelsAboveHistory() {
    // The accordion owns the title panel from here on.
    if (middle_part.accordion.AddPanel(&presets, localization::dictionary::LookupText(L"IDS_PRESETPANEL_TITLE"), 0,
                                       new CPresetTitlePanel(1, presets.host)) < 0)
        return false;
    if (!reopen_name_.empty()) presets.OpenFolder(reopen_kind_, reopen_name_, L"");
    return true;
}

void CLeftPanel_Global::LoadPresetSettings(const EditorSettings& settings) {
    presets.previewSizeSetting = settings.presetPreviewSize;
    presets.lastImportFolder = settings.presetImportFolder;
    presets.lastExportFolder = settings.presetExportFolder;
    // Only a folder of the user's preset root can be chosen again.
    presets.lastUserFolder = NameInRoot(settings.presetLastUserFolder, preset_manager_->userRoot);
    // The folder open at quit opens again with the panel: one of either root.
    reopen_kind_ = 0;
    reopen_name_ = NameInRoot(settings.presetOpenFolder, preset_manager_->userRoot);
    // The user root is tried first. If neither root matches, the name stays empty and no folder is
    // opened.
    if (reopen_name_.empty()) {
        reopen_kind_ = 1;
        reopen_name_ = NameInRoot(settings.presetOpenFolder, preset_manager_->officialRoot);
    }
    preset_manager_->recentPresets.clear();
    for (const RecentPreset& r : settings.recentPresets) {
        // The cap keeps the entries at the front of the saved list and drops the rest.
        if (preset_manager_->recentPresets.size() == kMaxRecentPresets) break;
        preset_manager_->recentPresets.push_back(RECENT_PRESET{r.official ? 1 : 0, r.folder, r.name});
    }
}

void CLeftPanel_Global::StorePresetSettings(EditorSettings& settings) const {
    settings.presetPreviewSize = presets.previewSizeSetting;
    settings.presetImportFolder = presets.lastImportFolder;
    settings.presetExportFolder = presets.lastExportFolder;
    settings.presetLastUserFolder =
        presets.lastUserFolder.empty() ? std::wstring() : JoinName(preset_manager_->userRoot, presets.lastUserFolder);
    settings.presetOpenFolder =
        presets.folderName.empty()
            ? std::wstring()
            : JoinName(presets.kind == 1 ? preset_manager_->officialRoot : preset_manager_->userRoot, presets.folderName);
    settings.recentPresets.clear();
    for (const RECENT_PRESET& r : preset_manager_->recentPresets)
        settings.recentPresets.push_back(RecentPreset{r.official != 0, r.folder, r.name});
}

void CLeftPanel_Global::FollowEditState(bool at_once) {
    if (!m_hWnd) return;
    // Killing the timer first restarts the wait, so a quick run of history moves ends in one
    // update, and an immediate update leaves no older one pending.
    KillTimer(kPreviewSourceTimer);
    if (at_once)
        TakePreviewSource();
    else
        SetTimer(kPreviewSourceTimer, kPreviewSourceDelayMs);
}

void CLeftPanel_Global::TakePreviewSource() {
    const EDIT_STATE& state = edit_history_->current_state;
    const CImageDataInfo* image = state.working_image.get();
    const int number = image && image->IsValid(true) ? state.image_number : 0;
    // Number 0 (no valid image) is never held, so a close clears the source even while the folder
    // list shows.
    source_held_ = number != 0 && presets.folderName.empty();
    if (source_held_ || number == presets.sourceImageNumber) return;
    // The preview thread may be rendering with the block being replaced.
    presets.PausePreview();
    preview_develop_ = number ? state.develop : DEVELOP_BLOCK();
    // The panel receives a pointer to the member preview_develop_, not to the history's block,
    // which is why the copy above comes first.
    presets.SetPreviewSource(number, number ? image : nullptr, number ? &preview_develop_ : nullptr);
}

void CLeftPanel_Global::OnTimer(UINT_PTR id) {
    if (id != kPreviewSourceTimer) return CLeftPanelHistoryPage::OnTimer(id);
    // Windows timers repeat, so this one is stopped after its first tick.
    KillTimer(id);
    TakePreviewSource();
}

CPresetPreviewPause::CPresetPreviewPause(CLeftPanel_Global* page) : page_(page) {
    if (page_) page_->presets.PausePreview();
}

CPresetPreviewPause::~CPresetPreviewPause() {
    // The window may be gone by the time the command ends, but the page itself must outlive this
    // object.
    if (page_ && page_->presets.m_hWnd) page_->presets.Invalidate(FALSE);
}

}  // namespace LVCTRL
