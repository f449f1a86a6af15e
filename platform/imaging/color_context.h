// The colour space of a picture: either an ICC profile (its bytes, kept as
// given) or an EXIF colour-space number. A context is initialised once.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/win_types.h"

namespace platform::imaging {

// Context types, as the system compares them.
enum ColorContextType : uint32_t {
    kColorContextUninitialized = 0,
    kColorContextProfile = 1,
    kColorContextExifColorSpace = 2,
};

class ColorContext {
public:
    ColorContext() = default;
    ColorContext(const ColorContext&) = delete;
    ColorContext& operator=(const ColorContext&) = delete;

    // E_INVALIDARG for null bytes or size 0; WINCODEC_ERR_WRONGSTATE when
    // already initialised; E_OUTOFMEMORY.
    HRESULT InitializeFromMemory(const uint8_t* bytes, uint32_t size);
    // 1 (sRGB) or 2 (Adobe RGB); E_INVALIDARG otherwise; WINCODEC_ERR_WRONGSTATE
    // when already initialised.
    HRESULT InitializeFromExifColorSpace(uint32_t value);

    ColorContextType Type() const { return type_; }
    // WINCODEC_ERR_NOTINITIALIZED unless the context is of that type.
    HRESULT GetExifColorSpace(uint32_t* value) const;
    // Copies the profile into `buffer` (when not null and large enough) and
    // always stores the profile size in `actual`. A buffer that is too small
    // gives WINCODEC_ERR_INSUFFICIENTBUFFER.
    HRESULT GetProfileBytes(uint32_t size, uint8_t* buffer, uint32_t* actual) const;

private:
    ColorContextType type_ = kColorContextUninitialized;
    uint32_t exif_color_space_ = 0;
    std::vector<uint8_t> profile_;
};

}  // namespace platform::imaging
