// The lossless orientation change of a PNG file: the picture turned or mirrored
// in the samples it stores (any colour type and depth: palette, grey, alpha, 1
// to 16 bits; interlaced stays interlaced), and everything else carried over.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/win_types.h"
#include "platform/imaging/codec.h"

namespace platform::imaging {

// Writes to `target` (created or cut; bytes path) the PNG of `png` turned by
// `options` (TransformOptions of flip_rotator.h: one rotation and any flips).
// Every chunk but the header and the image data is copied byte for byte in its
// place; on a quarter turn pHYs and sCAL state their two directions the other
// way round. Unknown chunks that are not marked safe to copy are left out, as
// the format asks of an editor that changes the image data (such a chunk may
// describe the old pixels). Bytes after the end chunk stay too.
// WINCODEC_ERR_UNKNOWNIMAGEFORMAT for bytes of another format;
// WINCODEC_ERR_BADIMAGE for a damaged file (cut, chunks beyond the end,
// undecodable data); WINCODEC_ERR_UNSUPPORTEDOPERATION for an animated PNG
// (its other frames would no longer fit); E_INVALIDARG for bad options;
// E_OUTOFMEMORY, WINCODEC_ERR_VALUEOVERFLOW for a picture the layer cannot
// hold; the OS error of writing the target.
HRESULT ReorientPng(const InputStream& png, uint32_t options, const std::string& target);

}  // namespace platform::imaging
