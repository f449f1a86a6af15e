// The editing commands that open a dialog before they change the photo.
#include "app/shell/editor_app.h"
#include "app/shell/main_wnd.h"
#include "ui/controls/resize_dialog.h"

namespace LVCTRL {

void CZNLumivueApp::ResizeCommand() {
    if (!document->IsOpen() || !main_window || !main_window->m_hWnd) return;
    const EDIT_STATE& state = document->history.current_state;
    // The proposal is based on the size of before_image when the state holds one, and on the
    // working image otherwise.
    const CImageDataInfo& before = *(state.before_image ? state.before_image : state.working_image);
    EditorSettings& editor = settings.editor;
    const RESIZE_PARAMS proposed = ProposeResizeParams(editor.resizeParams, editor.resizeParamsConfirmed,
                                                       SIZE{before.width, before.height}, state.resolution);
    CResizeDlg dialog(FALSE, &proposed, main_window.get());
    // Any answer but OK leaves the stored parameters and their confirmed flag as they were, so a
    // cancelled dialog does not influence the next proposal.
    if (dialog.DoModal() != IDOK) return;
    editor.resizeParams = dialog.params;
    editor.resizeParamsConfirmed = true;
    document->ResizeImage(editor.resizeParams);
}

}  // namespace LVCTRL
