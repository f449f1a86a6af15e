#include "tools/ctrlgallery/gallery.h"

CWnd* CGalleryPage::FindByName(const std::string& name) const {
    for (const auto& [wnd, own] : names_)
        if (own == name) return const_cast<CWnd*>(wnd);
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
