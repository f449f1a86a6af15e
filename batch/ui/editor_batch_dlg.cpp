/*
 * Extends the batch process dialog with an edit pane on its right and lets the input list preview
 * what the pane does to each picture. Dialog and pane share one parameter record, owned by the
 * base class and reached here through a typed pointer. Mode changes pass from the base's commands
 * to the pane's enabled state, and metadata edits pass to its settings. A parameter message
 * empties the thumbnails and asks the list to make them again with the new settings.
 */
#include "batch/ui/editor_batch_dlg.h"

#include <mutex>

#include "batch/ui/list_preview_effect.h"
#include "imageprocess/builtin_profiles.h"
#include "ui/framework/layout_helpers.h"

namespace LVCTRL {
namespace {

namespace cp = ImageProcess::ColorProfile;

// The slot keeps ownership. The returned pointer is only a typed view of the same record and stays
// valid until the slot is given another one.
CEditorBatchParams* MakeEditorParams(std::unique_ptr<CBatchParams>& slot) {
    auto params = std::make_unique<CEditorBatchParams>();
    CEditorBatchParams* raw = params.get();
    slot = std::move(params);
    return raw;
}

}  // namespace

// The base is built first, so its params slot exists when MakeEditorParams fills it. The pane
// takes a reference to that record, so editor_params must stay declared before edit_pane in the
// class.
CBatchDlg::CBatchDlg(CWnd* parent, std::unique_ptr<IBatchEditorHost> host)
    : CBatchProcessDlg(parent), editor_params(MakeEditorParams(params)), edit_pane(edit_settings, *editor_params),
      host_(std::move(host)) {
    edit_pane.child.host = host_.get();
    presets_manager.presets = std::make_unique<CEditorBatchPresets>();
}

CBatchDlg::~CBatchDlg() = default;

BOOL CBatchDlg::OnInitDialog() {
    const BOOL result = CBatchProcessDlg::OnInitDialog();
    RECT client{};
    GetClientRect(&client);
    edit_pane.Create(client.right, 0, client.bottom, this, kEditPane);
    SetWndTreeFont(&edit_pane, TRUE);
    // Mode and metadata are otherwise handed over only when they change, so the pane must be given
    // the starting state here.
    FollowMode();
    HandMetadataEdits();
    // Thumbnails show the edits while the dialog is open.
    SetListPreviewEffect([this](CImageDataInfo& picture, const ImageFile::IMAGE_FILE_DATA& record, int large) {
        // Returning early leaves the picture as it came, so the list shows it unedited.
        if (!params->preview_effect) return;
        const cp::Profile& profile =
            record.colorProfile.IsValid() ? record.colorProfile : cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_SRGB);
        // Tells the edit step how far the thumbnail is reduced: a 400 pixel wide preview of a 4000
        // pixel wide file gives 0.1. A record without a width counts as full size.
        const double scale = record.width > 0 ? double(picture.width) / record.width : 1.0;
        CImageDataInfo edited;
        if (edit_pane.processor.ProcessBatchImage(edited, picture, profile, scale, record, 0, large) == 0 ||
            !edited.IsValid(true))
            return;
        if (edited.storage == picture.storage) picture.Swap(edited);
        else picture.CopyFrom(edited);
    });
    // The pane widens the dialog: a size kept from before it may be too narrow now.
    MINMAXINFO limits{};
    OnGetMinMaxInfo(&limits);
    RECT frame{};
    GetWindowRect(&frame);
    if (frame.right - frame.left < limits.ptMinTrackSize.x)
        SetWindowPos(nullptr, 0, 0, limits.ptMinTrackSize.x, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Relayout();
    return result;
}

void CBatchDlg::OnDestroy() {
    // The effect captures this dialog, so it is taken out before the base tears the window down.
    SetListPreviewEffect(nullptr);
    CBatchProcessDlg::OnDestroy();
}

void CBatchDlg::LayoutControls(int cx, int cy, ThemeFontSet* fs) {
    // Until the pane has a window, the base lays out the full width.
    if (!edit_pane.m_hWnd) return CBatchProcessDlg::LayoutControls(cx, cy, fs);
    const int m = fs->metrics[11], width = edit_pane.GetPreferredWidth(fs);
    // With cx 1000, a pane of 300 and a margin of 10, the base gets 690 and the pane runs from 690
    // to 990.
    CBatchProcessDlg::LayoutControls(cx - width - m, cy, fs);
    edit_pane.MoveWindow(cx - m - width, m, width, std::max(1, cy - 2 * m), TRUE);
}

void CBatchDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
    CBatchProcessDlg::OnGetMinMaxInfo(info);
    // Adds the same width that LayoutControls takes from the base, so the base's own minimum still
    // fits beside the pane.
    if (edit_pane.m_hWnd)
        info->ptMinTrackSize.x += edit_pane.GetPreferredWidth(dpi_context.font_set) + dpi_context.font_set->metrics[11];
}

void CBatchDlg::UpdateControls() {
    CBatchProcessDlg::UpdateControls();
    FollowMode();
}

void CBatchDlg::FollowMode() {
    if (!edit_pane.m_hWnd) return;
    const bool editing = params->mode == 2;
    edit_pane.EnableWindow(editing);
    edit_pane.child.EnableWindow(editing);
    edit_settings.SetEnabled(editing);
}

// The pane keeps the edits whatever its state, for the text watermarks' tokens.
void CBatchDlg::HandMetadataEdits() {
    // Null means no edits while metadata is switched off. A nonzero result posts the parameter
    // message, which renews the thumbnails.
    if (edit_settings.SetMetadataEdits(params->metadata_enable ? &params->metadata_items : nullptr))
        PostMessage(WM_LV_BATCH_PARAMSCHANGED, 0, 0);
}

BOOL CBatchDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const BOOL result = CBatchProcessDlg::OnCommand(wParam, lParam);
    const UINT id = LOWORD(wParam);
    // Runs after the base, which has handled the click by then. The range test needs the mode ids
    // to stay consecutive.
    if (id >= kModeConvert && id <= kModeEdit) FollowMode();
    if (id == kMetadataCheck || id == kMetadataButton) HandMetadataEdits();
    return result;
}

LRESULT CBatchDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LV_BATCH_PARAMSCHANGED && list.m_hWnd) {
        // The thumbnails in view are made again with the new settings.
        {
            // The list's worker reads the items under this lock. An emptied thumbnail is what
            // makes the worker treat an item as wanted, so clearing must come before
            // RefreshPreviews.
            std::lock_guard<std::recursive_mutex> hold(list.items_lock);
            for (auto& item : list.items.order) item->thumb.clear();
        }
        list.RefreshPreviews();
        list.Invalidate(FALSE);
        return 0;
    }
    return CBatchProcessDlg::WindowProc(message, wParam, lParam);
}

int CBatchDlg::ApplyPreset(const CBatchPreset* preset) {
    const int result = CBatchProcessDlg::ApplyPreset(preset);
    // The names are read from the shared record, so the pane's selections are updated only after
    // the base reports success.
    if (result && edit_pane.child.m_hWnd) {
        edit_pane.child.SelectGlobalPresetByName(editor_params->global_preset, false);
        edit_pane.child.SelectWatermarkPresetByName(editor_params->watermark_preset, false);
        HandMetadataEdits();
    }
    return result;
}

void CBatchDlg::SaveParamsToPreset(CBatchPreset& preset) {
    // A preset with no record, or one of another type, gets a new editor record, so that the copy
    // has room for the editor's own fields.
    if (!dynamic_cast<CEditorBatchParams*>(preset.params.get())) preset.params = std::make_unique<CEditorBatchParams>();
    params->CopyTo(*preset.params);
}

}  // namespace LVCTRL
