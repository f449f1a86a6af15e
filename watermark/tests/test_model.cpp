// The model's list edits, its clear-all and the conversions to the render form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/framework/system_texts.h"
#include "watermark/render/file_info.h"
#include "watermark/wf_model.h"

using namespace WatermarkFrame;

namespace {

// The texts "0", "1" and "2" record each layer's starting place, so a later reordering can be read
// back from them. The selected index is stored unchecked, which lets a test pass one outside the
// list.
WATERMARK_LIST ThreeLayers(int selected) {
    WATERMARK_LIST list;
    for (int i = 0; i < 3; ++i) {
        WATERMARK_SETTINGS l;
        l.text = std::to_wstring(i);
        list.items.push_back(l);
    }
    list.selected = selected;
    return list;
}

// Joins the layer texts in list order: "012" is the untouched list, and "102" means the first two
// layers have changed places.
std::wstring Order(const WATERMARK_LIST& list) {
    std::wstring s;
    for (const WATERMARK_SETTINGS& l : list.items) s += l.text;
    return s;
}

}  // namespace

TEST(WatermarkList, MoveSelected) {
    // In the rows below, how 0 moves the selected layer one place later, 1 one place earlier, 2 to
    // the end and 3 to the front. For example, selecting 2 with how 3 turns "012" into "201". A
    // move that would go past either end, an unknown how such as 4, and a selection of -1 or 7
    // must all return false.
    struct Case {
        int selected, how;
        bool result;
        const wchar_t* order;
        int after;
    } cases[] = {
        {0, 0, true, L"102", 1}, {0, 2, true, L"120", 2}, {0, 1, false, L"012", 0}, {0, 3, false, L"012", 0},
        {2, 0, false, L"012", 2}, {2, 3, true, L"201", 0}, {1, 1, true, L"102", 0}, {1, 4, false, L"012", 1},
        {-1, 0, false, L"012", -1}, {-1, 1, false, L"012", -1}, {-1, 2, false, L"012", -1},
        {-1, 3, false, L"012", -1}, {7, 1, false, L"012", 7},
    };
    for (const Case& c : cases) {
        WATERMARK_LIST list = ThreeLayers(c.selected);
        EXPECT_EQ(WFMoveSelectedWatermark(list, c.how), c.result) << c.selected << " " << c.how;
        EXPECT_EQ(Order(list), c.order) << c.selected << " " << c.how;
        // The selection follows the moved layer to its new index. After a refused move it keeps
        // its old value, even one outside the list such as 7.
        EXPECT_EQ(list.selected, c.after);
    }
}

TEST(WatermarkList, RemoveSelected) {
    // Index 5 is beyond the three layers, so removal must refuse and leave the selection as it
    // was.
    WATERMARK_LIST list = ThreeLayers(5);
    EXPECT_FALSE(WFRemoveSelectedWatermark(list));
    EXPECT_EQ(list.selected, 5);
    list.selected = 1;
    EXPECT_TRUE(WFRemoveSelectedWatermark(list));
    EXPECT_EQ(Order(list), L"02");
    // After a removal nothing is selected; the neighbouring layer does not take over.
    EXPECT_EQ(list.selected, -1);
}

TEST(WatermarkModel, DefaultsAndClearAll) {
    const WATERMARK_SETTINGS layer;
    // The default text includes the current user's display name, so the expected value has to be
    // built at run time.
    EXPECT_EQ(layer.text, L"\u00A9" + GetUserDisplayName());
    EXPECT_EQ(layer.font_name, L"Arial");
    EXPECT_EQ(layer.type, 1);
    WF_SETTINGS model;
    model.frame.color = 0xFFFF0000;
    model.frame.top = model.frame.bottom = model.frame.left = model.frame.right = 50;
    model.frame.shadow_enable = 1;
    model.frame.shadow.opacity = 60;
    model.layers = ThreeLayers(1);
    // Clearing zeroes the four frame widths and the shadow switch and empties the layer list, but
    // the frame colour and the shadow's opacity survive.
    WFClearModel(model);
    EXPECT_EQ(model.frame.color, 0xFFFF0000u);
    EXPECT_EQ(model.frame.top + model.frame.bottom + model.frame.left + model.frame.right, 0);
    EXPECT_EQ(model.frame.shadow_enable, 0);
    EXPECT_EQ(model.frame.shadow.opacity, 60);
    EXPECT_TRUE(model.layers.items.empty());
    EXPECT_EQ(model.layers.selected, -1);
    // Copies are deep.
    WF_SETTINGS a;
    a.layers = ThreeLayers(0);
    WF_SETTINGS b = a;
    b.layers.items[0].text = L"x";
    EXPECT_EQ(a.layers.items[0].text, L"0");
}

TEST(WatermarkModel, RenderFormRanges) {
    WATERMARK_SETTINGS s;
    // Opacity and scale are percentages here and fractions in the layer. Both have a floor of
    // 0.01: a scale of 0.5 would be 0.005 and is raised.
    s.opacity = 0;
    s.scale = 0.5;
    WATERMARK_LAYER l;
    WFWatermarkSettingsToLayer(s, l);
    EXPECT_DOUBLE_EQ(l.opacity, 0.01);
    EXPECT_DOUBLE_EQ(l.scale, 0.01);
    // Values that no reader gives but code might: not-a-number and huge offsets are
    // brought into range.
    s.rotate_angle = std::numeric_limits<double>::quiet_NaN();
    s.offset_x = 1e300;
    // Infinity is replaced by 0 rather than clamped to a limit, unlike the finite 1e300 above,
    // which becomes kMaxLayerOffset.
    s.offset_y = -std::numeric_limits<double>::infinity();
    s.tile_spacing = std::numeric_limits<double>::quiet_NaN();
    s.scale = std::numeric_limits<double>::quiet_NaN();
    WFWatermarkSettingsToLayer(s, l);
    EXPECT_EQ(l.rotate_angle, 0);
    EXPECT_EQ(l.offset_x, kMaxLayerOffset);
    EXPECT_EQ(l.offset_y, 0);
    EXPECT_TRUE(std::isfinite(l.tile_spacing) && std::isfinite(l.scale));
    // Line spacing and outline widths.
    s.type = 1;
    // As a fraction this would be -0.8, so the lower limit of -0.5 applies.
    s.line_spacing = -80;
    s.text_outline_width = 0;
    s.style = 3;
    WFWatermarkSettingsToLayer(s, l);
    EXPECT_DOUBLE_EQ(l.line_spacing, -0.5);
    EXPECT_DOUBLE_EQ(l.text_outline_width, 0.01);
    EXPECT_TRUE(l.bold && l.italic);
}

TEST(WatermarkModel, FrameConversionKeepsTheOtherType) {
    WF_SETTINGS model;
    model.frame.color = 0xFF112233;
    model.frame.top = 100;
    model.frame.shadow.angle = -900;
    FRAME_PARAMS p;
    WFFrameSettingsToParams(model, p);
    // Frame widths are in thousandths: 100 becomes 0.1.
    EXPECT_DOUBLE_EQ(p.top, 0.1);
    EXPECT_DOUBLE_EQ(p.shadow.angle, -90);
    model.frame.type = 1;
    model.frame.scale = 150;
    model.frame.offset_h = -500;
    model.frame.photo_outline_width = 30;
    // The same p is filled again after the type change, and the colour and top width set earlier
    // must still be there. Scale is a percentage, 150 giving 1.5, while the offset and outline
    // width are thousandths.
    WFFrameSettingsToParams(model, p);
    EXPECT_EQ(p.color, 0xFF112233u);
    EXPECT_DOUBLE_EQ(p.top, 0.1);
    EXPECT_DOUBLE_EQ(p.scale, 1.5);
    EXPECT_DOUBLE_EQ(p.offset_h, -0.5);
    EXPECT_DOUBLE_EQ(p.photo_outline_width, 0.03);
}

TEST(WatermarkModel, PreparedLayersExpandTokensOnACopy) {
    WF_SETTINGS model;
    WATERMARK_SETTINGS text;
    text.text = L"{(FILE)}";
    WATERMARK_SETTINGS picture;
    picture.type = 0;
    picture.file = L"/p/{(FILE)}.png";
    model.layers.items = {text, picture};
    FILE_INFO info;
    info.values[0] = L"IMG";
    std::vector<WATERMARK_LAYER> layers;
    WFPrepareWatermarkLayers(model.layers, layers, &info);
    // Stops the test here on a wrong count, since the lines below index both layers.
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].text, L"IMG");
    EXPECT_EQ(layers[1].file, L"/p/{(FILE)}.png") << "tokens never reach a path";
    // The model keeps its token, so it can be prepared again with another file's values.
    EXPECT_EQ(model.layers.items[0].text, L"{(FILE)}");
}
