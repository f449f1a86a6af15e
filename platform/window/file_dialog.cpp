/*
 * Runs Qt's file dialog for open, save and folder choices and turns the accepted selection into
 * wide paths. Both DoModal methods clear the old result, carry the stored settings over to a fresh
 * QFileDialog and store paths only when it is accepted. The getters of CFileDialog then cut name,
 * extension and folder out of the first path, so after a cancel they return empty strings.
 */
#include "platform/window/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "platform/paint/qt_text.h"
#include "platform/window/dialog.h"
#include "platform/window/native_path.h"
#include "platform/window/tooltip.h"
#include "platform/window/ui_loop.h"
#include "platform/window/wnd.h"
#include "platform/window/wnd_internal.h"

namespace platform::window {

// Splits at the bars, then joins the parts in pairs: "Images (*.png)|*.png;*.bmp|All|*.*||" gives
// "Images (*.png *.bmp)" and "All (*.*)".
std::vector<std::wstring> QtNameFilters(const std::wstring& filter) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start < filter.size()) {
        const size_t bar = filter.find(L'|', start);
        const size_t end = bar == std::wstring::npos ? filter.size() : bar;
        parts.push_back(filter.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::wstring> out;
    // Needs both halves of a pair, so a last description without patterns is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::wstring description = parts[i];
        std::wstring patterns = parts[i + 1];
        if (description.empty() && patterns.empty()) break;  // the closing "||"
        // "JPEG (*.jpg;*.jpeg)": Qt reads its patterns from the trailing parentheses.
        const size_t open = description.rfind(L'(');
        if (!description.empty() && description.back() == L')' && open != std::wstring::npos) {
            description.erase(open);
            while (!description.empty() && description.back() == L' ') description.pop_back();
        }
        for (wchar_t& c : patterns)
            if (c == L';') c = L' ';
        out.push_back(description + L" (" + patterns + L")");
    }
    return out;
}

}  // namespace platform::window

using platform::window::QtPathFromWide;
using platform::window::WideFromQtPath;

namespace {

QWidget* OwnerWidget(CWnd* parent) {
    CWnd* owner = platform::window::DialogOwner(parent);
    return owner ? owner->GetFrameWidget() : nullptr;
}

}  // namespace

CFileDialog::CFileDialog(BOOL open, const wchar_t* default_ext, const wchar_t* file_name, DWORD flags,
                         const wchar_t* filter, CWnd* parent)
    : open_(open != 0),
      default_ext_(default_ext ? default_ext : L""),
      file_name_(file_name ? file_name : L""),
      filter_(filter ? filter : L""),
      parent_(parent) {
    m_ofn.Flags = flags;
    m_ofn.nFilterIndex = 1;
}

INT_PTR CFileDialog::DoModal() {
    platform::window::EnsureUi();
    CToolTipCtrl::PopAll();
    // Cleared before the dialog runs, so that a cancel does not leave the paths of an earlier run
    // behind.
    paths_.clear();
    QFileDialog dialog(OwnerWidget(parent_));
    if (m_ofn.lpstrTitle) dialog.setWindowTitle(platform::paint::ToDisplayQString(m_ofn.lpstrTitle));
    dialog.setAcceptMode(open_ ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (open_) dialog.setFileMode((m_ofn.Flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    else dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's option is the opposite of the flag: without OFN_OVERWRITEPROMPT the question is
    // switched off.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(m_ofn.Flags & OFN_OVERWRITEPROMPT));
    QStringList filters;
    for (const std::wstring& f : platform::window::QtNameFilters(filter_)) filters << platform::paint::ToDisplayQString(f);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // From 1-based to a list index: 1 selects the first filter; 0 or a number past the list
        // selects none and leaves Qt's default.
        const int index = static_cast<int>(m_ofn.nFilterIndex) - 1;
        if (index >= 0 && index < filters.size()) dialog.selectNameFilter(filters[index]);
    }
    if (!default_ext_.empty()) dialog.setDefaultSuffix(platform::paint::ToDisplayQString(default_ext_));
    if (m_ofn.lpstrInitialDir && QFileInfo(QtPathFromWide(m_ofn.lpstrInitialDir)).isDir())
        dialog.setDirectory(QtPathFromWide(m_ofn.lpstrInitialDir));
    if (!file_name_.empty()) dialog.selectFile(QtPathFromWide(file_name_));
    if (dialog.exec() != QDialog::Accepted) return IDCANCEL;
    for (const QString& path : dialog.selectedFiles()) paths_.push_back(WideFromQtPath(path));
    // The reverse of the step above: the second filter gives 1 and is stored as 2. With no filters
    // indexOf gives -1 and nFilterIndex keeps its value.
    const int chosen = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    if (chosen >= 0) m_ofn.nFilterIndex = static_cast<DWORD>(chosen + 1);
    return paths_.empty() ? IDCANCEL : IDOK;
}

std::wstring CFileDialog::GetPathName() const { return paths_.empty() ? L"" : paths_.front(); }

std::wstring CFileDialog::GetFileName() const {
    const std::wstring path = GetPathName();
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Works on the file name, so a dot in a folder's name does not count. "a.tar.gz" gives "gz",
// without the dot.
std::wstring CFileDialog::GetFileExt() const {
    const std::wstring name = GetFileName();
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? L"" : name.substr(dot + 1);
}

// The root keeps its slash: "/a.txt" gives "/", while "/home/a.txt" gives "/home".
std::wstring CFileDialog::GetFolderPath() const {
    const std::wstring path = GetPathName();
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? L"" : (slash == 0 ? L"/" : path.substr(0, slash));
}

// A position is the path's index plus 1 stored as a pointer, which leaves null free to mean the
// end.
POSITION CFileDialog::GetStartPosition() const {
    return paths_.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<intptr_t>(1));
}

std::wstring CFileDialog::GetNextPathName(POSITION& position) const {
    // A null position wraps to the largest size_t and fails the range check below. With two paths,
    // position 1 returns the first and becomes 2; position 2 returns the second and becomes null.
    const auto index = static_cast<size_t>(reinterpret_cast<intptr_t>(position)) - 1;
    if (index >= paths_.size()) {
        position = nullptr;
        return L"";
    }
    position = index + 1 < paths_.size() ? reinterpret_cast<POSITION>(static_cast<intptr_t>(index + 2)) : nullptr;
    return paths_[index];
}

CFolderPickerDialog::CFolderPickerDialog(const wchar_t* folder, DWORD, CWnd* parent)
    : folder_(folder ? folder : L""), parent_(parent) {}

INT_PTR CFolderPickerDialog::DoModal() {
    platform::window::EnsureUi();
    CToolTipCtrl::PopAll();
    path_.clear();
    QFileDialog dialog(OwnerWidget(parent_));
    if (m_title) dialog.setWindowTitle(platform::paint::ToDisplayQString(m_title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // A folder that does not exist is passed over, and the dialog starts where Qt chooses.
    if (!folder_.empty() && QFileInfo(QtPathFromWide(folder_)).isDir()) dialog.setDirectory(QtPathFromWide(folder_));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
    path_ = WideFromQtPath(dialog.selectedFiles().front());
    return IDOK;
}
