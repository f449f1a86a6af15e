#include "editor/presets/preset_names.h"

#include <climits>

#include "editor/presets/adjustment_preset.h"
#include "platform/shell/natural_compare.h"
#include "ui/controls/text_input_dialog.h"
#include "utils/text_functions.h"

bool IsUsablePresetName(const std::wstring& name) {
    if (name.empty() || !LVCTRL::IsWellFormedName(name) || name.find_first_of(LVCTRL::kFileNameForbiddenChars) != std::wstring::npos)
        return false;
    std::string utf8;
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
