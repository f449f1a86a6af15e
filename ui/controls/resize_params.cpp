/*
 * Stores, restores, describes and evaluates a resize record. Writing and reading share the name
 * tables below, so an element written from a valid record reads back to the same mode and unit.
 * ComputeResizeTarget turns inches and centimetres into pixels through a resolution, applies the
 * mode to the image's size and cuts the result to that size last, if don't enlarge asks for it.
 */
#include "ui/controls/resize_params.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/window/wnd.h"
#include "ui/controls/dialog_controls.h"
#include "ui/framework/system_texts.h"
#include "utils/dictionary.h"
#include "utils/number_text.h"
#include "utils/xml_file.h"

namespace {

// The position is the number kept in RESIZE_PARAMS and the text is what stands in the XML.
// Reordering or renaming entries changes the meaning of records already stored.
constexpr const char* kModeNames[] = {"width_height", "long_edge", "short_edge", "pixels"};
constexpr const char* kUnitNames[] = {"pixel", "inch", "cm", "percent"};
// The element of the value in each mode (mode 0 adds "height").
constexpr const char* kValueNames[] = {"width", "long_edge", "short_edge", "mega_pixels"};
constexpr double kCmPerInch = 2.54, kInchPerCm = 0.3937007874;

// The index of the element's text in the names, or `otherwise`.
int NameIndex(const TiXmlElement* parent, const char* element, const char* const* names, int count, int otherwise) {
    std::string text;
    if (!GetElementText(text, parent->FirstChildElement(element))) return otherwise;
    for (int i = 0; i < count; ++i)
        if (text == names[i]) return i;
    return otherwise;
}

void ReadFlag(const TiXmlElement* parent, const char* element, bool& flag) {
    std::string text;
    // Text that does not start with a number counts as 0 and clears the flag; a missing element
    // leaves it.
    if (GetElementText(text, parent->FirstChildElement(element))) flag = std::strtol(text.c_str(), nullptr, 10) != 0;
}

// A finite number not below 0, clamped; anything else leaves the value.
void ReadNumber(const TiXmlElement* parent, const char* element, double min, double max, double& value) {
    std::string text;
    double read = 0;
    if (GetElementText(text, parent->FirstChildElement(element)) && ReadDouble(text, read, 0.0)) value = read;
    // A value that was kept is clamped too: with unit inch and no width element, a default screen
    // width of 1920 ends as 999.999.
    value = std::clamp(value, min, max);
}

void AppendText(TiXmlElement* element, const char* name, const char* text) {
    TiXmlElement child(name);
    // TinyXML takes ownership of the node given to LinkEndChild, whereas InsertEndChild stores a
    // copy, so child may live on the stack.
    child.LinkEndChild(new TiXmlText(text));
    element->InsertEndChild(child);
}

// A computed side: rounded to nearest, ties to even, within 1 .. 65000.
LONG Side(double pixels) {
    // The negated test also sends a NaN to 1. The upper bound is applied before the cast, so a
    // huge value cannot overflow LONG.
    if (!(pixels >= 1)) return 1;
    return static_cast<LONG>(std::nearbyint(std::min(pixels, kResizeMaxPixels)));
}

}  // namespace

RESIZE_PARAMS::RESIZE_PARAMS()
    : value(GetSystemMetrics(SM_CXSCREEN)), height(GetSystemMetrics(SM_CYSCREEN)) {}

BOOL WriteResizeParams(const RESIZE_PARAMS& params, TiXmlElement* element) {
    if (!element) return FALSE;
    // An invalid mode is written as width and height throughout: the name, the value's element and
    // the extra height all follow this local copy.
    const int mode = params.mode >= 0 && params.mode <= 3 ? params.mode : 0;
    AppendText(element, "mode", kModeNames[mode]);
    AppendText(element, "unit", kUnitNames[params.unit >= 0 && params.unit <= 3 ? params.unit : 0]);
    element->LinkEndChild(NewBoolElement(params.set_resolution, "set_resolution"));
    element->LinkEndChild(NewFloatElement(params.resolution, "resolution"));
    AppendText(element, "res_unit", params.resolution_unit == 8 ? "inch" : "cm");
    element->LinkEndChild(NewFloatElement(params.value, kValueNames[mode]));
    if (mode == 0) element->LinkEndChild(NewFloatElement(params.height, "height"));
    element->LinkEndChild(NewBoolElement(params.keep_aspect, "keep_aspect"));
    element->LinkEndChild(NewBoolElement(params.dont_enlarge, "dont_enlarge"));
    return TRUE;
}

BOOL ReadResizeParams(RESIZE_PARAMS& params, const TiXmlElement* element) {
    if (!element) return FALSE;
    params = RESIZE_PARAMS();
    // A missing or unknown mode is width and height, as the stored form began.
    params.mode = NameIndex(element, "mode", kModeNames, 4, 0);
    // Mode and unit are read before the numbers, since they choose the value's element and its
    // range.
    params.unit = NameIndex(element, "unit", kUnitNames, 4, 0);
    ReadFlag(element, "set_resolution", params.set_resolution);
    ReadFlag(element, "keep_aspect", params.keep_aspect);
    ReadFlag(element, "dont_enlarge", params.dont_enlarge);
    ReadNumber(element, "resolution", kResizeMinResolution, kResizeMaxResolution, params.resolution);
    std::string res_unit;
    params.resolution_unit = GetElementText(res_unit, element->FirstChildElement("res_unit")) && res_unit == "cm" ? 4 : 8;
    double min = 1, max = kResizeMaxPixels;
    if (params.unit == 1 || params.unit == 2) min = kResizeMinPrint, max = kResizeMaxPrint;
    else if (params.unit == 3) min = kResizeMinPercent, max = kResizeMaxPercent;
    ReadNumber(element, kValueNames[params.mode], min, max, params.value);
    if (params.mode == 0) ReadNumber(element, "height", min, max, params.height);
    return TRUE;
}

void FormatResizeSummary(const RESIZE_PARAMS& params, std::wstring& out) {
    std::wstring unit;
    int decimals = 0;
    if (params.mode == 3) {
        unit = LVCTRL::DictText(L"IDS_BATCHDLG_MEGA_PIXELS");
        decimals = 1;
    } else if (params.unit == 1 || params.unit == 2) {
        unit = LVCTRL::DictText(params.unit == 1 ? L"IDS_UNIT_INCH" : L"IDS_UNIT_CM_SHORT");
        decimals = 3;
    } else if (params.unit == 3) {
        unit = L"%";
        decimals = 1;
    } else {
        unit = LVCTRL::DictText(L"IDS_UNIT_PIXELS");
    }
    const std::wstring value = FormatNumber(params.value, decimals);
    std::wstring detail;
    switch (params.mode) {
    case 1: detail = LVCTRL::DictText(L"IDS_BATCHDLG_LONG_EDGE") + L" " + value + L" " + unit; break;
    case 2: detail = LVCTRL::DictText(L"IDS_BATCHDLG_SHORT_EDGE") + L" " + value + L" " + unit; break;
    case 3: detail = value + L" " + unit; break;
    default: detail = value + L"\u00D7" + FormatNumber(params.height, decimals) + L" " + unit; break;
    }
    out = LVCTRL::DictText(L"IDS_RESIZE") + L": " + detail;
}

SIZE* ComputeResizeTarget(SIZE* out, const RESIZE_PARAMS& params, int width, int height, double resolution,
                          int resolution_unit) {
    if (!out) return out;
    *out = SIZE{std::max(width, 1), std::max(height, 1)};
    // An image without area gets the size set above: 0 x 50 gives 1 x 50.
    if (width < 1 || height < 1) return out;
    double dpi = params.set_resolution ? params.resolution : resolution;
    // From here dpi is per inch: 100 per centimetre becomes 254, and 10 cm then give 10 * 254 *
    // 0.3937 = 1000 pixels.
    if ((params.set_resolution ? params.resolution_unit : resolution_unit) == 4) dpi *= kCmPerInch;
    const auto pixels = [&params, dpi](double v) {
        if (params.unit == 1) return v * dpi;
        if (params.unit == 2) return v * dpi * kInchPerCm;
        return v;
    };
    bool limit = params.dont_enlarge;
    const double w = width, h = height;
    switch (params.mode) {
    case 3: {
        // Both sides get the same factor: 4000 x 3000 at 3 mega pixels gives sqrt(3 / 12) = 0.5,
        // so 2000 x 1500.
        const double s = std::sqrt(params.value * 1000000.0 / (w * h));
        *out = SIZE{Side(w * s), Side(h * s)};
        break;
    }
    case 0:
        if (params.unit == 3) {
            *out = SIZE{Side(params.value * 0.01 * w), Side(params.height * 0.01 * h)};
            // Percent overrides don't enlarge: 150 percent of 1000 gives 1500 whatever the flag
            // says.
            limit = false;
        } else {
            *out = SIZE{Side(pixels(params.value)), Side(pixels(params.height))};
        }
        break;
    case 1:
    case 2: {
        // Percent scales both sides alike, whichever edge the mode names and whatever keep_aspect
        // says.
        if (params.unit == 3) {
            *out = SIZE{Side(w * params.value / 100), Side(h * params.value / 100)};
            limit = false;
            break;
        }
        // For a square image the width is the edge in both modes.
        const bool edge_is_width = (params.mode == 1 && width >= height) || (params.mode == 2 && width <= height);
        const LONG edge = Side(pixels(params.value));
        // The other side follows the already rounded edge: 3000 x 2000 with a long edge of 1000
        // gives 2000 * (1000 / 3000) = 666.7, so 667.
        if (edge_is_width)
            *out = SIZE{edge, params.keep_aspect ? Side(h * (edge / w)) : height};
        else
            *out = SIZE{params.keep_aspect ? Side(w * (edge / h)) : width, edge};
        break;
    }
    default: break;
    }
    // Each side is cut on its own: 1200 x 400 for a 1000 x 500 image becomes 1000 x 400.
    if (limit) {
        out->cx = std::min<LONG>(out->cx, width);
        out->cy = std::min<LONG>(out->cy, height);
    }
    return out;
}
