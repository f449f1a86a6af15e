/*
 * Keeps one of two kinds of colour space in a context, told apart by a type tag. Both initialisers
 * refuse once the tag is set and set it only after the value is stored, so a context never changes
 * kind afterwards; the getters test the tag before giving out a value.
 */
#include "platform/imaging/color_context.h"

#include <cstring>
#include <new>

#include "platform/imaging/imaging_errors.h"

namespace platform::imaging {

HRESULT ColorContext::InitializeFromMemory(const uint8_t* bytes, uint32_t size) {
    if (!bytes || size == 0) return E_INVALIDARG;
    if (type_ != kColorContextUninitialized) return WINCODEC_ERR_WRONGSTATE;
    try {
        profile_.assign(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Set last: when the copy above runs out of memory the context stays uninitialised and can be
    // tried again.
    type_ = kColorContextProfile;
    return S_OK;
}

HRESULT ColorContext::InitializeFromExifColorSpace(uint32_t value) {
    if (value != 1 && value != 2) return E_INVALIDARG;
    if (type_ != kColorContextUninitialized) return WINCODEC_ERR_WRONGSTATE;
    exif_color_space_ = value;
    type_ = kColorContextExifColorSpace;
    return S_OK;
}

HRESULT ColorContext::GetExifColorSpace(uint32_t* value) const {
    if (!value) return E_INVALIDARG;
    if (type_ != kColorContextExifColorSpace) return WINCODEC_ERR_NOTINITIALIZED;
    *value = exif_color_space_;
    return S_OK;
}

HRESULT ColorContext::GetProfileBytes(uint32_t size, uint8_t* buffer, uint32_t* actual) const {
    if (!actual) return E_INVALIDARG;
    if (type_ != kColorContextProfile) return WINCODEC_ERR_NOTINITIALIZED;
    *actual = static_cast<uint32_t>(profile_.size());
    // A null buffer asks for the size alone, which `actual` holds by now.
    if (!buffer) return S_OK;
    if (size < profile_.size()) return WINCODEC_ERR_INSUFFICIENTBUFFER;
    std::memcpy(buffer, profile_.data(), profile_.size());
    return S_OK;
}

}  // namespace platform::imaging
