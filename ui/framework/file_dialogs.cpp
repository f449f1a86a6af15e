/*
 * Turns a format mask or index into dialog filters and extension lists, and runs the open and save
 * dialogs with them. Both kinds of text come from the same table, so what a dialog offers and what
 * an extension list accepts stay in step. The single-file dialogs and the multiple-file one share
 * RunForOnePath, which sets the start folder and reports a cancelled dialog.
 */
#include "ui/framework/file_dialogs.h"

#include <QFileInfo>

#include "platform/window/file_dialog.h"
#include "platform/window/native_path.h"
#include "platform/window/ui_loop.h"
#include "ui/framework/base_dialog.h"
#include "utils/dictionary.h"

namespace {

struct FormatRow {
    const wchar_t* name_key;
    const wchar_t* patterns;
};
// The row number is both the format index and the bit number in the mask, so the order must match
// the FORMAT_MASK values: PNG is row 3 and 1 << 3 is 8. FillExtensionList relies on each pattern
// being a star followed by a lower-case extension, with semicolons between them.
constexpr FormatRow kFormats[6] = {
    {L"IDS_FILE_FORMAT_NAME_JPEG", L"*.jpg;*.jpeg"},
    {L"IDS_FILE_FORMAT_NAME_TIFF", L"*.tif;*.tiff"},
    {L"IDS_FILE_FORMAT_NAME_HEIF", L"*.heic;*.heics;*.heif;*.heifs;*.hif"},
    {L"IDS_FILE_FORMAT_NAME_PNG", L"*.png"},
    {L"IDS_FILE_FORMAT_NAME_BMP", L"*.bmp"},
    {L"IDS_FILE_FORMAT_NAME_CAMERARAW",
     L"*.3fr;*.arw;*.cr2;*.cr3;*.crw;*.dcr;*.dng;*.erf;*.kdc;*.mef;*.mos;*.mrw;*.nef;*.nrw;*.orf;*.pef;*.raf;*.raw;*.rw2;"
     L"*.sr2;*.srw"},
};

std::wstring Lookup(const wchar_t* key) {
    const wchar_t* text = localization::dictionary::LookupText(key);
    return text ? text : L"";
}

// A filter is a run of pairs, shown text and then patterns, each ended by a bar: "PNG
// (*.png)|*.png|".
std::wstring Entry(const std::wstring& name, const std::wstring& patterns) {
    return name + L" (" + patterns + L")|" + patterns + L"|";
}

// The combined entry comes first, followed by one entry for each selected format. Mask 9 gives
// "*.jpg;*.jpeg;*.png;" as the combined patterns, then the JPEG and PNG entries.
std::wstring OpenFilter(UINT mask) {
    std::wstring filter = Entry(Lookup(L"IDS_FILE_FORMAT_NAME_ALL_SUPPORT"), BuildOpenFileFilter(mask));
    for (int i = 0; i < 6; ++i)
        if (mask & (1u << i)) filter += FormatFileFilterEntry(i);
    return filter;
}

// Runs a dialog for one path from the initial folder (when it exists); a cancelled
// dialog empties the path.
bool RunForOnePath(CFileDialog& dialog, std::wstring& path, const wchar_t* initial_folder) {
    // The dialog structure holds only the pointer, so the folder text must last until DoModal
    // returns.
    if (initial_folder && QFileInfo::exists(platform::window::QtPathFromWide(initial_folder)))
        dialog.m_ofn.lpstrInitialDir = initial_folder;
    path = dialog.DoModal() == IDOK ? dialog.GetPathName() : std::wstring();
    return !path.empty();
}

}  // namespace

// The index is not checked here; it must be 0 to 5.
std::wstring FormatFileFilterEntry(int format_index) {
    const FormatRow& row = kFormats[format_index];
    return Entry(Lookup(row.name_key), row.patterns);
}

// Bits above the sixth are ignored, and a mask without a known format gives an empty string.
std::wstring BuildOpenFileFilter(UINT format_mask) {
    std::wstring joined;
    for (int i = 0; i < 6; ++i) {
        if (!(format_mask & (1u << i))) continue;
        joined += kFormats[i].patterns;
        joined += L";";
    }
    return joined;
}

// Mask 9 gives "*.jpg;*.jpeg;*.png;", without the stars ".jpg;.jpeg;.png;", and so three entries.
// The closing semicolon adds no empty entry, since start then equals the length. The entries have
// the form that ScanFolder compares with.
void FillExtensionList(std::vector<std::wstring>& list, UINT format_mask) {
    list.clear();
    std::wstring text = BuildOpenFileFilter(format_mask);
    std::erase(text, L'*');
    size_t start = 0;
    while (start < text.size()) {
        const size_t semi = text.find(L';', start);
        const size_t end = semi == std::wstring::npos ? text.size() : semi;
        if (end > start) list.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool ShowOpenFileDialog(std::wstring& path, UINT format_mask, const wchar_t* initial_folder) {
    CFileDialog dialog(TRUE, nullptr, nullptr,
                       OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NONETWORKBUTTON | OFN_ENABLESIZING,
                       OpenFilter(format_mask).c_str(), nullptr);
    return RunForOnePath(dialog, path, initial_folder);
}

int ShowOpenFilesDialog(std::vector<std::wstring>& list, UINT format_mask, const wchar_t* initial_folder) {
    list.clear();
    LVCTRL::CFileDialogEx dialog(TRUE, nullptr, nullptr, 0, OpenFilter(format_mask).c_str(), nullptr);
    std::wstring first;
    // The single path only tells whether the dialog was confirmed; the full selection is read from
    // the dialog afterwards.
    if (!RunForOnePath(dialog, first, initial_folder)) return 0;
    for (POSITION pos = dialog.GetStartPosition(); pos;) list.push_back(dialog.GetNextPathName(pos));
    return static_cast<int>(list.size());
}

bool ShowSaveFileDialog(std::wstring& path, int format_index, const wchar_t* proposed_name,
                        const wchar_t* initial_folder) {
    // The filter holds a single format, so format_index must be 0 to 5 and the dialog offers no
    // other type. The dialog itself asks before an existing file is chosen.
    CFileDialog dialog(FALSE, L"", proposed_name,
                       OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN |
                           OFN_NONETWORKBUTTON | OFN_ENABLESIZING,
                       FormatFileFilterEntry(format_index).c_str(), platform::window::GetMainWindow());
    return RunForOnePath(dialog, path, initial_folder);
}
