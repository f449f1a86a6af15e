/*
 * Asks one question above two picture buttons and a refusal button, in a dialog whose size follows
 * from the theme's metrics. OnInitDialog creates the controls with empty rectangles and leaves all
 * placing to LayoutControls, which also sets the dialog's own size. A click on a network button
 * opens the share page for it and ends the dialog with the outcome.
 */
#include "app/dialogs/share_dialog.h"

#include <algorithm>

#include "app/dialogs/web_pages.h"
#include "ui/controls/dialog_controls.h"
#include "ui/framework/dpi_images.h"
#include "ui/framework/layout_helpers.h"

namespace LVCTRL {

namespace {

constexpr UINT kFirstId = 1000, kSecondId = 1001;
constexpr int kButtonSide = 50;  // 96-DPI pixels

struct Network {
    const wchar_t* tooltip;
    const wchar_t* platform;
};
// The index ties everything together: entry i belongs to control id kFirstId + i and to entry i of
// the button and image arrays in OnInitDialog, so a change of order must be made in all of them.
constexpr Network kNetworks[2] = {{L"Facebook", L"facebook"}, {L"Twitter", L"twitter"}};

}  // namespace

CShareProductDlg::CShareProductDlg(CWnd* parent, const CWebPages* pages, std::wstring product)
    : CBaseDialog(1000, parent), pages_(pages), product_(std::move(product)) {}

BOOL CShareProductDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    SetWindowText(DictText(L"IDS_PRODUCTSHAREDLG_TITLE"));
    const RECT none{0, 0, 0, 0};
    question.Create(localization::dictionary::LookupFormat(L"IDS_PRODUCTSHAREDLG_ASK", {product_}).c_str(),
                    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, none, this, 0xFFFF);
    CImagePushButton* buttons[2] = {&first_network, &second_network};
    CDpiAwareImage* const images[2] = {GetIconImage(L"fb_50"), GetIconImage(L"tt_50")};
    for (int i = 0; i < 2; ++i) {
        buttons[i]->color_index = 12;
        buttons[i]->Create(L"", none, this, kFirstId + i);
        buttons[i]->normal_image = buttons[i]->hot_image = images[i];
        if (buttons[i]->tooltip.m_hWnd) buttons[i]->tooltip.AddTool(buttons[i], kNetworks[i].tooltip, &none, 1);
    }
    no_thanks.Create(DictText(L"IDS_PRODUCTSHAREDLG_NOTHANKS").c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_NOTIFY,
                     none, this, IDCANCEL);
    SetWndTreeFont(this, TRUE);
    Relayout();
    CenterWindow();
    return TRUE;
}

void CShareProductDlg::LayoutControls(int cx, int cy, ThemeFontSet* fs) {
    // The refusal button is created last, so once it has a window the other controls have theirs
    // too.
    if (!no_thanks.m_hWnd) return;
    if (dpi_change) SetWndTreeFont(this, TRUE);
    const int m = fs->metrics[11], t = fs->metrics[15], c = fs->metrics[12], b = fs->metrics[13];
    const int h = fs->ScaleX(kButtonSide);
    // The pair of buttons ends up centred: with m = 10 and h = 50 the width is 240 and x is 65, so
    // the buttons span 65 to 115 and 125 to 175, leaving 65 on both sides.
    const int width = 4 * (m + h), height = 4 * m + 3 * t + h + c;
    // Controls are placed only in a pass that already has the computed client size; any other size
    // is corrected first.
    if (cx != width || cy != height) {
        SetWindowClientSize(this, width, height);
        return;
    }
    question.MoveWindow(m, m, width - 2 * m, 3 * t, TRUE);
    const int y = 3 * t + 2 * m, x = (3 * m + 2 * h) / 2;
    first_network.MoveWindow(x, y, h, h, TRUE);
    second_network.MoveWindow(m + h + x, y, h, h, TRUE);
    const int right = width - m, top = 3 * t + h + 3 * m;
    no_thanks.MoveWindow(right - b, top, b, c, TRUE);
    // b is the least width of the button: when the fitted value lies below it, the button goes
    // back to b, still ending at the right margin.
    if (FitCtrlToText(&no_thanks, m, FALSE) < b) no_thanks.MoveWindow(right - b, top, b, c, TRUE);
}

BOOL CShareProductDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // The id is also the table index: 1001 - 1000 = 1 picks the second entry.
    if (id == kFirstId || id == kSecondId) {
        // Shared only when the page could be opened: a browser that cannot start
        // shared nothing.
        const bool opened = pages_ && pages_->OpenWebPage(L"share", {{L"platform", kNetworks[id - kFirstId].platform}});
        EndDialog(opened ? IDOK : IDCANCEL);
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

}  // namespace LVCTRL
