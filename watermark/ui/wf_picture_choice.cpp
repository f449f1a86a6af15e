/*
 * Asks for a picture and loads it into the editor's cache, looping through dialog and error
 * message until a file loads or the user cancels. The caller's path changes only on success, while
 * the folder follows every file chosen.
 */
#include "watermark/ui/wf_picture_choice.h"

#include "platform/window/cursors.h"
#include "ui/framework/file_dialogs.h"
#include "ui/framework/file_helpers.h"
#include "ui/framework/message_box.h"
#include "watermark/render/image_cache.h"
#include "watermark/ui/wf_panel_base.h"

namespace WatermarkFrame {

namespace {

constexpr UINT kPictureFormats = 25;  // JPEG, PNG and BMP

bool AskForPicture(std::wstring& path, const std::wstring& folder) {
    const WF_PANEL_SETTINGS& settings = WFPanelSettings();
    if (settings.choose_picture) return settings.choose_picture(path, folder);
    return ShowOpenFileDialog(path, kPictureFormats, folder.c_str());
}

}  // namespace

bool WFChoosePicture(CWnd* owner, std::wstring& path, std::wstring* folder, const std::wstring& reload) {
    std::wstring start = folder ? *folder : std::wstring();
    for (;;) {
        // Each round starts again from the caller's path, so a file that failed is not offered as
        // the next start.
        std::wstring chosen = path;
        if (!AskForPicture(chosen, start) || chosen.empty()) return false;
        const size_t slash = chosen.find_last_of(L'/');
        start = slash == std::wstring::npos ? std::wstring() : chosen.substr(0, slash);
        // Stored before loading, so the folder is remembered even when the file fails or the user
        // then cancels. "C:/pics/a.png" gives "C:/pics".
        if (folder) *folder = start;
        const HCURSOR previous = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
        // The match with reload is an exact string comparison.
        const int code = WFEditorImageCache().LoadImage(chosen, &WFEditorProfile(), chosen == reload);
        ::SetCursor(previous);
        if (code == 0) {
            path = chosen;
            return true;
        }
        LVCTRL::CMessageBox box(owner);
        const std::wstring text =
            std::wstring(WFText(L"IDS_FILE")) + L": \"" + chosen + L"\"\n" + GetFileErrorText(code, true);
        box.SetMessageText(text.c_str());
        box.ShowModal(MB_OK | MB_ICONERROR);
    }
}

}  // namespace WatermarkFrame
