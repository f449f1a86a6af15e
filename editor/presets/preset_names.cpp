/*
 * Decides which names can become preset files, builds their paths, and supplies the ordering and
 * the comparison that the preset maps and the search for case twins rest on.
 */
#include "editor/presets/preset_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cwctype>

#include "editor/presets/adjustment_preset.h"
#include "platform/shell/natural_compare.h"
#include "ui/controls/text_input_dialog.h"
#include "utils/text_functions.h"

bool IsUsablePresetName(const std::wstring& name) {
    if (name.empty() || !LVCTRL::IsWellFormedName(name) || name.find_first_of(LVCTRL::kFileNameForbiddenChars) != std::wstring::npos)
        return false;
    std::string utf8;
    // The limit counts UTF-8 bytes, not characters: beside the six bytes of the extension, 83
    // three-byte characters (249) fit and 84 do not.
    WideToUtf8(name + kPresetExtension, utf8);
    return utf8.size() <= NAME_MAX;
}

std::wstring JoinName(const std::wstring& folder, const std::wstring& name) {
    if (!folder.empty() && folder.back() == L'/') return folder + name;
    return folder + L'/' + name;
}

std::wstring PresetFilePath(const std::wstring& folder, const std::wstring& name) {
    return JoinName(folder, name + kPresetExtension);
}

bool PresetNameLess::operator()(const std::wstring& a, const std::wstring& b) const {
    return platform::NaturalCompare(a, b) < 0;
}

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    // Equal names match as well, so a search for twins has to exclude the exact name itself.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
           });
}

bool IsFolderPath(const std::wstring& path) {
    std::string utf8;
    WideToUtf8(path, utf8);
    struct stat st {};
    return !utf8.empty() && stat(utf8.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::wstring& path) {
    std::string utf8;
    WideToUtf8(path, utf8);
    struct stat st {};
    // lstat sees a link whose target is gone, so such a name still counts as occupied.
    return lstat(utf8.c_str(), &st) == 0;
}
