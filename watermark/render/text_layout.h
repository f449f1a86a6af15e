// A text watermark as GDI+ paths, one per line: the lines split with their blanks
// counted, the font chosen (an unknown family falls back to "Arial"; a style without a
// face of its own is dropped), sized so that each line fills the line pitch, and placed
// by alignment, spacing and direction. Uses only objects of its own: any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/paint/gdiplus.h"
#include "watermark/render/wm_geometry.h"
#include "watermark/wf_model.h"

namespace WatermarkFrame {

struct TEXT_LINE {
    std::wstring text;   // without its leading and trailing blanks
    int leading = 0;     // blanks removed at the start (a tab counts 4)
    int trailing = 0;    // blanks removed at the end
};

void WFSplitTextLines(const std::wstring& text, std::vector<TEXT_LINE>& lines);
// NoWrap | NoClip, plus DirectionVertical for vertical text; returns the style bits.
int WFSetupTextFormat(Gdiplus::StringFormat& format, const WATERMARK_LAYER& layer);
// The block size (width, height) at font size `em` (pixels); returns the line pitch; 0
// (and size 0) when the font gives no measurable line.
float WFMeasureTextBlock(float size[2], const WATERMARK_LAYER& layer, float em);
// Lays the lines out at line pitch x, centred on the origin; returns the rectangle and
// fills the geometry's outline width, line paths and margins. With no measurable line
// the paths stay empty (nothing is drawn).
WF_RECT WFLayoutTextPaths(const WATERMARK_LAYER& layer, float x, WATERMARK_GEOMETRY& geometry);

}  // namespace WatermarkFrame
