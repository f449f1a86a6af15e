// The one-line text dialog: a preset, mask, folder or file name typed into a plain edit,
// or into an editable drop-down list when the caller offers choices, with OK and Cancel.
// OK stays disabled while the text is empty; forbidden characters keep the dialog open.
#pragma once

#include <string>
#include <vector>

#include "ui/framework/base_dialog.h"

namespace LVCTRL {

// The nine characters no file name the user types may hold: \ / : * ? " < > |
inline constexpr wchar_t kFileNameForbiddenChars[] = L"\\/:*?\"<>|";

// Whether a text may stand as a file name on its own: not ".", "..", no leading '.',
// no leading or trailing white space and no control character. (The forbidden
// characters are checked separately; this is the rest of what names must obey.)
bool IsWellFormedName(const std::wstring& text);
// The characters one after the other with one blank between each two, as messages
// list them.
std::wstring SpacedCharacters(const std::wstring& chars);

class CTextInputDlg : public CBaseDialog {
public:
    CEditEx edit;          // id 1000, without choices
    CComboBoxDef list;     // id 1000, with choices
    CButtonDef ok_button;
    CButtonDef cancel_button;

    int keep_as_typed = 0;           // 1: a text of white space only is taken as it is
    int cancel_when_unchanged = 1;   // 1: OK on the untouched initial text ends as Cancel
    int input_width = 0;             // wished width of the input, 96-DPI pixels
    int max_length = 0;              // characters; 0: no limit
    std::wstring title;
    std::wstring initial_text;
    std::wstring text;               // the result after IDOK
    // Characters the text must not hold. When set, the text is a name: it must also
    // pass IsWellFormedName.
    std::wstring forbidden_chars;
    const std::vector<std::wstring>* choices = nullptr;  // not owned

    CTextInputDlg();
    // Takes the input's current content into text.
    void ReadText();

    BOOL OnInitDialog() override;
    void OnOK() override;
    void LayoutControls(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CWnd* Input();
};

}  // namespace LVCTRL
