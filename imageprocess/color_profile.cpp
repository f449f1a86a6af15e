// ICC profile records over lcms2, and their serialisation under one lock.
#include "imageprocess/color_profile.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>

#include <cstring>
#include <string>
#include <utility>

#include "utils/locks.h"
#include "utils/text_functions.h"
#include "utils/wic_wrappers.h"

namespace ImageProcess::ColorProfile {
namespace {

// The fixed header of every ICC profile (its size field comes first).
constexpr uint32_t kIccHeaderBytes = 128;
// Far above any real profile; a larger file is refused before it is read.
constexpr off_t kMaxProfileBytes = 64 << 20;

win32_lock& ProfileLock() {
    static win32_lock lock;
    return lock;
}

}  // namespace

Profile::~Profile() { Close(); }

void Profile::Close() {
    if (handle_) cmsCloseProfile(handle_);
    handle_ = nullptr;
    name_[0] = '\0';
}

// An open handle alone is not enough: Adopt accepts a profile whose description is an empty text,
// which leaves handle_ set and the profile invalid.
bool Profile::IsValid() const { return handle_ && name_[0] != '\0'; }

bool Profile::IsSameAs(const Profile& other) const {
    const bool valid = IsValid();
    if (valid != other.IsValid()) return false;
    return !valid || strcasecmp(name_, other.name_) == 0;
}

// The handle is owned from the call on, whatever the result. handle_ is overwritten without being
// closed, so callers must run Close first, as OpenFromMemory and CopyFromHandle do.
bool Profile::Adopt(cmsHPROFILE handle) {
    if (!handle) return false;
    if (!ReadDescription(handle)) {
        cmsCloseProfile(handle);
        return false;
    }
    handle_ = handle;
    return true;
}

bool Profile::OpenFromFile(const wchar_t* path) {
    if (!path) return false;
    std::string narrow;
    WideToOem(path, narrow);
    Close();
    return !narrow.empty() && OpenFromPath(narrow.c_str());
}

bool Profile::OpenFromPath(const char* path) {
    if (!path) return false;
    Close();
    // Read whole, so that the size checks of OpenFromMemory apply to files too.
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::vector<uint8_t> bytes;
    struct stat st;
    // The size comes from the open descriptor, so it belongs to the very file that is read. The
    // upper bound also keeps the later cast to uint32_t exact.
    if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        st.st_size <= kMaxProfileBytes) {
        bytes.resize(size_t(st.st_size));
        // Read as one item of the full size, so a file that shrank since fstat counts as failed
        // instead of leaving a tail of zeros.
        if (std::fread(bytes.data(), bytes.size(), 1, file) != 1) bytes.clear();
    }
    std::fclose(file);
    return !bytes.empty() && OpenFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool Profile::OpenFromMemory(const void* bytes, uint32_t size) {
    if (!bytes || size == 0) return false;
    Close();
    // lcms2 accepts a profile cut short and drops the tags beyond the cut; a
    // profile must hold at least the size its header declares.
    const auto* b = static_cast<const uint8_t*>(bytes);
    if (size < kIccHeaderBytes) return false;
    // The size is big-endian: bytes 00 00 02 0C give 524. A 600-byte buffer with that header is
    // opened as 524 bytes, so whatever follows the profile is left out; a 500-byte one is refused.
    const uint32_t declared = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    if (declared < kIccHeaderBytes || declared > size) return false;
    // lcms2 copies the block it opens for reading, so the caller's buffer may go away afterwards;
    // OpenFromPath and CopyFromHandle pass local vectors.
    return Adopt(cmsOpenProfileFromMem(bytes, declared));
}

bool Profile::CopyFromHandle(cmsHPROFILE handle) {
    Close();
    if (!handle) return false;
    // Checked before serialising, so that a profile without a readable description costs no save.
    // Adopt reads the name anew from the copy.
    const bool named = ReadDescription(handle);
    name_[0] = '\0';
    if (!named) return false;
    const std::vector<uint8_t> bytes = SaveProfileToBytes(handle);
    if (bytes.empty()) return false;
    return Adopt(cmsOpenProfileFromMem(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

Profile& Profile::CopyFrom(const Profile& other) {
    // Without this test Close would free the very handle that is to be copied.
    if (&other == this) return *this;
    Close();
    if (other.IsValid()) CopyFromHandle(other.handle_);
    return *this;
}

void Profile::Swap(Profile& other) {
    std::swap(handle_, other.handle_);
    std::swap(name_, other.name_);
}

bool Profile::ReadDescription(cmsHPROFILE handle) {
    name_[0] = '\0';
    if (!handle) return false;
    // The text belongs to the profile and goes with it on close, so it must not be freed here.
    const auto* text = static_cast<const cmsMLU*>(cmsReadTag(handle, cmsSigProfileDescriptionTag));
    if (!text) return false;
    return cmsMLUgetASCII(text, cmsNoLanguage, cmsNoCountry, name_, sizeof name_) != 0;
}

HRESULT Profile::InitColorContext(CWICColorContext& context) const {
    const std::vector<uint8_t> bytes = handle_ ? SaveProfileToBytes(handle_) : std::vector<uint8_t>();
    if (bytes.empty()) {
        context.Release();
        return E_FAIL;
    }
    return context.InitializeFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool SaveProfileToMemory(cmsHPROFILE handle, void* buffer, uint32_t* size) {
    if (!handle || !size) return false;
    life_lock hold(&ProfileLock());
    if (!buffer) {
        cmsUInt32Number needed = 0;
        if (!cmsSaveProfileToMem(handle, nullptr, &needed)) needed = 0;
        *size = needed;
        return needed != 0;
    }
    // lcms cuts a profile short without a word when the buffer is too small.
    cmsUInt32Number needed = 0;
    if (!cmsSaveProfileToMem(handle, nullptr, &needed) || needed == 0 || *size < needed)
        return false;
    cmsIOHANDLER* io = cmsOpenIOhandlerFromMem(cmsGetProfileContextID(handle), buffer, *size, "w");
    if (!io) return false;
    const bool saved = cmsSaveProfileToIOhandler(handle, io) != 0;
    // The handler is closed first in the expression, so it is released even when saving failed.
    return cmsCloseIOhandler(io) && saved;
}

std::vector<uint8_t> SaveProfileToBytes(cmsHPROFILE handle) {
    uint32_t size = 0;
    if (!SaveProfileToMemory(handle, nullptr, &size)) return {};
    std::vector<uint8_t> bytes(size);
    // The lock is dropped between the two calls, but this one measures again under it: a profile
    // that has grown gives an empty result, not a cut one.
    if (!SaveProfileToMemory(handle, bytes.data(), &size)) return {};
    return bytes;
}

}  // namespace ImageProcess::ColorProfile
