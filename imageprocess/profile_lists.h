// The two profile lists the save-options and batch dialogs offer: the seven
// built-in profiles, and the profiles installed on the machine in the
// freedesktop ICC folders. Both lists are built and read on the UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imageprocess/color_profile.h"
#include "platform/base/win_types.h"

namespace ImageProcess::ColorProfile {

using ProfileList = std::vector<std::unique_ptr<Profile>>;

// What an installed profile must match: the fields named by dwFields
// (ET_CLASS: its device class equals dwClass).
struct ENUMTYPEW {
    DWORD dwFields = 0;
    DWORD dwClass = 0;
};
constexpr DWORD ET_CLASS = 0x00000020;
constexpr DWORD CLASS_MONITOR = 0x6D6E7472;  // 'mntr'

ProfileList& GetBuiltinProfileList();
ProfileList& GetSystemProfileList();

// Fills the built-in list with the seven built-in profiles in index order;
// returns the count (7).
int BuildBuiltinProfileList();

// The folders searched for installed profiles, in order: $XDG_DATA_HOME/icc,
// ~/.color/icc, color/icc under each of $XDG_DATA_DIRS (default /usr/local/share
// and /usr/share), /var/lib/colord/icc.
std::vector<std::string> GetColorProfileFolders();

// Fills the system list from the .icc and .icm files under `folders` (sub-
// folders too) that match the filter; unreadable or unnamed files, profiles
// named exactly as a built-in one, and a second profile of a name already
// listed are skipped. Sorted by name ignoring case. A null filter gives 0.
int BuildSystemProfileList(const ENUMTYPEW* filter, const std::vector<std::string>& folders);
int BuildSystemProfileList(const ENUMTYPEW* filter);

// The first profile of the list whose name equals `name` ignoring case; null
// for a null or empty name or when none matches.
Profile* FindProfileByName(const ProfileList& list, const wchar_t* name);

// The profile's name as a wide text: each byte of the name one character.
std::wstring ProfileName(const Profile& profile);

// The profile a stored colour-space name stands for: FindProfileByName in the built-in
// list, then in the installed monitor profiles; each list is built first when it is
// empty. Null when none is called so.
Profile* FindListedProfile(const wchar_t* name);

}  // namespace ImageProcess::ColorProfile
