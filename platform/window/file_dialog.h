// File and folder pickers over QFileDialog, shaped like the platform's common dialogs:
// a filter string of "description|patterns|" pairs, open (one or several files) or
// save, an initial folder, and the chosen paths afterwards. File names keep their
// bytes (undecodable names survive).
#pragma once

#include <string>
#include <vector>

#include "platform/window/wnd_types.h"

class CWnd;

constexpr DWORD OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4, OFN_NOCHANGEDIR = 0x8,
                OFN_ALLOWMULTISELECT = 0x200, OFN_PATHMUSTEXIST = 0x800, OFN_FILEMUSTEXIST = 0x1000,
                OFN_NOREADONLYRETURN = 0x8000, OFN_NONETWORKBUTTON = 0x20000, OFN_EXPLORER = 0x80000,
                OFN_ENABLESIZING = 0x800000;

struct OPENFILENAMEW {
    DWORD Flags;
    DWORD nFilterIndex;         // 1-based, the filter shown first
    const wchar_t* lpstrInitialDir;
    const wchar_t* lpstrTitle;
    wchar_t* lpstrFile;         // kept for callers that set it; the result has no length limit
    DWORD nMaxFile;
};

using POSITION = void*;

class CFileDialog {
public:
    CFileDialog(BOOL open, const wchar_t* default_ext = nullptr, const wchar_t* file_name = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const wchar_t* filter = nullptr,
                CWnd* parent = nullptr);
    virtual ~CFileDialog() = default;

    // IDOK when files were chosen, IDCANCEL otherwise.
    virtual INT_PTR DoModal();
    std::wstring GetPathName() const;
    std::wstring GetFileName() const;
    std::wstring GetFileExt() const;
    std::wstring GetFolderPath() const;
    // Multiple selection: positions walk the chosen paths in the dialog's order.
    POSITION GetStartPosition() const;
    std::wstring GetNextPathName(POSITION& position) const;
    const std::vector<std::wstring>& GetPathNames() const { return paths_; }

    OPENFILENAMEW m_ofn{};

private:
    bool open_;
    std::wstring default_ext_;
    std::wstring file_name_;
    std::wstring filter_;
    CWnd* parent_;
    std::vector<std::wstring> paths_;
};

class CFolderPickerDialog {
public:
    explicit CFolderPickerDialog(const wchar_t* folder = nullptr, DWORD flags = 0, CWnd* parent = nullptr);
    virtual ~CFolderPickerDialog() = default;
    virtual INT_PTR DoModal();
    std::wstring GetPathName() const { return path_; }
    std::wstring GetFolderPath() const { return path_; }
    const wchar_t* m_title = nullptr;

private:
    std::wstring folder_;
    CWnd* parent_;
    std::wstring path_;
};

namespace platform::window {
// Qt's name filters of a "description|patterns|..." filter string: each entry's
// description without its own parenthesised pattern list, then the patterns in
// parentheses separated by blanks.
std::vector<std::wstring> QtNameFilters(const std::wstring& filter);
}  // namespace platform::window
