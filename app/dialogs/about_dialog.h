// The about box: a borderless picture with the version and rights lines, links to the
// home page and the contact page, and a follow button. A click on the picture closes it.
#pragma once

#include <string>

#include "ui/controls/buttons.h"
#include "ui/controls/image_button.h"
#include "ui/framework/base_dialog.h"

namespace LVCTRL {

class CWebPages;

// "first" alone in the first year and before it; "first-current" later.
std::wstring RightsYears(int first_year, int current_year);

class CAboutDlg : public CBaseDialog {
public:
    CImagePushButton follow_button;  // 1002
    std::wstring product_name;       // not drawn
    std::wstring version_line;       // the version text until OnInitDialog builds the line
    int first_year;
    std::wstring rights_line;
    CTextPushButton home_link;     // 1000
    CTextPushButton contact_link;  // 1001

    // pages (not owned) opens the links; the picture is the skin image "about".
    CAboutDlg(CWnd* parent, const CWebPages* pages, std::wstring product, std::wstring version, int first_year);

    BOOL OnInitDialog() override;
    void LayoutControls(int cx, int cy, ThemeFontSet* font_set) override;

    // The year the rights line ends with; the local year unless a test sets it.
    int current_year = 0;

protected:
    void OnPaint() override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    const CWebPages* pages_;
};

}  // namespace LVCTRL
