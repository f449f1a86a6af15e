/*
 * Serialises a window tree to JSON text in memory, then writes it to a file in one go.
 */
#include "tools/ctrlgallery/dump.h"

#include <cstdio>

#include "tools/ctrlgallery/gallery.h"

bool WriteWindowDump(CWnd* top, const CGalleryPage* page, const std::string& path) {
    const std::string json =
        LVCTRL::WindowTreeJson(top, [page](CWnd* wnd) { return page ? page->NameOf(wnd) : std::string(); });
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(json.data(), 1, json.size(), file) == json.size();
    // The file is closed even after a short write, and a failed close counts as failure because
    // buffered bytes may be lost there.
    return std::fclose(file) == 0 && ok;
}
