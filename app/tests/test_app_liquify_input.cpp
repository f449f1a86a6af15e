// The liquify tool's question before a move through the history, with real X input: a
// stroke drawn with the pointer stays in the tool, a click on an earlier history row
// asks whether to apply it, and the question's buttons, clicked where the dump shows
// them, keep (Cancel), drop (No) or apply (Yes) the strokes.
#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/tests/real_input_fixture.h"

namespace {

using namespace real_input;

constexpr int kLiquify = 221, kRotateRight = 212;
constexpr int kYes = 6, kNo = 7, kCancel = 2;

class EditorLiquifyQuestion : public RealInputTest {
protected:
    static int LiquifyStates(const rapidjson::Document& d) { return d["state"]["retouch"]["liquify_states"].GetInt(); }
    static bool LiquifyOn(const rapidjson::Document& d) { return d["state"]["tool_states"]["221"].GetInt() != 0; }

    static const Json* HistoryList(const Json& tree) {
        return FindWindow(tree, [](const Json& w) { return ClassEndsWith(w, "CHistoryPanel") && w["visible"].GetBool(); });
    }

    // A click on the history row `index`: the pointer is moved over the row until the
    // list shows it under the pointer (rows are drawn newest on top).
    static void ClickRow(EditorProcess& editor, int index) {
        const rapidjson::Document d = editor.Request("dump");
        const Json* list = HistoryList(d["window"]);
        ASSERT_NE(list, nullptr) << "no history list on the screen";
        const int count = (*list)["state"]["count"].GetInt();
        ASSERT_LT(index, count);
        const int pitch = (Height(*list) - 3) / count;
        const int y = ScreenY(*list) + (count - 1 - index) * pitch + pitch / 2;
        ASSERT_TRUE(Xdo("mousemove " + std::to_string(ScreenX(*list) + Width(*list) / 2) + " " + std::to_string(y)));
        Await(editor, [&](const auto& d) {
            const Json* l = HistoryList(d["window"]);
            return l && (*l)["state"]["hover"].GetInt() == index;
        });
        ASSERT_TRUE(Xdo("click 1"));
    }

    // A stroke across the middle of the photo, in small steps as a hand moves; returns
    // once the tool holds it.
    static void Stroke(EditorProcess& editor) {
        const rapidjson::Document d = Await(editor, Idle);
        const Json* view = FindWindow(d["window"], [](const Json& w) {
            return ClassEndsWith(w, "CImageWnd") && w["id"].GetInt() == 1001 && w["visible"].GetBool();
        });
        ASSERT_NE(view, nullptr);
        const int x = ScreenX(*view) + Width(*view) / 2 - 60, y = ScreenY(*view) + Height(*view) / 2;
        ASSERT_TRUE(Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1"));
        for (int i = 1; i <= 12; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ASSERT_TRUE(Xdo("mousemove " + std::to_string(x + 10 * i) + " " + std::to_string(y)));
        }
        ASSERT_TRUE(Xdo("mouseup 1"));
        Await(editor, [](const auto& d) { return LiquifyStates(d) == 2 && d["state"]["modified"].GetBool() && Idle(d); });
    }
};

// Cancel keeps everything as it was; No drops the strokes and takes the step; Yes
// applies them as one "Liquify" row after the current one and then takes the step.
TEST_F(EditorLiquifyQuestion, AnswersKeepDropOrApplyTheStrokes) {
    struct Case {
        const char* answer;
        int button;
        int rows, index;        // the history afterwards
        bool tool_on;
        int liquify_states;
        const char* last_row;   // the history's last row (null: the rotation's)
    };
    const Case cases[] = {
        {"Cancel", kCancel, 2, 1, true, 2, nullptr},
        {"No", kNo, 2, 0, false, 0, nullptr},
        {"Yes", kYes, 3, 0, false, 0, "Liquify"},
    };
    std::unique_ptr<EditorProcess> editor;
    StartWithPhoto(editor);
    FillScreen(*editor);
    editor->Request("command " + std::to_string(kRotateRight));
    rapidjson::Document d = Await(*editor, [](const auto& d) { return Rows(d) == 2 && Idle(d); });
    const std::string rotate_row = d["state"]["history"][1]["text"].GetString();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The rotated photo current, the tool on and holding one stroke.
        if (Index(d) != 1) {
            ClickRow(*editor, 1);
            d = Await(*editor, [](const auto& d) { return Index(d) == 1 && Idle(d); });
        }
        if (!LiquifyOn(d)) {
            editor->Request("command " + std::to_string(kLiquify));
            d = Await(*editor, [](const auto& d) { return LiquifyOn(d) && Idle(d); });
        }
        if (LiquifyStates(d) < 2) Stroke(*editor);
        const int rows_before = Rows(editor->Request("dump"));

        ClickRow(*editor, 0);
        d = Await(*editor, [](const auto& d) { return d["dialog"].IsObject(); });
        ASSERT_TRUE(d["dialog"].IsObject());
        EXPECT_NE(std::string(d["dialog"]["message"].GetString()).find("liquify"), std::string::npos)
            << d["dialog"]["message"].GetString();
        EXPECT_EQ(Rows(d), rows_before) << "nothing moved while the question shows";
        const Json* button = FindWindow(d["dialog"]["tree"], [&](const Json& w) { return w["id"].GetInt() == c.button; });
        ASSERT_NE(button, nullptr) << "no " << c.answer << " button";
        ASSERT_TRUE(Xdo("mousemove " + Centre(*button) + " click 1"));

        d = Await(*editor, [&](const auto& d) { return Idle(d) && Index(d) == c.index && Rows(d) == c.rows; });
        EXPECT_EQ(Rows(d), c.rows);
        EXPECT_EQ(Index(d), c.index);
        EXPECT_EQ(LiquifyOn(d), c.tool_on);
        EXPECT_EQ(LiquifyStates(d), c.liquify_states);
        const std::string last = d["state"]["history"][Rows(d) - 1]["text"].GetString();
        EXPECT_EQ(last, c.last_row ? c.last_row : rotate_row);
    }
    QuitDiscardingChanges(*editor);
}

}  // namespace
