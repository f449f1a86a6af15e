// The body of the decoder harnesses: any bytes either are refused by the decoder of one
// container, or give frames whose size and format hold, whose pixels decode into a bitmap
// of that size and format or are refused, and whose thumbnail and metadata can be read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

namespace fuzz_support {

void DecodeImage(const GUID& container, const uint8_t* data, size_t size);

}  // namespace fuzz_support
