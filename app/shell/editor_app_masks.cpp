// The application's side of the regional step's masks: the single entry of every mask
// step, the feather command and the region tools' results, each handed to the document.
#include "app/shell/editor_app.h"
#include "app/shell/main_wnd.h"
#include "editor/history_operations.h"
#include "ui/controls/text_input_dialog.h"
#include "utils/dictionary.h"
#include "utils/text_format.h"

namespace LVCTRL {

void CZNLumivueApp::UpdateRegionMask(int operation, std::shared_ptr<CSelectedRegion> region,
                                     const std::wstring& text) {
    document->UpdateRegionMask(operation, std::move(region), text);
}

void CZNLumivueApp::FeatherRadiusCommand() {
    if (!document->IsOpen() || document->edit_step != 1) return;
    CTextInputDlg dialog;
    dialog.title = std::wstring(localization::dictionary::LookupText(L"IDS_RADIUS")) + L"[0.1-1000]";
    dialog.initial_text = localization::FormatText(L"%.1f", {settings.editor.featherRadius});
    dialog.cancel_when_unchanged = 0;  // the same radius again feathers again
    if (dialog.DoModal() != IDOK) return;
    settings.editor.featherRadius = CEditorDocument::ParseFeatherRadius(dialog.text);
    document->UpdateRegionMask(HISTORY_MASK_FEATHER, nullptr, localization::dictionary::LookupText(L"IDS_FEATHER"));
}

void CZNLumivueApp::ToggleMaskOverlay() {
    SetMaskOverlayShown(MaskOverlayShown() ? 0 : 1);
    if (main_window) main_window->right_panel.regional.mask_panel.mask.ShowOverlaySwitch();
    RenderMainView();
}

bool CZNLumivueApp::OnGradientCreated(const GRADIENT_MASK_REQUEST& gradient) {
    return document->OnGradientCreated(gradient);
}

bool CZNLumivueApp::OnLassoCreated(const LASSO_RESULT& lasso) { return document->OnLassoCreated(lasso); }

bool CZNLumivueApp::OnQuickSelectCreated(int mode, QUICKSELECT_MASK_REQUEST request) {
    return document->OnQuickSelectCreated(mode, request);
}

}  // namespace LVCTRL
