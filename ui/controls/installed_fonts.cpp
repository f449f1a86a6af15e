/*
 * Copies the font database's non-empty family names into a static vector on the first call; later
 * calls return that same vector, so fonts installed afterwards do not appear.
 */
#include "ui/controls/installed_fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace LVCTRL {

const std::vector<std::wstring>& InstalledFontFamilies() {
    static const std::vector<std::wstring> families = [] {
        std::vector<std::wstring> names;
        for (const QString& family : QFontDatabase::families())
            if (!family.isEmpty()) names.push_back(family.toStdWString());
        return names;
    }();
    return families;
}

}  // namespace LVCTRL
