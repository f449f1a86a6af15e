/*
 * Creates the input and the two buttons, keeps text in step with the input, and decides whether OK
 * may close the dialog. A change in the input reaches OnCommand, which calls ReadText and enables
 * OK for a non-empty result; OnOK reads once more and runs its checks before EndDialog. The option
 * fields, choices and initial_text have to be set before the dialog opens, because OnInitDialog
 * builds the controls from them.
 */
#include "ui/controls/text_input_dialog.h"

#include <algorithm>
#include <cwctype>

#include "ui/controls/dialog_controls.h"
#include "ui/framework/layout_helpers.h"
#include "ui/framework/message_box.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

constexpr UINT kInputId = 1000;

// Covers 0x00 to 0x1F and 0x7F to 0x9F: a tab (0x09) counts, a blank (0x20) does not.
bool IsControlChar(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

// An empty text passes, so a caller that needs a name rejects it first, as OnOK does.
bool IsWellFormedName(const std::wstring& text) {
    if (text == L"." || text == L".." || text.starts_with(L'.')) return false;
    if (!text.empty() && (std::iswspace(static_cast<wint_t>(text.front())) ||
                          std::iswspace(static_cast<wint_t>(text.back()))))
        return false;
    return std::none_of(text.begin(), text.end(), IsControlChar);
}

std::wstring SpacedCharacters(const std::wstring& chars) {
    std::wstring shown;
    for (wchar_t c : chars) {
        if (!shown.empty()) shown += L' ';
        shown += c;
    }
    return shown;
}

CTextInputDlg::CTextInputDlg() : CBaseDialog(1000, nullptr) {}

// The list has a window only if OnInitDialog found a non-empty choices, so its handle tells which
// control is in use.
CWnd* CTextInputDlg::Input() { return list.m_hWnd ? static_cast<CWnd*>(&list) : static_cast<CWnd*>(&edit); }

void CTextInputDlg::ReadText() {
    // The list's edit part shows a chosen entry too, and only it holds what was typed after.
    text = Input()->GetWindowText();
    // A name whose bytes are not UTF-8 shows with U+FFFD; untouched, it keeps its bytes.
    if (text != initial_text && text == DisplayText(initial_text)) text = initial_text;
    // A text of blanks becomes empty, which disables OK and makes OnOK return early.
    if (!keep_as_typed && std::all_of(text.begin(), text.end(), [](wchar_t c) { return std::iswspace(c); }))
        text.clear();
}

BOOL CTextInputDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    SetWindowText(title);
    const DWORD common = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    const RECT none{0, 0, 0, 0};
    if (choices && !choices->empty()) {
        list.Create(common | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL, none, this, kInputId);
        if (max_length != 0) list.SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(max_length));
        for (const std::wstring& choice : *choices) list.AddString(choice.c_str());
    } else {
        edit.Create(common | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, none, this, kInputId);
        if (max_length != 0) edit.SetLimitText(static_cast<UINT>(max_length));
    }
    cancel_button.Create(DictText(L"IDS_CANCEL").c_str(), common | WS_TABSTOP | BS_NOTIFY, none, this, IDCANCEL);
    ok_button.Create(DictText(L"IDS_OK").c_str(), common | WS_TABSTOP | BS_NOTIFY, none, this, IDOK);
    // The input is filled at the end of this method, so the button's first state comes from
    // initial_text.
    ok_button.EnableWindow(!initial_text.empty());
    SendMessage(DM_SETDEFID, IDOK);
    SetWndTreeFont(this, TRUE);
    Relayout();
    CenterWindow();
    Input()->SetWindowText(initial_text);
    return TRUE;
}

BOOL CTextInputDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT code = HIWORD(wParam);
    if (LOWORD(wParam) == kInputId &&
        (code == EN_CHANGE || code == CBN_SELCHANGE || code == CBN_EDITCHANGE)) {
        ReadText();
        ok_button.EnableWindow(!text.empty());
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CTextInputDlg::OnOK() {
    ReadText();
    // The button may be disabled while Enter still reaches us.
    if (text.empty()) return;
    // With no forbidden characters set, this search finds nothing and the name check below is
    // skipped, so free text passes both.
    if (text.find_first_of(forbidden_chars) != std::wstring::npos) {
        ShowMessageBox(
            localization::dictionary::LookupFormat(L"IDS_MSG_ILLEGAL_TEXT", {SpacedCharacters(forbidden_chars)}).c_str(),
                       MB_ICONINFORMATION, nullptr);
        return;
    }
    if (!forbidden_chars.empty() && !IsWellFormedName(text)) {
        ShowMessageBox(DictText(L"IDS_MSG_ILLEGAL_NAME").c_str(), MB_ICONINFORMATION, nullptr);
        return;
    }
    // This follows the checks, so an untouched initial text that fails them gets the message and
    // the dialog stays open.
    if (cancel_when_unchanged && text == initial_text) {
        EndDialog(IDCANCEL);
        return;
    }
    EndDialog(IDOK);
}

void CTextInputDlg::LayoutControls(int cx, int cy, ThemeFontSet* fs) {
    if (!ok_button.m_hWnd) return;
    if (dpi_change) SetWndTreeFont(this, TRUE);
    const int m = fs->metrics[11], h = fs->metrics[12], b = fs->metrics[13];
    // The input is at least as wide as both buttons and the margin between them. With m = 10, b =
    // 80 and w = 200, OK spans 40 to 120 and Cancel 130 to 210 in a client area 220 wide.
    const int w = std::max(m + 2 * b, fs->ScaleX(input_width));
    const int width = w + 2 * m, height = 3 * m + 2 * h;
    // The controls are placed only when the client area has the computed size; otherwise the call
    // just asks for that size.
    if (cx != width || cy != height) {
        SetWindowClientSize(this, width, height);
        return;
    }
    Input()->MoveWindow(m, m, w, h, TRUE);
    cancel_button.MoveWindow(m + w - b, 2 * m + h, b, h, TRUE);
    ok_button.MoveWindow(w - 2 * b, 2 * m + h, b, h, TRUE);
}

}  // namespace LVCTRL
