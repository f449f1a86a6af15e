// The main window's pieces in one process: the shortcut table and when a key may become
// a command, the menus per edit step, the command line, the panels' sizes and the
// placeholder's area.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "app/window/accelerators.h"
#include "app/window/command_ids.h"
#include "app/window/edge_panels.h"
#include "app/shell/editor_main_wnd.h"
#include "app/shell/lumivue_app.h"
#include "app/window/main_menus.h"
#include "app/window/placeholder_wnd.h"
#include "app/tests/main_view_fixture.h"
#include "editor/tests/fake_editor_host.h"
#include "platform/window/controls.h"
#include "platform/window/ui_loop.h"
#include "ui/framework/theme_fonts.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"

#include <mutex>
#include <regex>
#include <set>
#include <thread>

namespace {

using namespace LVCTRL;

// Checks the window code at two levels: pure functions such as the accelerator table are fed rows
// of input and expected output, while tests about focus, the pointer or message order create real
// windows and pump their messages. The edit step is a plain number throughout: -1 for none, 0
// global, 1 regional, 2 watermark. The menu tests reopen the same popups with different MenuState
// values, so they also check what one opening leaves for the next. Tests that install a message
// hook or thread handler capture locals by reference and must clear it before they return.
constexpr BYTE C = kAccelControl, S = kAccelShift, A = kAccelAlt;

TEST(Accelerators, EachStepHasItsKeys) {
    struct Case {
        int step;
        UINT key;
        BYTE modifiers;
        WORD command;  // 0: no command
    };
    // Each row looks up one key in a table built for that step alone. Digits map to the subpanel
    // one below their value: '3' gives ID_LV_SUBPANEL_FIRST + 2, and numpad 8 gives + 7. VK_F1 + 3
    // is F4, which picks the watermark step when pressed alone but matches nothing together with
    // Alt.
    const Case cases[] = {
        {-1, 'O', C, ID_LV_FILE_OPEN},      {-1, VK_F1, 0, ID_LV_HELP},
        {-1, VK_TAB, 0, ID_LV_VIEW_TOGGLE_SIDE_PANELS}, {-1, VK_TAB, S, ID_LV_VIEW_TOGGLE_ALL_PANELS},
        {-1, 'S', C, 0},                    {-1, 'Z', C, 0},
        {0, 'S', C, ID_LV_FILE_SAVE},       {0, 'S', C | S, ID_LV_FILE_SAVE_AS},
        {0, 'Z', C, ID_LV_EDIT_UNDO},       {2, 'Y', C, ID_LV_EDIT_REDO},
        {2, VK_F1 + 3, 0, ID_LV_STEP_WATERMARK},
        // B, L and Q change meaning with the step; the watermark step has no tool keys.
        {0, 'B', 0, ID_LV_TOOL_BLEMISH},    {1, 'B', 0, ID_LV_TOOL_BRUSH},     {2, 'B', 0, 0},
        {0, 'L', 0, ID_LV_TOOL_ROTATE_LEFT}, {1, 'L', 0, ID_LV_TOOL_LASSO},    {2, 'L', 0, 0},
        {0, 'Q', 0, ID_LV_TOOL_LIQUIFY},    {1, 'Q', 0, ID_LV_TOOL_QUICKSELECT}, {2, 'Q', 0, 0},
        {1, 'G', 0, ID_LV_TOOL_GRADIENT},   {0, 'G', 0, 0},
        {0, 'Z', 0, ID_LV_VIEW_CLIPPING},   {1, 'Z', 0, ID_LV_VIEW_CLIPPING}, {2, 'Z', 0, 0},
        {0, '3', 0, ID_LV_SUBPANEL_FIRST + 2}, {0, VK_NUMPAD0 + 8, 0, ID_LV_SUBPANEL_FIRST + 7}, {1, '3', 0, 0},
        {1, 'N', C, ID_LV_MASK_NEW},        {0, 'N', C, 0},
        // Modifiers match exactly.
        {0, 'O', C | S, 0},                 {0, 'Z', C | A, 0},                {0, 'S', 0, ID_LV_TOOL_STRAIGHTEN},
        // Named in menus, never translated here.
        {0, VK_F1 + 3, A, 0},               {0, VK_ADD, 0, 0},
    };
    // The modifiers are cast to int for the message because a BYTE would be streamed as a
    // character.
    for (const Case& c : cases)
        EXPECT_EQ(MatchAccelerator(BuildAcceleratorTable(c.step), c.key, c.modifiers), c.command)
            << "step " << c.step << " key " << c.key << " modifiers " << int(c.modifiers);
    // The four rows above that expect a command at step -1 are therefore the whole table: Ctrl+O,
    // F1, Tab and Shift+Tab. A key added for the state without a step has to raise this number.
    EXPECT_EQ(BuildAcceleratorTable(-1).size(), 4u);
}

TEST(Accelerators, AKeyBecomesACommandOnlyWhenNothingElseOwnsIt) {
    struct Case {
        UINT message;
        bool enabled, button, text_focus, expected;
    };
    // Rows change one condition at a time from the first, accepted one. Text focus blocks
    // WM_KEYDOWN but not WM_SYSKEYDOWN, whereas a held button or a disabled window blocks a key
    // whatever else holds.
    const Case cases[] = {
        {WM_KEYDOWN, true, false, false, true},
        {WM_KEYDOWN, true, false, true, false},    // typing in a text field
        {WM_SYSKEYDOWN, true, false, true, true},  // Alt combinations still work there
        {WM_KEYDOWN, true, true, false, false},    // a drag is never cut by a shortcut
        {WM_SYSKEYDOWN, true, true, false, false},
        {WM_KEYDOWN, false, false, false, false},  // a modal dialog or a job has the window
        {WM_KEYUP, true, false, false, false},
        {WM_CHAR, true, false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MayTranslateAccelerator(c.message, c.enabled, c.button, c.text_focus), c.expected)
            << std::hex << c.message << " " << c.enabled << c.button << c.text_focus;
}

TEST(Accelerators, MenusNameTheKeysOfTheSameTable) {
    EXPECT_EQ(AcceleratorText(ID_LV_FILE_SAVE_AS), L"Ctrl+Shift+S");
    // Alt+F4 has a menu text although the lookup test above gets no command for it: the text and
    // the translation are separate answers, and only the first is given for this key.
    EXPECT_EQ(AcceleratorText(ID_LV_FILE_QUIT), L"Alt+F4");
    EXPECT_EQ(AcceleratorText(ID_LV_HELP), L"F1");
    EXPECT_EQ(AcceleratorText(ID_LV_SUBPANEL_FIRST), L"1") << "the first key of the command";
    EXPECT_EQ(AcceleratorText(ID_LV_RESET_ALL), L"");
}

// The tips name only keys that do something: every "Ctrl+..." and every "... key" they
// mention is a key of the shortcut table.
TEST(Accelerators, TheTipsNameOnlyKeysOfTheTable) {
    std::set<std::wstring> keys;
    // Commands without a key give an empty text and are skipped. A command numbered 1200 or higher
    // would be missing from the set, so a tip naming its key would fail until this bound is
    // raised.
    for (WORD id = 0; id < 1200; ++id)
        if (const std::wstring text = AcceleratorText(id); !text.empty()) keys.insert(text);
    // The first pattern ends at a blank or closing punctuation, so "(Ctrl+Shift+S)" yields
    // "Ctrl+Shift+S". The second captures the word before "key", and its word boundary keeps
    // "keyboard" and "keys" from matching.
    const std::wregex modified(LR"((Ctrl|Shift|Alt)\+[^\s,.;)]+)"), named(LR"((\S+) key\b)");
    int tips = 0;
    for (int n = 0;; ++n) {
        const std::wstring key = L"IDS_HELPDLG_TIP_" + std::to_wstring(n);
        const std::wstring text = localization::dictionary::LookupText(key.c_str());
        // The loop depends on a lookup without an entry giving back the key itself. The tips must
        // be numbered from 0 without a gap, because the first missing number ends the search and
        // later tips would go unchecked.
        if (text == key) break;
        ++tips;
        std::string shown;
        WideToUtf8(text, shown);
        for (std::wsregex_iterator m(text.begin(), text.end(), modified), end; m != end; ++m)
            EXPECT_TRUE(keys.count(m->str())) << shown;
        for (std::wsregex_iterator m(text.begin(), text.end(), named), end; m != end; ++m)
            EXPECT_TRUE(keys.count((*m)[1].str())) << shown;
    }
    // Without this, a dictionary that was not loaded would end the loop at once and the test would
    // pass having checked nothing.
    EXPECT_GT(tips, 0);
}

// An application that only records the commands it is given.
class RecordingApp : public CLumivueApp {
public:
    std::vector<WORD> commands;
    RecordingApp() : CLumivueApp(L"KORVANE", L"ZN Lumivue", L"Pro", 2014) {}
    // The tests create their own window and assign it to main_wnd, so the application has none to
    // make or destroy.
    bool CreateMainWindow() override { return false; }
    void DestroyMainWindow() override {}
    void OnAppCommand(WORD id) override { commands.push_back(id); }
};

// Ctrl+Z typed into a text field undoes the typing, not the photo; the same keys on the
// centre window, or while a pointer button is held, follow the shortcut rules.
TEST(Accelerators, RealKeysFollowTheFocusAndThePointer) {
    RecordingApp app;
    CEditorMainWnd wnd;
    ASSERT_TRUE(wnd.CreateMainWnd({0, 0, 900, 700}));
    wnd.ShowWindow(SW_SHOW);
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, {20, 20, 200, 44}, &wnd, 5000));
    // Keys go to whichever widget Qt says has the focus, so the window has to be on the screen
    // before the first one is sent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.GetFrameWidget()));
    app.main_wnd = &wnd;
    app.accelerators = BuildAcceleratorTable(0);
    // The hook holds a reference to the local app and outlives this statement, which is why it is
    // taken out again before the function returns.
    platform::window::SetPreTranslateHook([&app](MSG* msg) -> BOOL { return app.PreTranslateMessage(msg); });

    // Sends the key to the focused widget rather than to the target directly, so the real focus
    // decides the outcome. The queue is pumped before the record is copied, and the record is
    // cleared first, so each result holds the commands of one key press only.
    const auto press = [&](CWnd& target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        app.commands.clear();
        target.SetFocus();
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        platform::window::PumpMessages();
        return app.commands;
    };
    EXPECT_TRUE(press(edit, Qt::Key_Z, Qt::ControlModifier).empty());
    EXPECT_TRUE(press(edit, Qt::Key_B, Qt::NoModifier).empty());
    EXPECT_EQ(press(wnd.placeholder, Qt::Key_Z, Qt::ControlModifier), std::vector<WORD>{ID_LV_EDIT_UNDO});
    EXPECT_EQ(press(wnd.placeholder, Qt::Key_B, Qt::NoModifier), std::vector<WORD>{ID_LV_TOOL_BLEMISH});
    // Tab is a shortcut before it moves the focus between controls; in a text field it
    // moves the focus.
    EXPECT_EQ(press(wnd.placeholder, Qt::Key_Tab, Qt::NoModifier), std::vector<WORD>{ID_LV_VIEW_TOGGLE_SIDE_PANELS});
    // Qt reports Shift+Tab as Key_Backtab, while the table lists it as VK_TAB with Shift; this
    // press covers the conversion between the two.
    EXPECT_EQ(press(wnd.placeholder, Qt::Key_Backtab, Qt::ShiftModifier),
              std::vector<WORD>{ID_LV_VIEW_TOGGLE_ALL_PANELS});
    EXPECT_TRUE(press(edit, Qt::Key_Tab, Qt::NoModifier).empty());

    QWidget* centre = wnd.placeholder.GetFrameWidget();
    QTest::mousePress(centre, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(press(wnd.placeholder, Qt::Key_Z, Qt::ControlModifier).empty());
    // The button must be up again before the next check, or the held button and not the disabled
    // window could be what stops the key.
    QTest::mouseRelease(centre, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    wnd.EnableWindow(FALSE);
    EXPECT_TRUE(press(wnd.placeholder, Qt::Key_Z, Qt::ControlModifier).empty());
    wnd.EnableWindow(TRUE);
    // The same key works again once both obstacles are gone, which shows that the two empty
    // results above came from the button and the disabled window.
    EXPECT_EQ(press(wnd.placeholder, Qt::Key_Z, Qt::ControlModifier), std::vector<WORD>{ID_LV_EDIT_UNDO});

    platform::window::SetPreTranslateHook(nullptr);
    // The application's pointer is cleared before the window goes, and the edit control is
    // destroyed before its parent.
    app.main_wnd = nullptr;
    edit.DestroyWindow();
    wnd.DestroyWindow();
}

// A later start's file, accepted while the window was usable, waits when a dialog or a
// job takes the window before the open comes round, and opens once the window is
// usable again; a close asked for meanwhile waits the same way and runs once.
TEST(HandOver, WhatArrivesWhileTheWindowIsTakenWaitsForIt) {
    // Records each list of paths that reaches the open step, so a file that was accepted can be
    // told apart from one that was really handed on.
    struct App : RecordingApp {
        std::vector<std::vector<std::string>> handed;
        bool ActivateFromSecondInstance(const std::vector<std::string>& args) override {
            handed.push_back(args);
            return true;
        }
    } app;
    // OnClose asks the application first: a true answer from DeferClose means the close was put
    // off, so the counter rises only for closes that go through.
    struct Wnd : CEditorMainWnd {
        int closes = 0;
        void OnClose() override {
            if (GetLumivueApp()->DeferClose()) return;
            ++closes;
        }
    } wnd;
    ASSERT_TRUE(wnd.CreateMainWnd({0, 0, 900, 700}));
    app.main_wnd = &wnd;
    platform::window::SetThreadMessageHandler([&app](const MSG& msg) { app.OnThreadMessage(msg); });

    // ACCEPTED promises the open but does not perform it; the work is left to a message, which
    // gives the next line time to disable the window in between.
    EXPECT_EQ(app.AcceptHandOver({"/photos/a.jpg"}), platform::ipc::Answer::ACCEPTED);
    wnd.EnableWindow(FALSE);  // a dialog opens before the posted open is handled
    platform::window::PumpMessages();
    EXPECT_TRUE(app.handed.empty());
    // With the window already disabled a new request is refused instead of queued, so b.jpg must
    // not show up in the final list.
    EXPECT_EQ(app.AcceptHandOver({"/photos/b.jpg"}), platform::ipc::Answer::BUSY);
    // Two requests while the window is disabled have to merge into one close; the final count of 1
    // depends on it.
    wnd.PostMessage(WM_CLOSE, 0, 0);
    wnd.PostMessage(WM_CLOSE, 0, 0);
    platform::window::PumpMessages();
    EXPECT_EQ(wnd.closes, 0);

    wnd.EnableWindow(TRUE);
    // Several rounds leave room for work that is posted again while messages are handled. They
    // would also expose a repeat, since the list and the close count are compared exactly.
    for (int i = 0; i < 3; ++i) platform::window::PumpMessages();
    EXPECT_EQ(app.handed, (std::vector<std::vector<std::string>>{{"/photos/a.jpg"}}));
    EXPECT_EQ(wnd.closes, 1);

    platform::window::SetThreadMessageHandler(nullptr);
    app.main_wnd = nullptr;
    wnd.DestroyWindow();
}

// Gives each test a freshly built menu set, in the order the items need: the base menu first, then
// the editor's items added to it. Within one test menus_ keeps its contents between openings, so
// leftovers and duplicates from an earlier Open become visible.
class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        BuildBaseMenu(menus_, L"ZN Lumivue");
        AddEditorMenuItems(menus_);
    }
    CMenu& Popup(MainPopup p) { return menus_.popups[p]; }
    // Lists the ids in menu order. A separator appears as id 0, which the watermark check relies
    // on.
    std::vector<UINT> Ids(MainPopup p) {
        std::vector<UINT> ids;
        for (int i = 0; i < Popup(p).GetMenuItemCount(); ++i) ids.push_back(Popup(p).GetMenuItemID(i));
        return ids;
    }
    bool Enabled(MainPopup p, UINT id) { return !(Popup(p).GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED); }
    bool Checked(MainPopup p, UINT id) { return Popup(p).GetMenuState(id, MF_BYCOMMAND) & MF_CHECKED; }
    // Runs the update that belongs to opening a popup without showing it; the checks that follow
    // read the items as this state left them.
    void Open(MainPopup p, const MenuState& s) { InitMenuPopup(menus_, &Popup(p), s); }
    static bool Has(const std::vector<UINT>& ids, UINT id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

    MainMenus menus_;
};

TEST_F(Menus, TheEditPopupHoldsTheItemsOfTheStepOnce) {
    // A default MenuState stands for no photo and no edit step.
    MenuState none;
    Open(POPUP_EDIT, none);
    EXPECT_EQ(Ids(POPUP_EDIT).back(), ID_LV_STEP_WATERMARK) << "no photo: nothing after the steps";
    for (UINT id : {ID_LV_EDIT_UNDO, ID_LV_EDIT_REDO, ID_LV_STEP_GLOBAL, ID_LV_STEP_WATERMARK})
        EXPECT_FALSE(Enabled(POPUP_EDIT, id)) << id;

    MenuState global;
    global.step = 0;
    global.image_open = true;
    Open(POPUP_EDIT, global);
    const std::vector<UINT> first = Ids(POPUP_EDIT);
    Open(POPUP_EDIT, global);
    EXPECT_EQ(Ids(POPUP_EDIT), first) << "opening twice adds nothing";
    // The loop needs the ids from crop to liquify to be consecutive; the same holds for the mask
    // tools and the view items looped over further down.
    for (UINT id = ID_LV_TOOL_CROP; id <= ID_LV_TOOL_LIQUIFY; ++id) EXPECT_TRUE(Has(first, id)) << id;
    EXPECT_TRUE(Has(first, ID_LV_AUTO_WB));
    EXPECT_FALSE(Has(first, ID_LV_TOOL_GRADIENT));
    EXPECT_TRUE(Checked(POPUP_EDIT, ID_LV_STEP_GLOBAL));

    // Copied from the global state so that the step is the only difference, and the items that
    // come and go can be put down to it.
    MenuState regional = global;
    regional.step = 1;
    Open(POPUP_EDIT, regional);
    const std::vector<UINT> masks = Ids(POPUP_EDIT);
    for (UINT id = ID_LV_TOOL_GRADIENT; id <= ID_LV_TOOL_QUICKSELECT; ++id) EXPECT_TRUE(Has(masks, id)) << id;
    EXPECT_TRUE(Has(masks, ID_LV_MASK_NEW));
    EXPECT_FALSE(Has(masks, ID_LV_TOOL_CROP));
    EXPECT_TRUE(Checked(POPUP_EDIT, ID_LV_STEP_REGIONAL));

    MenuState watermark = global;
    watermark.step = 2;
    Open(POPUP_EDIT, watermark);
    EXPECT_EQ(Ids(POPUP_EDIT).back(), 0u) << "the separator stays last";
    // The adjustments popup survives leaving the global step (it is not destroyed with it).
    Open(POPUP_EDIT, global);
    // The popup has been through the regional and watermark steps by now, so a count of 8 shows
    // that its entries were neither lost nor added a second time.
    EXPECT_EQ(menus_.adjustments.GetMenuItemCount(), 8);
}

TEST_F(Menus, UndoAndRedoFollowTheHistoryOrTheLiquifyStrokes) {
    struct Case {
        int step;
        bool liquify;
        int strokes, index, count;
        bool undo, redo;
    };
    // For the photo's history the results fit undo when index > 0 and redo when index < count - 1:
    // index 0 of 3 gives redo only, index 2 undo only, and -1 of 0 neither. The liquify rows are
    // chosen to contradict the history: index 0 alone would refuse undo, yet two strokes allow it,
    // and index 2 alone would allow it, yet one stroke does not. In the last row two strokes would
    // allow both, but step 2 ignores them.
    const Case cases[] = {
        {0, false, 0, 0, 3, false, true},  // at the first record
        {0, false, 0, 1, 3, true, true},
        {0, false, 0, 2, 3, true, false},  // at the last
        {1, false, 0, -1, 0, false, false},
        {0, true, 2, 0, 3, true, true},    // liquify: its own strokes decide
        {0, true, 1, 2, 3, false, false},
        {2, true, 2, 0, 1, false, false},  // the watermark step has its own history
    };
    for (const Case& c : cases) {
        MenuState s;
        s.step = c.step;
        s.image_open = true;
        s.liquify_on = c.liquify;
        s.liquify_states = c.strokes;
        s.history_index = c.index;
        s.history_count = c.count;
        Open(POPUP_EDIT, s);
        EXPECT_EQ(Enabled(POPUP_EDIT, ID_LV_EDIT_UNDO), c.undo) << c.step << c.liquify << c.index;
        EXPECT_EQ(Enabled(POPUP_EDIT, ID_LV_EDIT_REDO), c.redo) << c.step << c.liquify << c.index;
    }
}

TEST_F(Menus, TheViewPopupFollowsTheStepAndTheCentre) {
    MenuState watermark;
    watermark.step = 2;
    watermark.image_open = true;
    // Layout and zoom are switched on in the next line on purpose: the display area not being
    // current has to outweigh both.
    watermark.display_area_current = false;
    watermark.view_layout_enabled = watermark.view_zoom_enabled = true;
    Open(POPUP_VIEW, watermark);
    for (UINT id = ID_LV_VIEW_SINGLE; id <= ID_LV_VIEW_CLIP_HIGHLIGHTS; ++id) {
        // The overlay's id lies inside this range, but its item comes with the regional step and
        // is tested there.
        if (id != ID_LV_VIEW_MASK_OVERLAY) {
            EXPECT_FALSE(Enabled(POPUP_VIEW, id)) << id;
        }
    }
    EXPECT_TRUE(Enabled(POPUP_VIEW, ID_LV_EDIT_METADATA));

    MenuState regional;
    regional.step = 1;
    regional.image_open = true;
    regional.view_layout_enabled = regional.view_zoom_enabled = true;
    regional.view_mode = 2;
    // The value 2 marks the highlights alone, so the shadows item must stay unchecked below.
    regional.clipping_flags = 2;
    regional.mask_overlay = true;
    Open(POPUP_VIEW, regional);
    // The second opening would add the overlay item again if the popup were not checked or cleaned
    // first; the count of 1 guards against that.
    Open(POPUP_VIEW, regional);
    const std::vector<UINT> ids = Ids(POPUP_VIEW);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), ID_LV_VIEW_MASK_OVERLAY), 1);
    EXPECT_TRUE(Checked(POPUP_VIEW, ID_LV_VIEW_MASK_OVERLAY));
    EXPECT_TRUE(Checked(POPUP_VIEW, ID_LV_VIEW_BEFORE_AFTER_TB));
    EXPECT_FALSE(Checked(POPUP_VIEW, ID_LV_VIEW_CLIP_SHADOWS));
    EXPECT_TRUE(Checked(POPUP_VIEW, ID_LV_VIEW_CLIP_HIGHLIGHTS));
    EXPECT_TRUE(Enabled(POPUP_VIEW, ID_LV_VIEW_ZOOM_IN));

    MenuState none;
    // Opened after the regional state on the same menus, so the overlay item has to be taken out,
    // not merely left unadded.
    Open(POPUP_VIEW, none);
    EXPECT_FALSE(Has(Ids(POPUP_VIEW), ID_LV_VIEW_MASK_OVERLAY));
    EXPECT_FALSE(Enabled(POPUP_VIEW, ID_LV_EDIT_METADATA));
}

TEST_F(Menus, RecentFilesAreRenumberedWhenTheListShrinks) {
    FillRecentPopup(menus_.recent, {L"/p/a.jpg", L"/p/b.jpg", L"/p/c.jpg"});
    // The second fill must replace the first, not append to it. The file that was third becomes
    // the only entry and takes the first recent id, so the id has to be read as a position in the
    // current list.
    FillRecentPopup(menus_.recent, {L"/p/c.jpg"});
    ASSERT_EQ(menus_.recent.GetMenuItemCount(), 1);
    EXPECT_EQ(menus_.recent.GetMenuItemID(0), ID_LV_RECENT_FIRST);
    std::wstring text;
    menus_.recent.GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, L"/p/c.jpg");
}

TEST(CommandLine, EveryArgumentIsAPathMadeAbsolute) {
    std::vector<std::wstring> args, paths;
    // Four arguments give three paths because the empty one is dropped. Relative names are joined
    // to the given folder, and the absolute one is left alone. The byte 0xff cannot occur in
    // UTF-8, so the last name shows whether the conversion to wide text and back loses anything.
    EXPECT_EQ(CLumivueApp::ParseCommandLine({"a.jpg", "", "/x/b c.jpg", "sub/\xff.jpg"}, "/home/u", args, paths), 3u);
    ASSERT_EQ(paths.size(), 3u);
    std::string bytes;
    WideToUtf8(paths[0].c_str(), bytes);
    EXPECT_EQ(bytes, "/home/u/a.jpg");
    WideToUtf8(paths[1].c_str(), bytes);
    EXPECT_EQ(bytes, "/x/b c.jpg") << "the blank stays";
    WideToUtf8(paths[2].c_str(), bytes);
    EXPECT_EQ(bytes, "/home/u/sub/\xff.jpg") << "a name that is no UTF-8 keeps its bytes";
}

TEST(CommandLine, DaysSinceThePreviousLaunch) {
    // One day in ticks of 100 ns: 86,400 seconds times 10,000,000.
    constexpr uint64_t kDay = 864'000'000'000ull;
    const uint64_t now = 133'000'000'000'000'000ull;
    EXPECT_EQ(CLumivueApp::DaysSincePreviousLaunch(now, now), 0);
    // The times are unsigned, so a plain subtraction would wrap to a huge number of days here; the
    // result has to be held at 0.
    EXPECT_EQ(CLumivueApp::DaysSincePreviousLaunch(now, now + kDay), 0) << "a previous launch in the future";
    EXPECT_EQ(CLumivueApp::DaysSincePreviousLaunch(now, now - 30 * kDay), 30);
    // One tick short of seven days counts as 6, because only whole days count.
    EXPECT_EQ(CLumivueApp::DaysSincePreviousLaunch(now, now - 7 * kDay + 1), 6);
}

TEST(Panels, SizesStayWithinTheirLimitsAtEveryDpi) {
    // Both panels are built on this one settings object; the test sets a stored size to read a
    // default from it, and lays a panel out to see what is written back.
    EditorSettings settings;
    CBottomPanel bottom(settings);
    FakeEditorHost host(false);
    WatermarkFrame::WF_SETTINGS design;
    CRightPanel right(settings, &host, nullptr, &design, nullptr);
    ThemeFontSet* at96 = GetThemeFontSet(96, 96);
    ThemeFontSet* at192 = GetThemeFontSet(192, 192);
    settings.bottomPanelHeight = 500;
    // The stored 500 is cut to the upper limit of 200, and at 96 DPI it needs no scaling.
    EXPECT_EQ(bottom.GetDefaultSize(at96), 200);
    settings.bottomPanelHeight = 80;
    // The limit applies before the scaling: 80 is raised to 120, then doubled for 192 DPI to 240.
    EXPECT_EQ(bottom.GetDefaultSize(at192), 240);
    // Dragged sizes are stored in 96-DPI pixels, within 300..381 and 120..200.
    right.LayoutChildren(250, 400, at96);
    EXPECT_EQ(settings.rightPanelWidth, 300);
    right.LayoutChildren(700, 400, at192);
    // 700 pixels at 192 DPI are 350 at 96, which is within the limits and stored as it is.
    EXPECT_EQ(settings.rightPanelWidth, 350);
    bottom.LayoutChildren(800, 330, GetThemeFontSet(144, 144));
    // 330 pixels at 144 DPI are 220 at 96, so the upper limit of 200 is stored.
    EXPECT_EQ(settings.bottomPanelHeight, 200);
    // The exact value is -150.5.
    EXPECT_EQ(UnscaleToDpi96(-301, 192), -151) << "half away from zero";
}

// The main view's live preview renders on its window's render thread: a render on the UI
// thread would hold every pointer move of a slider drag for a whole frame.
TEST(MainWindow, LivePreviewFramesRenderOffTheUiThread) {
    MainViewOnBridge view_on;
    // The renderer callback runs on another thread while the test reads and clears the set, so
    // each access to it takes this lock.
    std::mutex lock;
    std::set<std::thread::id> threads;
    // Stands in for the real tile rendering: it notes the calling thread and reports success
    // without touching the pixels.
    view_on.bridge.SetTileRenderer([&](const CImageDataInfo&, CImageDataInfo&, int, int, DEVELOP_PARAMS*,
                                       REGION_PARAMS*, int, ImageProcess::StepNotifier,
                                       ImageProcess::ProgressCallback) {
        std::lock_guard<std::mutex> hold(lock);
        threads.insert(std::this_thread::get_id());
        return true;
    });
    // A fatal failure inside Show only returns from Show; this wrapper makes the test stop there
    // as well.
    ASSERT_NO_FATAL_FAILURE(view_on.Show({500, 400}, {400, 300}, {200, 150}));
    CEditorMainWnd& wnd = view_on.wnd;
    {
        // Frames drawn while the window was being shown are forgotten, so the set describes the
        // live preview alone.
        std::lock_guard<std::mutex> hold(lock);
        threads.clear();
    }
    wnd.BeginLivePreview();
    for (int i = 0; i < 3; ++i) wnd.UpdateLivePreview();
    wnd.EndLivePreview();
    std::lock_guard<std::mutex> hold(lock);
    // Needed beside the next check, which would also hold if no frame had been rendered at all.
    EXPECT_FALSE(threads.empty());
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(Placeholder, TheOpenAreaScalesWithTheDpi) {
    EXPECT_EQ(CRect(ScaleRectToDpi(CPlaceholderWnd::kHotRect96, 96, 96)), CRect(9, 222, 214, 270));
    // At 144 DPI each edge is multiplied by 1.5. The left edge, 9, gives 13.5 and is rounded up to
    // 14; the others come out whole, such as 214 to 321.
    EXPECT_EQ(CRect(ScaleRectToDpi(CPlaceholderWnd::kHotRect96, 144, 144)), CRect(14, 333, 321, 405));
}

}  // namespace
