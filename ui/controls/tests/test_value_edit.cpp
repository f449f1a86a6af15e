// The value edit: the text of a value, what typing, stepping, Enter and Escape do and what
// the parent hears of it (tables of input and notifications), the first click that
// selects the value, and values that come from a linked slider; the dialogs' number
// fields read the same decimal comma.
#include <QLineEdit>
#include <functional>

#include "ui/controls/number_fields.h"
#include "ui/controls/slider.h"
#include "ui/controls/tests/control_host.h"
#include "ui/controls/value_edit.h"

namespace {

using namespace ctest;
using LVCTRL::CValueEdit;

// A comma is read as the point when it is the sole separator. With a point beside it, or a second
// comma, the text is refused rather than taken as grouped thousands, and so is a comma without
// digits.
TEST(NumberFields, ACommaIsTheDecimalPointAndNothingElse) {
    const struct {
        const wchar_t* text;
        bool read;
        double value;
    } cases[] = {{L"1,25", true, 1.25}, {L"-0,5", true, -0.5}, {L"1.25", true, 1.25},
                 {L"1,000.5", false, 0}, {L"1,2,3", false, 0}, {L",", false, 0}};
    for (const auto& c : cases) {
        // Starts at 0, the value the refused cases expect to find afterwards.
        double value = 0;
        EXPECT_EQ(ReadNumberText(c.text, value), c.read) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value);
    }
}

// The value is a whole number of the smallest decimal: with two decimals 150 is 1.50 and -1 is
// -0.01, whose minus must survive the zero before the point. The plus sign appears where the
// minimum is below zero, and 0 has no sign.
TEST(ValueEditText, ShowsTheRangesDecimalsAndASignWhereNegativesAreAllowed) {
    struct Case {
        double minimum, maximum;
        unsigned decimals;
        int value;
        const wchar_t* text;
    } cases[] = {
        {-100, 100, 0, 25, L"+25"}, {-100, 100, 0, 0, L"0"},     {-100, 100, 0, -25, L"-25"},
        {0, 100, 0, 25, L"25"},     {-5, 5, 2, 150, L"+1.50"},  {-5, 5, 2, -500, L"-5.00"},
        {-5, 5, 2, -1, L"-0.01"},   {0, 10, 1, 35, L"3.5"},     {-50000, 50000, 0, 40000, L"+40000"},
    };
    for (const Case& c : cases) {
        // The text needs the range alone, so the edit is not given a window here.
        CValueEdit edit;
        edit.SetRange(c.minimum, c.maximum, 1, c.decimals);
        EXPECT_EQ(edit.ValueText(c.value), c.text) << c.value;
    }
}

// A value edit of range -100 .. 100 (step 5) in the host, with a slider beside it.
class ValueEditInput : public Host {
public:
    CValueEdit edit;
    LVCTRL::CSlider slider;
    void SetUp() override {
        Open();
        ASSERT_TRUE(slider.Create(10, 10, 215, &panel, 2000));
        ASSERT_TRUE(edit.Create(240, 10, 60, &panel, 2001));
        edit.MoveWindow(240, 10, 60, 20);
        edit.SetRangeUnits(-100, 100, 5, 0);
        slider.SetRangeUnits(-100, 100, 5, 0);
        // Links the two controls: from here on a change in one shows in the other, which several
        // tests below rely on.
        slider.ConnectControls(nullptr, &edit);
        Log().clear();
    }
    // The cast relies on the inner edit's widget being a QLineEdit.
    QLineEdit* Line() { return static_cast<QLineEdit*>(edit.inner_edit.GetWidget()); }
    std::wstring Text() { return edit.inner_edit.GetWindowText(); }
    void Click() {
        wtest::Press(Line(), {5, 5});
        wtest::Release(Line(), {5, 5});
    }
    // The keys arrive one by one, so a text of three characters can give three change
    // notifications.
    void Type(const char* keys) { QTest::keyClicks(Line(), keys); }
};

TEST_F(ValueEditInput, TypingSteppingAndLeaving) {
    struct Case {
        // In the expected messages 111 opens the editing, 112 comes with each accepted change and
        // 113 closes it.
        const char* name;
        int start;
        std::function<void(ValueEditInput&)> input;
        Seq messages;
        int value;
        const wchar_t* text;
    } cases[] = {
        {"typed over the selection, then Enter", 3,
         [](ValueEditInput& t) {
             // The click selects the value, so the 7 replaces "+3" instead of being added to it.
             t.Click();
             t.Type("7");
             QTest::keyClick(t.Line(), Qt::Key_Return);
         },
         {"NOTIFY 2001 111", "NOTIFY 2001 112", "NOTIFY 2001 113"}, 7, L"+7"},
        {"a value beyond the range shows as typed until editing ends", 0,
         [](ValueEditInput& t) {
             t.Click();
             // 5, 50 and 500 are each accepted and reported. The value stops at 100 while the text
             // stays as typed; ending the edit rewrites it as "+100".
             t.Type("500");
             EXPECT_EQ(t.Text(), L"500");
             EXPECT_EQ(t.edit.value, 100);
             QTest::keyClick(t.Line(), Qt::Key_Escape);
         },
         {"NOTIFY 2001 111", "NOTIFY 2001 112", "NOTIFY 2001 112", "NOTIFY 2001 112", "NOTIFY 2001 113"}, 100, L"+100"},
        {"refused texts (pasted whole) change nothing and say nothing", 9,
         [](ValueEditInput& t) {
             t.Click();
             for (const wchar_t* pasted : {L"1.2.3", L"1,2.3", L"abc", L"5-", L"+-5", L"1e5", L"nan", L"\u0664"}) {
                 // Each text replaces the whole content in one go. Typed key by key, "1.2.3" would
                 // pass through accepted beginnings such as "1" and change the value. The last
                 // entry is a digit outside ASCII.
                 t.edit.inner_edit.SetSel(0, -1);
                 t.edit.inner_edit.ReplaceSel(pasted);
             }
             QTest::keyClick(t.Line(), Qt::Key_Return);
         },
         {"NOTIFY 2001 111", "NOTIFY 2001 113"}, 9, L"+9"},
        {"a decimal comma is the point (the field rounds 1.6 to its whole units)", 9,
         [](ValueEditInput& t) {
             t.Click();
             // The texts "1", "1," and "1,6" give three notifications, although the value is 1 for
             // the first two; 1.6 then rounds to 2.
             t.Type("1,6");
             QTest::keyClick(t.Line(), Qt::Key_Return);
         },
         {"NOTIFY 2001 111", "NOTIFY 2001 112", "NOTIFY 2001 112", "NOTIFY 2001 112", "NOTIFY 2001 113"}, 2, L"+2"},
        {"a lone minus sign is 0", 9,
         [](ValueEditInput& t) {
             t.Click();
             t.Type("-");
             QTest::keyClick(t.Line(), Qt::Key_Return);
         },
         {"NOTIFY 2001 111", "NOTIFY 2001 112", "NOTIFY 2001 113"}, 0, L"0"},
        {"arrow keys step by one; down at the minimum still reports", -99,
         [](ValueEditInput& t) {
             t.Click();
             QTest::keyClick(t.Line(), Qt::Key_Down);
             // The value is already at the minimum of -100, yet this press sends its own 112.
             QTest::keyClick(t.Line(), Qt::Key_Down);
             EXPECT_EQ(t.Text(), L"-100");
             QTest::keyClick(t.Line(), Qt::Key_Return);
         },
         {"NOTIFY 2001 111", "NOTIFY 2001 112", "NOTIFY 2001 112", "NOTIFY 2001 113"}, -100, L"-100"},
        {"a wheel notch across zero lands on 0, the next goes by the step", 3,
         [](ValueEditInput& t) {
             t.Click();
             // 3 - 5 would be -2, on the other side of zero, so the value stops at 0; the next
             // notch takes the full step to -5.
             wtest::Wheel(t.Line(), {5, 5}, -120);
             EXPECT_EQ(t.edit.value, 0);
             wtest::Wheel(t.Line(), {5, 5}, -120);
             QTest::keyClick(t.Line(), Qt::Key_Return);
         },
         {"NOTIFY 2001 111", "NOTIFY 2001 112", "NOTIFY 2001 112", "NOTIFY 2001 113"}, -5, L"-5"},
        {"a touchpad's small deltas step once a whole notch", 10,
         [](ValueEditInput& t) {
             t.Click();
             // 7 * 20 = 140 passes the 120 of a whole notch once, so there is one step, 10 to 15,
             // and one notification; the 20 left over do nothing.
             for (int i = 0; i < 7; ++i) wtest::Wheel(t.Line(), {5, 5}, 20);
             QTest::keyClick(t.Line(), Qt::Key_Return);
         },
         {"NOTIFY 2001 111", "NOTIFY 2001 112", "NOTIFY 2001 113"}, 15, L"+15"},
        {"Escape keeps what was typed", 20,
         [](ValueEditInput& t) {
             t.Click();
             // "-" is read as 0, then come -3 and -35: three changes. Escape ends the editing like
             // Enter and does not bring back 20.
             t.Type("-35");
             QTest::keyClick(t.Line(), Qt::Key_Escape);
         },
         {"NOTIFY 2001 111", "NOTIFY 2001 112", "NOTIFY 2001 112", "NOTIFY 2001 112", "NOTIFY 2001 113"}, -35, L"-35"},
    };
    for (const Case& c : cases) {
        edit.value = c.start;
        // The text does not follow a value assigned from outside, so it is written anew before the
        // log is emptied and the input begins.
        edit.FormatValueText();
        Log().clear();
        c.input(*this);
        EXPECT_EQ(Entries(), c.messages) << c.name;
        EXPECT_EQ(edit.value, c.value) << c.name;
        EXPECT_EQ(Text(), c.text) << c.name;
        // Enter and Escape must both give the focus away, otherwise the next case's click would
        // not be a first click.
        EXPECT_NE(CWnd::GetFocus(), &edit.inner_edit) << c.name;
        // This holds for the refused texts too: no change is reported there, yet the slider has to
        // stand at 9 after the previous case left it at 100.
        EXPECT_EQ(slider.position, c.value) << c.name << ": the linked slider follows";
    }
}

TEST_F(ValueEditInput, TheFirstClickSelectsTheValueTheSecondPlacesTheCaret) {
    edit.value = -42;
    edit.FormatValueText();
    // Puts the caret inside the text with nothing selected, so the selection found below can only
    // come from the click.
    edit.inner_edit.SetSel(1, 1);
    Click();
    EXPECT_EQ(CWnd::GetFocus(), &edit.inner_edit);
    EXPECT_EQ(Line()->selectedText(), QString("-42"));
    EXPECT_EQ(edit.color_index, 28);  // the frame while editing
    // The field already has the focus now, so a press near its right end places the caret and
    // drops the selection.
    wtest::Press(Line(), {Line()->width() - 2, 5}, Qt::LeftButton, 1000);
    wtest::Release(Line(), {Line()->width() - 2, 5});
    EXPECT_FALSE(Line()->hasSelectedText());
    QTest::keyClick(Line(), Qt::Key_Return);
    EXPECT_EQ(edit.color_index, 18);  // the parent's again (the recorder has none: the window colour)
}

// A move of the slider writes both the value and the text of the field, but the parent gets no
// NOTIFY from the edit, since nobody edited it.
TEST_F(ValueEditInput, ValuesFromALinkedSliderReachTheFieldWithoutANotification) {
    slider.SetPos(30);
    EXPECT_EQ(edit.value, 30);
    EXPECT_EQ(Text(), L"+30");
    slider.SetPos(500);  // clamped by the slider first
    EXPECT_EQ(Text(), L"+100");
    EXPECT_TRUE(Entries("NOTIFY").empty());
}

TEST_F(ValueEditInput, PointingAtTheFieldHighlightsItsLinks) {
    // The pointer is over the inner edit, yet the value edit around it and the linked slider both
    // become hot.
    wtest::Move(Line(), {5, 5});
    EXPECT_EQ(edit.hot, 1);
    EXPECT_EQ(slider.hot, 1);
    wtest::Move(panel.GetWidget(), {390, 190});
    // Lets queued events run before the flags are read, so that leaving the field has taken effect
    // on both controls.
    wtest::Pump();
    EXPECT_EQ(edit.hot, 0);
    EXPECT_EQ(slider.hot, 0);
}

}  // namespace
