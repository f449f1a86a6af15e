// Result codes of the imaging layer, with the numbers the system compares.
#pragma once

#include "platform/base/win_types.h"

namespace platform::imaging {

constexpr HRESULT WINCODEC_ERR_WRONGSTATE = static_cast<HRESULT>(0x88982F04u);
constexpr HRESULT WINCODEC_ERR_NOTINITIALIZED = static_cast<HRESULT>(0x88982F0Cu);
constexpr HRESULT WINCODEC_ERR_ALREADYLOCKED = static_cast<HRESULT>(0x88982F0Du);
constexpr HRESULT WINCODEC_ERR_PALETTEUNAVAILABLE = static_cast<HRESULT>(0x88982F45u);
constexpr HRESULT WINCODEC_ERR_COMPONENTNOTFOUND = static_cast<HRESULT>(0x88982F50u);
constexpr HRESULT WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT = static_cast<HRESULT>(0x88982F80u);
constexpr HRESULT WINCODEC_ERR_UNSUPPORTEDOPERATION = static_cast<HRESULT>(0x88982F81u);
constexpr HRESULT WINCODEC_ERR_INSUFFICIENTBUFFER = static_cast<HRESULT>(0x88982F8Cu);
// A size whose byte count does not fit in 32 bits.
constexpr HRESULT WINCODEC_ERR_VALUEOVERFLOW = static_cast<HRESULT>(0x80070216u);

}  // namespace platform::imaging
