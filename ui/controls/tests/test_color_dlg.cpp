// The colour dialog and the colour button that opens it: the 8-bit and percent rules,
// typed values, swatches, opacity, the eyedropper entry, Cancel restoring the colour
// everywhere, one dialog at a time, the stored swatches in the settings, and the layout.
#include <tinyxml.h>

#include <climits>
#include <functional>
#include <memory>

#include "platform/window/ui_loop.h"
#include "ui/controls/color_dlg.h"
#include "ui/controls/graph_messages.h"
#include "ui/controls/tests/control_host.h"

namespace {

using namespace ctest;
using namespace LVCTRL::ColorSelection;

TEST(ColorDialogRules, EightBitPercentAndOpacity) {
    // Fractions are clamped to 0..1 and rounded, but the two ends are kept for exact 0 and 1.
    // 254.6 / 255 would round to 255 and gives 254; 1 / 510 is 0.2 % and gives 1, not 0. Halves go
    // to the even number: 0.125 is 12.5 % and gives 12, 0.135 is 13.5 % and gives 14.
    const struct {
        double fraction;
        int eight_bit, percent;
    } cases[] = {
        {0, 0, 0},           {1, 255, 100},          {1.0 / 510, 1, 1},    {254.6 / 255, 254, 99},
        {0.5, 128, 50},      {0.004, 1, 1},          {0.996, 254, 99},     {0.995, 254, 99},
        {0.005, 1, 1},       {0.125, 32, 12},        {0.135, 34, 14},      {2.0, 255, 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EightBit(c.fraction), c.eight_bit) << c.fraction;
        EXPECT_EQ(Percent(c.fraction), c.percent) << c.fraction;
    }
    // Here the rounding is plain: 50 % is 127.5 and gives 128, 1 % is 2.55 and gives 3, 99 % is
    // 252.45 and gives 252.
    const struct {
        int percent, alpha;
    } opacity[] = {{0, 0}, {50, 128}, {100, 255}, {1, 3}, {99, 252}};
    for (const auto& o : opacity) EXPECT_EQ(AlphaFromPercent(o.percent), o.alpha) << o.percent;
    // Alpha 1 is 0.39 % and gives 0: unlike Percent, this direction does not lift small values to
    // 1. 50 and 1 survive the round trip through 128 and 3.
    for (const auto& [alpha, percent] : {std::pair{128, 50}, {255, 100}, {0, 0}, {1, 0}, {3, 1}})
        EXPECT_EQ(PercentFromAlpha(alpha), percent) << alpha;
}

TEST(ColorDialogRules, StoredSwatchesTravelThroughTheSettings) {
    DWORD* presets = ColorDlgPresets();
    // The presets are shared by the whole process and the test writes into them through the
    // pointer, so all nine are saved here and copied back at the end.
    const std::vector<DWORD> saved(presets, presets + 9);
    presets[0] = 0x80112233;
    // The caller owns the element that the writer returns.
    std::unique_ptr<TiXmlElement> element(WriteColorDlgPresets());
    ASSERT_STREQ(element->Value(), "colordlg_presets");
    // The first and the last entry are wiped, so that reading has to bring both ends of the list
    // back.
    presets[0] = 0;
    presets[8] = 0;
    ReadColorDlgPresets(element.get());
    EXPECT_EQ(presets[0], 0x80112233u);
    EXPECT_EQ(presets[8], saved[8]);
    // Fewer colours replace fewer; other elements and a null element are ignored.
    TiXmlElement partial("colordlg_presets");
    // An element of another name ahead of the colour must not use up a slot: the green below has
    // to land in entry 0, not in entry 1.
    TiXmlElement other("size");
    partial.InsertEndChild(other);
    TiXmlElement green("color");
    // Only g is given. The missing red and blue count as 0 and the missing alpha as opaque, which
    // makes 0xFF00FF00.
    green.SetAttribute("g", 255);
    // InsertEndChild stores a copy, so the local elements stay independent of the parent.
    partial.InsertEndChild(green);
    ReadColorDlgPresets(&partial);
    EXPECT_EQ(presets[0], 0xFF00FF00u);
    EXPECT_EQ(presets[1], saved[1]);
    ReadColorDlgPresets(nullptr);
    std::copy(saved.begin(), saved.end(), presets);
}

// A colour change is heard in two places: the main window gets CHANGED, OK and CANCEL with the
// colour, and the panel gets the opener's notifications. Both write to the same log, so the tests
// can check the order between them.
class ColorDialog : public Host {
public:
    LVCTRL::CColorButton button, second;
    wtest::Recorder main{"main"};
    void SetUp() override {
        Open(96, {300, 100});
        main.watch = {WM_LV_COLORDLG_CHANGED, WM_LV_COLORDLG_OK, WM_LV_COLORDLG_CANCEL};
        for (UINT m : main.watch)
            main.on[m] = [m](WPARAM wp, LPARAM) {
                char text[40];
                std::snprintf(text, sizeof text, "%s %08X",
                              m == WM_LV_COLORDLG_CHANGED ? "CHANGED" : m == WM_LV_COLORDLG_OK ? "OK" : "CANCEL",
                              static_cast<unsigned>(wp));
                // Replaces the entry the recorder has just made with the message's name and its
                // colour as AARRGGBB.
                Log().back() = text;
            };
        ASSERT_TRUE(main.CreateTop({600, 0, 620, 20}, WS_POPUP));
        platform::window::SetMainWindow(&main);
        button.opens_dialog = second.opens_dialog = 1;
        // Only the first button allows alpha.
        button.alpha_allowed = 1;
        ASSERT_TRUE(button.Create({10, 10, 40, 30}, &panel, 2001, nullptr));
        ASSERT_TRUE(second.Create({50, 10, 80, 30}, &panel, 2002, nullptr));
        // Written to the field directly as the known starting colour: red 0x33, green 0x66, blue
        // 0x99, opaque.
        button.color = 0xFF336699;
        Log().clear();
    }
    void TearDown() override {
        // Only one dialog exists at a time, so one left open would carry over into the next test.
        // It is cancelled while the main window is still registered, and the pump lets the closing
        // finish.
        if (CColorDlg* dlg = GetColorDlg()) dlg->OnCancel();
        wtest::Pump();
        // Unregistered before it is destroyed, so that no pointer to a dead window stays behind.
        platform::window::SetMainWindow(nullptr);
        if (main.m_hWnd) main.DestroyWindow();
        Host::TearDown();
    }
    void Click(CWnd& w) {
        wtest::Press(w.GetWidget(), {5, 5});
        wtest::Release(w.GetWidget(), {5, 5});
    }
    // Opens the dialog as a user would, by clicking the button, and then drops what the opening
    // logged. An ASSERT cannot be used in a function that returns a value, so each caller checks
    // the pointer itself.
    CColorDlg* OpenDialog() {
        Click(button);
        CColorDlg* dlg = GetColorDlg();
        EXPECT_NE(dlg, nullptr);
        Log().clear();
        return dlg;
    }
};

TEST_F(ColorDialog, TypedValuesFollowTheRules) {
    CColorDlg* dlg = OpenDialog();
    ASSERT_NE(dlg, nullptr);
    // Each row sets a start colour, types into one edit and compares colour and shown H, S, V. In
    // the third row the start shows as 210, 67, 60. Typing V = 100 works from the shown 67 %, not
    // the exact 66.7 %: red becomes 0.33 * 255 = 84 = 0x54, where the exact value would give 0x55.
    struct Case {
        int edit;  // 0-5: H S V R G B
        const wchar_t* text;
        DWORD start, color;
        int h, s, v;
    } cases[] = {
        {0, L"360", 0xFFFF8000, 0xFFFF0000, 0, 100, 100},  // 360 is hue 0
        {1, L"0", 0xFF336699, 0xFF999999, 210, 0, 60},     // no saturation: a grey, H and V kept
        {2, L"100", 0xFF336699, 0xFF54AAFF, 210, 67, 100},  // from the shown H, S, V
        {3, L"255", 0xFF000000, 0xFFFF0000, 0, 100, 100},
        {5, L"1", 0xFF000000, 0xFF000001, 240, 100, 1},    // 1/255 is shown as 1 %, not 0
        {1, L"", 0xFF336699, 0xFF336699, 210, 67, 60},     // no number yet: nothing changes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.edit << " " << std::string(c.text, c.text + wcslen(c.text)));
        // Starts each row afresh, so that nothing typed in the row before has an influence.
        dlg->SetCurrentColor(c.start);
        dlg->edits[c.edit].SetWindowText(c.text);
        EXPECT_EQ(dlg->current_color, c.color) << std::hex << dlg->current_color;
        EXPECT_EQ(dlg->H, c.h);
        EXPECT_EQ(dlg->S, c.s);
        EXPECT_EQ(dlg->V, c.v);
    }
    // The field follows the edits; the edits show what the field picked.
    dlg->edits[0].SetWindowText(L"120");
    EXPECT_EQ(dlg->field.hue, 120.0);
    // The field is set from code, and the notification that reports a pick is then sent by hand.
    dlg->field.SetHSV(240, 1, 1);
    dlg->SendMessage(WM_NOTIFY, 1000, [&] {
        // Static because its address leaves the lambda and is read only afterwards, while the
        // message is handled.
        static NMHDR hdr;
        hdr = {dlg->field.m_hWnd, 1000, NM_LV_HSV_CHANGED};
        return reinterpret_cast<LPARAM>(&hdr);
    }());
    // Alpha is masked out, as only the picked colour matters here.
    EXPECT_EQ(dlg->current_color & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(dlg->edits[5].GetWindowText(), L"255");
    EXPECT_EQ(dlg->edits[0].GetWindowText(), L"240");
}

TEST_F(ColorDialog, LeavingAnEditShowsTheValidValueAgain) {
    CColorDlg* dlg = OpenDialog();
    ASSERT_NE(dlg, nullptr);
    const DWORD before = dlg->current_color;
    dlg->edits[4].SetWindowText(L"");  // half typed: nothing changes yet
    EXPECT_EQ(dlg->current_color, before);
    // The low word carries the control's id and the high word the notification, as an edit would
    // send it on losing the focus. The dialog then writes the number of the current colour back
    // into the empty edit.
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(1017, EN_KILLFOCUS), reinterpret_cast<LPARAM>(dlg->edits[4].m_hWnd));
    EXPECT_EQ(dlg->edits[4].GetWindowText(), L"102");  // 0x66
    dlg->opacity_edit.SetWindowText(L"");
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(1020, EN_KILLFOCUS), reinterpret_cast<LPARAM>(dlg->opacity_edit.m_hWnd));
    EXPECT_EQ(dlg->opacity_edit.GetWindowText(), L"100");
}

TEST_F(ColorDialog, EscapeCancelsAndEnterKeeps) {
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        CColorDlg* dlg = OpenDialog();
        ASSERT_NE(dlg, nullptr);
        dlg->edits[3].SetFocus();
        // Red becomes 7, so the dialog holds 0xFF076699 when the key arrives and the two keys can
        // be told apart by the colour they leave.
        dlg->edits[3].SetWindowText(L"7");
        // Drops the CHANGED entry and its notification from the typing, so only the messages of
        // the closing remain.
        Log().clear();
        // The key goes to the edit that has the focus, not to the dialog, and must still close it.
        QTest::keyClick(dlg->edits[3].GetWidget(), static_cast<Qt::Key>(key));
        wtest::Pump();
        EXPECT_EQ(GetColorDlg(), nullptr) << key;
        // Both ways of closing send notification 130, but 131 follows only when the colour is
        // kept.
        const Seq expected = key == Qt::Key_Escape ? Seq{"CANCEL FF336699", "NOTIFY 2001 130"}
                                                   : Seq{"OK FF076699", "NOTIFY 2001 130", "NOTIFY 2001 131"};
        EXPECT_EQ(Entries(), expected);
        // Enter leaves 0xFF076699 in the button, so the starting colour is put back for each
        // round.
        button.color = 0xFF336699;
    }
}

TEST_F(ColorDialog, CancelRestoresTheColourEverywhere) {
    CColorDlg* dlg = OpenDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(ColorDlgOpenFlag, 1);
    dlg->edits[3].SetWindowText(L"255");
    dlg->edits[4].SetWindowText(L"0");
    // Red 0x33 became FF and green 0x66 became 00, while blue stayed 0x99.
    EXPECT_EQ(button.color, 0xFFFF0099u);  // the button follows live
    Click(dlg->cancel_button);
    wtest::Pump();
    EXPECT_EQ(GetColorDlg(), nullptr);
    EXPECT_EQ(ColorDlgOpenFlag, 0);
    EXPECT_EQ(button.color, 0xFF336699u);
    // Each edit gives one pair: the main window first, then the panel. CANCEL carries the colour
    // from before the dialog opened, not the last one typed.
    EXPECT_EQ(Entries(), (Seq{"CHANGED FFFF6699", "NOTIFY 2001 130", "CHANGED FFFF0099", "NOTIFY 2001 130",
                              "CANCEL FF336699", "NOTIFY 2001 130"}));
}

TEST_F(ColorDialog, OkKeepsTheLastColour) {
    CColorDlg* dlg = OpenDialog();
    ASSERT_NE(dlg, nullptr);
    dlg->edits[5].SetWindowText(L"0");
    dlg->OnOK();
    wtest::Pump();
    EXPECT_EQ(button.color, 0xFF336600u);
    EXPECT_EQ(Entries(), (Seq{"CHANGED FF336600", "NOTIFY 2001 130", "OK FF336600", "NOTIFY 2001 130",
                              "NOTIFY 2001 131"}));
}

// A parent that counts the commands its own handler gets.
class CommandCounter : public CWnd {
public:
    int commands = 0;

protected:
    // Returning TRUE marks the command as handled.
    BOOL OnCommand(WPARAM, LPARAM) override {
        ++commands;
        return TRUE;
    }
};

TEST_F(ColorDialog, TheParentHearsAClickOnlyWhenNoDialogOpens) {
    CommandCounter parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, {0, 40, 200, 90}, &panel, 9));
    LVCTRL::CColorButton opener, plain;
    opener.opens_dialog = 1;
    ASSERT_TRUE(opener.Create({5, 5, 35, 25}, &parent, 2101, nullptr));
    ASSERT_TRUE(plain.Create({45, 5, 75, 25}, &parent, 2102, nullptr));
    Click(opener);
    EXPECT_NE(GetColorDlg(), nullptr);
    // The click that opens the dialog is used up by it. The plain button beside it, with the same
    // parent, shows that an ordinary click does arrive.
    EXPECT_EQ(parent.commands, 0);
    Click(plain);
    EXPECT_EQ(parent.commands, 1);
    // The dialog is ended while its opener still exists. TearDown would come too late for that,
    // since it runs after these locals are gone.
    GetColorDlg()->OnCancel();
    wtest::Pump();
    parent.DestroyWindow();
}

TEST_F(ColorDialog, ASecondOpenerBringsTheFirstDialogBack) {
    CColorDlg* dlg = OpenDialog();
    ASSERT_NE(dlg, nullptr);
    Click(second);
    EXPECT_EQ(GetColorDlg(), dlg);
    EXPECT_EQ(dlg->owner_button, button.m_hWnd);
    // Asking by code instead of by click gives the same dialog too, and the owner stays the first
    // button.
    EXPECT_EQ(OpenColorDlgForButton(&second), dlg);
    dlg->edits[3].SetWindowText(L"0");
    // No colour was given to this button, so 0xFF7F7F7F is simply what it started with.
    EXPECT_EQ(second.color, 0xFF7F7F7Fu);  // only the opener follows
    EXPECT_EQ(button.color, 0xFF006699u);
}

TEST_F(ColorDialog, AButtonGoneWhileTheDialogIsOpenHearsNothing) {
    // On the heap, so that it can be destroyed while its dialog is still open.
    auto gone = std::make_unique<LVCTRL::CColorButton>();
    gone->opens_dialog = 1;
    ASSERT_TRUE(gone->Create({90, 10, 120, 30}, &panel, 2003, nullptr));
    Click(*gone);
    CColorDlg* dlg = GetColorDlg();
    ASSERT_NE(dlg, nullptr);
    gone.reset();
    Log().clear();
    dlg->edits[3].SetWindowText(L"1");
    dlg->OnOK();
    wtest::Pump();
    EXPECT_EQ(Entries("main"), Seq{});
    // The button's starting 0xFF7F7F7F with red set to 1. The main window still hears both
    // messages, but no notification reaches the panel, because the button that would send it is
    // gone.
    EXPECT_EQ(Entries(), (Seq{"CHANGED FF017F7F", "OK FF017F7F"}));
}

TEST_F(ColorDialog, AnOwnerClosedUnderTheDialogEndsItAsCancel) {
    CColorDlg* dlg = OpenDialog();
    ASSERT_NE(dlg, nullptr);
    // Changes the colour first, so that there is something for the cancel to take back.
    dlg->edits[3].SetWindowText(L"0");
    Log().clear();
    dlg->DestroyWindow();  // as when its owner goes
    wtest::Pump();
    EXPECT_EQ(GetColorDlg(), nullptr);
    EXPECT_EQ(ColorDlgOpenFlag, 0);
    // Neither OnOK nor OnCancel is called by the test, yet the end must be reported exactly as a
    // cancel, with the starting colour.
    EXPECT_EQ(Entries(), (Seq{"CANCEL FF336699", "NOTIFY 2001 130"}));
    EXPECT_EQ(button.color, 0xFF336699u);
    EXPECT_NE(OpenDialog(), nullptr);  // the next opener gets a new dialog
}

TEST_F(ColorDialog, SwatchesUseAndStoreColours) {
    CColorDlg* dlg = OpenDialog();
    ASSERT_NE(dlg, nullptr);
    const DWORD saved = ColorDlgPresets()[3];
    dlg->SetCurrentColor(0x80FF0000);
    // The swatches' ids begin at 1001, so id 1007 is index 6. It shows entry 3 of the stored
    // colours.
    LVCTRL::CColorButton& swatch = dlg->swatches[1007 - 1001];
    wtest::Press(swatch.GetWidget(), {3, 3}, Qt::RightButton);
    wtest::Release(swatch.GetWidget(), {3, 3}, Qt::RightButton);
    // The stored entry keeps the alpha of 0x80, while the swatch shows the colour opaque and a
    // click on it picks it opaque.
    EXPECT_EQ(ColorDlgPresets()[3], 0x80FF0000u);
    EXPECT_EQ(swatch.color, 0xFFFF0000u);
    // Moves the current colour away from red, so that the click on the swatch has a visible
    // effect.
    dlg->SetCurrentColor(0xFF00FF00);
    Click(swatch);
    EXPECT_EQ(dlg->current_color, 0xFFFF0000u);
    Click(dlg->swatches[1]);  // the grey preset
    EXPECT_EQ(dlg->current_color, 0xFF808080u);
    EXPECT_EQ(dlg->S, 0);
    // A right click on a preset stores nothing.
    wtest::Press(dlg->swatches[0].GetWidget(), {3, 3}, Qt::RightButton);
    // The current colour is grey by now, so a swatch that had stored it would no longer be white.
    EXPECT_EQ(dlg->swatches[0].color, 0xFFFFFFFFu);
    // The stored colours outlive the dialog and the test, so the entry is put back.
    ColorDlgPresets()[3] = saved;
}

TEST_F(ColorDialog, OpacityEditBarAndAlpha) {
    CColorDlg* dlg = OpenDialog();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(dlg->with_opacity);
    dlg->opacity_edit.SetWindowText(L"50");
    EXPECT_EQ(dlg->current_color >> 24, 128u);
    // The bar counts in percent, not in alpha: 50 % stands at 50 while the colour holds 128.
    EXPECT_EQ(dlg->opacity_bar.GetPos(), 50);
    dlg->SetCurrentColor(0x80336699);
    EXPECT_EQ(dlg->opacity_edit.GetWindowText(), L"50");
    dlg->opacity_bar.SetPos(100);
    // Moving the bar from code is followed by the scroll message that a drag would send, with the
    // code in the low word and the position in the high word.
    dlg->SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 100), reinterpret_cast<LPARAM>(dlg->opacity_bar.m_hWnd));
    EXPECT_EQ(dlg->current_color, 0xFF336699u);
    EXPECT_EQ(dlg->opacity_edit.GetWindowText(), L"100");
}

TEST_F(ColorDialog, WithoutAlphaTheOpacityRowIsHiddenAndColoursOpaque) {
    // Cleared before the dialog opens, since the layout checked below depends on it.
    button.alpha_allowed = 0;
    CColorDlg* dlg = OpenDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(dlg->opacity_bar.IsWindowVisible());
    // Sent straight to the button, past the dialog: the button itself must replace the alpha of
    // 0x20 with FF when it does not allow alpha.
    button.SendMessage(WM_LV_COLORDLG_CHANGED, 0x20FF0000, 0);
    EXPECT_EQ(button.color, 0xFFFF0000u);
}

TEST_F(ColorDialog, TheEyedropperFeedsTheOpenDialogOnly) {
    SetColorDlgPickedColor(10, 20, 30);  // no dialog: nothing happens
    CColorDlg* dlg = OpenDialog();
    ASSERT_NE(dlg, nullptr);
    SetColorDlgPickedColor(10, 20, 30);
    // 10, 20, 30 are 0A, 14, 1E in hex; alpha stays FF.
    EXPECT_EQ(dlg->current_color, 0xFF0A141Eu);
    EXPECT_EQ(dlg->edits[3].GetWindowText(), L"10");
}

// Values from beyond their range, typed or handed over by an eyedropper, act as the
// range's end would.
TEST_F(ColorDialog, ValuesBeyondTheirRangeAreClamped) {
    CColorDlg* dlg = OpenDialog();
    ASSERT_NE(dlg, nullptr);
    using Set = std::function<void(CColorDlg&)>;
    // An edit number of -1 stands for the opacity edit, which is not in the array. Only the text's
    // pointer is captured, which is enough because the rows pass string literals.
    const auto typed = [](int edit, const wchar_t* text) -> Set {
        return [=](CColorDlg& d) { (edit < 0 ? d.opacity_edit : d.edits[edit]).SetWindowText(text); };
    };
    const auto picked = [](int r, int g, int b) -> Set { return [=](CColorDlg&) { SetColorDlgPickedColor(r, g, b); }; };
    // Each row pairs a value out of range with the end it must act as. Clamping has to come before
    // the values are packed into bytes: 300 cut to a byte would be 44, and 256 would be 0.
    const struct {
        const char* name;
        Set beyond, end;
    } cases[] = {
        {"saturation", typed(1, L"150"), typed(1, L"100")},
        {"value", typed(2, L"9999"), typed(2, L"100")},
        {"red", typed(3, L"300"), typed(3, L"255")},
        {"blue", typed(5, L"9999"), typed(5, L"255")},
        {"opacity", typed(-1, L"150"), typed(-1, L"100")},
        {"picked above", picked(300, 256, 9999), picked(255, 255, 255)},
        {"picked below", picked(-5, -1, INT_MIN), picked(0, 0, 0)},
        {"picked mixed", picked(300, -5, 128), picked(255, 0, 128)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dlg->SetCurrentColor(0x80336699);
        // The end value runs first and its results become the expectation. The value beyond it
        // then starts from the same colour, so no expected number has to be written out.
        c.end(*dlg);
        const DWORD expected = dlg->current_color;
        const int h = dlg->H, sat = dlg->S, v = dlg->V, bar = dlg->opacity_bar.GetPos();
        dlg->SetCurrentColor(0x80336699);
        c.beyond(*dlg);
        EXPECT_EQ(dlg->current_color, expected) << std::hex << dlg->current_color;
        EXPECT_EQ(dlg->H, h);
        EXPECT_EQ(dlg->S, sat);
        EXPECT_EQ(dlg->V, v);
        EXPECT_EQ(dlg->opacity_bar.GetPos(), bar);
    }
}

TEST_F(ColorDialog, TheLayoutFitsTheDialogAtEachDpi) {
    for (UINT dpi : {96u, 144u}) {
        SCOPED_TRACE(dpi);
        CColorDlg* dlg = OpenDialog();
        ASSERT_NE(dlg, nullptr);
        if (dpi != 96) {
            RECT r{};
            dlg->GetWindowRect(&r);
            // The rectangle passed along is the dialog's present one, so the message hands over no
            // enlarged size.
            dlg->SendMessage(WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&r));
            wtest::Pump();
        }
        RECT client{};
        dlg->GetClientRect(&client);
        ThemeFontSet* fs = GetThemeFontSet(dpi, dpi);
        const SIZE hsv = LVCTRL::CHSVSelCtrl::GetPreferredSize(fs);
        // The client area must be wider than the colour field at this DPI with a margin on both
        // sides, which leaves room for the controls next to it.
        EXPECT_GT(client.right, hsv.cx + 2 * fs->metrics[12]);
        for (CWnd* child : dlg->GetChildren()) {
            // Hidden controls and windows that are not true children have no place in the client
            // area and are passed over.
            if (!(child->GetStyle() & WS_CHILD) || !child->IsWindowVisible()) continue;
            RECT r{};
            child->GetWindowRect(&r);
            // Child rectangles come in screen coordinates and are converted, so that they can be
            // compared with the client area, which starts at 0, 0.
            dlg->ScreenToClient(&r);
            EXPECT_GE(r.left, 0) << child->GetDlgCtrlID();
            EXPECT_GE(r.top, 0) << child->GetDlgCtrlID();
            EXPECT_LE(r.right, client.right) << child->GetDlgCtrlID();
            EXPECT_LE(r.bottom, client.bottom) << child->GetDlgCtrlID();
            EXPECT_GT(r.right - r.left, 0) << child->GetDlgCtrlID();
        }
        // The rows line up: H above S above V, each beside its label.
        RECT h{}, v{};
        dlg->edits[0].GetWindowRect(&h);
        dlg->edits[2].GetWindowRect(&v);
        EXPECT_LT(h.bottom, v.top);
        // Closed within the loop, because the next click would otherwise bring this dialog back
        // instead of opening a new one at 96 DPI.
        dlg->OnCancel();
        wtest::Pump();
    }
}

}  // namespace
