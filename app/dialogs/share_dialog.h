// The share prompt: asks once, at start-up, whether the user shares the product on a
// social network. The caller records "shared" only for IDOK, which the dialog returns
// only when the browser could be started with the share page.
#pragma once

#include <string>

#include "ui/controls/image_button.h"
#include "ui/framework/base_dialog.h"

namespace LVCTRL {

class CWebPages;

class CShareProductDlg : public CBaseDialog {
public:
    CStaticDef question;                // 0xFFFF
    CImagePushButton first_network;     // 1000
    CImagePushButton second_network;    // 1001
    CButtonDef no_thanks;               // IDCANCEL

    // pages (not owned) opens the share page; product: the name the question names.
    CShareProductDlg(CWnd* parent, const CWebPages* pages, std::wstring product);

    BOOL OnInitDialog() override;
    void LayoutControls(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    const CWebPages* pages_;
    std::wstring product_;
};

}  // namespace LVCTRL
