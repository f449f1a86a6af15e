// The resize record: the target size of an image in every mode and unit (rounding ties to
// even, resolutions per inch and per centimetre, the 65000-pixel limit), and its XML form
// read back from good, damaged and hostile documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "platform/window/wnd.h"
#include "ui/controls/resize_params.h"
#include "utils/xml_file.h"

namespace {

// The aspect is kept and enlarging is allowed unless a case says otherwise. The resolution fields
// are left at their defaults, with set_resolution off, so physical sizes use the image's
// resolution.
RESIZE_PARAMS Params(int mode, int unit, double value, double height = 0, bool keep = true, bool limit = false) {
    RESIZE_PARAMS p;
    p.mode = mode;
    p.unit = unit;
    p.value = value;
    p.height = height;
    p.keep_aspect = keep;
    p.dont_enlarge = limit;
    return p;
}

// Works on its own copy of the record. Setting set_resolution is what makes the record's
// resolution win over the image's when inches or centimetres are turned into pixels.
RESIZE_PARAMS WithResolution(RESIZE_PARAMS p, double resolution, int unit) {
    p.set_resolution = true;
    p.resolution = resolution;
    p.resolution_unit = unit;
    return p;
}

// With the aspect kept, 6 megapixels of a 3:2 image give a width of sqrt(6000000 * 1.5) = 3000 and
// a height of 2000. Two inches at 100 pixels per centimetre are 2 * 2.54 * 100 = 508, and the
// other side is 508 * 4000 / 6000 = 338.67, so 339. Halving 999 gives 499.5, which goes to 500,
// while 997 gives 498.5, which goes to 498.
TEST(ResizeTarget, EveryModeAndUnit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limit of 65000 acts at different points. For inches the long edge is limited first and
    // the short one follows it: 65000 * 4000 / 6000 = 43333. For megapixels each side is limited
    // by itself: a 1 by 100000 image at 100 megapixels works out to about 32 by 3162278, and only
    // the height is cut.
    struct Case {
        const char* what;
        RESIZE_PARAMS params;
        int width, height;
        double resolution;
        int resolution_unit;
        LONG cx, cy;
    } cases[] = {
        {"long edge, landscape", Params(1, 0, 1500), 6000, 4000, 72, 8, 1500, 1000},
        {"long edge, portrait", Params(1, 0, 1500), 4000, 6000, 72, 8, 1000, 1500},
        {"long edge, free aspect", Params(1, 0, 1500, 0, false), 6000, 4000, 72, 8, 1500, 4000},
        {"long edge, free aspect, portrait", Params(1, 0, 1500, 0, false), 4000, 6000, 72, 8, 4000, 1500},
        {"short edge of a square goes to the width", Params(2, 0, 1000), 3000, 3000, 72, 8, 1000, 1000},
        {"short edge of a square, free aspect", Params(2, 0, 1000, 0, false), 3000, 3000, 72, 8, 1000, 3000},
        {"short edge, landscape", Params(2, 0, 1000), 6000, 4000, 72, 8, 1500, 1000},
        {"six mega pixels", Params(3, 0, 6), 6000, 4000, 72, 8, 3000, 2000},
        {"width and height, not enlarged", Params(0, 0, 2000, 400, true, true), 1000, 500, 72, 8, 1000, 400},
        {"width and height ignore keep aspect", Params(0, 0, 300, 300, true), 1000, 500, 72, 8, 300, 300},
        {"long edge 50 percent", Params(1, 3, 50), 1000, 800, 72, 8, 500, 400},
        {"long edge 50 percent, not enlarged", Params(1, 3, 50, 0, true, true), 1000, 800, 72, 8, 500, 400},
        {"percent may enlarge", Params(0, 3, 150, 50, true, true), 1000, 800, 72, 8, 1500, 400},
        {"inches at the image's resolution", Params(1, 1, 2), 6000, 4000, 300, 8, 600, 400},
        {"inches at the record's resolution per cm", WithResolution(Params(1, 1, 2), 100, 4), 6000, 4000, 300, 8,
         508, 339},
        {"centimetres at the image's resolution", Params(1, 2, 2.54), 6000, 4000, 300, 8, 300, 200},
        {"the image's resolution per cm", Params(1, 1, 1), 6000, 4000, 100, 4, 254, 169},
        {"ties go to even, up", Params(1, 0, 500), 1000, 999, 72, 8, 500, 500},
        {"ties go to even, down", Params(1, 0, 500), 1000, 997, 72, 8, 500, 498},
        {"no side above 65000 (percent)", Params(0, 3, 9999, 9999), 6000, 4000, 72, 8, 65000, 65000},
        {"no side above 65000 (mega pixels)", Params(3, 0, 100), 1, 100000, 72, 8, 32, 65000},
        {"no side above 65000 (inches)", Params(1, 1, 999.999), 6000, 4000, 10000, 8, 65000, 43333},
        {"every side at least 1", Params(1, 0, 1), 10000, 10, 72, 8, 1, 1},
        {"a value that is no number", Params(1, 0, nan), 6000, 4000, 72, 8, 1, 1},
        {"an image of no size", Params(1, 0, 1500), 0, 0, 72, 8, 1, 1},
        {"an unknown mode keeps the size", Params(7, 0, 1500), 640, 480, 72, 8, 640, 480},
    };
    // The last rows fix the fallbacks: a size that is not a number and an image without size both
    // give 1 by 1, and an unknown mode returns the image's own size.
    for (const Case& c : cases) {
        // No valid result is negative, so a side that was never written fails the comparison.
        SIZE out{-1, -1};
        // The function returns the pointer it was given, which lets callers use the result within
        // an expression.
        EXPECT_EQ(ComputeResizeTarget(&out, c.params, c.width, c.height, c.resolution, c.resolution_unit), &out);
        EXPECT_EQ(out.cx, c.cx) << c.what;
        EXPECT_EQ(out.cy, c.cy) << c.what;
    }
    // A null output is allowed; nothing is written and null comes back.
    EXPECT_EQ(ComputeResizeTarget(nullptr, Params(1, 0, 1), 10, 10, 72, 8), nullptr);
}

// "Do not enlarge" in the width-and-height and long-edge modes, on a landscape and a
// portrait photo: a side asked larger than the photo keeps the photo's, one asked smaller
// is taken, and with the aspect kept both stay in proportion.
TEST(ResizeTarget, DoNotEnlargeKeepsEverySideWithinThePhoto) {
    struct Case {
        const char* what;
        RESIZE_PARAMS params;
        LONG cx, cy;  // for the landscape photo; the portrait one expects them turned
    } cases[] = {
        {"width and height, both larger", Params(0, 0, 9000, 7000, true, true), 6000, 4000},
        {"width and height, only the first larger", Params(0, 0, 9000, 300, true, true), 6000, 300},
        {"width and height, only the second larger", Params(0, 0, 300, 7000, true, true), 300, 4000},
        {"width and height, both smaller", Params(0, 0, 1200, 800, true, true), 1200, 800},
        {"width and height in inches, larger", Params(0, 1, 100, 100, true, true), 6000, 4000},
        {"long edge larger", Params(1, 0, 9000, 0, true, true), 6000, 4000},
        {"long edge larger, free aspect", Params(1, 0, 9000, 0, false, true), 6000, 4000},
        {"long edge smaller", Params(1, 0, 3000, 0, true, true), 3000, 2000},
        {"long edge in inches, larger", Params(1, 1, 100, 0, true, true), 6000, 4000},
    };
    for (const Case& c : cases) {
        // The same table serves both orientations: the photo is turned, and the expected sides are
        // exchanged below.
        for (const bool portrait : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (portrait ? ", portrait" : ", landscape"));
            RESIZE_PARAMS params = c.params;
            // Width and height name the sides themselves: the portrait case asks for them turned.
            if (portrait && params.mode == 0) std::swap(params.value, params.height);
            const int width = portrait ? 4000 : 6000, height = portrait ? 6000 : 4000;
            SIZE out{-1, -1};
            // At 300 pixels per inch, the 100 inches in the table ask for 30000 pixels, far more
            // than the photo has, so the limit must be applied after the conversion to pixels.
            ComputeResizeTarget(&out, params, width, height, 300, 8);
            // These two bounds hold for every row whatever the table says; the exact sides are
            // checked after them.
            EXPECT_LE(out.cx, width);
            EXPECT_LE(out.cy, height);
            EXPECT_EQ(out.cx, portrait ? c.cy : c.cx);
            EXPECT_EQ(out.cy, portrait ? c.cx : c.cy);
        }
    }
}

// Wraps the children in a root and hands the parsed tree to the caller as its owner. The root's
// name differs from the one used for writing below, and the reader accepts both.
std::unique_ptr<TiXmlElement> Parse(const std::string& children) {
    const std::string text = "<resize>" + children + "</resize>";
    return std::unique_ptr<TiXmlElement>(LoadXmlFromText(text.data(), text.size()));
}

// A new record starts in mode 1, but a document without a mode element is read as mode 0. The two
// defaults differ, so they must not be merged.
TEST(ResizeParamsXml, DefaultsAndWhatAMissingModeMeans) {
    const RESIZE_PARAMS defaults;
    EXPECT_EQ(defaults.mode, 1);
    EXPECT_EQ(defaults.value, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(defaults.height, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(defaults.resolution, 96.0);
    EXPECT_EQ(defaults.resolution_unit, 8);
    EXPECT_TRUE(defaults.keep_aspect);
    EXPECT_FALSE(defaults.dont_enlarge || defaults.set_resolution);

    // The record starts with values unlike the defaults, to show that elements missing from the
    // document reset their fields and do not leave old ones behind.
    RESIZE_PARAMS read = Params(2, 3, 5);
    // The temporary tree lives until the end of this statement, long enough for the read.
    ASSERT_TRUE(ReadResizeParams(read, Parse("<unit>inch</unit>").get()));
    EXPECT_EQ(read.mode, 0);
    EXPECT_EQ(read.unit, 1);
    // The screen's size, clamped to the range of inches.
    EXPECT_EQ(read.value, std::min<double>(GetSystemMetrics(SM_CXSCREEN), 999.999));
    EXPECT_EQ(read.height, std::min<double>(GetSystemMetrics(SM_CYSCREEN), 999.999));

    RESIZE_PARAMS untouched = Params(2, 3, 5);
    // Without an element the read fails and leaves the record alone, unlike a read from an empty
    // element, which succeeds and fills in defaults.
    EXPECT_FALSE(ReadResizeParams(untouched, nullptr));
    EXPECT_EQ(untouched.mode, 2);
    EXPECT_EQ(untouched.value, 5);
}

// Covers the four modes and the four units between them. Sizes are compared exactly, which works
// because they are written with six decimals and these values need no more than that.
TEST(ResizeParamsXml, WrittenFormReadsBack) {
    const RESIZE_PARAMS records[] = {
        Params(0, 0, 1920, 1080, false, true), Params(1, 1, 2.5), Params(2, 2, 12.7, 0, false),
        WithResolution(Params(3, 0, 6.5), 300, 4), Params(1, 3, 50, 0, true, true),
    };
    for (const RESIZE_PARAMS& p : records) {
        TiXmlElement element("resize_params");
        ASSERT_TRUE(WriteResizeParams(p, &element));
        // Starts from a different record, so a field the reader skipped would not match by luck.
        RESIZE_PARAMS back = Params(2, 2, 1);
        ASSERT_TRUE(ReadResizeParams(back, &element));
        EXPECT_EQ(back.mode, p.mode);
        EXPECT_EQ(back.unit, p.unit);
        EXPECT_EQ(back.set_resolution, p.set_resolution);
        EXPECT_EQ(back.resolution, p.resolution);
        EXPECT_EQ(back.resolution_unit, p.resolution_unit);
        EXPECT_EQ(back.value, p.value);
        // The height belongs to mode 0 only; in the other modes it is not part of the size and is
        // not compared.
        if (p.mode == 0) {
            EXPECT_EQ(back.height, p.height);
        }
        EXPECT_EQ(back.keep_aspect, p.keep_aspect);
        EXPECT_EQ(back.dont_enlarge, p.dont_enlarge);
    }
    // Fixes the written text down to order and indentation. Mode 3 is named "pixels" although its
    // size stands under mega_pixels, resolution unit 4 is written as "cm", and flags are 1 or 0.
    // Changing any of these names would keep existing documents from being read back.
    TiXmlElement element("resize_params");
    WriteResizeParams(WithResolution(Params(3, 0, 6.5), 300, 4), &element);
    EXPECT_EQ(PrintXmlDocument(&element),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<resize_params>\n    <mode>pixels</mode>\n"
              "    <unit>pixel</unit>\n    <set_resolution>1</set_resolution>\n"
              "    <resolution>300.000000</resolution>\n    <res_unit>cm</res_unit>\n"
              "    <mega_pixels>6.500000</mega_pixels>\n    <keep_aspect>1</keep_aspect>\n"
              "    <dont_enlarge>0</dont_enlarge>\n</resize_params>\n");
    // With no element to write into, the call reports failure.
    EXPECT_FALSE(WriteResizeParams(RESIZE_PARAMS(), nullptr));
}

// Numbers that are no sizes read as the defaults; sizes out of range are clamped.
TEST(ResizeParamsXml, HostileNumbersAndTexts) {
    const double screen = GetSystemMetrics(SM_CXSCREEN);
    // Numbers must be complete: "7 dpi" and "1,5" fall back to the default, as do negative and
    // infinite ones. 1e999 overflows to infinity and counts as no size, while 1e300 is still
    // finite and is clamped to 65000. Zero is not refused but raised to 1. The resolution is held
    // between 1 and 10000.
    struct Case {
        const char* children;
        double value;
        double resolution;
    } cases[] = {
        {"<long_edge>1500.25</long_edge>", 1500.25, 96},
        {"<long_edge>NaN</long_edge><resolution>nan</resolution>", screen, 96},
        {"<long_edge>inf</long_edge><resolution>-inf</resolution>", screen, 96},
        {"<long_edge>-5</long_edge><resolution>-3</resolution>", screen, 96},
        {"<long_edge>1e999</long_edge><resolution>1e999</resolution>", screen, 96},
        {"<long_edge>abc</long_edge><resolution>7 dpi</resolution>", screen, 96},
        {"<long_edge>1,5</long_edge><resolution></resolution>", screen, 96},
        {"<long_edge>70000</long_edge><resolution>20000</resolution>", 65000, 10000},
        {"<long_edge>1e300</long_edge><resolution>0</resolution>", 65000, 1},
        {"<long_edge>0</long_edge><resolution>0.5</resolution>", 1, 1},
        {"<long_edge><b>1</b></long_edge>", screen, 96},
    };
    for (const Case& c : cases) {
        RESIZE_PARAMS p;
        // The mode is put first in each document so that long_edge is the element that supplies
        // the value.
        ASSERT_TRUE(ReadResizeParams(p, Parse(std::string("<mode>long_edge</mode>") + c.children).get())) << c.children;
        EXPECT_EQ(p.value, c.value) << c.children;
        EXPECT_EQ(p.resolution, c.resolution) << c.children;
        // The height is given in none of the cases, but it too must never end up infinite or not a
        // number.
        EXPECT_TRUE(std::isfinite(p.value) && std::isfinite(p.height));
    }
    // Names match only in their exact case, so LONG_EDGE, Inch and CM all read as the defaults.
    // Flags are read more loosely than sizes: "7abc", "-1" and " 1" all count as set, and an empty
    // keep_aspect keeps its default of true.
    struct Text {
        const char* children;
        int mode, unit, resolution_unit;
        bool set_resolution, keep_aspect, dont_enlarge;
    } texts[] = {
        {"", 0, 0, 8, false, true, false},
        {"<mode>LONG_EDGE</mode><unit>Inch</unit><res_unit>CM</res_unit>", 0, 0, 8, false, true, false},
        {"<mode>short_edge</mode><unit>percent</unit><res_unit>cm</res_unit>", 2, 3, 4, false, true, false},
        {"<set_resolution>7abc</set_resolution><keep_aspect>0</keep_aspect><dont_enlarge>-1</dont_enlarge>", 0, 0,
         8, true, false, true},
        {"<set_resolution>abc</set_resolution><keep_aspect></keep_aspect><dont_enlarge> 1</dont_enlarge>", 0, 0, 8,
         false, true, true},
    };
    for (const Text& t : texts) {
        // A fresh record for each case, so nothing carries over from the document before it.
        RESIZE_PARAMS p;
        ASSERT_TRUE(ReadResizeParams(p, Parse(t.children).get()));
        EXPECT_EQ(p.mode, t.mode) << t.children;
        EXPECT_EQ(p.unit, t.unit) << t.children;
        EXPECT_EQ(p.resolution_unit, t.resolution_unit) << t.children;
        EXPECT_EQ(p.set_resolution, t.set_resolution) << t.children;
        EXPECT_EQ(p.keep_aspect, t.keep_aspect) << t.children;
        EXPECT_EQ(p.dont_enlarge, t.dont_enlarge) << t.children;
    }
}

}  // namespace
