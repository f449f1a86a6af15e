// The process-wide list of installed font families (fontconfig's, through Qt's font
// database), read once on the UI thread at first use.
#pragma once

#include <string>
#include <vector>

namespace LVCTRL {

// Every installed family name, non-empty, in the font database's order.
const std::vector<std::wstring>& InstalledFontFamilies();

}  // namespace LVCTRL
