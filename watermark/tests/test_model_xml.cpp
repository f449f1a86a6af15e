// The model's XML: what is written, the lenient reading (defaults, clamps, words), the
// round trip, and numbers that are not numbers, read under a German locale too.
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

#include "utils/xml_file.h"
#include "watermark/wf_model_xml.h"

using namespace WatermarkFrame;

namespace {

// Wraps the fragment in one root element, so a test may pass several sibling elements or none. The
// caller owns the tree through the unique_ptr, which is null when the text does not parse.
std::unique_ptr<TiXmlElement> Parse(const std::string& inner) {
    const std::string text = "<root>" + inner + "</root>";
    return std::unique_ptr<TiXmlElement>(LoadXmlFromText(text.data(), text.size()));
}

// Uses EXPECT rather than ASSERT because ASSERT can only return from a void function. If parsing
// fails, the reader gets a null parent and returns false, so both checks report it and a default
// model comes back.
WF_SETTINGS Read(const std::string& inner) {
    WF_SETTINGS model;
    auto root = Parse(inner);
    EXPECT_TRUE(root);
    EXPECT_TRUE(WFModelReadXml(model, root.get()));
    return model;
}

std::string Written(const WF_SETTINGS& model) {
    TiXmlElement root("root");
    WFModelWriteXml(model, &root);
    return PrintXmlDocument(&root);
}

// Ignores the reader's result: text that cannot be read back gives a default model, which the
// caller's comparison then shows as a difference.
WF_SETTINGS RoundTrip(const WF_SETTINGS& model) {
    const std::string text = Written(model);
    std::unique_ptr<TiXmlElement> root(LoadXmlFromText(text.data(), text.size()));
    WF_SETTINGS back;
    WFModelReadXml(back, root.get());
    return back;
}

// Reads a model holding exactly one layer. The fallback to a default layer keeps a dropped layer
// from turning into an access to an empty vector; the failure is already recorded by then, with
// the inner XML as its message.
WATERMARK_SETTINGS Layer(const std::string& type, const std::string& inner) {
    WF_SETTINGS m = Read("<watermarks><watermark type=\"" + type + "\">" + inner + "</watermark></watermarks>");
    EXPECT_EQ(m.layers.items.size(), 1u) << inner;
    return m.layers.items.empty() ? WATERMARK_SETTINGS() : m.layers.items[0];
}

// Runs the body under de_DE.UTF-8 as well as the C locale, where the system has it.
template <typename Body>
void UnderLocales(Body body) {
    body();
    // The returned name lives in storage that the next setlocale call may overwrite, so it is
    // copied before the locale changes.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // setlocale returns null and changes nothing when the locale is not installed; the body has
    // then run only once. With a decimal comma in force, locale-dependent parsing of "0.5" would
    // stop at the point and give 0.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        body();
        // A failed ASSERT in the body returns from the body only, so this line is still reached
        // and later tests get their old locale back.
        std::setlocale(LC_ALL, saved.c_str());
    }
}

}  // namespace

TEST(ModelXml, EmptyModelsAndNullParents) {
    WF_SETTINGS model;
    TiXmlElement root("root");
    WFModelWriteXml(model, &root);
    EXPECT_EQ(root.FirstChild(), nullptr);
    WF_SETTINGS read;
    // Layers present beforehand show that reading replaces the model instead of appending to it.
    read.layers.items.resize(2);
    EXPECT_TRUE(WFModelReadXml(read, &root));
    EXPECT_EQ(read, WF_SETTINGS());
    read.frame.top = 5;
    // A null parent is reported as a failure, yet the model is still reset: the top of 5 set just
    // before must be gone.
    EXPECT_FALSE(WFModelReadXml(read, nullptr));
    EXPECT_EQ(read, WF_SETTINGS());
    WFModelWriteXml(model, nullptr);
    // The outline switch alone writes no frame.
    model.frame.outline_enable = 1;
    EXPECT_EQ(RoundTrip(model).frame.outline_enable, 0);
}

TEST(ModelXml, FrameEdges) {
    UnderLocales([] {
        // The scale is held between 100 and 300: 20 becomes 100 here and 450 becomes 300 below.
        // The offset of -5000 stops at -1000.
        WF_SETTINGS m = Read("<frame type=\"image\"><image_frame><scale>20</scale><aspect>photo</aspect>"
                             "<offset_h>-5000</offset_h></image_frame></frame>");
        EXPECT_EQ(m.frame.type, 1);
        EXPECT_EQ(m.frame.scale, 100);
        EXPECT_EQ(m.frame.aspect, 1);
        EXPECT_EQ(m.frame.offset_h, -1000);
        EXPECT_EQ(Read("<frame type=\"image\"><image_frame><scale>450</scale><aspect>Photo</aspect></image_frame>"
                       "</frame>")
                      .frame.scale,
                  300);
        // Words are matched with their case, so "Image" is not "image" and the type stays 0. A
        // link of 31 must come back as 15, the highest value four bits can hold.
        m = Read("<frame type=\"Image\"><simple_frame><frames t=\"1500\" link=\"31\" l=\"-3\"/>"
                 "<photo_shape>round</photo_shape><color r=\"255\" g=\"0\" b=\"0\" a=\"16\"/></simple_frame></frame>");
        EXPECT_EQ(m.frame.type, 0);
        EXPECT_EQ(m.frame.top, 1000);
        EXPECT_EQ(m.frame.left, 0);
        EXPECT_EQ(m.frame.link, 15);
        EXPECT_EQ(m.frame.photo_shape, 3);
        // The alpha of 16 is 0x10 in the top byte, above red, green and blue. Since the writer
        // leaves alpha out, the second reading falls back to an opaque 0xFF.
        EXPECT_EQ(m.frame.color, 0x10FF0000u) << "a hand-written alpha is read";
        EXPECT_EQ(RoundTrip(m).frame.color, 0xFFFF0000u) << "and not written again";
    });
}

TEST(ModelXml, LayerEdges) {
    UnderLocales([] {
        // Of these four elements two survive: "Text" fails on its capital letter and the last has
        // no type. An empty text element means an empty string, while an absent one keeps the
        // default text.
        WF_SETTINGS m = Read("<watermarks><watermark type=\"Text\"/><watermark type=\"text\"><text/></watermark>"
                             "<watermark type=\"text\"/><watermark/></watermarks>");
        ASSERT_EQ(m.layers.items.size(), 2u);
        EXPECT_EQ(m.layers.items[0].text, L"");
        EXPECT_EQ(m.layers.items[1].text, WATERMARK_SETTINGS().text);
        EXPECT_EQ(m.layers.selected, -1);
        EXPECT_EQ(Layer("text", "<opacity>0</opacity><scale>0.5</scale>").opacity, 1);
        EXPECT_EQ(Layer("text", "<scale>0.5</scale>").scale, 1);
        WATERMARK_SETTINGS t = Layer("graphics", "<kind>triangle</kind><roundness>40</roundness>");
        EXPECT_EQ(t.kind, 2);
        EXPECT_EQ(t.roundness, 40);
        // The roundness of 40 was read for a triangle, kind 2, but the writer must leave it out
        // for that kind.
        EXPECT_EQ(Written(WF_SETTINGS{{}, {{t}, -1}}).find("roundness"), std::string::npos);
        // Sides are cut to a whole number and held to 5..10, so 7.9 gives 7 and 12 gives 10.
        // 1099511627776 is 2^40, whose low 32 bits are zero: narrowing it to int before clamping
        // could give 0 and so 5, not 10.
        struct Sides {
            const char* text;
            int sides;
        } sides[] = {{"7.9", 7}, {"3", 5}, {"12", 10}, {"nan", 5}, {"1e999", 5}, {"1099511627776", 10}};
        for (const Sides& s : sides)
            EXPECT_EQ(Layer("graphics", std::string("<kind>polygon</kind><polygon_sides>") + s.text +
                                            "</polygon_sides>")
                          .polygon_sides,
                      s.sides)
                << s.text;
        // Bold and italic share one field as bits, so both together give 3. The line spacing of
        // -90 stops at -50.
        t = Layer("text", "<text_format><bold>1</bold><italic>1</italic><align>center</align>"
                          "<line_spacing>-90</line_spacing></text_format>");
        EXPECT_EQ(t.style, 3);
        EXPECT_EQ(t.align, 1);
        EXPECT_EQ(t.line_spacing, -50);
    });
}

TEST(ModelXml, NumbersThatAreNotNumbers) {
    UnderLocales([] {
        // One text is fed to fields with different ranges. Text that is not wholly a finite
        // decimal number counts as 0 and is then clamped, which gives opacity 1. Finite but huge
        // values go to the nearest limit instead: 2^40 gives opacity 100 and rotation 180. "1,5"
        // must stay 0 even where the comma is the decimal sign.
        struct Case {
            const char* text;
            int opacity;      // 1..100
            double rotation;  // -180..180
            double offset;    // bounded
        } cases[] = {
            {"nan", 1, 0, 0},
            {"-nan", 1, 0, 0},
            {"inf", 1, 0, 0},
            {"1e999", 1, 0, 0},
            {"-1e999", 1, 0, 0},
            {"1099511627776", 100, 180, kMaxLayerOffset},
            {"-1099511627776", 1, -180, -kMaxLayerOffset},
            {"0x10", 1, 0, 0},
            {"12abc", 1, 0, 0},
            {"1,5", 1, 0, 0},
            {"50", 50, 50, 50},
            {"-200", 1, -180, -200},
        };
        for (const Case& c : cases) {
            const std::string v = c.text;
            WATERMARK_SETTINGS l = Layer("text", "<opacity>" + v + "</opacity><rotate_angle>" + v +
                                                     "</rotate_angle><offset x=\"" + v + "\" y=\"" + v +
                                                     "\"/><tile enable=\"true\" spacing=\"" + v + "\"/>");
            EXPECT_EQ(l.opacity, c.opacity) << v;
            EXPECT_EQ(l.rotate_angle, c.rotation) << v;
            EXPECT_EQ(l.offset_x, c.offset) << v;
            EXPECT_EQ(l.offset_y, c.offset) << v;
            // A NaN fails both comparisons, so this range check catches it as well.
            EXPECT_TRUE(l.tile_spacing >= 0 && l.tile_spacing <= 100) << v;
        }
        EXPECT_EQ(Layer("text", "<offset x=\"0.25\" y=\"-1.5\"/>").offset_x, 0.25);
        EXPECT_EQ(Layer("graphics", "<stretch>1.5</stretch>").stretch, 1.5);
    });
}

TEST(ModelXml, RoundTripKeepsEveryWrittenField) {
    UnderLocales([] {
        WF_SETTINGS m;
        // The frame is later compared as a whole, so its values must lie within the reader's
        // limits. Its colour is opaque because the frame's alpha is not written.
        m.frame.top = 10, m.frame.bottom = 20, m.frame.left = 30, m.frame.right = 40, m.frame.link = 5;
        m.frame.photo_shape = 2, m.frame.roundness = 7, m.frame.outline_enable = 1, m.frame.outline_shape = 1;
        m.frame.outline_width = 9, m.frame.outline_offset = 11, m.frame.color = 0xFF102030;
        m.frame.photo_outline_enable = 1, m.frame.photo_outline_width = 3, m.frame.shadow_enable = 1;
        m.frame.shadow = {0xFF405060, 70, 30, 40, -1234};
        // Each layer is filled with the fields of all three types, but below only the part
        // belonging to its own type is compared, along with the settings common to all layers.
        for (int type = 0; type < 3; ++type) {
            WATERMARK_SETTINGS l;
            l.type = type;
            l.file = L"/pics/Ünïcode \u00A9.png";
            l.fill_enable = 1, l.fill_color = 0x80123456;
            // The line break and the markup characters must survive escaping and parsing
            // unchanged.
            l.text = L"a\nb {(FILE)} <&>";
            l.text_color = 0x7F00FF00, l.text_outline_enable = 1, l.text_outline_width = 33;
            l.font_name = L"DejaVu Serif", l.style = 2, l.vertical = 1, l.line_spacing = -20, l.align = 2;
            // The fractions here and below, such as -2.25 and -3.0625, are exact in binary, so
            // they can be compared with == after passing through text.
            l.shape_color = 0x11223344, l.kind = 3, l.polygon_sides = 8, l.stretch = -2.25;
            l.scale_mode = 2, l.scale = 33.5, l.anchor_mode = 1, l.anchor_point = 5, l.anchor_point_wm = 7;
            l.anchor_point_fixed = 1, l.offset_x = 0.125, l.offset_y = -3.0625, l.rotate_angle = -45.5;
            l.img_orient = 3, l.tile_enable = 1, l.tile_spacing = 12.5, l.opacity = 42, l.blend_mode = 6;
            l.shadow_enable = 1, l.shadow = {0xFF010203, 12, 34, 56, 789};
            m.layers.items.push_back(l);
        }
        const WF_SETTINGS back = RoundTrip(m);
        EXPECT_EQ(back.frame, m.frame);
        ASSERT_EQ(back.layers.items.size(), 3u);
        for (int type = 0; type < 3; ++type) {
            const WATERMARK_SETTINGS &a = m.layers.items[type], &b = back.layers.items[type];
            EXPECT_EQ(b.type, type);
            const bool part =
                type == 0 ? a.file == b.file && a.fill_color == b.fill_color && b.fill_enable
                : type == 1 ? a.text == b.text && a.text_color == b.text_color && a.font_name == b.font_name &&
                                  a.style == b.style && a.vertical == b.vertical && a.line_spacing == b.line_spacing &&
                                  a.align == b.align && a.text_outline_width == b.text_outline_width
                            : a.shape_color == b.shape_color && a.kind == b.kind &&
                                  a.polygon_sides == b.polygon_sides && a.stretch == b.stretch;
            EXPECT_TRUE(part) << type;
            // The two anchor points were given different values, 5 and 7, so swapping them would
            // be noticed. anchor_point_wm_fixed was not set above and must read back as off.
            EXPECT_TRUE(a.scale_mode == b.scale_mode && a.scale == b.scale && a.anchor_mode == b.anchor_mode &&
                        a.anchor_point == b.anchor_point && a.anchor_point_wm == b.anchor_point_wm &&
                        a.anchor_point_fixed == b.anchor_point_fixed && !b.anchor_point_wm_fixed &&
                        a.offset_x == b.offset_x && a.offset_y == b.offset_y && a.rotate_angle == b.rotate_angle &&
                        a.img_orient == b.img_orient && b.tile_enable && a.tile_spacing == b.tile_spacing &&
                        a.opacity == b.opacity && a.blend_mode == b.blend_mode && b.shadow_enable &&
                        a.shadow == b.shadow)
                << type;
        }
        // Writing what was read must give the same text, which also covers written fields that the
        // comparisons above leave out.
        EXPECT_EQ(Written(back), Written(m));
    });
}
