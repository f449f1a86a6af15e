// The name prompt of presets and preset folders: the text dialog asked again until the
// typed name is one a file may have and is not taken.
#pragma once

#include <functional>
#include <string>

// Shows `proposed` under the title and asks until the name is usable and free. With a
// current name (a rename) the unchanged text counts as Cancel and a change of letter case
// only is allowed; without one (a new preset) the proposed text may be taken as it is.
// Taken names are told with exists_key. False on Cancel.
bool AskPresetName(const wchar_t* title_key, const std::wstring& proposed, const std::wstring& current_name,
                   const wchar_t* exists_key, const std::function<bool(const std::wstring&)>& taken,
                   std::wstring& chosen);
