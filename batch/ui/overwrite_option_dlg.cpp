/*
 * Lists the files that a batch run would write over and turns the pressed button into the run's
 * choice. AskBatchOverwriteOption sets paths before DoModal, because OnInitDialog fills the list
 * from it. LayoutControls sizes the window and places the controls, and OnCommand stores the
 * choice and ends the dialog.
 */
#include "batch/ui/overwrite_option_dlg.h"

#include <QHeaderView>
#include <QTreeWidget>

#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"

namespace LVCTRL {
namespace {

// A key without a text is shown as it stands, so a control is never blank for want of a
// translation.
std::wstring Text(const wchar_t* key) {
    const wchar_t* text = localization::dictionary::LookupText(key);
    return text ? text : key;
}

// The column as wide as its longest path, also beyond the list's width (it scrolls).
void FitColumn(CListCtrl& list) {
    auto* tree = static_cast<QTreeWidget*>(list.GetWidget());
    tree->resizeColumnToContents(0);
}

}  // namespace

CBatchOverwriteOptionDlg::CBatchOverwriteOptionDlg(CWnd* parent) : CBaseDialog(1000, parent) {}

BOOL CBatchOverwriteOptionDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    SetWindowText(Text(L"IDS_BATCH_OVERWRITE_OPTION_DLG_TITLE"));
    const DWORD child = WS_CHILD | WS_VISIBLE;
    // Only a placeholder size; LayoutControls gives the controls their real places.
    const RECT one{0, 0, 1, 1};
    label.Create(Text(L"IDS_BATCH_OVERWRITE_OPTION_DLG_QUESTION").c_str(), child | SS_LEFT | SS_CENTERIMAGE, one, this);
    list.Create(child | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_NOCOLUMNHEADER, one, this, 0xFFFF);
    list.SetExtendedStyle(LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT);
    list.InsertColumn(0, L"", LVCFMT_LEFT);
    const struct {
        CButtonDef& button;
        const wchar_t* key;
        UINT id;
    } buttons[] = {
        {rename_button, L"IDS_BATCHDLG_OVERWRITE_RENAME", kRenameId},
        {overwrite_button, L"IDS_BATCH_OVERWRITE_OPTION_DLG_OVERWRITE", kOverwriteId},
        {skip_button, L"IDS_BATCHDLG_OVERWRITE_SKIP", kSkipId},
        {cancel_button, L"IDS_CANCEL", IDCANCEL},
    };
    for (const auto& b : buttons)
        b.button.Create(Text(b.key).c_str(), child | WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, one, this, b.id);
    SendMessage(DM_SETDEFID, kRenameId, 0);
    // The font comes before the layout, which fits button widths to their text.
    SetWndTreeFont(this, TRUE);
    Relayout();
    CenterWindow();
    if (paths)
        for (size_t i = 0; i < paths->size(); ++i)
            list.InsertItem(static_cast<int>(i), DisplayText((*paths)[i]).c_str());
    // Fitted once the rows are in, since a fit of the empty list could not know their width.
    FitColumn(list);
    return TRUE;
}

// Enter reaches the default button (Rename) instead.
void CBatchOverwriteOptionDlg::OnOK() {}

BOOL CBatchOverwriteOptionDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // The buttons have BS_NOTIFY and so report more than clicks; only BN_CLICKED may choose.
    // Cancel is left to the base class.
    if (id >= kRenameId && id <= kSkipId && HIWORD(wParam) == BN_CLICKED) {
        // Relies on ids and choices running in the same order: kOverwriteId gives 1001 - 1000 + 1
        // = 2, BATCH_OVERWRITE_OVERWRITE.
        choice = static_cast<int>(id - kRenameId) + BATCH_OVERWRITE_RENAME;
        EndDialog(static_cast<int>(id));
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CBatchOverwriteOptionDlg::LayoutControls(int cx, int cy, ThemeFontSet* fs) {
    if (!list.m_hWnd) return;
    if (dpi_change) SetWndTreeFont(this, TRUE);
    const int m = fs->metrics[11], g = fs->metrics[4], h = fs->metrics[12], b = fs->metrics[13], t = fs->metrics[15];
    const int w = 25 * h;
    // The height is label, list of 12 rows, button row and four margins. With m = 10, h = 24 and t
    // = 20 it is 40 + 20 + 312 = 372; the buttons then start at y = 338 and end at 362, one margin
    // above the edge.
    const int width = w + 2 * m, height = 4 * m + t + 13 * h;
    // Controls are placed only in a call whose size already matches; otherwise the window is
    // resized and this call ends.
    if (cx != width || cy != height) {
        SetWindowClientSize(this, width, height);
        return;
    }
    label.MoveWindow(m, m, w, t, TRUE);
    list.MoveWindow(m, t + 2 * m, w, 12 * h, TRUE);
    FitColumn(list);
    const int y = t + 12 * h + 3 * m;
    int x = w + m;
    // Placed from the right edge of the list leftwards, hence the reversed order: on screen they
    // read Rename, Overwrite, Skip, Cancel.
    for (CButtonDef* button : {&cancel_button, &skip_button, &overwrite_button, &rename_button}) {
        const int bw = std::max(b, FitCtrlToText(button, m, TRUE));
        x -= bw;
        button->MoveWindow(x, y, bw, h, TRUE);
        x -= g;
    }
}

int AskBatchOverwriteOption(CWnd* parent, const std::vector<std::wstring>& existing) {
    CBatchOverwriteOptionDlg dialog(parent);
    dialog.paths = &existing;
    return dialog.DoModal() == IDCANCEL ? BATCH_OVERWRITE_NONE : dialog.choice;
}

}  // namespace LVCTRL
