// The output file name of one batch item from the user's template: "#" placeholders take
// the item's number, "$Y" "$M" "$D" "$h" "$m" "$s" its capture date and time, and "*" the
// input file's name without extension.
#pragma once

#include <string>

namespace LVCTRL {

// Room kept for the "(n)" a renamed output gets when its name is taken.
inline constexpr size_t kRenameSuffixRoom = sizeof("(2147483647)") - 1;

// The template's own placeholders are expanded first and the input name is put in last,
// so that a "#" or "$Y" in an input name stays as it is. The result must be one file
// name: not empty, not "." or "..", without '/' or NUL, and with the extension (its UTF-8
// bytes, the dot included) and kRenameSuffixRoom at most 255 bytes. Otherwise illegal is
// set and the result is empty. Bytes of the input name that are not UTF-8 (escaped
// characters) are kept and count one byte each.
std::wstring ExpandFileNameTemplate(const std::wstring& filenameTemplate, const std::wstring& inputName,
                                    int number, int year, int month, int day, int hour, int minute,
                                    int second, const std::wstring& extension, bool& illegal);

}  // namespace LVCTRL
