// CIE L*a*b* samples (TIFF's PhotometricInterpretation 8) converted to sRGB with
// lcms2: Lab relative to D50, the ICC connection space, to sRGB by relative
// colorimetric intent, so a TIFF of Lab pixels shows the colours it states. Internal
// to the layer.
#pragma once

#include <cstdint>

namespace platform::imaging::detail {

// Whether the conversion below can be made (lcms2 gave its transform).
bool CieLabToSrgbReady();

// Converts `width` pixels of `samples` samples each (L*, a*, b*, then extra samples)
// of `bits` bits (8: L* 0..255 for 0..100, a* and b* signed; 16: L* 0..65535 for
// 0..100, a* and b* signed in 1/256) into sRGB: 8 bits as B, G, R, 16 bits as R, G, B
// samples, followed by the fourth sample as it stands when `keep_alpha`.
void CieLabRowToSrgb(const uint8_t* src, unsigned bits, unsigned samples, uint64_t width,
                     bool keep_alpha, uint8_t* dst);

}  // namespace platform::imaging::detail
