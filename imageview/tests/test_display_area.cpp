// The display area: its three layouts, switching them (labels, bar buttons), the
// image point kept at the centre through resizes, linked windows, which window an
// image update reaches, and the render requests and tag clicks of the main window.
#include "imageview/display_area.h"
#include "imageview/tests/imgwnd_host.h"

namespace {

using namespace ivtest;
using namespace LVCTRL::ImgView;
using LVCTRL::CImageDisplayArea;

// Gives the child's place in the parent's client coordinates, with width and height stored in
// right and bottom. The expected tables use the same form, so a right edge has to be computed as
// left + right. Only the corner goes through ScreenToClient, because a size does not depend on the
// origin.
RECT WindowBox(CWnd& child, CWnd& parent) {
    RECT r{};
    child.GetWindowRect(&r);
    POINT tl{r.left, r.top};
    parent.ScreenToClient(&tl);
    return {tl.x, tl.y, r.right - r.left, r.bottom - r.top};
}

// Both rectangles are in the x, y, width, height form of WindowBox. EXPECT rather than ASSERT lets
// one run report every side that is off.
void ExpectBox(const RECT& got, const RECT& want, const char* what) {
    EXPECT_EQ(got.left, want.left) << what << " x";
    EXPECT_EQ(got.top, want.top) << what << " y";
    EXPECT_EQ(got.right, want.right) << what << " width";
    EXPECT_EQ(got.bottom, want.bottom) << what << " height";
}

// Reduces the tags to their texts, in order, so that a whole label list can be compared at once
// and an empty list stands for no labels.
std::vector<std::wstring> Texts(const std::vector<LVCTRL::CImageWnd::TAGINFO>& tags) {
    std::vector<std::wstring> out;
    for (const auto& t : tags) out.push_back(t.text);
    return out;
}

// Fixture with a live display area inside a parent window. Members are destroyed in reverse order,
// so images, declared first, outlives the area that is handed raw pointers to its pictures.
class DisplayArea : public ::testing::Test {
protected:
    std::vector<std::unique_ptr<CImageDataInfo>> images;
    Parent top;
    CImageDisplayArea area;

    // The parent and the area get the same client size, so expected boxes can be worked out from
    // cw and ch alone. The log is cleared last to drop whatever creating the windows put there.
    void Open(int cw, int ch) {
        ASSERT_TRUE(top.CreateEx(0, nullptr, nullptr, WS_POPUP | WS_VISIBLE, {0, 0, cw, ch}, nullptr, 0));
        ASSERT_TRUE(area.Create({0, 0, cw, ch}, &top, 1008));
        Log().clear();
    }
    // The fixture keeps ownership and the test gets a plain pointer. It stays valid when the
    // vector grows, since only the unique_ptr moves and not the picture it owns.
    CImageDataInfo* Image(int w, int h, int channels = 3, int bpc = 1) {
        images.push_back(MakeImage(w, h, channels, bpc));
        return images.back().get();
    }
    // Borrowed from images, and null until OpenWithPhoto or the test itself sets them.
    CImageDataInfo* display = nullptr;
    CImageDataInfo* source = nullptr;
    // A client of cw x ch showing an edited picture of iw x ih with its source.
    void OpenWithPhoto(int cw, int ch, int iw = 3000, int ih = 2000) {
        Open(cw, ch);
        display = Image(iw, ih);
        source = Image(iw, ih);
        ASSERT_EQ(area.SetImages(display, source, nullptr, 0), 1);
    }
    // Closes the child before its parent. The handle checks let a test call this itself between
    // two Open calls and the framework call it once more at the end.
    void TearDown() override {
        if (area.m_hWnd) area.DestroyWindow();
        if (top.m_hWnd) top.DestroyWindow();
        Log().clear();
    }
};

// ComputeLayout is called without an object, so no window is needed. Both panes get the same size
// and the gap takes the odd pixel: 498 + 4 + 498 = 1000 across, but 379 + 3 + 379 = 761 down. The
// bar height follows the DPI: 36 at 96, 54 at 144.
TEST(DisplayAreaLayout, RectanglesOfTheThreeModes) {
    const struct {
        const char* name;
        int mode, cx, cy;
        UINT dpi;
        RECT bar, before, main;  // x, y, width, height
    } cases[] = {
        {"single at 96 DPI", 0, 1000, 800, 96, {0, 764, 1000, 36}, {0, 0, 1000, 761}, {0, 0, 1000, 761}},
        {"left and right at 96 DPI", 1, 1000, 800, 96, {0, 764, 1000, 36}, {0, 0, 498, 761}, {502, 0, 498, 761}},
        {"top and bottom at 96 DPI", 2, 1000, 800, 96, {0, 764, 1000, 36}, {0, 0, 1000, 379}, {0, 382, 1000, 379}},
        {"left and right at 144 DPI", 1, 1501, 900, 144, {0, 846, 1501, 54}, {0, 0, 747, 840}, {754, 0, 747, 840}},
        {"top and bottom at 144 DPI", 2, 1200, 901, 144, {0, 847, 1200, 54}, {0, 0, 1200, 417}, {0, 424, 1200, 417}},
    };
    for (const auto& c : cases) {
        const auto l = CImageDisplayArea::ComputeLayout(c.mode, c.cx, c.cy, c.dpi);
        ExpectBox(l.bar, c.bar, c.name);
        // The single view has no before pane, so that table entry is only a filler and is not
        // compared.
        if (c.mode != 0) ExpectBox(l.before, c.before, c.name);
        ExpectBox(l.main, c.main, c.name);
    }
}

TEST_F(DisplayArea, SwitchingModesPlacesWindowsLabelsAndButtons) {
    Open(1000, 800);
    EXPECT_EQ(area.view_mode, 0);
    EXPECT_FALSE(area.before_wnd.IsWindowVisible());
    EXPECT_EQ(area.bar.layout_buttons[0].GetCheck(), 1);
    ExpectBox(WindowBox(area.bar, area), {0, 764, 1000, 36}, "bar");
    ExpectBox(WindowBox(area.main_wnd, area), {0, 0, 1000, 761}, "main, single");

    const struct {
        int mode;
        RECT before, main;
        std::vector<std::wstring> before_left, before_right;
    } steps[] = {
        {1, {0, 0, 498, 761}, {502, 0, 498, 761}, {}, {L"Before"}},
        {2, {0, 0, 1000, 379}, {0, 382, 1000, 379}, {L"Before"}, {}},
    };
    // Each step starts from the layout the previous one left. Going from 1 to 2 therefore also
    // proves that the "Before" label is removed from the right side when it moves to the left.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.mode);
        area.SetViewMode(s.mode);
        EXPECT_TRUE(area.before_wnd.IsWindowVisible());
        ExpectBox(WindowBox(area.before_wnd, area), s.before, "before");
        ExpectBox(WindowBox(area.main_wnd, area), s.main, "main");
        EXPECT_EQ(Texts(area.main_wnd.left_tags), std::vector<std::wstring>{L"After"});
        EXPECT_TRUE(area.main_wnd.right_tags.empty());
        EXPECT_EQ(Texts(area.before_wnd.left_tags), s.before_left);
        EXPECT_EQ(Texts(area.before_wnd.right_tags), s.before_right);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(area.bar.layout_buttons[i].GetCheck(), i == s.mode ? 1 : 0);
    }

    // The same mode again changes nothing: a label taken away stays away.
    area.main_wnd.ClearTags(1);
    // Mode 2 is already current after the loop. If the call set up the layout again, the "After"
    // label just cleared would come back.
    area.SetViewMode(2);
    EXPECT_TRUE(area.main_wnd.left_tags.empty());

    area.SetViewMode(0);
    EXPECT_FALSE(area.before_wnd.IsWindowVisible());
    EXPECT_TRUE(area.main_wnd.left_tags.empty());
    EXPECT_TRUE(area.main_wnd.right_tags.empty());
    ExpectBox(WindowBox(area.main_wnd, area), {0, 0, 1000, 761}, "main, single again");

    // The mode stays at the 0 set just before, with no clamping to the nearest valid mode.
    area.SetViewMode(7);
    EXPECT_EQ(area.view_mode, 0) << "an unknown mode is ignored";
}

TEST_F(DisplayArea, TheBarsLayoutButtonsAndTagClicksSwitchTheMode) {
    OpenWithPhoto(1000, 800, 1200, 900);
    ASSERT_TRUE(area.bar.layout_buttons[1].IsWindowEnabled());
    // Imitates a click: the low word carries the button id, the high word the notification code.
    // It is sent to the bar, so the test covers the whole way from the bar to the area's mode.
    area.bar.SendMessage(WM_COMMAND, MAKEWPARAM(LVCTRL::CIDAPanel::ID_LEFT_RIGHT, BN_CLICKED),
                         reinterpret_cast<LPARAM>(area.bar.layout_buttons[1].m_hWnd));
    EXPECT_EQ(area.view_mode, 1);

    // The rows depend on their order, as each starts in the mode the last one left. Tags 1 to 3
    // choose modes 0 to 2. The unknown ids 9 and -1 come while mode 2 is on, so falling back to
    // mode 0 would be noticed.
    const struct {
        int tag_id, want_mode;
    } clicks[] = {{3, 2}, {9, 2}, {-1, 2}, {1, 0}, {2, 1}};
    for (const auto& c : clicks) {
        LVCTRL::NMIMGWNDTAG record{};
        record.hdr = {area.main_wnd.m_hWnd, LVCTRL::CImageDisplayArea::ID_MAIN, LVCTRL::IWN_TAGCLICK};
        record.id = c.tag_id;
        // SendMessage returns only after the message is handled, so a record on the stack lives
        // long enough.
        area.SendMessage(WM_NOTIFY, record.hdr.idFrom, reinterpret_cast<LPARAM>(&record));
        EXPECT_EQ(area.view_mode, c.want_mode) << "tag " << c.tag_id;
    }
    // The before window's notifications are not the area's to handle.
    LVCTRL::NMIMGWNDTAG from_before{};
    // Tag 1 from the main window would switch to mode 0. Only the sender differs here, so staying
    // in mode 1 shows that the area checks it.
    from_before.hdr = {area.before_wnd.m_hWnd, LVCTRL::CImageDisplayArea::ID_BEFORE, LVCTRL::IWN_TAGCLICK};
    from_before.id = 1;
    area.SendMessage(WM_NOTIFY, from_before.hdr.idFrom, reinterpret_cast<LPARAM>(&from_before));
    EXPECT_EQ(area.view_mode, 1);
}

TEST_F(DisplayArea, LinkedWindowsFollowAndResizingKeepsTheCentrePoint) {
    OpenWithPhoto(1000, 800);
    area.SetViewMode(1);
    auto& main = area.main_wnd;
    auto& before = area.before_wnd;
    main.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);
    // A point away from the picture's middle at (1500, 1000), so a view that merely jumped back to
    // the middle would fail the checks below.
    main.CenterOn(1700, 600);
    EXPECT_EQ(before.zoom_mode, ZOOM_ONE_TO_ONE);
    EXPECT_EQ(before.scroll_x, main.scroll_x);
    EXPECT_EQ(before.scroll_y, main.scroll_y);

    // The centre is read back once, and every later step is compared with this first value rather
    // than with the step before. Rounding errors therefore may not add up over the five changes.
    const int cx = main.center_x, cy = main.center_y;
    const struct {
        const char* name;
        int w, h, mode;
    } changes[] = {{"narrower", 760, 800, 1}, {"taller", 760, 990, 1}, {"stacked", 760, 990, 2},
                   {"single", 1100, 700, 0}, {"back to side by side", 1000, 800, 1}};
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        // The new size is applied while the old mode is still on, then the mode changes, so a row
        // such as "single" moves the main window's edges twice. One pixel of tolerance allows for
        // halving odd sizes.
        area.MoveWindow(0, 0, c.w, c.h);
        area.SetViewMode(c.mode);
        EXPECT_LE(std::abs(main.center_x - cx), 1);
        EXPECT_LE(std::abs(main.center_y - cy), 1);
        // In the single view the before window is hidden, so its scroll position is compared only
        // once it is shown again.
        if (c.mode != 0) {
            EXPECT_EQ(before.scroll_x, main.scroll_x);
            EXPECT_EQ(before.scroll_y, main.scroll_y);
        }
    }
}

TEST_F(DisplayArea, SetImagesReachesTheWindowsItShould) {
    Open(1000, 800);
    display = Image(800, 600);
    source = Image(800, 600);
    auto* unedited = Image(800, 600);

    // An edited image alone: only the main window, and nothing to compare.
    ASSERT_EQ(area.SetImages(display, nullptr, nullptr, 0), 1);
    EXPECT_EQ(area.main_wnd.GetDisplayImage(), display);
    EXPECT_EQ(area.before_wnd.GetDisplayImage(), nullptr);
    EXPECT_EQ(area.has_before, 0);
    EXPECT_FALSE(area.bar.layout_buttons[1].IsWindowEnabled());
    EXPECT_FALSE(area.bar.show_before.IsWindowEnabled());

    // With a source the before window shows the unedited image, else the source; hidden
    // in the single view, it takes the picture only when shown (nothing to reduce before).
    ASSERT_EQ(area.SetImages(display, source, nullptr, 0), 1);
    EXPECT_EQ(area.before_wnd.GetDisplayImage(), nullptr);
    EXPECT_EQ(area.has_before, 1);
    // Giving the same pictures a second time must not load the hidden window either.
    area.SetImages(display, source, nullptr, 0);
    EXPECT_EQ(area.before_wnd.GetDisplayImage(), nullptr);
    area.SetViewMode(1);
    // No unedited picture was given, so the source takes its place.
    EXPECT_EQ(area.before_wnd.GetDisplayImage(), source);
    EXPECT_EQ(area.before_wnd.zoom_mode, area.main_wnd.zoom_mode);
    EXPECT_EQ(area.main_wnd.linked_wnd, &area.before_wnd);
    EXPECT_EQ(area.before_wnd.linked_wnd, &area.main_wnd);
    EXPECT_TRUE(area.bar.layout_buttons[1].IsWindowEnabled());
    EXPECT_TRUE(area.bar.show_before.IsWindowEnabled());
    // With the before window visible the new picture reaches it at once. The main window gets the
    // same pointer, for showing the unedited state in its own place.
    ASSERT_EQ(area.SetImages(display, source, unedited, 0), 1);
    EXPECT_EQ(area.before_wnd.GetDisplayImage(), unedited);
    EXPECT_EQ(area.main_wnd.unedited_image, unedited);

    // The before window refuses an image it cannot show: the main window keeps its own.
    CImageDataInfo broken;
    auto* other = Image(640, 480);
    // The failure is reported as 0 and leaves the call half done: the main window still has
    // display, not other, but has_before has dropped to 0. The next call therefore has to give the
    // pictures again.
    EXPECT_EQ(area.SetImages(other, source, &broken, 0), 0);
    EXPECT_EQ(area.main_wnd.GetDisplayImage(), display);
    EXPECT_EQ(area.has_before, 0);

    ASSERT_EQ(area.SetImages(display, nullptr, nullptr, 0), 1);
    EXPECT_EQ(area.has_before, 0) << "no source: nothing before";

    area.ClearImages();
    EXPECT_EQ(area.main_wnd.GetDisplayImage(), nullptr);
    EXPECT_EQ(area.before_wnd.GetDisplayImage(), nullptr);
    EXPECT_EQ(area.has_before, 0);
}

TEST_F(DisplayArea, TheMainWindowsRenderRequestsReachTheRenderFunction) {
    OpenWithPhoto(1000, 800, 400, 300);
    int calls = 0;
    LVCTRL::CImageWnd* seen = nullptr;
    // The lambda holds references to locals of this test while the area lives on in the fixture,
    // so it must be removed before the test ends, as happens below. The 400 x 300 picture is
    // smaller than the window, and the scale of 1 says it is not enlarged to fit.
    area.render_callback = [&](LVCTRL::CImageWnd* w, CImageDataInfo* destination, CImageDataInfo* from, double scale,
                               int, int, CImageDataInfo*) {
        ++calls;
        seen = w;
        EXPECT_EQ(from, source);
        EXPECT_TRUE(destination && destination->IsValid(true));
        EXPECT_DOUBLE_EQ(scale, 1.0);
    };
    // Without its own render function the main window asks its parent.
    area.main_wnd.BeginLivePreview();
    area.main_wnd.UpdateLivePreview();
    area.main_wnd.EndLivePreview();
    // One update makes one request; beginning and ending the preview add none.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, &area.main_wnd);

    // No render function: the request is answered without a frame.
    area.render_callback = nullptr;
    area.main_wnd.BeginLivePreview();
    area.main_wnd.UpdateLivePreview();
    area.main_wnd.EndLivePreview();
    // Still the count from the first round.
    EXPECT_EQ(calls, 1);
}

}  // namespace

namespace {

using LVCTRL::CIDAPanel;

// Adds nothing to the fixture; it only gives the bar's tests a suite name of their own.
class DisplayBar : public DisplayArea {};

TEST_F(DisplayBar, RowIsCentredWhenThereIsRoomAndPackedFromBothEdgesWhenNot) {
    const struct {
        const char* name;
        int width;
        bool centred;
    } cases[] = {{"wide", 1400, true}, {"narrow", 420, false}, {"far too narrow", 200, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.width, 600);
        CIDAPanel& bar = area.bar;
        // At 96 DPI a control of 30 pixels in the bar of 36 leaves a margin of 3 above and below,
        // and the same 3 is the smallest margin at the sides.
        const int m = (36 - 30) / 2, gap = 6;
        const RECT first = WindowBox(bar.layout_buttons[0], bar), third = WindowBox(bar.layout_buttons[2], bar);
        const RECT out = WindowBox(bar.zoom_out_button, bar), label = WindowBox(bar.zoom_label, bar);
        const RECT show = WindowBox(bar.show_before, bar);
        // 30 * 1.25 is 37.5, cut to 37.
        EXPECT_EQ(first.right, 37) << "layout buttons are 1.25 control heights wide";
        EXPECT_EQ(first.top, m);
        EXPECT_EQ(first.bottom, 30);
        // The margins on both sides are equal, and the show-before button fills the gap.
        EXPECT_EQ(first.left - m, c.width - m - (out.left + out.right));
        EXPECT_EQ(show.left, third.left + third.right + gap);
        if (c.centred) {
            EXPECT_GT(first.left, m);
            EXPECT_EQ(show.right, 300) << "the reserved width";
            EXPECT_EQ(show.left + show.right, label.left - gap);
        } else {
            EXPECT_EQ(first.left, m);
            // In a packed row this button gives way first: it gets what is left between the layout
            // buttons and the zoom label, and width 0 instead of a negative one when nothing is
            // left.
            EXPECT_EQ(show.right, std::max(0, int(label.left - gap - show.left)));
        }
        // The next round opens the same window objects again, so they have to be closed first.
        TearDown();
    }
}

TEST_F(DisplayBar, ZoomButtonsDriveTheMainWindowAndFollowIt) {
    OpenWithPhoto(1000, 800);
    CIDAPanel& bar = area.bar;
    auto& main = area.main_wnd;
    // Commands go to the bar and the results are read from both sides: the main window's zoom
    // shows that the command arrived, the radio's check that the bar heard of the change.
    const auto command = [&](UINT id) { bar.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
    EXPECT_EQ(bar.fit_radio.GetCheck(), 1);

    command(CIDAPanel::ID_ONE_TO_ONE);
    EXPECT_EQ(main.zoom_mode, ZOOM_ONE_TO_ONE);
    EXPECT_EQ(bar.one_to_one_radio.GetCheck(), 1);
    command(CIDAPanel::ID_FILL);
    EXPECT_EQ(main.zoom_mode, ZOOM_FILL);
    EXPECT_EQ(bar.fill_radio.GetCheck(), 1);
    // Zooming in leaves the fill mode for a numbered step. The bar keeps a copy of the index, and
    // its caption must match the label the window gives for that index.
    command(CIDAPanel::ID_ZOOM_IN);
    EXPECT_EQ(main.zoom_mode, ZOOM_STEP);
    EXPECT_EQ(bar.step_radio.GetCheck(), 1);
    EXPECT_EQ(bar.step_index, main.step_index);
    std::wstring caption;
    bar.step_radio.GetWindowText(caption);
    EXPECT_EQ(caption, LVCTRL::CImageWnd::GetZoomLabel(ZOOM_STEP, main.step_index));
    command(CIDAPanel::ID_ZOOM_OUT);
    command(CIDAPanel::ID_FIT);
    EXPECT_EQ(main.zoom_mode, ZOOM_FIT);
    EXPECT_EQ(bar.fit_radio.GetCheck(), 1);

    // A zoom the window makes by itself shows in the bar too.
    const int step = 9;
    main.SetZoom(ZOOM_STEP, &step, nullptr);
    bar.step_radio.GetWindowText(caption);
    EXPECT_EQ(caption, L"4:1");
    EXPECT_EQ(bar.step_index, 9);
    EXPECT_EQ(bar.layout_buttons[0].GetCheck(), 1) << "the zooms are a group of radios of their own";
}

TEST_F(DisplayBar, AScaleChosenFromTheMenuIsSentEvenWhenItIsShownAlready) {
    OpenWithPhoto(1000, 800);
    CIDAPanel& bar = area.bar;
    std::wstring caption;
    bar.step_radio.GetWindowText(caption);
    // A starting point that could mislead: the step radio already carries a scale, although the
    // window is in fit mode and does not use it. A choice from the menu must still switch to the
    // step mode.
    ASSERT_EQ(caption, L"1:2");
    ASSERT_EQ(area.main_wnd.zoom_mode, ZOOM_FIT);
    // The menu id is the first scale's id plus the step index, so an offset of 6 gives step_index
    // 6 and an offset of 12 gives step 12, captioned 10:1.
    bar.ApplyScaleChoice(CIDAPanel::ID_FIRST_SCALE + 6);
    EXPECT_EQ(area.main_wnd.zoom_mode, ZOOM_STEP);
    EXPECT_EQ(area.main_wnd.step_index, 6);
    bar.ApplyScaleChoice(CIDAPanel::ID_FIRST_SCALE + 12);
    EXPECT_EQ(area.main_wnd.step_index, 12);
    bar.step_radio.GetWindowText(caption);
    EXPECT_EQ(caption, L"10:1");
}

TEST_F(DisplayBar, DisablingKeepsTheLabelAndTheShowBeforeButton) {
    OpenWithPhoto(1000, 800);
    CIDAPanel& bar = area.bar;
    area.main_wnd.navigator_notify = 1;
    // As the checks show, code 5 turns the bar's controls off and code 6 turns them on again.
    area.main_wnd.NotifyNavigatorCtrls(5);
    for (CWnd* w : std::initializer_list<CWnd*>{&bar.layout_buttons[0], &bar.fit_radio, &bar.step_radio,
                                                 &bar.select_button, &bar.zoom_in_button})
        EXPECT_FALSE(w->IsWindowEnabled());
    EXPECT_TRUE(bar.show_before.IsWindowEnabled());
    area.main_wnd.NotifyNavigatorCtrls(6);
    EXPECT_TRUE(bar.layout_buttons[1].IsWindowEnabled());
    EXPECT_TRUE(bar.zoom_out_button.IsWindowEnabled());

    // Without a source there is nothing to compare: the layout buttons stay off.
    ASSERT_EQ(area.SetImages(display, nullptr, nullptr, 0), 1);
    // Code 6 must not simply enable everything: the buttons that need a before picture depend on
    // has_before as well, while the zoom radios come back regardless.
    area.main_wnd.NotifyNavigatorCtrls(5);
    area.main_wnd.NotifyNavigatorCtrls(6);
    EXPECT_FALSE(bar.layout_buttons[1].IsWindowEnabled());
    EXPECT_FALSE(bar.show_before.IsWindowEnabled());
    EXPECT_TRUE(bar.fit_radio.IsWindowEnabled());
}

TEST_F(DisplayBar, ShowBeforeLastsWhileTheButtonIsHeld) {
    OpenWithPhoto(1000, 800);
    auto& button = area.bar.show_before;
    auto& main = area.main_wnd;
    QWidget* w = button.GetWidget();
    const QPoint inside(5, 5);
    // Each ending starts from a fresh press, and all of them must leave both flags at 0, or the
    // main window would be stuck on the unedited picture.
    const struct {
        const char* name;
        std::function<void()> end;
    } endings[] = {
        {"released inside", [&] { wtest::Release(w, inside); }},
        {"released outside", [&] { wtest::Release(w, QPoint(-200, 40)); }},
        {"capture taken away", [&] { area.SetCapture(); }},
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.name);
        wtest::Press(w, inside);
        EXPECT_EQ(main.show_unedited, 1);
        EXPECT_EQ(button.held, 1);
        e.end();
        // Lets messages still in the queue be handled before the flags are read.
        wtest::Pump();
        EXPECT_EQ(main.show_unedited, 0);
        EXPECT_EQ(button.held, 0);
        // Only the last ending leaves the area holding the capture; it is given back so that later
        // mouse input is not sent there.
        if (CWnd::GetCapture() == &area) CWnd::ReleaseCapture();
    }
    // Shown by other means (the Space key), the button looks held.
    main.navigator_notify = 1;
    main.SetShowUnedited(1);
    EXPECT_EQ(button.held, 1);
    main.SetShowUnedited(0);
    EXPECT_EQ(button.held, 0);
}

}  // namespace
