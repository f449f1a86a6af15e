// The accordion, the scroll window and the stacked host: heights travel upwards in one
// turn with one restack per change (at 96 and 144 DPI), sections open and close on their
// own, the title switch, the scroll range, hints and EnsureVisible, and stacking.
#include "ui/controls/no_scroll_panel_host.h"
#include "ui/controls/panel_messages.h"
#include "ui/controls/panel_support.h"
#include "ui/controls/scroll_wnd.h"
#include "ui/controls/slider.h"
#include "ui/controls/tests/control_host.h"

namespace {

using namespace ctest;
using LVCTRL::RectInParent;

// A sub-panel of a chosen height in pixels that logs the switch messages it gets.
class Sized : public LVCTRL::CSubPanel {
public:
    // In real pixels, not scaled by DPI, so the tests can add the same numbers at 96 and 144.
    int height = 100;
    int switch_messages = 0;
    int CalcHeight(ThemeFontSet*) override { return height; }
    // The field changes before UpdateHeight, because CalcHeight reports the new height from it.
    void Grow(int by) {
        height += by;
        UpdateHeight();
    }

protected:
    LRESULT WindowProc(UINT m, WPARAM wp, LPARAM lp) override {
        // On and off count alike, and the message still goes on to the base class, so counting
        // changes nothing in the behaviour.
        if (m == WM_LV_TITLE_SWITCH_ON || m == WM_LV_TITLE_SWITCH_OFF) ++switch_messages;
        return LVCTRL::CSubPanel::WindowProc(m, wp, lp);
    }
};

// Counts the accordion's own resizes: one per restack.
class CountingScrollHost : public LVCTRL::CScrollWnd {
public:
    // The count also takes in the resizes made while the sections are being added, so a test sets
    // it to zero just before the change it measures.
    class Accordion : public LVCTRL::CAccordionPanelHost {
    public:
        int resizes = 0;

    protected:
        void OnSize(UINT type, int cx, int cy) override {
            ++resizes;
            LVCTRL::CAccordionPanelHost::OnSize(type, cx, cy);
        }
    } accordion;
    CountingScrollHost() : LVCTRL::CScrollWnd(0, 0) {}
    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        // The accordion becomes the content only once the base class has made its own children.
        return LVCTRL::CScrollWnd::CreateChildren(fs, colors) && SetContentWnd(&accordion);
    }
};

class Accordion : public Host, public ::testing::WithParamInterface<UINT> {
public:
    CountingScrollHost scroll;
    Sized sub[3];
    // Has to come first in a test, as it opens the host and creates the windows. The sub-panels
    // are 60, 70 and 80 pixels high, and only the last section has a switch. AddPanel returns the
    // new section's index.
    void Build(UINT dpi) {
        Open(dpi, {400, 300});
        ASSERT_TRUE(scroll.Create({0, 0, 300, 200}, &panel, 5));
        for (int i = 0; i < 3; ++i) {
            sub[i].height = 60 + 10 * i;
            ASSERT_EQ(scroll.accordion.AddPanel(&sub[i], i == 1 ? L"Tone" : L"Colour", i == 2), i);
        }
    }
    // Relative to the section's parent, so scrolling does not alter the numbers.
    RECT Section(int i) { return RectInParent(scroll.accordion.sections[i].get()); }
};

INSTANTIATE_TEST_SUITE_P(Dpi, Accordion, ::testing::Values(96u, 144u));

TEST_P(Accordion, SectionsStartOpenOneBelowTheOther) {
    Build(GetParam());
    ThemeFontSet* fs = GetThemeFontSet(GetParam(), GetParam());
    const int title = fs->metrics[10], line = fs->metrics[14], p = LVCTRL::PixelAt(GetParam());
    int y = 0;
    for (int i = 0; i < 3; ++i) {
        const RECT r = Section(i);
        EXPECT_EQ(r.top, y) << i;
        // An open section is its title, the line, two of PixelAt's pixels, the sub-panel and two
        // scaled units. Everything but the sub-panel is equal for the three, so each section is 10
        // pixels higher than the one before.
        EXPECT_EQ(r.bottom - r.top, title + line + 2 * p + sub[i].height + fs->ScaleY(2)) << i;
        EXPECT_EQ(scroll.accordion.sections[i]->GetDlgCtrlID(), 1000 + i);
        EXPECT_TRUE(sub[i].IsWindowVisible());
        // The bottom becomes the next expected top, so a gap or an overlap between sections fails
        // the test.
        y = r.bottom;
    }
    EXPECT_EQ(scroll.accordion.GetPanelsHeight(), y);
    EXPECT_EQ(scroll.scroll_bar.total, y + 2 * fs->metrics[5]);
}

// The heights travel upwards within the call: every later section, the accordion and
// the scroll range move by exactly the growth, with one restack.
TEST_P(Accordion, AGrowingSubPanelMovesEverythingBelowByItsGrowthInOneRestack) {
    Build(GetParam());
    const RECT before[3] = {Section(0), Section(1), Section(2)};
    const int total = scroll.scroll_bar.total;
    // Cleared so that the count below covers Grow alone. No messages are pumped between Grow and
    // the checks, so the whole restack has to happen inside the call.
    scroll.accordion.resizes = 0;
    sub[1].Grow(40);
    EXPECT_EQ(Section(0).top, before[0].top);
    EXPECT_EQ(Section(1).bottom, before[1].bottom + 40);
    EXPECT_EQ(Section(2).top, before[2].top + 40);
    EXPECT_EQ(Section(2).bottom, before[2].bottom + 40);
    EXPECT_EQ(scroll.scroll_bar.total, total + 40);
    EXPECT_EQ(scroll.accordion.resizes, 1);
    EXPECT_EQ(RectInParent(&scroll.tail).top, Section(2).bottom);
}

TEST_P(Accordion, ClosingASectionMovesOnlyTheLaterOnesUp) {
    Build(GetParam());
    const RECT first = Section(0), second = Section(1), third = Section(2);
    const int host = scroll.accordion.GetPanelsHeight();
    LVCTRL::CAccordionTitlePanel& title = *scroll.accordion.sections[1];
    // A point inside the title row; section 1 was added without a switch, so the click can only
    // open or close it.
    const QPoint at(title.title_rect.left + 40, (title.title_rect.top + title.title_rect.bottom) / 2);
    wtest::Press(title.GetWidget(), at);
    wtest::Release(title.GetWidget(), at);
    ASSERT_TRUE(title.part.collapsed);
    // What closing took off the section, measured from its height before and after. It exceeds the
    // sub-panel's 70 pixels because the space around the sub-panel goes too.
    const int part = (second.bottom - second.top) - (Section(1).bottom - Section(1).top);
    EXPECT_GT(part, sub[1].height);
    EXPECT_EQ(Section(0).top, first.top);
    EXPECT_EQ(Section(2).top, third.top - part);
    EXPECT_EQ(scroll.accordion.GetPanelsHeight(), host - part);
    EXPECT_FALSE(sub[1].IsWindowVisible());

    // It stays closed, at title height, while its sub-panel grows.
    const RECT closed = Section(1);
    sub[1].Grow(40);
    EXPECT_EQ(Section(1).bottom - Section(1).top, closed.bottom - closed.top);
    EXPECT_EQ(Section(2).top, third.top - part);
    wtest::Press(title.GetWidget(), at);
    wtest::Release(title.GetWidget(), at);
    // The growth made while closed is not lost: the sub-panel comes back at 110 pixels instead of
    // 70, so the last section lies 40 below its first place.
    EXPECT_EQ(Section(2).top, third.top + 40);
}

TEST_P(Accordion, TheSwitchTogglesOnAClickThatStaysOnIt) {
    Build(GetParam());
    LVCTRL::CAccordionTitlePanel& title = *scroll.accordion.sections[2];
    const RECT s = title.switch_rect;
    const QPoint on_switch((s.left + s.right) / 2, (s.top + s.bottom) / 2);
    wtest::Press(title.GetWidget(), on_switch);
    wtest::Release(title.GetWidget(), {on_switch.x(), 200});  // released outside: nothing
    // Still on, as it was added: a press alone does not toggle, the release has to be on the
    // switch too.
    EXPECT_EQ(title.switch_on, 1);
    wtest::Press(title.GetWidget(), on_switch);
    wtest::Release(title.GetWidget(), on_switch);
    EXPECT_EQ(title.switch_on, 0);
    EXPECT_FALSE(sub[2].IsWindowEnabled());
    // The click tells the sub-panel exactly once, besides disabling it.
    EXPECT_EQ(sub[2].switch_messages, 1);
    EXPECT_FALSE(title.part.collapsed) << "a switch click does not close the section";

    title.SendMessage(WM_LV_TITLE_SWITCH_ON);  // shown, not told
    EXPECT_EQ(title.switch_on, 1);
    EXPECT_TRUE(sub[2].IsWindowEnabled());
    // The count stays at 1: a switch set by message updates the title and enables the sub-panel,
    // but is not passed on as a click is.
    EXPECT_EQ(sub[2].switch_messages, 1);
    // The call fills tooltip_text. The text offers the opposite of the present state, so it reads
    // "Turn off" while the switch is on.
    title.GetToolTipText(1);
    EXPECT_EQ(title.tooltip_text, L"Turn off");
}

// Not parameterised although the fixture can be, so GetParam must not be called here and the DPI
// is fixed at 96.
TEST_F(Accordion, TriangleAndTextFollowTheSide) {
    Open(96, {400, 300});
    // The argument picks the side. With 1 the order from the left is triangle, text, switch; with
    // 0 it is mirrored.
    LVCTRL::CAccordionPanelHost left(1), right(0);
    Sized a, b;
    for (LVCTRL::CAccordionPanelHost* host : {&left, &right}) ASSERT_TRUE(host->Create(0, 0, 300, &panel, 7));
    ASSERT_EQ(left.AddPanel(&a, L"Left", 1), 0);
    ASSERT_EQ(right.AddPanel(&b, L"Right", 1), 0);
    const LVCTRL::CAccordionTitlePanel &l = *left.sections[0], &r = *right.sections[0];
    EXPECT_LT(l.triangle.right, l.text_rect.left);
    EXPECT_LT(l.text_rect.right, l.switch_rect.left);
    EXPECT_LT(r.switch_rect.right, r.text_rect.left);
    EXPECT_LT(r.text_rect.right, r.triangle.left);
    EXPECT_EQ(left.sections[0]->SetPanelWidth(1), 1);
    // Asked for a width of 1, the section still ends at 3.
    EXPECT_EQ(RectInParent(left.sections[0].get()).right, 3);
    // A null panel is refused with -1 and leaves no empty section behind.
    EXPECT_EQ(left.AddPanel(nullptr, L"None", 0), -1);
    EXPECT_EQ(left.sections.size(), 1u);
}

// ---- the scroll window ----

class Filler : public LVCTRL::CFixedHeightPanel {
public:
    // Changing this after the window exists moves nothing by itself; the window has to be resized
    // as well.
    int height = 1000;
    int GetFixedHeight(ThemeFontSet*) override { return height; }
};

class ScrollWindow : public Host {
public:
    LVCTRL::CScrollWnd scroll{0, 0};
    Filler content;
    // The scroll window is 400 high, which is the page size in the numbers below. The content is
    // left to each test, so that it can set the height first.
    void SetUp() override {
        Open(96, {500, 500});
        ASSERT_TRUE(scroll.Create({0, 0, 300, 400}, &panel, 5));
    }
};

TEST_F(ScrollWindow, RangeHintsAndEnsureVisible) {
    ASSERT_TRUE(scroll.SetContentWnd(&content));
    EXPECT_FALSE(scroll.SetContentWnd(&content)) << "a content with a window is refused";
    EXPECT_EQ(scroll.scroll_bar.total, 1012);
    EXPECT_EQ(scroll.scroll_bar.page, 400);
    EXPECT_FALSE(scroll.top_hint.IsWindowVisible());
    EXPECT_TRUE(scroll.bottom_hint.IsWindowVisible());
    scroll.scroll_bar.SetScrollPos(5000);
    // The range is the 1000 of the content plus 12, and the last position is one page less: 1012 -
    // 400 = 612. So 5000 is cut to 612, and the content's top moves to -612.
    EXPECT_EQ(scroll.scroll_bar.position, 612);
    EXPECT_EQ(RectInParent(&content).top, -612);
    EXPECT_TRUE(scroll.top_hint.IsWindowVisible());
    EXPECT_FALSE(scroll.bottom_hint.IsWindowVisible());

    struct Case {
        // With a page of 400, position 600 shows 600 to 1000, so 100..150 lies above and the
        // position becomes 100. From 0, the range 500..600 needs 600 - 400 = 200, while 500..1000
        // cannot fit and is aligned by its top.
        int from, top, bottom, expected;  // content coordinates
    } cases[] = {
        {0, 100, 200, 0},    // already visible
        {0, 500, 1000, 500}, // taller than the page: its top at the window's top
        {0, 500, 600, 200},  // below: its bottom at the window's bottom
        {600, 100, 150, 100},  // above: its top at the window's top
    };
    for (const Case& c : cases) {
        // Scrolled before the conversion below, since EnsureVisible takes screen coordinates and
        // those of the content depend on the position.
        scroll.scroll_bar.SetScrollPos(c.from);
        POINT a{0, c.top}, b{0, c.bottom};
        content.ClientToScreen(&a);
        content.ClientToScreen(&b);
        scroll.EnsureVisible(a.y, b.y);
        EXPECT_EQ(scroll.scroll_bar.position, c.expected) << c.top << ".." << c.bottom;
    }
}

TEST_F(ScrollWindow, ShortContentScrollsNothingAndWheelsReachTheBar) {
    content.height = 100;
    ASSERT_TRUE(scroll.SetContentWnd(&content));
    EXPECT_FALSE(scroll.bottom_hint.IsWindowVisible());
    content.height = 1000;
    // Resizing the content's window is enough for the range to follow; SetContentWnd is not called
    // again.
    LVCTRL::ResizeWindow(&content, 288, 1000);
    EXPECT_EQ(scroll.scroll_bar.total, 1012);
    // One wheel notch downwards, sent to the content, which leaves it to the scroll window.
    wtest::Wheel(content.GetWidget(), {50, 50}, -120);
    wtest::Pump();
    EXPECT_GT(scroll.scroll_bar.position, 0);
    EXPECT_EQ(RectInParent(&content).top, -scroll.scroll_bar.position);
}

// Windows inside see the wheel first: a focused slider takes it, an unfocused one leaves it
// to the scroll window.
TEST_F(ScrollWindow, AFocusedSliderInsideTakesTheWheel) {
    class WithSlider : public Filler {
    public:
        LVCTRL::CSlider slider;
        BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
            return Filler::CreateChildren(fs, colors) && slider.Create(10, 20, 200, this, 3000);
        }
    } with_slider;
    ASSERT_TRUE(scroll.SetContentWnd(&with_slider));
    // Position 0 is the middle of this range, so a notch can move the slider either way; at an end
    // it might stay put and look as if it had ignored the wheel.
    with_slider.slider.SetRangeUnits(-100, 100, 1, 0);
    struct Case {
        bool focused;
        bool slider_moves;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        // Both positions start from 0 in each round, so a move in the first case cannot pass for
        // one in the second.
        scroll.scroll_bar.SetScrollPos(0);
        with_slider.slider.SetPos(0);
        if (c.focused) with_slider.slider.SetFocus();
        else scroll.SetFocus();
        wtest::Wheel(with_slider.slider.GetWidget(), {50, 5}, -120);
        wtest::Pump();
        EXPECT_EQ(with_slider.slider.position != 0, c.slider_moves) << c.focused;
        // Exactly one of the two may move: when the slider takes the notch, the scroll position
        // has to stay at 0.
        EXPECT_EQ(scroll.scroll_bar.position == 0, c.slider_moves) << c.focused;
    }
}

// ---- the stacked host ----

TEST_F(ScrollWindow, StackedHostIsAsHighAsItsPanels) {
    LVCTRL::CNoScrollPanelHost left(1), right(0);
    Filler f[3], other;
    f[0].height = 30, f[1].height = 42, f[2].height = 20, other.height = 25;
    ASSERT_TRUE(right.AddPanel(&f[0]));  // before the window: created with it
    ASSERT_TRUE(right.Create(0, 0, 200, &panel, 8));
    ASSERT_TRUE(right.AddPanel(&f[1]));
    ASSERT_TRUE(right.AddPanel(&f[2]));
    // Adding a panel the host already holds succeeds but does not add it twice, so the count stays
    // at 3.
    EXPECT_TRUE(right.AddPanel(&f[2]));
    EXPECT_EQ(right.panels.size(), 3u);
    // 30 + 42 + 20 = 92, with the later panels starting at 30 and 30 + 42 = 72.
    EXPECT_EQ(RectInParent(&right).bottom, 92);
    EXPECT_EQ(RectInParent(&f[1]).top, 30);
    EXPECT_EQ(RectInParent(&f[2]).top, 72);
    EXPECT_EQ(RectInParent(&f[0]).left, 0);
    ThemeFontSet* fs = GetThemeFontSet(96, 96);
    // Built with 0, the host has its panels at the left edge and the placeholder at the right;
    // built with 1, as below, the panels start further in.
    EXPECT_EQ(RectInParent(&right.placeholder).left, 200 - fs->metrics[2]);

    ASSERT_TRUE(right.ReplacePanels(&other));
    EXPECT_EQ(right.panels.size(), 1u);
    // Replacing destroys the old panels' windows but not the objects, which belong to the test.
    // That is why f[0] can be added to the other host further down.
    EXPECT_FALSE(f[0].m_hWnd);
    EXPECT_EQ(RectInParent(&other).top, 0);
    EXPECT_EQ(RectInParent(&right).bottom, 25);

    Filler made;
    ASSERT_TRUE(left.Create(0, 100, 200, &panel, 9));
    ASSERT_TRUE(made.Create(0, 0, 10, &panel, 11));
    // A panel that already has a window is refused, as is null; a host creates its panels' windows
    // itself.
    EXPECT_FALSE(left.AddPanel(&made));
    EXPECT_FALSE(left.AddPanel(nullptr));
    ASSERT_TRUE(left.AddPanel(&f[0]));
    EXPECT_EQ(RectInParent(&f[0]).left, fs->metrics[2] + fs->metrics[1]);
}

}  // namespace
