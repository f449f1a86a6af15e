/*
 * Shows a modal message box and returns the id of the button that ended it. The text and the
 * optional "don't ask again" flag must be set before ShowModal, which picks the icon and the
 * button set from the type bits and starts the dialog. Initialisation creates a button for every
 * id and shows the ones in the set; the layout then measures the text, resizes the window to fit
 * and places everything. Each way of closing the box goes through Finish, which stores the check
 * box state before the dialog ends.
 */
#include "ui/framework/message_box.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <algorithm>

#include "platform/window/dialog.h"
#include "ui/framework/app_services.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace LVCTRL {

namespace {

constexpr int kCheckBoxId = 1000;
// Indexed by button id, 1 to 11, so entry 0 stays empty. The captions use the same index, while
// the button array is indexed by id - 1.
constexpr const wchar_t* kCaptionKeys[12] = {nullptr,    L"IDS_OK",     L"IDS_CANCEL", L"IDS_ABORT",
                                             L"IDS_RETRY", L"IDS_IGNORE", L"IDS_YES",    L"IDS_NO",
                                             L"IDS_CLOSE", L"IDS_HELP",   L"IDS_TRYAGAIN", L"IDS_CONTINUE"};

std::wstring Lookup(const wchar_t* key) {
    const wchar_t* text = localization::dictionary::LookupText(key);
    return text ? text : L"";
}

// The desktop's standard icon of the icon group, as a bitmap with its alpha.
std::unique_ptr<Gdiplus::Bitmap> StockIcon(UINT group) {
    // Any group other than error, question or warning gets the information icon, including a type
    // with no icon bits.
    QStyle::StandardPixmap which = QStyle::SP_MessageBoxInformation;
    if (group == MB_ICONERROR) which = QStyle::SP_MessageBoxCritical;
    else if (group == MB_ICONQUESTION) which = QStyle::SP_MessageBoxQuestion;
    else if (group == MB_ICONWARNING) which = QStyle::SP_MessageBoxWarning;
    const QImage image = QApplication::style()->standardIcon(which).pixmap(64, 64).toImage().convertToFormat(
        QImage::Format_ARGB32);
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(image.width(), image.height(), Gdiplus::PixelFormat32bppARGB);
    // Without a bitmap the box still opens: painting skips the icon, though the layout keeps its
    // space.
    if (bitmap->GetLastStatus() != Gdiplus::Ok) return nullptr;
    bitmap->Q() = image;
    return bitmap;
}

}  // namespace

CMessageBox::CMessageBox(CWnd* parent) : CBaseDialog(1000, parent) {
    for (int id = 1; id <= 11; ++id) captions[id] = Lookup(kCaptionKeys[id]);
}

void CMessageBox::SetMessageText(const wchar_t* text) {
    title = GetAppName();
    message = text ? text : L"";
    // Splits at line feeds for measuring only; painting draws the whole message. An empty text
    // gives one empty line and "A\n" gives two, so there is always at least one line.
    lines.clear();
    size_t start = 0;
    for (;;) {
        const size_t lf = message.find(L'\n', start);
        lines.push_back(message.substr(start, lf == std::wstring::npos ? std::wstring::npos : lf - start));
        if (lf == std::wstring::npos) break;
        start = lf + 1;
    }
}

INT_PTR CMessageBox::ShowModal(UINT type) {
    // Linux desktops have no per-kind system sounds; the box is silent.
    icon = StockIcon(type & 0xF0);
    // Indexed by the low four bits of the type; the order within a set is the order from left to
    // right. For 0x34, 0x30 selects the warning icon and 4 selects IDYES and IDNO.
    static const std::vector<int> kSets[7] = {{IDOK},          {IDOK, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
                                              {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO}, {IDRETRY, IDCANCEL},
                                              {IDCANCEL, IDTRYAGAIN, IDCONTINUE}};
    // The values without buttons would give a box nobody can close: they show OK.
    const UINT set = type & 0xF;
    button_set = kSets[set < 7 ? set : 0];
    return DoModal();
}

BOOL CMessageBox::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    SetWindowText(title);
    ThemeFontSet* fs = dpi_context.font_set;
    const RECT button_rect{0, 0, fs->metrics[13], fs->metrics[12]};
    const DWORD common = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP;
    // The check box exists only when the caller passed a flag, so later code tests its window
    // handle before using it. The flag's value sets the first state.
    if (dont_ask_again) {
        check_box.Create(Lookup(L"IDS_MSG_DONT_ASK_AGAIN").c_str(), common | BS_AUTOCHECKBOX, button_rect, this,
                         kCheckBoxId);
        check_box.SetCheck(*dont_ask_again ? BST_CHECKED : BST_UNCHECKED);
    }
    for (int id = 1; id <= 11; ++id) {
        const bool is_default = id == IDOK || id == IDRETRY || id == IDYES || id == IDTRYAGAIN;
        buttons[id - 1].Create(L"", common | BS_NOTIFY | (is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), button_rect,
                               this, static_cast<UINT>(id));
    }
    // Must follow the creation of the controls, since it reaches only children that already exist.
    SetWndTreeFont(this, TRUE);
    for (int id = 1; id <= 11; ++id) {
        CButtonDef& b = buttons[id - 1];
        b.SetWindowText(captions[id]);
        b.ShowWindow(SW_HIDE);
        // Buttons outside the set are disabled as well as hidden. They still exist, so Visible can
        // be asked about any id.
        b.EnableWindow(FALSE);
        if (std::find(button_set.begin(), button_set.end(), id) == button_set.end()) continue;
        b.ShowWindow(SW_SHOW);
        b.EnableWindow(TRUE);
        if ((b.GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON) SendMessage(DM_SETDEFID, static_cast<WPARAM>(id));
    }
    Relayout();
    return FALSE;  // the layout gives the focus
}

void CMessageBox::LayoutControls(int cx, int cy, ThemeFontSet* fs) {
    // A layout may be asked for before the buttons exist; there is nothing to place then.
    if (!buttons[0].m_hWnd) return;
    if (dpi_change) SetWndTreeFont(this, TRUE);
    const int m = fs->metrics[11], w = fs->metrics[13], b = fs->metrics[12], c = fs->metrics[15];
    const int s = fs->ScaleX(32);
    const int n = static_cast<int>(button_set.size());
    icon_rect[0] = icon_rect[1] = m;
    icon_rect[2] = icon_rect[3] = s;
    CDC dc;
    dc.SelectObject(&fs->gdi_fonts[5]);
    int widest = 0, tallest = 0;
    for (const std::wstring& line : lines) {
        // Measured with tabs expanded, as the text is painted. Each line counts with the height of
        // the tallest.
        const SIZE e = dc.GetTabbedTextExtent(line);
        widest = std::max<int>(widest, e.cx);
        tallest = std::max<int>(tallest, e.cy);
    }
    const int text_height = static_cast<int>(lines.size()) * tallest;
    text_rect = RECT{m + s + m, m, m + s + m + widest, m + text_height};
    // The margin lies between buttons only: three buttons of width 80 with margin 10 take 3 * 90 -
    // 10 = 260.
    const int row = n * (w + m) - m;
    const int block = std::max(text_height, s);
    // The shorter of icon and text is centred on the taller. With a 32-pixel icon, 72 pixels of
    // text move the icon down by 20, while 16 pixels of text are themselves moved down by 8.
    if (block > s) {
        icon_rect[1] += (block - s) / 2;
    } else {
        text_rect.top += (block - text_height) / 2;
        text_rect.bottom += (block - text_height) / 2;
    }
    // The check box's label is kept whole too (a short message would cut it).
    const int check_padding = GetSystemMetrics(SM_CXMENUCHECK) / 2 + 1;
    const int check_width =
        check_box.m_hWnd ? CalcCtrlTextWidth(&check_box, nullptr, &fs->gdi_fonts[5], check_padding) : 0;
    const int width = 3 * m + s + std::max({widest, row, check_width});
    // The four margins lie above the icon and text, above and below the check box row, and under
    // the buttons. Without a check box its two margins together separate the text from the
    // buttons.
    const int height = 4 * m + b + std::max(text_height, s) + (check_box.m_hWnd ? c : 0);
    if (cx != width || cy != height) {
        SetWindowClientSize(this, width, height);  // comes back here with the new size
        return;
    }
    if (check_box.m_hWnd) {
        check_box.MoveWindow(text_rect.left, m + std::max<int>(text_rect.bottom, icon_rect[1] + icon_rect[3]), width, c, TRUE);
        // The width given in the move above is provisional; this cuts it to the label, with the
        // same padding that was used to measure it.
        FitCtrlToText(&check_box, check_padding, TRUE);
    }
    int x = (width - row) / 2;
    for (size_t i = 0; i < button_set.size(); ++i) {
        CButtonDef& button = buttons[button_set[i] - 1];
        button.MoveWindow(x, height - b - m, w, b, TRUE);
        x += w + m;
        // The first button of the set takes the focus and becomes the default, replacing the
        // default chosen during initialisation. This happens each time a layout reaches the
        // placing step.
        if (i == 0) {
            GotoDlgCtrl(&button);
            SendMessage(DM_SETDEFID, static_cast<WPARAM>(button_set[i]));
        }
    }
}

void CMessageBox::OnPaint() {
    PAINTSTRUCT ps{};
    CDC* dc = BeginPaint(&ps);
    if (dc) {
        const ThemeColorTable& colors = dpi_context.monitor_info->colors;
        if (icon) {
            Gdiplus::Graphics graphics(dc);
            graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
            graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
            graphics.DrawImage(icon.get(), Gdiplus::RectF{static_cast<float>(icon_rect[0]), static_cast<float>(icon_rect[1]),
                                                          static_cast<float>(icon_rect[2]), static_cast<float>(icon_rect[3])});
        }
        dc->SelectObject(&dpi_context.font_set->gdi_fonts[5]);
        dc->SetTextColor(ColorFToColorRef(&colors.data[15]));
        dc->SetBkColor(ColorFToColorRef(&colors.data[12]));
        RECT r = text_rect;
        // DT_NOPREFIX draws an ampersand as it is instead of underlining the next letter.
        dc->DrawText(message, &r, DT_NOPREFIX | DT_EXPANDTABS);
    }
    EndPaint(&ps);
}

bool CMessageBox::Visible(int id) const {
    const CButtonDef& b = buttons[id - 1];
    // Reads the button's own style bit, so the answer doesn't depend on whether the dialog itself
    // is on screen.
    return b.m_hWnd && (b.GetStyle() & WS_VISIBLE);
}

void CMessageBox::Finish(int id) {
    // Written for every answer, Cancel included, and before the dialog ends. The caller's flag
    // must therefore outlive the box.
    if (dont_ask_again) *dont_ask_again = check_box.m_hWnd && check_box.GetCheck() == BST_CHECKED ? 1 : 0;
    EndDialog(id);
}

BOOL CMessageBox::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (id >= 1 && id <= 11) {
        Finish(id);
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CMessageBox::OnOK() {
    // Picks the affirmative button of the set. No set holds two of the three tested ids, so their
    // order does not matter; IDOK is left for the sets with neither.
    Finish(Visible(IDRETRY) ? IDRETRY : Visible(IDYES) ? IDYES : Visible(IDTRYAGAIN) ? IDTRYAGAIN : IDOK);
}

void CMessageBox::OnCancel() {
    // A box without a Cancel button ignores the request and stays open.
    if (Visible(IDCANCEL)) Finish(IDCANCEL);
}

void CMessageBox::OnClose() {
    // Takes the least committing button on show: Yes/No ends with No, and Abort/Retry/Ignore with
    // Ignore. Each of the seven sets has one of these four ids, so closing the window always ends
    // the box.
    if (Visible(IDCANCEL)) Finish(IDCANCEL);
    else if (Visible(IDNO)) Finish(IDNO);
    else if (Visible(IDIGNORE)) Finish(IDIGNORE);
    else if (Visible(IDOK)) Finish(IDOK);
}

}  // namespace LVCTRL

int ShowMessageBox(const wchar_t* text, UINT type, int* dont_ask_again) {
    // The box has no parent window and lives only for this call.
    LVCTRL::CMessageBox box(nullptr);
    box.SetMessageText(text);
    box.dont_ask_again = dont_ask_again;
    return static_cast<int>(box.ShowModal(type));
}
