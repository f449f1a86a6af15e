// The system's own message box: MB_ button sets and icons, captions from the
// dictionary, the desktop's standard icons, a layout sized to the text and DPI, and an
// optional don't-ask-again check box whose state goes back to the caller's flag.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/paint/gdiplus.h"
#include "ui/framework/base_dialog.h"

namespace LVCTRL {

class CMessageBox : public CBaseDialog {
public:
    CButtonDef buttons[11];  // ids 1-11: IDOK ... IDCONTINUE
    CButtonDef check_box;    // id 1000
    std::wstring captions[12];
    std::wstring title;
    std::wstring message;
    std::vector<std::wstring> lines;
    std::unique_ptr<Gdiplus::Bitmap> icon;
    std::vector<int> button_set;
    int icon_rect[4] = {0, 0, 0, 0};  // left, top, width, height
    RECT text_rect{};
    int* dont_ask_again = nullptr;

    explicit CMessageBox(CWnd* parent);
    // Title = the application's name; the message split at line feeds.
    void SetMessageText(const wchar_t* text);
    // Shows the box for the MB_ type; returns the id that closed it.
    virtual INT_PTR ShowModal(UINT type);

    void LayoutControls(int cx, int cy, ThemeFontSet* font_set) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

protected:
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;

private:
    bool Visible(int id) const;
    void Finish(int id);
};

}  // namespace LVCTRL

// A box without parent for the text; the flag (or null) gets the don't-ask-again choice.
int ShowMessageBox(const wchar_t* text, UINT type, int* dont_ask_again);
