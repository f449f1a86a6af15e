// The global blocks of the right panel driven by the real pointer: a curve point, a
// levels zone and the sliders of the colour, effects and split-tone blocks. Each gesture
// is one history row with its operation's text, and Ctrl+Z takes it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/tests/real_input_fixture.h"

namespace {

using namespace real_input;

// The value edit on the line of `slider`.
const Json* ValueEditBeside(const Json& block, const Json& slider) {
    return FindWindow(block, [&](const Json& w) {
        return ClassEndsWith(w, "CValueEdit") && w["visible"].GetBool() && ScreenY(w) == ScreenY(slider);
    });
}

enum class Gesture { kSlider, kLevelsZone, kCurvePoint };

struct PanelCase {
    const char* block;
    Gesture gesture;
    const char* row;         // the slider's or the zone's row label
    const char* text;        // the history row's text
    const char* value;       // its value text; null: the value edit's text after the drag
};

class EditorPanelsInput : public RealInputTest {
protected:
    // What the gesture changes, as the dump shows it: the curve's points or the row's slider.
    static std::string ControlState(const rapidjson::Document& d, const PanelCase& c) {
        const Json* block = Block(d["window"], c.block);
        if (!block) return "no block";
        if (c.gesture == Gesture::kCurvePoint) {
            const Json* curve = FindWindow(*block, [](const Json& w) { return ClassEndsWith(w, "CCurveWnd"); });
            return curve ? (*curve)["state"]["points"].GetString() : "no curve";
        }
        const Json* slider = SliderOfRow(*block, c.row);
        return slider ? std::to_string(Position(*slider)) : "no slider";
    }

    // Presses at (x, y), moves `out` pixels along (dx, dy) one pixel at a time as a hand
    // does, `back` of them back again, and releases.
    static void Drag(int x, int y, int dx, int dy, int out, int back) {
        ASSERT_TRUE(PressApart(std::to_string(x) + " " + std::to_string(y), "mousedown 1"));
        for (int i = 1; i <= out + back; ++i) {
            const int d = i <= out ? i : 2 * out - i;
            ASSERT_TRUE(Xdo("mousemove " + std::to_string(x + dx * d) + " " + std::to_string(y + dy * d)));
        }
        ASSERT_TRUE(Xdo("mouseup 1"));
    }

    // The gesture of `c` on its open block: `out` pixels away from the start and `back`
    // pixels of them back again.
    static void Perform(const rapidjson::Document& d, const PanelCase& c, int out, int back) {
        const Json* block = Block(d["window"], c.block);
        ASSERT_NE(block, nullptr);
        const auto child = [&](const char* class_name) {
            return FindWindow(*block, [&](const Json& w) { return ClassEndsWith(w, class_name); });
        };
        switch (c.gesture) {
            case Gesture::kSlider: {
                // Pressed on the thumb, moved to the right.
                const Json* slider = SliderOfRow(*block, c.row);
                ASSERT_NE(slider, nullptr);
                Drag(ScreenX(*slider) + (*slider)["state"]["thumb_x"].GetInt(), ScreenY(*slider) + Height(*slider) / 2,
                     1, 0, out, back);
                break;
            }
            case Gesture::kLevelsZone: {
                // The zones run blacks, shadows, midtones, highlights, whites from the left:
                // the midtones zone is the middle fifth.
                const Json* histogram = child("CHistogramWnd");
                ASSERT_NE(histogram, nullptr);
                Drag(ScreenX(*histogram) + Width(*histogram) / 2, ScreenY(*histogram) + Height(*histogram) / 2, 1, 0, out,
                     back);
                break;
            }
            case Gesture::kCurvePoint: {
                // A press on the diagonal's middle takes a point there; it is dragged upwards.
                const Json* curve = child("CCurveWnd");
                ASSERT_NE(curve, nullptr);
                Drag(ScreenX(*curve) + Width(*curve) / 2, ScreenY(*curve) + Height(*curve) / 2, 0, -1, out, back);
                break;
            }
        }
    }
};

TEST_F(EditorPanelsInput, EachBlockGestureIsOneNamedStepThatCtrlZTakesBack) {
    const PanelCase cases[] = {
        {"Levels", Gesture::kLevelsZone, "Midtones", "Midtones", "+30"},
        {"Curves", Gesture::kCurvePoint, nullptr, "Curve", "RGB"},
        {"Color", Gesture::kSlider, "Red", "Color: Red Hue", nullptr},
        {"Effects", Gesture::kSlider, "Amount", "Amount", nullptr},
        {"Split Toning", Gesture::kSlider, "Balance", "Split Toning Balance", nullptr},
    };
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    FillScreen(*editor);
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.block);
        rapidjson::Document d = OpenOnly(*editor, c.block);
        const std::string before = ControlState(d, c);
        const int rows = Rows(d);
        if (c.gesture != Gesture::kCurvePoint) {
            // Out and back to where it started: no step (a press on the curve always is one).
            Perform(d, c, 20, 20);
            editor->Request("idle");
            d = editor->Request("dump");
            EXPECT_EQ(Rows(d), rows) << "a drag that ends on its start value records nothing";
            EXPECT_EQ(ControlState(d, c), before);
        }
        Perform(d, c, 30, 0);
        d = Await(*editor, [](const auto& d) { return Index(d) == 1 && Idle(d); });
        ASSERT_EQ(Rows(d), 2) << "one step for the whole drag";
        const std::string after = ControlState(d, c);
        EXPECT_NE(after, before);
        const Json& row = d["state"]["history"][1];
        EXPECT_EQ(std::string(row["text"].GetString()), c.text);
        std::string value = c.value ? c.value : "";
        if (!c.value) {
            const Json* block = Block(d["window"], c.block);
            const Json* slider = SliderOfRow(*block, c.row);
            const Json* edit = slider ? ValueEditBeside(*block, *slider) : nullptr;
            ASSERT_NE(edit, nullptr);
            value = (*edit)["state"]["shown"].GetString();
        }
        EXPECT_EQ(std::string(row["value"].GetString()), value);

        ASSERT_TRUE(Xdo("key ctrl+z"));
        d = Await(*editor, [](const auto& d) { return Index(d) == 0 && Idle(d); });
        EXPECT_EQ(ControlState(d, c), before) << "Ctrl+Z gives the control its value back";
    }
    QuitDiscardingChanges(*editor);
}

}  // namespace
