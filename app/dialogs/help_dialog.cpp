/*
 * Shows tips as HTML pages that are written to a folder when needed, beside links to web pages and
 * a start-up check box. OnInitDialog loads the tip texts and creates the controls; each showing of
 * the window picks a tip, and ShowTip writes its page and opens it. The arrows inside a page come
 * back as messages that WindowProc turns into the commands of the two buttons, so OnCommand does
 * the stepping for both. Cancelling only hides the window, which Open then shows again.
 */
#include "app/dialogs/help_dialog.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwchar>

#include "app/dialogs/web_pages.h"
#include "ui/controls/dialog_controls.h"
#include "ui/framework/dpi_images.h"
#include "ui/framework/language_files.h"
#include "ui/framework/layout_helpers.h"
#include "utils/atomic_file.h"
#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

constexpr UINT kHtmlId = 1000, kPreviousId = 1001, kNextId = 1002, kFirstLinkId = 1003, kFollowId = 1008,
               kDontShowId = 1009;
constexpr int kFollowSide = 24;  // 96-DPI pixels
constexpr int kMinTipsWidth = 400;

struct Link {
    const wchar_t* text_key;
    const wchar_t* target;
    const wchar_t* section;  // the "section" parameter, or null
};
// Entry i belongs to links[i] and to command ID 1003 + i. The five entries use 1003 to 1007, right
// up to kFollowId at 1008, so another entry needs the later IDs moved and the fixed counts of five
// changed.
constexpr Link kLinks[5] = {
    {L"IDS_HELPDLG_QUICK_START", L"quick_start", nullptr},
    {L"IDS_HELPDLG_USER_GUIDE", L"help", nullptr},
    {L"IDS_HELPDLG_TUTORIAL", L"tutorial", nullptr},
    {L"IDS_HELPDLG_SHORTCUTS", L"help", L"shortcuts"},
    {L"IDS_ABOUTDLG_CONTACT", L"contact", nullptr},
};

// Text content for an HTML page: the markup characters as entities; line feeds as breaks.
std::string HtmlText(const std::wstring& text) {
    std::string utf8;
    WideToUtf8(text, utf8);
    std::string out;
    // Going byte by byte is sound in UTF-8, because the bytes of a multi-byte character are never
    // equal to an ASCII character.
    for (char c : utf8) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            // Dropped so that a CR LF pair gives a single break: "a<b" with CR LF after it becomes
            // "a&lt;b<br />".
            case '\r': break;
            case '\n': out += "<br />"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Narrow(const std::wstring& text) {
    std::string utf8;
    WideToUtf8(text, utf8);
    return utf8;
}

}  // namespace

std::string MakeTipPage(const std::wstring& did_you_know, const std::wstring& index_text, const std::wstring& tip) {
    return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" /><title></title></head>\n"
           "<body style=\"margin: 4px; font-family: Segoe UI; font-size: 14px\">\n"
           "<table width=\"100%\" style=\"font-size: 16px; font-weight: bold\"><tr>"
           "<td width=\"26px\"><img src=\"help_tip.png\" border=\"0\" /></td>"
           "<td>" + HtmlText(did_you_know) + "</td>"
           "<td align=\"right\"><a href=\"act://tip/previous\">&#8249;</a> " + HtmlText(index_text) +
           " <a href=\"act://tip/next\">&#8250;</a></td></tr></table>\n"
           "<hr style=\"margin: 0px\" />\n"
           "<div style=\"margin: 0px 6px\">" + HtmlText(tip) + "</div>\n"
           "</body></html>";
}

std::vector<std::wstring> LoadTipTexts() {
    std::vector<std::wstring> tips;
    // Keys are numbered from 0 without gaps: the first one without a text, seen as null or as the
    // key itself coming back, ends the list. With texts for 0, 1 and 3 only the first two are
    // loaded.
    for (int n = 0;; ++n) {
        wchar_t key[40];
        std::swprintf(key, 40, L"IDS_HELPDLG_TIP_%d", n);
        const wchar_t* text = localization::dictionary::LookupText(key);
        if (!text || std::wcscmp(text, key) == 0) break;
        tips.emplace_back(text);
    }
    return tips;
}

// The pages and the start-up flag are kept as plain pointers: either may be null, and otherwise
// must outlive the dialog.
CHelpDlg::CHelpDlg(CWnd* parent, const CWebPages* pages, std::wstring temp_folder, int start_count,
                   bool* show_at_startup)
    : CBaseDialog(1000, parent),
      parent_(parent),
      pages_(pages),
      temp_folder_(std::move(temp_folder)),
      start_count_(start_count),
      show_at_startup_(show_at_startup) {}

void CHelpDlg::Open() {
    if (!m_hWnd) {
        if (!Create(1000, parent_)) return;
    } else {
        // A new window is centred by OnInitDialog; one that was only hidden is centred again here.
        CenterWindow();
    }
    ShowWindow(SW_SHOW);
}

// File names count from 1 while indexes count from 0: index 0 is tip_1.html.
std::wstring CHelpDlg::TipPagePath(int index) const {
    return temp_folder_ + L"/tip_" + std::to_wstring(index + 1) + L".html";
}

BOOL CHelpDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    SetWindowText(DictText(L"IDS_HELP"));
    tips = LoadTipTexts();
    // The index of the last tip, or -1 when there are no texts; ShowTip and the stepping in
    // OnCommand rely on that.
    last = static_cast<int>(tips.size()) - 1;
    first_show = start_count_ <= 1;

    const RECT none{0, 0, 0, 0};
    const DWORD child = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    tips_box.Create(DictText(L"IDS_HELPDLG_TIPS").c_str(), child | BS_GROUPBOX, none, this, 0xFFFF);
    links_box.Create(DictText(L"IDS_HELPDLG_LINKS").c_str(), child | BS_GROUPBOX, none, this, 0xFFFF);
    html.Create(child | WS_CLIPCHILDREN | WS_BORDER | WS_TABSTOP, none, this, kHtmlId);
    previous_button.Create(L"<<", child | WS_TABSTOP | BS_NOTIFY, none, this, kPreviousId);
    next_button.Create(L">>", child | WS_TABSTOP | BS_NOTIFY, none, this, kNextId);
    for (int i = 0; i < 5; ++i) {
        links[i].emphasis = 1;
        links[i].color_index = 12;
        links[i].Create(DictText(kLinks[i].text_key).c_str(), none, this, kFirstLinkId + i);
    }
    follow_button.Create(L"", none, this, kFollowId);
    follow_button.normal_image = follow_button.hot_image = GetIconImage(L"fb_24");
    follow_button.color_index = 12;
    if (follow_button.tooltip.m_hWnd) follow_button.tooltip.AddTool(&follow_button, L"Facebook", &none, 1);
    dont_show.Create(localization::dictionary::LookupFormat(L"IDS_HELPDLG_DONT_SHOW", {L"[F1]"}).c_str(),
                     child | WS_TABSTOP | BS_AUTOCHECKBOX, none, this, kDontShowId);
    // The box says the opposite of the flag: checked means not to show at start-up. Without a flag
    // it stays unchecked.
    dont_show.SetCheck(show_at_startup_ && !*show_at_startup_ ? BST_CHECKED : BST_UNCHECKED);

    html.SetFocus();
    // The fonts must be in place before the layout, which measures the links and the check box to
    // find the window's size.
    SetWndTreeFont(this, TRUE);
    Relayout();
    CenterWindow();
    return FALSE;  // the focus is set
}

void CHelpDlg::OnShowWindow(BOOL show, UINT status) {
    CBaseDialog::OnShowWindow(show, status);
    if (!show || !html.m_hWnd) return;
    // Scales the random number to 0 up to last, both included, and rounds it: with last at 4, half
    // of RAND_MAX gives about 2. The lower bound of 0 keeps the result from going negative when
    // there are no tips.
    current = static_cast<int>(std::nearbyint(static_cast<double>(std::rand()) * std::max(last, 0) / RAND_MAX));
    // On the first showing after an early start the random choice gives way to tip 0; later
    // showings keep it.
    if (first_show) {
        first_show = false;
        current = 0;
    }
    ShowTip(current);
}

void CHelpDlg::ShowTip(int index) {
    if (tips.empty() || index < 0 || index > last) return;
    current = index;
    wchar_t index_text[32];
    std::swprintf(index_text, 32, L"%d/%d", index + 1, static_cast<int>(tips.size()));
    // Written every time: a page left by an older run or another language must not show.
    const std::string page = MakeTipPage(DictText(L"IDS_HELPDLG_DID_YOU_KNOW"), index_text, tips[index]);
    const std::wstring path = TipPagePath(index);
    WriteFileAtomically(Narrow(path), page.data(), page.size());
    // The page and its icon must both be on disk before the view is sent to the page.
    WriteHelpTipIconFile((temp_folder_ + L"/help_tip.png").c_str());
    html.NavigateNoHistory(path.c_str());
}

LRESULT CHelpDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LV_HTML_ACTION) {
        // Only our pages send actions (the view refuses them from anywhere else).
        const std::wstring action = reinterpret_cast<const wchar_t*>(wParam);
        const auto* parameter = reinterpret_cast<const wchar_t*>(lParam);
        // The parameter is tested for null before it is compared. Any other action is swallowed
        // without effect.
        if (action == L"tip" && parameter && std::wcscmp(parameter, L"next") == 0) OnCommand(kNextId, 0);
        else if (action == L"tip" && parameter && std::wcscmp(parameter, L"previous") == 0) OnCommand(kPreviousId, 0);
        return 0;
    }
    return CBaseDialog::WindowProc(message, wParam, lParam);
}

BOOL CHelpDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id == kPreviousId || id == kNextId) {
        // Steps round in a ring: with last at 4, next goes from 4 to 0 and previous from 0 to 4.
        // Without tips the command is handled but does nothing.
        if (last >= 0) ShowTip(id == kNextId ? (current >= last ? 0 : current + 1) : (current <= 0 ? last : current - 1));
        return TRUE;
    }
    if (id >= kFirstLinkId && id < kFirstLinkId + 5) {
        const Link& link = kLinks[id - kFirstLinkId];
        if (pages_) {
            WebQuery extra;
            if (link.section) extra.emplace_back(L"section", link.section);
            pages_->OpenWebPage(link.target, extra);
        }
        return TRUE;
    }
    if (id == kFollowId) {
        if (pages_) pages_->OpenWebPage(L"follow", {{L"platform", L"facebook"}});
        return TRUE;
    }
    if (id == kDontShowId) {
        // Stored at each click, since the dialog has no button that confirms it.
        if (show_at_startup_) *show_at_startup_ = dont_show.GetCheck() != BST_CHECKED;
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

// Escape and the close box hide the dialog; it is shown again on the next request.
void CHelpDlg::OnCancel() { ShowWindow(SW_HIDE); }

void CHelpDlg::LayoutControls(int cx, int cy, ThemeFontSet* fs) {
    // The check box is the last control created, so its window means that the others exist.
    if (!dont_show.m_hWnd) return;
    // New fonts have to be set before the texts are measured below.
    if (dpi_change) SetWndTreeFont(this, TRUE);
    const int m = fs->metrics[11], g = fs->metrics[4], h = fs->metrics[12], b = fs->metrics[13];
    // Each link measured in its own font, as it draws.
    int widest = 0;
    for (CTextPushButton& link : links) {
        link.MoveWindow(0, 0, 1, h, FALSE);
        widest = std::max(widest, FitCtrlToText(&link, g, TRUE) + 2 * g);
    }
    const int follow = fs->ScaleX(kFollowSide);
    const int link_w = std::max({widest, b, m + 2 * follow});
    const QSize check = dont_show.GetWidget()->sizeHint();
    const int c = check.width(), k = std::max(check.height(), h);
    const int links_w = link_w + 2 * m;
    // Wide enough for the check box row below both groups. With c at 700, m at 10 and links_w at
    // 150 this gives 540, and the window becomes 30 + 540 + 150 = 720, the row plus a margin on
    // each side.
    const int tips_w = std::max(c - m - links_w, fs->ScaleX(kMinTipsWidth));
    // Two margins above the page and one below the buttons, then the page of six rows, the gap and
    // the button row.
    const int tips_h = 3 * m + 6 * h + h + g;
    const int width = 3 * m + tips_w + links_w, height = 3 * m + tips_h + k;
    // The size wanted comes from the fonts and texts, not from cx and cy, so the layout after this
    // resize finds a match and goes on to place the controls.
    if (cx != width || cy != height) {
        SetWindowClientSize(this, width, height);
        return;
    }
    tips_box.MoveWindow(m, m, tips_w, tips_h, TRUE);
    html.MoveWindow(2 * m, 3 * m, tips_w - 2 * m, 6 * h, TRUE);
    // Centres the button pair under the page: with tips_w at 400, m at 10, b at 80 and g at 6, it
    // starts at 20 + (380 - 166) / 2 = 127.
    const int buttons_x = 2 * m + (tips_w - 2 * m - (2 * b + g)) / 2, buttons_y = 3 * m + 6 * h + g;
    previous_button.MoveWindow(buttons_x, buttons_y, b, h, TRUE);
    next_button.MoveWindow(buttons_x + b + g, buttons_y, b, h, TRUE);
    links_box.MoveWindow(2 * m + tips_w, m, links_w, tips_h, TRUE);
    int y = 3 * m;
    for (CTextPushButton& link : links) {
        link.MoveWindow(3 * m + tips_w, y, link_w, h, TRUE);
        y += h + g;
    }
    // After the loop y lies one gap below the fifth link, so the follow button continues the
    // column.
    follow_button.MoveWindow(3 * m + tips_w, y, follow, follow, TRUE);
    dont_show.MoveWindow(m, tips_h + 2 * m, c, k, TRUE);
}

}  // namespace LVCTRL
