/*
 * Runs a folder bar: navigation buttons, a path box and a status line above the photo strip. The
 * strip holds the current folder; buttons and box ask it to move, and its change notice then
 * brings box, buttons and layout into line. The item commands it reports are carried out here.
 * Rename, trash, permanent delete and show go through RunFileCall, which waits briefly and
 * otherwise lets the ending arrive later as a posted message. Work and ending share their results
 * through shared pointers, and the inbox lock guards what passes between the threads and the
 * window.
 */
#include "browser/ui/image_folder_browser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "browser/bounded_call.h"
#include "browser/folder_listing.h"
#include "editor/panels/panel_tips.h"
#include "imagefile/file_formats.h"
#include "platform/window/menu.h"
#include "platform/window/ui_loop.h"
#include "ui/framework/language_files.h"
#include "ui/framework/message_box.h"
#include "ui/controls/text_input_dialog.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

using localization::dictionary;

std::wstring Text(const wchar_t* key) { return dictionary::LookupText(key); }

// The returned pointer is converted, not the buffer: the GNU strerror_r may answer with a fixed
// string and leave the buffer untouched.
std::wstring ErrorText(int error) {
    char buffer[256];
    std::wstring text;
    Utf8ToWide(strerror_r(error, buffer, sizeof buffer), text);
    return text;
}

// Known causes get a translated sentence, the rest the system's text for the error number. An
// error of 0 would read as success, so EIO stands in for it.
std::wstring TrashReason(const DELETE_FS_REPORT& report) {
    switch (report.reason) {
        case platform::TrashFailure::kGone: return Text(L"IDS_FOLDERBROWSER_REASON_GONE");
        case platform::TrashFailure::kPermission: return Text(L"IDS_FOLDERBROWSER_REASON_PERMISSION");
        case platform::TrashFailure::kNoTrash: return Text(L"IDS_FOLDERBROWSER_REASON_NO_TRASH");
        default: return ErrorText(report.error ? report.error : EIO);
    }
}

bool IsRawName(const std::wstring& name) { return ImageFile::IsRawFileName(name.c_str()); }

// Posted to the bar when a slow file call has ended.
constexpr UINT WM_LV_FILECALLDONE = 0x416;

// The part after the last slash: "/a/b.jpg" gives "b.jpg". A path without a slash comes back
// whole, and one ending in a slash gives an empty name.
std::wstring NameOf(const std::wstring& path) {
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The file calls the bar uses by default in the shape RunFileCall needs: none touches the bar, so
// they can run off the UI thread. Rename and remove answer 0 or an errno value, trash answers true
// on success and fills the report, show answers 0 on success.
BROWSER_FILE_CALLS SystemFileCalls() {
    BROWSER_FILE_CALLS calls;
    calls.rename = [](const std::wstring& folder, const std::wstring& from, const std::wstring& to) {
        std::string target;
        struct stat st{};
        // A taken name is refused before the rename is tried. lstat looks at the entry itself, so
        // a link whose target is gone counts as taken too.
        if (WideToUtf8(PathInFolder(folder, to), target) >= 0 && lstat(target.c_str(), &st) == 0) return EEXIST;
        // The lstat above normally leaves ENOENT behind, because the new name should be free.
        // Without this reset, a rename that fails without setting errno would be reported with
        // that old value; now it falls back to EIO.
        errno = 0;
        if (RenameFSObjects(folder.c_str(), from.c_str(), to.c_str())) return 0;
        return errno ? errno : EIO;
    };
    calls.trash = [](const std::vector<std::wstring>& paths, DELETE_FS_REPORT& report) {
        // These pointers borrow from the strings in paths, so they hold only while that vector is
        // unchanged, which covers the call below.
        std::vector<const wchar_t*> pointers;
        for (const std::wstring& path : paths) pointers.push_back(path.c_str());
        return DeleteFSObjects(pointers.data(), int(pointers.size()), &report);
    };
    calls.remove = [](const std::wstring& path) {
        std::string native;
        if (WideToUtf8(path, native) < 0) return EINVAL;
        std::error_code error;
        // With an error_code argument, remove_all reports file system failures instead of
        // throwing. A path that no longer exists is no error, so it yields 0. Folders go with
        // their contents.
        std::filesystem::remove_all(native, error);
        return error.value();
    };
    calls.show = [](const std::wstring& path) { return ShowInExplorer(path.c_str(), FALSE); };
    return calls;
}

BOOL CImageFolderBrowser::Create(CWnd* parent, const RECT& rect, UINT id) {
    return CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, rect, L"ImageFolderBrowser", parent,
                       id);
}

BOOL CImageFolderBrowser::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(fs, colors)) return FALSE;
    font_index = 2;
    // A placeholder left of the visible area: the controls exist from here on but stay out of
    // sight until LayoutChildren gives them their places.
    const RECT away{-100, 0, -84, 16};
    struct Button {
        CImagePushButton* button;
        UINT id;
        const wchar_t* image;
        std::wstring tip;
    } buttons[] = {
        {&back_button, kBackId, L"browser_back", Text(L"IDS_FOLDERBROWSER_TEXT_BACK")},
        {&forward_button, kForwardId, L"browser_forward", Text(L"IDS_FOLDERBROWSER_TEXT_FORWARD")},
        {&up_button, kUpId, L"browser_uplevel", Text(L"IDS_FOLDERBROWSER_TEXT_UPLEVEL")},
        {&browse_button, kBrowseId, L"browser_browse", AppendEllipsis(Text(L"IDS_FOLDERCOMBO_SELECTFOLDER"))},
    };
    for (const Button& b : buttons) {
        if (!b.button->Create(b.image, away, this, b.id)) return FALSE;
        SetControlTip(b.button, b.tip);
    }
    if (!label.Create((Text(L"IDS_FOLDER") + L":").c_str(), SS_CENTERIMAGE | SS_NOPREFIX, away, this, 0xFFFF)) return FALSE;
    label.font_index = 2;
    folder_combo.auto_size = 1;
    folder_combo.history_limit = 20;
    if (!folder_combo.Create(away, this, kComboId)) return FALSE;
    SetControlTip(&folder_combo, Text(L"IDS_FOLDERBROWSER_TIP_FOLDER"));
    if (!strip.Create(this, away, CFolderPhotoList::kControlId)) return FALSE;
    const std::wstring ellipsis = L"\u2026";
    // The last three numbers are for_raw, for_folders and the fifth flag. Rename and trash are
    // offered on raw files and folders too, the two rotations on neither.
    strip.AddItemCommand(1, FB_CMD_RENAME, (Text(L"IDS_RENAME") + ellipsis).c_str(), L"browser_cmd_rename", 1, 1, 0);
    strip.AddItemCommand(1, FB_CMD_DELETE, Text(L"IDS_FOLDERBROWSER_COMMAND_TRASH").c_str(), L"browser_cmd_delete", 1, 1, 1);
    strip.AddItemCommand(0, FB_CMD_ROTATE_RIGHT, Text(L"IDS_ROTATER").c_str(), L"browser_cmd_rotater", 0, 0, 1);
    strip.AddItemCommand(0, FB_CMD_ROTATE_LEFT, Text(L"IDS_ROTATEL").c_str(), L"browser_cmd_rotatel", 0, 0, 1);
    // There is no history yet; OnListFolderChanged sets both buttons anew at each folder change.
    back_button.EnableWindow(FALSE);
    forward_button.EnableWindow(FALSE);
    std::lock_guard<std::mutex> guard(inbox_->lock);
    // From here on late file calls can reach the bar. While this handle is null their endings are
    // dropped, so it is set last, once the children they use exist.
    inbox_->hwnd = m_hWnd;
    return TRUE;
}

void CImageFolderBrowser::DestroyChildren() {
    {
        // Calls still under way end unheard.
        std::lock_guard<std::mutex> guard(inbox_->lock);
        // The threads' callbacks test this handle under the same lock, so after this block none of
        // them can queue an ending or post to the window.
        inbox_->hwnd = nullptr;
        // The queued endings hold a pointer to the bar and would use its children, so they are
        // thrown away before those are destroyed.
        inbox_->finished.clear();
    }
    // Endings that are dropped never count themselves down, so the counter is reset by hand;
    // otherwise a window created again would go on saying it waits.
    pending_calls_ = 0;
    CD2DBaseWnd::DestroyChildren();
}

// The message carries no data; it only brings the UI thread here to empty the inbox, because the
// endings open message boxes and touch the strip.
LRESULT CImageFolderBrowser::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LV_FILECALLDONE) {
        TakeFinishedCalls();
        return 0;
    }
    return CD2DBaseWnd::WindowProc(message, wParam, lParam);
}

// Runs work for at most kFileCallLimit before the UI goes on. If it ended in time, finish runs
// before this returns; otherwise it runs later from TakeFinishedCalls. Callers must therefore
// capture by value or shared pointer in work, and must not expect finish to have run on return.
void CImageFolderBrowser::RunFileCall(std::function<void()> work, std::function<void()> finish) {
    // Shared because two places may need it: the direct path below and the late callback, which
    // can outlast this stack frame.
    auto late = std::make_shared<std::function<void()>>(std::move(finish));
    // The callback holds the inbox, not the bar, since a slow call can end after the bar is gone.
    const bool ended = RunWithin(std::move(work), kFileCallLimit, [inbox = inbox_, late] {
        std::lock_guard<std::mutex> guard(inbox->lock);
        if (!inbox->hwnd) return;
        // Queued and posted under one lock, so DestroyChildren cannot clear the handle between the
        // two steps.
        inbox->finished.push_back(std::move(*late));
        ::PostMessage(inbox->hwnd, WM_LV_FILECALLDONE, 0, 0);
    });
    if (ended) {
        (*late)();
        return;
    }
    // The call may already have ended and posted its message, but that message waits until the UI
    // thread is back in its loop, so the count goes up before TakeFinishedCalls brings it down.
    ++pending_calls_;
    UpdateStatusText();
}

void CImageFolderBrowser::TakeFinishedCalls() {
    std::vector<std::function<void()>> finished;
    {
        std::lock_guard<std::mutex> guard(inbox_->lock);
        // Taken out under the lock but run after it is released: an ending can start another file
        // call, whose callback needs the same lock, and a message box would hold it for as long as
        // it stays open.
        finished.swap(inbox_->finished);
    }
    // One message may collect several endings: if two calls end together, the first message takes
    // both and the second finds none and subtracts 0. The min keeps the count from dropping below
    // zero.
    pending_calls_ -= std::min(pending_calls_, int(finished.size()));
    // Done before the endings run, since one of them may open a message box and the waiting text
    // would stay on show behind it.
    UpdateStatusText();
    for (const auto& finish : finished) finish();
}

void CImageFolderBrowser::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CD2DBaseWnd::LayoutChildren(cx, cy, fs);
    const int s = fs->ScaleX(16), sy = fs->ScaleY(16), m = fs->ScaleY(4);
    CWnd* buttons[] = {&back_button, &forward_button, &up_button, &browse_button};
    // The four buttons stand side by side without gaps: with a scaled width of 16 they start at 0,
    // 16, 32 and 48, and the label at 64 plus the margin.
    for (int i = 0; i < 4; ++i) buttons[i]->MoveWindow(i * s, m, s, sy, TRUE);
    const int label_x = 4 * s + m;
    const int label_w = label.CalcTextWidth(fs, nullptr);
    label.MoveWindow(label_x, m, label_w, sy, TRUE);
    const int combo_x = label_x + label_w + m;
    RECT combo_rect{};
    // Before the box has a window the rectangle stays empty, and the minimum width of 120 scaled
    // units below applies.
    if (folder_combo.m_hWnd) {
        folder_combo.GetWindowRect(&combo_rect);
        ScreenToClient(&combo_rect);
    }
    folder_combo.MoveWindow(combo_x, m, std::max<int>(combo_rect.right - combo_rect.left, fs->ScaleX(120)), sy, TRUE);
    // Fits the box to its path, with the larger of 120 scaled units and half the bar as the width
    // passed in, so that the status text keeps some room.
    folder_combo.AutoSizeToText(fs, TRUE, std::max(fs->ScaleX(120), cx / 2));
    frame_rect_ = {0, sy + 2 * m, cx, cy};
    // One frame line plus a small gap, so the strip does not cover the frame that OnRender draws.
    // At 96 dpi the line is 1 pixel; at 144 dpi 1.5 rounds to 2.
    const int d = std::max(1, int(std::lrint(fs->dpi_y / 96.0))) + fs->ScaleY(2);
    RECT strip_rect{frame_rect_.left + d, frame_rect_.top + d, frame_rect_.right - d, frame_rect_.bottom - d};
    // In a very small window the frame can be narrower or lower than its insets; the strip then
    // still gets at least 1 by 1 pixel.
    strip.MoveWindow(strip_rect.left, strip_rect.top, std::max(1, int(strip_rect.right - strip_rect.left)),
                     std::max(1, int(strip_rect.bottom - strip_rect.top)), TRUE);
    // Read again because AutoSizeToText may have changed the width; the status text starts at the
    // box's new right edge.
    folder_combo.GetWindowRect(&combo_rect);
    ScreenToClient(&combo_rect);
    status_rect_ = {combo_rect.right, combo_rect.top, strip_rect.right, combo_rect.bottom};
}

void CImageFolderBrowser::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                                   ThemeFontSet* fs, const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, fs, colors);
    const float d = float(std::max(1, int(std::lrint(fs->dpi_x / 96.0))));
    brush->SetColor(colors->data[27]);
    // A stroke is centred on its path, so the rectangle is moved in by half the line width. With a
    // 1 pixel line the left edge runs at 0.5 and fills exactly the first pixel column.
    dc->DrawRectangle({frame_rect_.left + d / 2, frame_rect_.top + d / 2, frame_rect_.right - d / 2,
                       frame_rect_.bottom - d / 2},
                      *brush, d);
    if (status_text_.empty()) return;
    const D2D1_RECT_F box{float(status_rect_.left), float(status_rect_.top), float(status_rect_.right),
                          float(status_rect_.bottom)};
    const D2D1_COLOR_F color = colors->data[41];
    DrawTextLayoutColor(&status_layout_, dc, status_text_.c_str(), font_index,
                        DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX, &box, &color, fs, FALSE);
}

// False means the box refused the folder and the strip was left alone. True does not tell whether
// the strip could list it, as the result of OpenFolder is not passed on.
bool CImageFolderBrowser::ShowFolder(const std::wstring& folder) {
    if (!folder_combo.SetFolder(folder)) return false;
    // The box tells the bar, which opens the folder; without a window, open it here.
    if (strip.Model().CurrentFolder() != folder) strip.OpenFolder(folder);
    return true;
}

BOOL CImageFolderBrowser::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    switch (id) {
        case kBackId: strip.GoBack(); return TRUE;
        case kForwardId: strip.GoForward(); return TRUE;
        case kUpId: strip.GoUp(); return TRUE;
        case kBrowseId: folder_combo.BrowseForFolder(); return TRUE;
        case kComboId:
            // The box also changes when OnListFolderChanged writes the strip's folder into it.
            // updating_combo_ is above zero then, which keeps that echo from opening the same
            // folder again.
            if (code == CBN_SELCHANGE && m_hWnd && !updating_combo_)
                if (const std::wstring* chosen = folder_combo.SelectedString()) {
                    const std::wstring folder = *chosen;  // the box's list changes as the strip follows
                    strip.OpenFolder(folder);
                }
            return TRUE;
        default: return CD2DBaseWnd::OnCommand(wParam, lParam);
    }
}

BOOL CImageFolderBrowser::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The header is the first member of the larger notification structs, so the code in it decides
    // which struct lParam may be cast to.
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr || hdr->idFrom != CFolderPhotoList::kControlId) return CD2DBaseWnd::OnNotify(wParam, lParam, result);
    switch (hdr->code) {
        case FPLN_FOLDERCHANGED: OnListFolderChanged(); break;
        case FPLN_ITEMSCHANGED:
        case FPLN_HOTCHANGED:
        case FPLN_SELCHANGED: UpdateStatusText(); break;
        case FPLN_OPENITEM: OnListOpenItem(); break;
        case FPLN_CONTEXTMENU: OnListContextMenu(reinterpret_cast<NMFPLCONTEXTMENU*>(lParam)); break;
        case FPLN_ITEMCOMMAND: {
            const auto* command = reinterpret_cast<const NMFPLITEMCOMMAND*>(lParam);
            RunItemCommand(command->id, command->names);
            break;
        }
        default: return CD2DBaseWnd::OnNotify(wParam, lParam, result);
    }
    *result = 0;
    return TRUE;
}

void CImageFolderBrowser::UpdateStatusText() {
    const CFolderPhotoListModel& model = strip.Model();
    std::wstring text = L" | " + std::to_wstring(model.FolderCount()) + L" " + Text(L"IDS_FOLDERBROWSER_TEXT_SUBFOLDERS") +
                        L" | " + std::to_wstring(model.FileCount()) + L" " + Text(L"IDS_FOLDERBROWSER_TEXT_PHOTOS") +
                        L" | " + std::to_wstring(model.SelectedFileCount() + model.SelectedFolderCount()) + L" " +
                        Text(L"IDS_FOLDERBROWSER_TEXT_SELECTED");
    // Index 0 is the up-level cell, which has no text of its own here. With no item under the
    // mouse, the focused item is named instead.
    const std::ptrdiff_t hover = model.HoverIndex();
    const std::wstring item = hover >= 1 && hover < std::ptrdiff_t(model.Items().size())
                                  ? model.Items()[size_t(hover)]->display_text
                                  : model.GetFocusedItemText();
    if (!item.empty()) text += L" | " + item;
    const std::wstring notice = strip.Notice(), waiting = Text(L"IDS_FOLDERBROWSER_MSG_WAITING");
    if (!notice.empty()) text += L" | " + notice;
    // The strip's notice may already say that it is waiting; the phrase is then not added a second
    // time.
    if (pending_calls_ > 0 && notice != waiting) text += L" | " + waiting;
    // Hover changes arrive often while the mouse moves; an unchanged text costs no repaint.
    if (text == status_text_) return;
    status_text_ = std::move(text);
    if (m_hWnd && IsWindowVisible()) {
        RECT area{status_rect_.left, status_rect_.top, client_size[0], status_rect_.bottom};
        InvalidateRect(&area, FALSE);
    }
}

void CImageFolderBrowser::OnListFolderChanged() {
    // Raised around SetFolder so that OnCommand ignores the change this causes in the box.
    ++updating_combo_;
    folder_combo.SetFolder(strip.Model().CurrentFolder());
    --updating_combo_;
    const CFolderPhotoListModel& model = strip.Model();
    const std::ptrdiff_t position = model.HistoryPosition(), size = std::ptrdiff_t(model.History().size());
    // The newest history entry is at index 0, so going back raises the position. With three
    // entries, position 0 enables only Back, position 1 both and position 2 only Forward; a
    // negative position disables both.
    back_button.EnableWindow(position >= 0 && position < size - 1);
    forward_button.EnableWindow(position > 0);
    if (m_hWnd) {
        // The box is sized to its path, so a new folder can change its width and move the start of
        // the status text.
        if (ThemeFontSet* fs = ContextInUse()->font_set) LayoutChildren(client_size[0], client_size[1], fs);
        Invalidate(FALSE);
    }
}

// Each entry is inserted at position 0, so the menu reads in reverse of the code. One ordinary
// photo gives rotate left, rotate right, separator, show, trash, rename, open, and then whatever
// the menu already held. New entries must be added with this in mind.
void CImageFolderBrowser::OnListContextMenu(NMFPLCONTEXTMENU* info) {
    const int n = info->selected_files + info->selected_folders;
    CMenu& menu = *info->menu;
    const std::wstring ellipsis = L"\u2026";
    if (n <= 1 && !info->root) {
        menu.InsertMenu(0, MF_BYPOSITION | MF_STRING, FB_CMD_OPEN, Text(L"IDS_OPEN").c_str());
        menu.InsertMenu(0, MF_BYPOSITION | MF_STRING, FB_CMD_RENAME, (Text(L"IDS_RENAME") + ellipsis).c_str());
    }
    if (!info->root)
        menu.InsertMenu(0, MF_BYPOSITION | MF_STRING, FB_CMD_DELETE, Text(L"IDS_FOLDERBROWSER_COMMAND_TRASH").c_str());
    if (n <= 1)
        menu.InsertMenu(0, MF_BYPOSITION | MF_STRING, FB_CMD_SHOW, Text(L"IDS_FOLDERBROWSER_COMMAND_SHOWINEXP").c_str());
    // Rotation needs at least one counted file that is not raw, and no folder: 3 files with 2 raw
    // offer it, and Rotate asks about the raw ones; 2 files with 2 raw do not.
    if (info->selected_folders == 0 && info->raw_files < info->selected_files) {
        menu.InsertMenu(0, MF_BYPOSITION | MF_SEPARATOR);
        menu.InsertMenu(0, MF_BYPOSITION | MF_STRING, FB_CMD_ROTATE_RIGHT, Text(L"IDS_ROTATER").c_str());
        menu.InsertMenu(0, MF_BYPOSITION | MF_STRING, FB_CMD_ROTATE_LEFT, Text(L"IDS_ROTATEL").c_str());
    }
}

std::wstring CImageFolderBrowser::PathOf(const std::wstring& name) const {
    const std::wstring& folder = strip.Model().CurrentFolder();
    // In the computer root the item names already serve as paths, so nothing is put in front of
    // them.
    if (folder == kComputerFolder) return name;
    return PathInFolder(folder, name);
}

void CImageFolderBrowser::RunItemCommand(uint16_t id, const std::vector<std::wstring>& names) {
    // The commands below read names.front(), and AfterTrash relies on at least one path as well.
    if (names.empty()) return;
    switch (id) {
        case FB_CMD_RENAME: Rename(names.front()); break;
        case FB_CMD_DELETE: Delete(names); break;
        case FB_CMD_ROTATE_LEFT: Rotate(names, false); break;
        case FB_CMD_ROTATE_RIGHT: Rotate(names, true); break;
        case FB_CMD_SHOW: ShowInFileManager(names.front()); break;
        default: break;
    }
}

void CImageFolderBrowser::Rename(const std::wstring& name) {
    const CFolderPhotoListModel& model = strip.Model();
    const std::ptrdiff_t index = model.FindItem(name);
    // Index 0 is the up-level cell, which cannot be renamed.
    if (index < 1) return;
    const bool folder = model.Items()[size_t(index)]->kind != 0;
    // A photo keeps its extension: only the part before the last dot is edited.
    const size_t dot = folder ? std::wstring::npos : name.rfind(L'.');
    // "IMG.01.jpg" is edited as "IMG.01" and keeps ".jpg". A name whose only dot comes first, such
    // as ".hidden", is edited whole, as are folder names and names without a dot.
    const std::wstring stem = dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
    const std::wstring extension = stem.size() == name.size() ? std::wstring() : name.substr(dot);
    CTextInputDlg dialog;
    dialog.title = Text(L"IDS_FOLDERBROWSER_COMMAND_RENAME_TITLE");
    dialog.input_width = 200;
    // Only what no file name can hold; a name the user already has stays editable.
    dialog.forbidden_chars = L"/";
    dialog.initial_text = DisplayText(stem) == stem ? stem : DisplayText(stem);
    if (dialog.DoModal() != IDOK) return;
    const std::wstring new_name = dialog.text + extension;
    // The second test matters when the displayed text differs from the real name: confirming it
    // untouched must not rename the file to its displayed form.
    if (new_name == name || dialog.text == dialog.initial_text) return;
    auto error = std::make_shared<int>(0);
    // Folder and names are copied now, so a slow rename still works on the folder shown at this
    // moment even if the user moves on.
    RunFileCall([rename = file_calls_.rename, folder = model.CurrentFolder(), name, new_name, error] {
        *error = rename(folder, name, new_name);
    },
                [this, name, new_name, error] {
                    if (*error) {
                        ShowMessageBox(dictionary::LookupFormat(L"IDS_FOLDERBROWSER_MSG_RENAME_FAILED",
                                                                {DisplayText(name), ErrorText(*error)})
                                           .c_str(),
                                       MB_OK | MB_ICONWARNING, nullptr);
                        return;
                    }
                    // The folder is read again first, because ScrollToName can find the new name
                    // only once it is listed.
                    strip.Refresh({});
                    strip.ScrollToName(new_name);
                });
}

void CImageFolderBrowser::Delete(const std::vector<std::wstring>& names) {
    const std::wstring question =
        names.size() == 1 ? dictionary::LookupFormat(L"IDS_MSG_TRASH_ASK", {DisplayText(names.front())})
                          : dictionary::LookupFormat(L"IDS_MSG_TRASH_ITEMS", {int(names.size())});
    if (ShowMessageBox(question.c_str(), MB_YESNO | MB_ICONQUESTION, nullptr) != IDYES) return;
    std::vector<std::wstring> paths;
    // Full paths are built before the call starts, so a later change of folder does not alter what
    // is trashed.
    for (const std::wstring& name : names) paths.push_back(PathOf(name));
    auto report = std::make_shared<DELETE_FS_REPORT>();
    auto moved = std::make_shared<bool>(false);
    RunFileCall([trash = file_calls_.trash, paths, report, moved] { *moved = trash(paths, *report); },
                [this, paths, report, moved] { AfterTrash(paths, *report, *moved); });
}

void CImageFolderBrowser::AfterTrash(const std::vector<std::wstring>& paths, const DELETE_FS_REPORT& report,
                                     bool moved) {
    if (moved) {
        strip.Refresh({});
        return;
    }
    // Without a reported path the first one is named; paths is not empty, as RunItemCommand turns
    // empty lists away.
    const std::wstring failed_name = DisplayText(NameOf(report.failed_path.empty() ? paths.front() : report.failed_path));
    if (report.reason != platform::TrashFailure::kNoTrash) {
        ShowMessageBox(dictionary::LookupFormat(L"IDS_FOLDERBROWSER_MSG_TRASH_FAILED", {failed_name, TrashReason(report)})
                           .c_str(),
                       MB_OK | MB_ICONWARNING, nullptr);
        // Refreshed after a failure too, since some of the items may have been moved before it
        // happened.
        strip.Refresh({});
        return;
    }
    // No trash on that volume: deleting for good is a second, explicit question.
    const std::wstring ask = dictionary::LookupFormat(L"IDS_FOLDERBROWSER_MSG_NO_TRASH_DELETE", {failed_name});
    if (ShowMessageBox(ask.c_str(), MB_YESNO | MB_ICONWARNING, nullptr) != IDYES) return;
    auto failure = std::make_shared<std::pair<std::wstring, int>>();
    RunFileCall([remove = file_calls_.remove, paths, failure] {
        for (const std::wstring& path : paths)
            if (const int error = remove(path)) {
                *failure = {path, error};
                // The first failure ends the loop; later paths are left alone, and the message
                // names the one that failed.
                break;
            }
    },
                [this, failure] {
                    if (failure->second)
                        ShowMessageBox(dictionary::LookupFormat(L"IDS_FOLDERBROWSER_MSG_TRASH_FAILED",
                                                                {DisplayText(NameOf(failure->first)),
                                                                 ErrorText(failure->second)})
                                           .c_str(),
                                       MB_OK | MB_ICONWARNING, nullptr);
                    // Runs after success and failure alike, because items ahead of the failing one
                    // are already deleted.
                    strip.Refresh({});
                });
}

// Takes the list by value because raw files are removed from it; the user is asked first whether
// to go on with the rest.
void CImageFolderBrowser::Rotate(std::vector<std::wstring> names, bool clockwise) {
    const size_t before = names.size();
    std::erase_if(names, IsRawName);
    if (names.size() != before &&
        ShowMessageBox(Text(L"IDS_MSG_RAW_CANT_ROTATE_CONTINUE").c_str(), MB_YESNO | MB_ICONQUESTION, nullptr) != IDYES)
        return;
    if (names.empty() || !host_) return;
    std::vector<std::wstring> failed;
    // Called directly, not through RunFileCall, so the list of failures is complete when the next
    // line runs.
    host_->RotateFiles(strip.Model().CurrentFolder(), names, clockwise, failed);
    // Passing the names has their thumbnails decoded anew; an empty list, as after a rename, only
    // has the folder looked at again.
    strip.Refresh(names);
    if (failed.empty()) return;
    std::wstring text;
    if (failed.size() == 1) {
        text = dictionary::LookupFormat(L"IDS_FOLDERBROWSER_MSG_ROTATE_FAILED", {DisplayText(failed.front())});
    } else {
        std::wstring list;
        // At most ten names are listed: 12 failures show the count 12, ten names and a line of
        // dots.
        for (size_t i = 0; i < failed.size() && i < 10; ++i) list += L"\n" + DisplayText(failed[i]);
        if (failed.size() > 10) list += L"\n......";
        text = dictionary::LookupFormat(L"IDS_FOLDERBROWSER_MSG_ROTATE_FAILED_MULTI", {int(failed.size()), list});
    }
    ShowMessageBox(text.c_str(), MB_OK | MB_ICONWARNING, nullptr);
}

void CImageFolderBrowser::ShowInFileManager(const std::wstring& name) {
    auto code = std::make_shared<int>(0);
    // The path is worked out before the call starts. A result of 0 ends silently, 2 is reported as
    // an item that is gone, and other values as a missing file manager.
    RunFileCall([show = file_calls_.show, path = PathOf(name), code] { *code = show(path); }, [name, code] {
        if (*code == 0) return;
        const std::wstring text = dictionary::LookupFormat(
            L"IDS_FOLDERBROWSER_MSG_SHOW_FAILED",
            {DisplayText(name),
             Text(*code == 2 ? L"IDS_FOLDERBROWSER_REASON_GONE" : L"IDS_FOLDERBROWSER_REASON_NO_FILE_MANAGER")});
        ShowMessageBox(text.c_str(), MB_OK | MB_ICONERROR, nullptr);
    });
}

}  // namespace LVCTRL
