// ICC profiles over Little CMS 2, known by the text of their description tag:
// that name is a profile's identity everywhere (the transform cache keys on
// it, the dialogs list profiles by it). A Profile is used by one thread at a
// time or only read; every serialisation of an lcms profile to bytes takes one
// process-wide lock.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <vector>

#include "platform/base/win_types.h"

class CWICColorContext;

namespace ImageProcess::ColorProfile {

// Longest name kept, with its terminating zero.
constexpr int PROFILE_NAME_SIZE = 260;

class Profile {
public:
    Profile() = default;
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile& other) { return CopyFrom(other); }
    virtual ~Profile();

    // Handle set and name not empty.
    bool IsValid() const;
    // Both valid with names equal ignoring ASCII case, or both invalid.
    bool IsSameAs(const Profile& other) const;

    // Null path: false, nothing changed. Otherwise the profile is emptied and
    // the file opened; false (empty) when it cannot be opened or named.
    bool OpenFromFile(const wchar_t* path);
    // The same for a UTF-8 (or any byte) path, as the file system spells it.
    bool OpenFromPath(const char* path);
    // Null bytes or size 0: false, nothing changed. A damaged profile is
    // refused (false, empty).
    bool OpenFromMemory(const void* bytes, uint32_t size);
    // Empties this profile, then takes a private copy of `handle` (serialised
    // and reopened) when it is not null and can be named. The given handle is
    // neither changed nor closed. True when this profile now has a handle.
    bool CopyFromHandle(cmsHPROFILE handle);
    // Empties this profile, then copies `other` when it is valid.
    Profile& CopyFrom(const Profile& other);
    void Swap(Profile& other);
    // Closes the handle and clears the name.
    void Close();

    // Clears the name, then takes the description text (no language, no
    // country) cut to 259 bytes, each UTF-16 unit as its low byte. True when a
    // text was taken, also an empty one.
    bool ReadDescription(cmsHPROFILE handle);

    // Initialises the colour context from this profile's bytes. Without a
    // handle, or when serialising fails, the context is released and E_FAIL
    // returned.
    HRESULT InitColorContext(CWICColorContext& context) const;

    cmsHPROFILE Handle() const { return handle_; }
    const char* Name() const { return name_; }

private:
    // Takes `handle` (owned from here) when it can be named; closes it otherwise.
    bool Adopt(cmsHPROFILE handle);

    cmsHPROFILE handle_ = nullptr;
    char name_[PROFILE_NAME_SIZE] = {};
};

// Under the profile lock. Null handle: false. Null buffer: stores the size
// the profile needs and returns whether it is non-zero. Otherwise writes the
// profile into the buffer of `size` bytes; true when the whole profile fit.
bool SaveProfileToMemory(cmsHPROFILE handle, void* buffer, uint32_t* size);
// The profile's bytes (empty on failure): both steps above.
std::vector<uint8_t> SaveProfileToBytes(cmsHPROFILE handle);

}  // namespace ImageProcess::ColorProfile
