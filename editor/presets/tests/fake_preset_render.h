// A stand-in for the application's thumbnail render, for the panel tests, the gallery and
// the benchmark: a few of the record's values applied in display space, plainly enough
// that a thumbnail shows what its preset does (brighter, warmer, black and white ...).
// Not the develop.
#pragma once

#include "editor/global_adjustments.h"
#include "imageprocess/image_buffer.h"

// out = an 8-bit BGR image of the source's size (an 8- or 16-bit BGR source).
bool FakePresetRender(const CImageDataInfo& source, const GlobalAdjustments& settings, CImageDataInfo& out);
