// Resizing on output (the editor's resize command, batch conversion): which dimension
// the user fixes, in which unit, with an optional resolution the print units refer to,
// keep-aspect and don't-enlarge; its XML form, its one-line summary and the target pixel
// size it gives an image. The functions hold no state and run on any thread.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "platform/base/win_types.h"

struct RESIZE_PARAMS {
    int32_t mode = 1;             // 0 width and height, 1 long edge, 2 short edge, 3 mega pixels
    int32_t unit = 0;             // 0 pixels, 1 inches, 2 centimetres, 3 percent (not for mode 3)
    bool set_resolution = false;  // the record's resolution replaces the image's for inches and cm
    double resolution = 96.0;     // pixels per resolution unit
    int32_t resolution_unit = 8;  // 8 per inch, 4 per centimetre
    double value;                 // mode 0 the width, 1 and 2 the edge, 3 the mega pixels
    double height;                // mode 0 only
    bool keep_aspect = true;      // modes 1 and 2: the other side follows the proportions
    bool dont_enlarge = false;    // neither side grows beyond the image's

    // value and height default to the screen's size.
    RESIZE_PARAMS();
};

// Limits of the values, by unit; resolutions; mega pixels in the dialog.
inline constexpr double kResizeMaxPixels = 65000, kResizeMinPrint = 0.001, kResizeMaxPrint = 999.999,
                        kResizeMinPercent = 1, kResizeMaxPercent = 9999, kResizeMinResolution = 1,
                        kResizeMaxResolution = 10000, kResizeMinMegaPixels = 0.1, kResizeMaxMegaPixels = 100;

// Appends the record's child elements; FALSE only for a null element.
BOOL WriteResizeParams(const RESIZE_PARAMS& params, TiXmlElement* element);
// Resets the record to the defaults, then reads the children of element. Numbers are
// clamped to their unit's range; a number that is missing, negative, not a finite number
// or no number at all keeps the default. FALSE only for a null element (record unchanged).
BOOL ReadResizeParams(RESIZE_PARAMS& params, const TiXmlElement* element);
// "Resize: Long edge 1920 pixels" and the like.
void FormatResizeSummary(const RESIZE_PARAMS& params, std::wstring& out);
// The target size of a width x height image whose own resolution is `resolution` per
// inch (unit 8) or per centimetre (4). Sides round to nearest, ties to even, and lie in
// 1 .. 65000.
SIZE* ComputeResizeTarget(SIZE* out, const RESIZE_PARAMS& params, int width, int height, double resolution,
                          int resolution_unit);
