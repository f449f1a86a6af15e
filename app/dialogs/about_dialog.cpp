/*
 * Builds and paints a borderless box whose design is fixed in 96-DPI pixels and scaled when used.
 * OnInitDialog strips the frame, creates the links and the button without a place, composes the
 * two text lines and then asks for a layout. LayoutControls brings the client area to its size
 * before it places anything, and OnPaint draws the picture and the lines from the same design
 * numbers. OnCommand passes the links and the button on to the web pages object.
 */
#include "app/dialogs/about_dialog.h"

#include <ctime>

#include "app/dialogs/web_pages.h"
#include "ui/controls/dialog_controls.h"
#include "ui/framework/dpi_images.h"
#include "ui/framework/layout_helpers.h"
#include "ui/framework/theme_colors.h"

namespace LVCTRL {

namespace {

constexpr UINT kHomeId = 1000, kContactId = 1001, kFollowId = 1002;
constexpr int kClientWidth = 409, kClientHeight = 272;  // 96-DPI pixels
constexpr int kRight = 399;                             // the right edge of the links and the button
constexpr int kLinkBand = 47;
constexpr int kFollowSide = 24;
// Centres the 24-pixel button in a 43-pixel band that starts at 229 and ends at the client height,
// 272: (43 - 24) / 2 is 9 in whole numbers, so the top is 238.
constexpr int kFollowTop = (43 - 24) / 2 + 229;
// This row and the rights row are 16 pixels high and touch at 249, so moving one means moving the
// other.
constexpr RECT kVersionRect{11, 233, 399, 249};
constexpr RECT kRightsRect{11, 249, 399, 265};
// The caption, system menu, modal frame and 3-D look styles go; the borderless box keeps
// style 0x100. The extended modal-frame and window-edge styles go too.
constexpr DWORD kFrameStyles = 0x00C80084, kKeptStyle = 0x100, kFrameExStyles = 0x101;

// The tm structure counts years from 1900, hence the addition.
int LocalYear() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts.tm_year + 1900;
}

}  // namespace

std::wstring RightsYears(int first_year, int current_year) {
    std::wstring years = std::to_wstring(first_year);
    if (current_year > first_year) years += L"-" + std::to_wstring(current_year);
    return years;
}

CAboutDlg::CAboutDlg(CWnd* parent, const CWebPages* pages, std::wstring product, std::wstring version, int first)
    : CBaseDialog(1000, parent),
      product_name(std::move(product)),
      version_line(std::move(version)),
      first_year(first),
      pages_(pages) {}

BOOL CAboutDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    ModifyStyle(kFrameStyles, kKeptStyle);
    ModifyStyleEx(kFrameExStyles, 0);
    // The controls start with an empty rectangle, as LayoutControls gives them their places.
    const RECT none{0, 0, 0, 0};
    home_link.color_index = 25;
    contact_link.color_index = 25;
    home_link.Create(DictText(L"IDS_ABOUTDLG_HOMEPAGE").c_str(), none, this, kHomeId);
    contact_link.Create(DictText(L"IDS_ABOUTDLG_CONTACT").c_str(), none, this, kContactId);
    follow_button.color_index = 19;
    follow_button.Create(L"", none, this, kFollowId);
    follow_button.normal_image = follow_button.hot_image = GetIconImage(L"fb_24");
    if (follow_button.tooltip.m_hWnd) follow_button.tooltip.AddTool(&follow_button, L"Facebook", &none, 1);
    rights_line = L"Copyright \u00A9 " + RightsYears(first_year, current_year ? current_year : LocalYear()) +
                  L" ZN Software. All rights reserved.";
    // Takes the bare version text from version_line and stores the finished line over it. For
    // 5.10.5 the line is the label, then ": 5.10.5 - 64" and the dictionary's bit text.
    version_line = localization::FormatText(L"%s: %s - %d%s", {DictText(L"IDS_ABOUTDLG_VERSION"), version_line, 64,
                                                               DictText(L"IDS_BIT")});
    // Comes after the texts and controls exist, because the links are fitted to their texts;
    // centring follows, because the layout can change the window's size.
    Relayout();
    CenterWindow();
    return TRUE;
}

void CAboutDlg::LayoutControls(int cx, int cy, ThemeFontSet* fs) {
    // A layout can be asked for before the controls exist. The follow button is created last, so
    // once it has a window the links have theirs too.
    if (!follow_button.m_hWnd) return;
    const int width = fs->ScaleX(kClientWidth), height = fs->ScaleY(kClientHeight);
    // A wrong size is only corrected here, and the placing is left to the layout that the new size
    // brings. With the right size this branch is skipped, so the resizing does not repeat.
    if (cx != width || cy != height) {
        SetWindowClientSize(this, width, height);
        return;
    }
    const int h = fs->metrics[3], right = fs->ScaleX(kRight);
    const int y = (fs->ScaleY(kLinkBand) - h) / 2;
    // Both fitted to their texts keeping their right edges: contact at the right, home before it.
    contact_link.MoveWindow(0, y, right, h, TRUE);
    // The fitted width taken from the right edge gives the contact link's left edge: 399 less a
    // width of 60 is 339. The home link then ends one gap, metrics[4], before that.
    const int contact_left = right - FitCtrlToText(&contact_link, 0, FALSE);
    home_link.MoveWindow(0, y, contact_left - fs->metrics[4], h, TRUE);
    FitCtrlToText(&home_link, 0, FALSE);
    const int side = fs->ScaleX(kFollowSide);
    follow_button.MoveWindow(right - side, fs->ScaleY(kFollowTop), side, side, TRUE);
}

void CAboutDlg::OnPaint() {
    PAINTSTRUCT ps{};
    CDC* dc = BeginPaint(&ps);
    if (dc) {
        RECT client{};
        GetClientRect(&client);
        const int dpi = static_cast<int>(dpi_context.dpi_x);
        CDpiAwareImage* picture = GetSkinImage(L"about");
        const __DPIAWAREBITMAP* step = picture ? picture->GetForDpi(dpi) : nullptr;
        // Without a picture for this DPI the box still shows its two lines. The picture has to
        // come first, as it covers the whole client area.
        if (step && step->gdiplus) {
            Gdiplus::Graphics graphics(dc);
            graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
            graphics.DrawImage(step->gdiplus.get(),
                               Gdiplus::RectF{0.0f, 0.0f, static_cast<float>(client.right), static_cast<float>(client.bottom)});
        }
        ThemeFontSet* fs = dpi_context.font_set;
        const ThemeColorTable& colors = dpi_context.monitor_info->colors;
        dc->SelectObject(&fs->gdi_fonts[3]);
        dc->SetTextColor(ColorFToColorRef(&colors.data[15]));
        // Keeps the picture visible behind the letters.
        dc->SetBkMode(TRANSPARENT);
        const auto scaled = [fs](const RECT& r) {
            return RECT{fs->ScaleX(r.left), fs->ScaleY(r.top), fs->ScaleX(r.right), fs->ScaleY(r.bottom)};
        };
        RECT version = scaled(kVersionRect), rights = scaled(kRightsRect);
        dc->DrawText(version_line, &version, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
        dc->DrawText(rights_line, &rights, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    }
    EndPaint(&ps);
}

void CAboutDlg::OnLButtonUp(UINT flags, CPoint point) {
    CBaseDialog::OnLButtonUp(flags, point);
    EndDialog(IDOK);
}

// The three IDs count as handled even when pages_ is null; the click then does nothing.
BOOL CAboutDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kHomeId:
            if (pages_) pages_->OpenHomePage();
            return TRUE;
        case kContactId:
            if (pages_) pages_->OpenContactPage();
            return TRUE;
        case kFollowId:
            if (pages_) pages_->OpenWebPage(L"follow", {{L"platform", L"facebook"}});
            return TRUE;
        default:
            return CBaseDialog::OnCommand(wParam, lParam);
    }
}

}  // namespace LVCTRL
