// Slider rows: consecutive ids, one range for slider and value edit, links in every
// direction without echo, and the lookup of a slider's value edit that tolerates a
// slider without one.
#include <cmath>
#include <functional>

#include "ui/controls/slider_row.h"
#include "ui/controls/tests/control_host.h"

namespace {

using namespace ctest;

// Two complete rows on one panel, so that a test can change the first and check that the second
// stays as it was. The rows are moved into view here because they are created outside it, where
// the pointer could not reach them.
class SliderRows : public Host {
public:
    LVCTRL::CLabel label[2];
    LVCTRL::CSlider slider[2];
    LVCTRL::CValueEdit edit[2];
    UINT next_id = 2000;
    void SetUp() override {
        Open();
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(CreateSliderRow(&label[i], &slider[i], &edit[i], i ? L"Contrast" : L"Exposure", &panel, &next_id));
        for (int i = 0; i < 2; ++i) {
            slider[i].MoveWindow(100, 10 + 30 * i, 215, 16);
            edit[i].MoveWindow(330, 10 + 30 * i, 60, 20);
        }
        Log().clear();
    }
};

// A row uses up two ids, the slider's and then the edit's, so two rows advance the counter from
// 2000 to 2004. The label takes none and reports 0xFFFF. An edit's id is thus its slider's plus 1.
TEST_F(SliderRows, RowsTakeConsecutiveIdsAndStartOutsideTheView) {
    EXPECT_EQ(next_id, 2004u);
    EXPECT_EQ(slider[0].GetDlgCtrlID(), 2000);
    EXPECT_EQ(edit[0].GetDlgCtrlID(), 2001);
    EXPECT_EQ(slider[1].GetDlgCtrlID(), 2002);
    EXPECT_EQ(edit[1].GetDlgCtrlID(), 2003);
    EXPECT_EQ(label[1].GetDlgCtrlID(), 0xFFFF);
    EXPECT_EQ(label[1].style_word, DWORD(SS_RIGHT | SS_CENTERIMAGE | SS_ENDELLIPSIS));
    EXPECT_EQ(label[1].GetWindowText(), L"Contrast");
    RECT r{};
    label[0].GetWindowRect(&r);
    panel.ScreenToClient(&r);
    // The fixture moves only sliders and edits, so the label still shows where the row was
    // created.
    EXPECT_EQ(r.left, -100);
    EXPECT_EQ(r.bottom - r.top, GetThemeFontSet(96, 96)->metrics[3]);
}

TEST_F(SliderRows, OneRangeForSliderAndValueEdit) {
    // The step is a float, and 0.1f times 100 is not exactly 10; rounding makes it 10 in both
    // controls. The edit's text is rewritten with the new decimals too.
    SetSliderRowRange(&slider[0], &edit[0], -5, 5, 0.1f, 2);
    for (const LVCTRL::CUnitRange* range : {static_cast<LVCTRL::CUnitRange*>(&slider[0]), static_cast<LVCTRL::CUnitRange*>(&edit[0])}) {
        EXPECT_EQ(range->minimum, -500);
        EXPECT_EQ(range->maximum, 500);
        EXPECT_EQ(range->step, 10);
        EXPECT_EQ(range->scale, 100);
    }
    EXPECT_EQ(edit[0].inner_edit.GetWindowText(), L"0.00");
}

// A change in any of the three reaches the two others once; the parent hears only what
// the changed control itself reports; the other row is untouched.
TEST_F(SliderRows, ChangesReachTheWholeRowWithoutEcho) {
    SetSliderRowRange(&slider[0], &edit[0], -100, 100, 1, 0);
    SetSliderRowRange(&slider[1], &edit[1], -100, 100, 1, 0);
    Log().clear();
    // Position 35 is 135 units above the minimum of -100. The margin leads to the thumb's centre
    // at the minimum, so the press centres the thumb on 35.
    const int x35 = slider[0].margin + static_cast<int>(std::lround(135 * slider[0].pixels_per_unit));
    wtest::Press(slider[0].GetWidget(), {x35, 8});
    wtest::Release(slider[0].GetWidget(), {x35, 8});
    EXPECT_EQ(slider[0].position, 35);
    EXPECT_EQ(edit[0].inner_edit.GetWindowText(), L"+35");
    // Only the slider's own messages appear. The edit took the value through its link and showed
    // it as +35, but sent the panel no notification.
    EXPECT_EQ(Entries(), (Seq{"HSCROLL 5 0", "HSCROLL 5 35", "HSCROLL 8 35"}));

    Log().clear();
    QWidget* line = edit[0].inner_edit.GetWidget();
    wtest::Press(line, {5, 5});
    wtest::Release(line, {5, 5});
    // The digits replace the +35 shown before, since the value ends at 40. The slider follows, yet
    // no HSCROLL is logged: a control set through its link stays silent towards the parent.
    QTest::keyClicks(line, "40");
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(slider[0].position, 40);
    EXPECT_EQ(Entries(), (Seq{"NOTIFY 2001 111", "NOTIFY 2001 112", "NOTIFY 2001 112", "NOTIFY 2001 113"}));
    EXPECT_EQ(slider[1].position, 0);
    EXPECT_EQ(edit[1].value, 0);
    // Two links on each of the three controls means that each knows both others, so a change needs
    // no passing on from one to the next.
    for (LVCTRL::IConnectedCtrl* c : {static_cast<LVCTRL::IConnectedCtrl*>(&label[0]),
                                      static_cast<LVCTRL::IConnectedCtrl*>(&slider[0]),
                                      static_cast<LVCTRL::IConnectedCtrl*>(&edit[0])})
        EXPECT_EQ(c->links.size(), 2u);
}

TEST_F(SliderRows, HoveringTheSliderHighlightsLabelAndEdit) {
    wtest::Move(slider[0].GetWidget(), {20, 8});
    // The sum is 2 only if both the label and the edit are highlighted.
    EXPECT_EQ(label[0].hot + edit[0].hot, 2);
    EXPECT_EQ(label[1].hot + edit[1].hot, 0);
    wtest::Move(panel.GetWidget(), {5, 190});
    wtest::Pump();
    EXPECT_EQ(label[0].hot + edit[0].hot, 0);
}

// A panel that turns a row's WM_HSCROLL into begin, change and end as the adjustment
// panels do: the first message begins and remembers the row's value (read from the
// slider's value edit, never from the 16-bit field), later ones change, TB_ENDTRACK
// ends with whether the value differs from the remembered one.
TEST_F(SliderRows, ADragReadsAsOneBeginChangesAndOneEndWithTheRightChangedFlag) {
    // The edit must already hold the new value when the panel gets the slider's message; otherwise
    // the first change of a drag to 20 would read 0. So the links have to be served before the
    // parent.
    SetSliderRowRange(&slider[0], &edit[0], -100, 100, 1, 0);  // a pixel a unit
    std::vector<std::string> adjust;
    bool adjusting = false;
    int start = 0;
    panel.on[WM_HSCROLL] = [&](WPARAM wp, LPARAM lp) {
        auto* from = dynamic_cast<LVCTRL::CSlider*>(CWnd::FromHandle(reinterpret_cast<HWND>(lp)));
        // A sender that is not a slider gives null in the cast, and the lookup answers null with
        // null, so the one check below covers both cases.
        LVCTRL::CValueEdit* partner = GetSliderRowEdit(from);
        if (!partner) return;  // a slider without a value edit: nothing to adjust
        if (LOWORD(wp) == TB_ENDTRACK) {
            // An end without a begin is dropped. The release after a double click sends such a
            // second end.
            if (adjusting) adjust.push_back(partner->value != start ? "end changed" : "end unchanged");
            adjusting = false;
        } else if (!adjusting) {
            adjusting = true;
            // This is the value before the change, because the slider reports its old position
            // first when it is pressed beside the thumb.
            start = partner->value;
            adjust.push_back("begin " + std::to_string(start));
        } else {
            adjust.push_back("change " + std::to_string(partner->value));
        }
    };
    QWidget* w = slider[0].GetWidget();
    const auto x_of = [&](int units) {
        return slider[0].margin + static_cast<int>(std::lround((units + 100) * slider[0].pixels_per_unit));
    };
    struct Case {
        const char* name;
        int from;
        std::function<void()> input;
        std::vector<std::string> adjust;
    } cases[] = {
        {"a drag of the thumb", 0,
         [&] {
             wtest::Press(w, {x_of(0), 8});
             wtest::Move(w, {x_of(20), 8}, Qt::LeftButton);
             wtest::Move(w, {x_of(40), 8}, Qt::LeftButton);
             wtest::Release(w, {x_of(40), 8});
         },
         {"begin 0", "change 20", "change 40", "end changed"}},
        {"a drag there and back", 0,
         [&] {
             // The end compares values, not whether changes came: 0 to 30 and back to 0 counts as
             // unchanged.
             wtest::Press(w, {x_of(0), 8});
             wtest::Move(w, {x_of(30), 8}, Qt::LeftButton);
             wtest::Move(w, {x_of(0), 8}, Qt::LeftButton);
             wtest::Release(w, {x_of(0), 8});
         },
         {"begin 0", "change 30", "change 0", "end unchanged"}},
        {"a press beside the thumb", 0,
         [&] {
             wtest::Press(w, {x_of(30), 8});
             wtest::Release(w, {x_of(30), 8});
         },
         {"begin 0", "change 30", "end changed"}},
        {"a double click back to the default, its release ignored", 20,
         [&] {
             // The first click is a whole adjustment of its own, begin 20 and end unchanged. The
             // second press begins another, which the double click changes to 0 and ends.
             wtest::Press(w, {x_of(20), 8});
             wtest::Release(w, {x_of(20), 8});
             wtest::Press(w, {x_of(20), 8}, Qt::LeftButton, 100);
             wtest::DoubleClickEvent(w, {x_of(20), 8});
             wtest::Release(w, {x_of(20), 8});
         },
         {"begin 20", "end unchanged", "begin 20", "change 0", "end changed"}},
    };
    for (Case& c : cases) {
        // Setting the position reaches the edit, or the last case could not begin at 20. It must
        // not send the panel a change: that would count as the begin, and the press would then
        // read as a change.
        slider[0].SetPos(c.from);
        adjust.clear();
        c.input();
        EXPECT_EQ(adjust, c.adjust) << c.name;
    }
}

// The lookup needs a value edit at the slider's id plus 1. Nothing has id 3001, and 3011 belongs
// to a label, so both sliders get null, as do a slider without a window and a null pointer.
TEST_F(SliderRows, ASliderWithoutAValueEditHasNoPartner) {
    EXPECT_EQ(GetSliderRowEdit(&slider[0]), &edit[0]);
    EXPECT_EQ(GetSliderRowEdit(&slider[1]), &edit[1]);
    LVCTRL::CSlider alone, beside_label;
    LVCTRL::CLabel label_after;
    ASSERT_TRUE(alone.Create(0, 100, 100, &panel, 3000));
    ASSERT_TRUE(beside_label.Create(0, 120, 100, &panel, 3010));
    ASSERT_TRUE(label_after.Create(L"x", 0, {0, 140, 10, 150}, &panel, 3011));
    LVCTRL::CSlider unmade;
    EXPECT_EQ(GetSliderRowEdit(&alone), nullptr);
    EXPECT_EQ(GetSliderRowEdit(&beside_label), nullptr);
    EXPECT_EQ(GetSliderRowEdit(&unmade), nullptr);
    EXPECT_EQ(GetSliderRowEdit(nullptr), nullptr);
}

}  // namespace
