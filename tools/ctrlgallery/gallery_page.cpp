/*
 * Looks up a page's windows by name and names by window in one list of pairs, searched from the
 * front, so the earliest entry wins when there are duplicates. It also paints the status view and
 * takes the picture of a dialog.
 */
#include "tools/ctrlgallery/gallery.h"

#include "platform/window/dialog.h"
#include "platform/window/screen_capture.h"
#include "ui/framework/text_layout_cache.h"

CWnd* CGalleryPage::FindByName(const std::string& name) const {
    for (const auto& [wnd, own] : names_)
        if (own == name) return const_cast<CWnd*>(wnd);
    // The page answers to "page" without being listed; an entry of that name would be found first.
    return name == "page" ? const_cast<CGalleryPage*>(this) : nullptr;
}

std::string CGalleryPage::NameOf(const CWnd* wnd) const {
    for (const auto& [named, own] : names_)
        if (named == wnd) return own;
    return wnd == this ? "page" : std::string();
}

int CGalleryPage::SetDefaultFocus() {
    SetFocus();
    return 1;
}

void CStatusView::SetStatus(const std::wstring& text) {
    status = text;
    // Text set before the window exists is just stored, and the first paint shows it.
    if (m_hWnd) InvalidateRect(nullptr, FALSE);
}

void CStatusView::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* fs,
                           const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, fs, colors);
    const float w = static_cast<float>(cx), h = static_cast<float>(cy), m = static_cast<float>(fs->ScaleX(24));
    brush->SetColor(colors->data[21]);
    dc->FillRectangle({m, m, w - m, h - 3 * m}, *brush);
    // With m = 24 and a height of 400, the photo area ends at 328 and the text runs from 340 to
    // 376.
    const D2D1_RECT_F line{m, h - 2.5f * m, w - m, h - m};
    const D2D1_COLOR_F text = colors->data[41];
    DrawShadowedTextColor(&layout_cache, dc, status.c_str(), 3, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX,
                          &line, &text, fs, colors);
}

bool ShootDialog(CDialog& dialog, const std::string& path) {
    dialog.ShowWindow(SW_SHOW);
    SettleUi(400);
    // The picture has to be taken before DestroyWindow, so the result is kept until after it.
    const bool ok = SaveScreenArea(dialog.GetFrameWidget(), path);
    dialog.DestroyWindow();
    return ok;
}
