// The text-list panel and the two-button panel: heights from the rows, rows hit from the
// bottom up, columns, the row operations (none for a missing list), and the two buttons'
// halves and clicks.
#include "ui/controls/text_list_panel.h"
#include "ui/controls/panel_support.h"
#include "ui/controls/two_button_panel.h"
#include "ui/controls/tests/control_host.h"
#include "utils/text_functions.h"

namespace {

using namespace ctest;

// A row whose two texts are plain members, so a test can fill them directly.
class Item : public ISingleSelectListItem {
public:
    std::wstring text, value;
    void GetText(std::wstring& t) const override { t = text; }
    void GetValueText(std::wstring& t) const override { t = value; }
};

class History : public ISingleSelectList {
public:
    mutable std::vector<Item> items;  // rows are handed out from a const list
    int64_t current = -1;
    int64_t GetCount() const override { return static_cast<int64_t>(items.size()); }
    int64_t GetCurrentIndex() const override { return current; }
    // The pointer leads into the vector and holds until items is resized or refilled. An index
    // outside 0 .. count - 1 gives null.
    ISingleSelectListItem* GetItem(int64_t i) const override {
        return i >= 0 && i < GetCount() ? &items[static_cast<size_t>(i)] : nullptr;
    }
};

// Notes which row each kind of click reports.
class List : public LVCTRL::CTextListPanel {
public:
    std::vector<std::string> calls;
    using LVCTRL::CTextListPanel::CTextListPanel;
    void OnItemClick(int64_t i) override { calls.push_back("click " + std::to_string(i)); }
    void OnItemContextMenu(int64_t i, int, int) override { calls.push_back("menu " + std::to_string(i)); }
    void OnItemDoubleClick(int64_t i) override { calls.push_back("double " + std::to_string(i)); }
};

class TextList : public Host {
public:
    History history;
    void SetUp() override {
        Open(96, {400, 300});
        for (const wchar_t* t : {L"Open", L"Exposure", L"Contrast", L"Crop", L"Vignette"})
        {
            Item item;
            item.text = t;
            // Of the five rows only "Exposure" begins with E, so it alone has a value text.
            item.value = t[0] == L'E' ? L"+0.50" : L"";
            history.items.push_back(item);
        }
        history.current = 2;
    }
};

// Each row costs its height, metrics[3], plus a gap of 3, and one more gap closes the stack. A
// null list still takes two gaps, 6; a list without rows at 144 dpi takes 6 * 144 / 96 = 9.
TEST_F(TextList, HeightFollowsTheRows) {
    ThemeFontSet* fs = GetThemeFontSet(96, 96);
    List list(&history, 1), empty(nullptr, 1);
    EXPECT_EQ(list.CalcHeight(fs), 3 + 5 * (3 + fs->metrics[3]));
    EXPECT_EQ(empty.CalcHeight(fs), 6);
    History none;
    List no_items(&none, 0);
    EXPECT_EQ(no_items.CalcHeight(GetThemeFontSet(144, 144)), 9);
}

// Rows fill the panel from the bottom: the top row is the last item; a point below the
// lowest row counts as that row; nothing is hit without a list.
TEST_F(TextList, RowsAreHitFromTheBottomUp) {
    List list(&history, 1);
    ASSERT_TRUE(list.Create(0, 0, 318, 0, &panel));
    list.ShowWindow(SW_SHOW);
    // The two columns share 300 of the 318 pixels, in mode 1 as 4 to 1.
    EXPECT_EQ(list.first_width, 240);
    EXPECT_EQ(list.second_width, 60);
    // The pitch is a row and its gap, so the panel is 5 * pitch + 3 high.
    const int pitch = GetThemeFontSet(96, 96)->metrics[3] + 3, h = list.client_size[1];
    QWidget* w = list.GetWidget();
    // Counted in pitches from the top, y = 0 is in the first row, item 4, and pitch + 1 in the
    // second, item 3. 4 * pitch + 2 is in the fifth, item 0; h - 1 is 5 * pitch + 2, past the
    // fifth row, and still gives item 0.
    struct Case {
        int y;
        std::string call;
    } cases[] = {{0, "click 4"}, {pitch + 1, "click 3"}, {h - 1, "click 0"}, {4 * pitch + 2, "click 0"}};
    for (const Case& c : cases) {
        list.calls.clear();
        // The pointer is moved there first, as a real mouse would be, before the button goes down.
        wtest::Move(w, {50, c.y});
        wtest::Press(w, {50, c.y});
        wtest::Release(w, {50, c.y});
        EXPECT_EQ(list.calls, (std::vector<std::string>{c.call})) << c.y;
    }
    list.calls.clear();
    wtest::Move(w, {50, 2});
    wtest::Press(w, {50, 2}, Qt::RightButton);
    wtest::Release(w, {50, 2}, Qt::RightButton);
    // A right click gives the menu alone, without a click on the row.
    EXPECT_EQ(list.calls, (std::vector<std::string>{"menu 4"}));

    List without(nullptr, 1);
    ASSERT_TRUE(without.Create(0, 150, 318, 0, &panel));
    without.ShowWindow(SW_SHOW);
    wtest::Move(without.GetWidget(), {50, 2});
    wtest::Press(without.GetWidget(), {50, 2}, Qt::RightButton);
    wtest::Release(without.GetWidget(), {50, 2}, Qt::RightButton);
    wtest::Press(without.GetWidget(), {50, 2});
    wtest::Release(without.GetWidget(), {50, 2});
    // With a null list neither button reports anything and no row becomes hot.
    EXPECT_TRUE(without.calls.empty());
    EXPECT_EQ(without.hover, -1);
}

// All four cases divide the same 300 pixels: mode 1 as 4 to 1, mode 2 as 2 to 1 and mode 0 as 3 to
// 1. The unknown mode 7 falls back to the shares of mode 0.
TEST_F(TextList, ColumnShares) {
    struct Case {
        int mode, first, second;
    } cases[] = {{1, 240, 60}, {2, 200, 100}, {0, 225, 75}, {7, 225, 75}};
    for (const Case& c : cases) {
        List list(&history, c.mode);
        ASSERT_TRUE(list.Create(0, 0, 318, 0, &panel));
        EXPECT_EQ(list.first_width, c.first) << c.mode;
        EXPECT_EQ(list.second_width, c.second) << c.mode;
    }
}

// A row's two texts share its width: the shares of the columns hold only where both texts
// are too long for the row together; otherwise the shorter one leaves its room to the other.
TEST_F(TextList, ARowsTextsAreCutOnlyWhereTheRowHasNoRoom) {
    const std::wstring kEllipsis = L"\u2026";
    // Turns the shown text into UTF-8 so that a failed check prints it readably.
    const auto utf8 = [](const std::wstring& text) {
        std::string out;
        WideToUtf8(text, out);
        return out;
    };
    // A text counts as cut when it ends in the ellipsis. The size is checked first because size()
    // - 1 would wrap around on an empty string.
    const auto cut = [&](const std::wstring& shown) {
        return shown.size() >= kEllipsis.size() && shown.compare(shown.size() - 1, 1, kEllipsis) == 0;
    };
    struct Case {
        const wchar_t *text, *value;
        bool text_cut, value_cut;
    } cases[] = {
        {L"Edit Mask", L"Mask Brush", false, false},
        {L"Edit Mask", L"Mask Brush and Eraser strokes", false, false},
        {L"Exposure, Contrast, Highlights and Shadows", L"+0.50", false, false},
        {L"Edit Mask", L"Mask Brush and Eraser strokes over the whole of the sky and the sea", false, true},
        {L"Exposure, Contrast, Highlights, Shadows, Whites and Blacks",
         L"Mask Brush and Eraser strokes over the whole of the sky", true, true},
    };
    for (const Case& c : cases) {
        History one;
        one.items.resize(1);
        one.items[0].text = c.text;
        one.items[0].value = c.value;
        // Mode 0 would give the value 75 pixels, too few for the longer values. Where they are
        // expected whole, they are using room the first text left free.
        List list(&one, 0);
        ASSERT_TRUE(list.Create(0, 0, 318, 0, &panel));
        list.ShowWindow(SW_SHOW);
        // grab() paints the panel at once; the shown texts are read after it because they are
        // fitted to the row in painting.
        list.GetWidget()->grab();
        EXPECT_EQ(cut(list.ShownFirst()), c.text_cut) << utf8(list.ShownFirst());
        EXPECT_EQ(cut(list.ShownSecond()), c.value_cut) << utf8(list.ShownSecond());
        // An uncut text must also be the complete one, which rules out a text shortened without an
        // ellipsis.
        if (!c.text_cut) EXPECT_EQ(list.ShownFirst(), c.text);
        if (!c.value_cut) EXPECT_EQ(list.ShownSecond(), c.value);
    }
}

class Buttons : public LVCTRL::CTwoButtonPanel {
public:
    std::vector<int> clicks;
    // The argument is 1 for the first button and 0 for the second.
    void OnButtonClicked(int first) override { clicks.push_back(first); }
};

TEST_F(TextList, TwoButtonsShareTheWidth) {
    Buttons strip;
    strip.first_caption = L"Copy";
    strip.second_caption = L"Paste";
    // (301 - 6) / 2 is 147 in whole pixels, so the buttons cover 0 .. 147 and 153 .. 300. The
    // height of 42 is 30 for the buttons with 6 above and 6 below.
    ASSERT_TRUE(strip.Create(0, 0, 301, &panel, 9));
    RECT r{};
    strip.GetClientRect(&r);
    EXPECT_EQ(r.bottom, 42);
    const RECT a = LVCTRL::RectInParent(&strip.first_button), b = LVCTRL::RectInParent(&strip.second_button);
    EXPECT_TRUE(EqualRect(a, RECT{0, 6, 147, 36}));
    EXPECT_TRUE(EqualRect(b, RECT{153, 6, 300, 36})) << "the spare pixel stays at the right";
    // The second button is pressed first, hence the order 0, 1 in the recorded clicks.
    for (LVCTRL::CPushButton* button : {&strip.second_button, &strip.first_button}) {
        wtest::Press(button->GetWidget(), {10, 10});
        wtest::Release(button->GetWidget(), {10, 10});
    }
    EXPECT_EQ(strip.clicks, (std::vector<int>{0, 1}));
}

}  // namespace
