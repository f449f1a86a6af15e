// The contents of ip.dat, computed from formulas and seeded noise so that the
// same build always writes the same bytes. What each table holds:
//   100  CIE L*a*b* companding f(t), t = i / 65535 (floats)
//   101  white-balance gains: 256 x 256 cells of 4 floats; column x stands for
//        the white-point temperature t = x / 127.5 - 1 and row y for the tint
//        u = y / 127.5 - 1 of the develop's white-point model (a circle in the
//        CIE 1960 uv plane through D50); the first three gains take that white
//        to D50 in the Bradford cone space of linear CameraRGB, the fourth
//        scales near-white pixels so that a white input stays within range
//   103  linear 16-bit luminance to its encoding: log10 of Y / 65535 over six
//        decades (1e-6 .. 1) spread over 0..65535 (u16)
//   106  the inverse: encoded value to log10 of the linear luminance (floats)
//   205  smooth ramp 0 -> 65535, smoothstep (u16)
//   208  8-bit split-toning falloff 255 -> 0, smoothstep (256 bytes)
//   209  16-bit split-toning falloff 65535 -> 0, smoothstep (u16)
//   249  brightening curve 1 - (1 - x)^2 (u16); 251 darkening curve x^2 (u16)
//   300  sRGB decode of i / 65535 (floats)
//   301  pre-tone: the linear value that the develop's default filmic curve
//        (exposure 1 stop, white 1) maps back to the sRGB decode of i / 65535,
//        so that a neutral develop returns a pre-toned image (floats)
//   302  the same for high-dynamic-range images (exposure log2 7.241657)
//   400-405  film grain, 512 x 512: orientation sources (random, the low two
//        bits are read), fine (A) and rough (B) periodic Gaussian noise centred
//        on mid-grey; 8-bit samples for even ids, 16-bit for odd ones
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace datapack {

// Every table by id.
std::map<uint32_t, std::vector<uint8_t>> BuildTables();

// The whole pack file: header, the blobs in ascending id order, the index.
std::vector<uint8_t> BuildDataPack();

}  // namespace datapack
