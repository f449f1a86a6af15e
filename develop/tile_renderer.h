// The tile renderer: one rectangle (a tile) of the developed image, from the
// unedited source, the parameter block and the region records. Every stage
// that looks at neighbouring pixels needs source pixels around the tile, so
// the stages run from the widest rectangle (R1, with the margins of every
// stage) to the narrowest (R4), each into a fresh buffer, and a tile costs its
// own area plus its margins. The one thing kept between calls is the last
// luminance image, taken again only for the same source pixels and rectangle
// (develop/luminance_reuse.h).
#pragma once

#include "develop/develop_params.h"
#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"

namespace ImageProcess {

// Called after each finished step of a render (null: not called).
typedef void (*StepNotifier)();

// Renders the tile at (x, y) of the source, of the target's size, into the
// target. The source has 3 or 4 channels of 8 or 16 bits; the target must have
// the source's channels and depth (its depth picks the 16- or 8-bit
// normalisation and composite). The block is normalised in place (its clamps
// and derived fields remain); its origin is restored and its blurred_pixels
// cleared on every exit. Records: null exactly when count <= 0 (none: the
// target keeps its content unless grain is on). False for invalid input
// (nothing touched) or when a step fails (the target may be partly written).
bool RenderDevelopTile(const CImageDataInfo& source, CImageDataInfo& target, int x, int y,
                       DEVELOP_PARAMS* params, REGION_PARAMS* records, int count, StepNotifier notifier,
                       ProgressCallback progress);

// Pixels that the stages selected by `stages` (DEVELOP_STAGE_* bits) need around
// a rectangle of a width x height source with these settings; a positive
// result for a single stage bit says that the stage will run. 0 for a null block.
int ComputeStageMargin(int width, int height, int stages, const DEVELOP_PARAMS* params,
                       const REGION_PARAMS* records, int count);

}  // namespace ImageProcess
