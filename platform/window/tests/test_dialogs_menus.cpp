// Dialogs (modal with a nested loop, modeless, the dialog keys), popup menus and menu
// bars, file-dialog filters.
#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolTip>

#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/file_dialog.h"
#include "platform/window/menu.h"
#include "platform/window/tooltip.h"
#include "platform/window/tests/window_test_util.h"
#include "tests/support/popup_choice.h"

namespace {

using namespace wtest;

// Runs dialogs, popup menus, menu bars and file-filter strings through the windowing layer and
// checks results, message order and window state. The dialog tests share a small dialog with an
// edit and two buttons, whose hook runs at the end of OnInitDialog. DoModal blocks, so a hook
// usually queues a zero-delay timer; its callback runs inside the nested loop, samples state into
// locals and ends the dialog, and the checks follow once DoModal returns. Recorder windows write
// the messages they watch into a shared log, which must be cleared before the step whose messages
// are compared.
class TestDialog : public CDialog {
public:
    explicit TestDialog(CWnd* parent) : CDialog(1000, parent) {}
    // Runs last in OnInitDialog, when the three controls already exist; left empty, it is skipped.
    // Lambdas put here capture test locals by reference, so those must outlive the dialog's run.
    std::function<void(TestDialog&)> init;
    CButton ok, cancel;
    CEdit edit;
    // The low word of wParam for the commands that reach the dialog, noted before the base class
    // acts on them, so an id is kept even when it ends the dialog.
    std::vector<int> commands;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // The order of creation is the tab order: edit, OK, Cancel. The focus test relies on the
        // edit coming first.
        edit.Create(WS_VISIBLE | WS_TABSTOP, {10, 10, 100, 30}, this, 100);
        // BS_DEFPUSHBUTTON is what lets Return, pressed in the edit, end the dialog with IDOK.
        ok.Create(L"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, {10, 40, 60, 60}, this, IDOK);
        cancel.Create(L"Cancel", WS_VISIBLE | WS_TABSTOP, {70, 40, 120, 60}, this, IDCANCEL);
        if (init) init(*this);
        // TRUE leaves the first focus to the dialog, which gives it to the edit.
        return TRUE;
    }
    BOOL OnCommand(WPARAM wp, LPARAM lp) override {
        commands.push_back(LOWORD(wp));
        return CDialog::OnCommand(wp, lp);
    }
};

// A button's tip, showing or about to show when its click opens a dialog, is gone while
// the dialog runs: the pointer's moves now go to the dialog, so nothing else would take
// it down.
TEST(Dialogs, AModalDialogTakesDownTheTipShowingOrComing) {
    Recorder owner("owner");
    ASSERT_TRUE(owner.CreateTop({0, 0, 300, 200}));
    owner.ShowWindow(SW_SHOW);
    Recorder button("button");
    ASSERT_TRUE(button.CreateChild(&owner, {10, 10, 60, 40}, 81));
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&owner));
    tip.AddTool(&button, L"Create a preset");
    const struct {
        const char* name;
        // The two times lie on either side of the tip's delay: after 500 ms it is up, after 200 ms
        // it is still to come.
        int rested_ms;  // on the button before the click
    } cases[] = {{"showing", 500}, {"about to show", 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tip's time is moved by hand through Advance, while the QTimers below run in real
        // time.
        ManualTimerClock clock;
        MSG move{button.m_hWnd, WM_MOUSEMOVE, 0, MakePointLParam(5, 5), 0, {0, 0}};
        tip.RelayEvent(&move);
        clock.Advance(c.rested_ms);
        TestDialog dlg(&owner);
        // Both start values are the failing ones, so a callback that did not run cannot pass for a
        // tip that went away.
        std::wstring shown_inside = L"?";
        bool qt_tip_inside = true;
        dlg.init = [&](TestDialog& d) {
            QTimer::singleShot(0, [&] {
                clock.Advance(6000);
                shown_inside = tip.ShownText();
            });
            // Qt fades a tip out: gone well within a second.
            QTimer::singleShot(800, [&] {
                qt_tip_inside = QToolTip::isVisible();
                d.EndDialog(IDCANCEL);
            });
        };
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(shown_inside, L"");
        EXPECT_FALSE(qt_tip_inside);
    }
    tip.DestroyWindow();
}

// The owner is sampled twice, in the init hook and again from inside the nested loop, since it
// must be disabled before the dialog's controls are set up and stay so while the loop runs.
TEST(Dialogs, ModalRunsANestedLoopWithTheOwnerDisabled) {
    Recorder owner("owner");
    owner.watch = {WM_ENABLE};
    ASSERT_TRUE(owner.CreateTop({0, 0, 300, 200}));
    // Drops what creating the owner logged, leaving just the messages DoModal causes.
    Log().clear();
    TestDialog dlg(&owner);
    bool owner_disabled_at_init = false, owner_disabled_inside = false, button_usable = false;
    dlg.init = [&](TestDialog& d) {
        owner_disabled_at_init = !owner.IsWindowEnabled();
        QTimer::singleShot(0, [&] {
            owner_disabled_inside = !owner.IsWindowEnabled();
            // The owner's frame is the dialog's Qt parent: its controls must stay usable.
            button_usable = d.ok.GetWidget()->isEnabled();
            // A disabled window ignores its frame's close button.
            QCloseEvent close;
            QApplication::sendEvent(owner.GetFrameWidget(), &close);
            // The click becomes an IDOK command, which ends the loop with IDOK. The fallback timer
            // ends it with IDCANCEL instead, so a lost click fails the test rather than hanging
            // it; tied to the dialog's widget, that timer dies with it.
            QTest::mouseClick(d.ok.GetWidget(), Qt::LeftButton);
            // Ends the loop should the click not reach the button.
            QTimer::singleShot(2000, d.GetWidget(), [&d] { d.EndDialog(IDCANCEL); });
        });
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(owner_disabled_at_init);
    EXPECT_TRUE(owner_disabled_inside);
    EXPECT_TRUE(button_usable);
    // The close event sent while the owner was disabled did not destroy it.
    ASSERT_NE(owner.m_hWnd, nullptr);
    EXPECT_TRUE(owner.IsWindowEnabled());
    // The window is gone when DoModal returns, though the C++ object lives on and its members can
    // still be read.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(Log(), (std::vector<std::string>{"owner ENABLE 0", "owner ENABLE 1"}));
    owner.DestroyWindow();
}

// A dialog that names no parent (every message box) opened from a modal dialog belongs
// to that dialog: the dialog underneath takes no input until it closes.
TEST(Dialogs, ADialogWithoutParentBelongsToTheModalDialogRunning) {
    Recorder main("main");
    ASSERT_TRUE(main.CreateTop({0, 0, 400, 300}));
    // Neither dialog names a parent, so this registered window is what the outer one disables.
    platform::window::SetMainWindow(&main);
    TestDialog outer(nullptr), inner(nullptr);
    QTimer give_up;  // should a dialog not close
    give_up.setSingleShot(true);
    // Ends the inner dialog before the outer one. IDABORT matches neither expected result, so a
    // stuck dialog shows up as a failure.
    QObject::connect(&give_up, &QTimer::timeout, [&] {
        inner.EndDialog(IDABORT);
        outer.EndDialog(IDABORT);
    });
    give_up.start(5000);
    bool main_disabled = false, outer_disabled = false, outer_back = false;
    CWnd* inner_owner = nullptr;
    inner.init = [&](TestDialog& d) {
        QTimer::singleShot(0, [&] {
            main_disabled = !main.IsWindowEnabled();
            outer_disabled = !outer.IsWindowEnabled();
            inner_owner = d.GetOwner();
            QTest::mouseClick(outer.ok.GetWidget(), Qt::LeftButton);  // goes nowhere
            d.EndDialog(IDOK);
        });
    };
    outer.init = [&](TestDialog& d) {
        QTimer::singleShot(0, [&] {
            // This DoModal runs in a timer callback of the outer dialog's loop, so three levels
            // are stacked: main, outer, inner. The outer loop goes on when the inner one returns.
            EXPECT_EQ(inner.DoModal(), IDOK);
            // Sampled before EndDialog, while the outer dialog is still running and should take
            // input again.
            outer_back = outer.IsWindowEnabled();
            d.EndDialog(IDCANCEL);
        });
    };
    EXPECT_EQ(outer.DoModal(), IDCANCEL);
    // The owner is the dialog on top at that time, not the main window.
    EXPECT_EQ(inner_owner, &outer);
    EXPECT_TRUE(main_disabled);
    EXPECT_TRUE(outer_disabled);
    EXPECT_TRUE(outer_back);
    EXPECT_EQ(std::count(outer.commands.begin(), outer.commands.end(), IDOK), 0);  // the click did not come
    EXPECT_TRUE(main.IsWindowEnabled());
    // The registration is shared beyond this test and points to a local, so it is taken back
    // before the window goes.
    platform::window::SetMainWindow(nullptr);
    main.DestroyWindow();
}

// The application quits while a modal dialog runs: the dialog ends with -1, its owner
// comes back, and the application's loop ends too.
TEST(Dialogs, QuittingEndsAModalDialogWithMinusOne) {
    Recorder owner("owner");
    ASSERT_TRUE(owner.CreateTop({0, 0, 300, 200}));
    TestDialog dlg(&owner);
    QTimer give_up;
    give_up.setSingleShot(true);
    // Both loops must be ended here, the dialog's and the application's. The codes differ from the
    // expected -1 and 3.
    QObject::connect(&give_up, &QTimer::timeout, [&] {
        dlg.EndDialog(IDABORT);
        QCoreApplication::exit(-2);
    });
    give_up.start(5000);
    dlg.init = [](TestDialog&) { QTimer::singleShot(0, [] { PostQuitMessage(3); }); };
    INT_PTR result = 0;
    // Started from a timer so that DoModal nests inside RunMessageLoop. The quit posted in the
    // inner loop has to end that loop and still reach the outer one with its code, 3.
    QTimer::singleShot(0, [&] { result = dlg.DoModal(); });
    EXPECT_EQ(platform::window::RunMessageLoop(), 3);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_TRUE(owner.IsWindowEnabled());
    owner.DestroyWindow();
}

// The table pairs an action on a running dialog with the value DoModal must then return.
TEST(Dialogs, DialogKeysAndClosing) {
    struct Case {
        const char* name;
        std::function<void(TestDialog&)> act;
        INT_PTR result;
    } cases[] = {
        {"return presses the default button",
         [](TestDialog& d) {
             // The key goes to the edit, not to a button, so it is the dialog that has to turn it
             // into the default button's command.
             QKeyEvent k(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
             QApplication::sendEvent(d.edit.GetWidget(), &k);
         },
         IDOK},
        {"escape cancels",
         [](TestDialog& d) {
             QKeyEvent k(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b");
             QApplication::sendEvent(d.edit.GetWidget(), &k);
         },
         IDCANCEL},
        {"closing is cancel", [](TestDialog& d) { d.SendMessage(WM_CLOSE); }, IDCANCEL},
        {"end dialog inside init", [](TestDialog& d) { d.EndDialog(77); }, 77},
    };
    for (const Case& c : cases) {
        TestDialog dlg(nullptr);
        // The zero-delay timer puts the action after the loop has started. Capturing the case by
        // reference works because the table outlives DoModal.
        dlg.init = [&c](TestDialog& d) { QTimer::singleShot(0, [&d, &c] { c.act(d); }); };
        // Here EndDialog(77) must come before the loop starts, so the action itself becomes the
        // hook; DoModal still has to return 77.
        if (std::string(c.name) == "end dialog inside init") dlg.init = c.act;
        EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
    }
}

TEST(Dialogs, TabMovesTheFocusAndSelectsEditText) {
    TestDialog dlg(nullptr);
    std::vector<CWnd*> focus;
    dlg.init = [&](TestDialog& d) {
        QTimer::singleShot(0, [&] {
            d.edit.SetWindowText(L"hello");
            focus.push_back(CWnd::GetFocus());
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
            QApplication::sendEvent(d.edit.GetWidget(), &tab);
            focus.push_back(CWnd::GetFocus());
            QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier, "\t");
            // Sent to OK because the Tab before it moved the focus there.
            QApplication::sendEvent(d.ok.GetWidget(), &back);
            focus.push_back(CWnd::GetFocus());
            int s = 0, e = 0;
            d.edit.GetSel(s, e);
            // The fourth entry is a flag in pointer form: the dialog if the selection runs from 0
            // to 5, the whole of "hello", and null otherwise.
            focus.push_back(s == 0 && e == 5 ? &d : nullptr);
            d.EndDialog(IDOK);
        });
    };
    dlg.DoModal();
    // Stops here if the callback did not get through, since the lines below index the list.
    ASSERT_EQ(focus.size(), 4u);
    EXPECT_EQ(focus[0], &dlg.edit);  // the first control after OnInitDialog
    EXPECT_EQ(focus[1], &dlg.ok);
    EXPECT_EQ(focus[2], &dlg.edit);
    EXPECT_EQ(focus[3], &dlg);       // coming back selects all of the text
}

TEST(Dialogs, ModelessDialogsStayUntilDestroyed) {
    TestDialog dlg(nullptr);
    ASSERT_TRUE(dlg.Create(1000));
    EXPECT_FALSE(dlg.IsModal());
    dlg.ShowWindow(SW_SHOW);
    // The same message a click on OK would send, without needing the button.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_FALSE(dlg.IsWindowVisible());  // EndDialog hides a modeless dialog
    // The window outlives EndDialog, so whoever made a modeless dialog has to destroy it.
    EXPECT_NE(dlg.m_hWnd, nullptr);
    dlg.DestroyWindow();
}

TEST(Dialogs, ADialogThatSizesItselfIsCentredAgainUnlessItMoved) {
    Recorder owner("owner");
    ASSERT_TRUE(owner.CreateTop({100, 100, 700, 500}));
    // The owner spans 100..700 by 100..500, so its centre is (400, 300). A 200 x 100 dialog
    // centred there starts at (300, 250) and ends at (500, 350).
    struct Case {
        const char* name;
        bool move;
        RECT want;
    } cases[] = {
        {"sized only", false, {300, 250, 500, 350}},  // 200 x 100 round the owner's centre
        {"moved", true, {10, 20, 210, 120}},
    };
    for (const Case& c : cases) {
        TestDialog dlg(&owner);
        dlg.init = [&c](TestDialog& d) {
            RECT r{};
            d.GetWindowRect(&r);
            if (c.move) r = {10, 20, 10, 20};
            // The first case passes back the position the dialog already has, so just its size
            // changes and it is centred afresh. The second gives a new corner, (10, 20), which
            // must be kept.
            d.MoveWindow(r.left, r.top, 200, 100);
        };
        ASSERT_TRUE(dlg.Create(1000, &owner));
        RECT r{};
        dlg.GetWindowRect(&r);
        EXPECT_TRUE(EqualRect(r, c.want)) << c.name << " " << r.left << "," << r.top;
        dlg.DestroyWindow();
    }
    owner.DestroyWindow();
}

TEST(Menus, PopupsAskTheOwnerFirstAndReturnOrPostTheCommand) {
    Recorder owner("owner");
    owner.watch = {WM_INITMENUPOPUP, WM_COMMAND, WM_CAPTURECHANGED};
    ASSERT_TRUE(owner.CreateTop({0, 0, 200, 200}));
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 10, L"&Open");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | MF_GRAYED, 11, L"Save");
    // The owner changes the menu just before it shows.
    owner.on[WM_INITMENUPOPUP] = [&](WPARAM wp, LPARAM) {
        CMenu::FromHandle(reinterpret_cast<HMENU>(wp))->CheckMenuItem(10, MF_CHECKED);
    };
    owner.SetCapture();
    Log().clear();
    // Arranged beforehand, because TrackPopupMenu does not return until the popup has closed.
    ChooseInNextPopup("&Open");
    // With TPM_RETURNCMD the chosen id is the return value and no WM_COMMAND follows, as the log
    // below shows.
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner), 10);
    EXPECT_EQ(menu.GetMenuState(10, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    // The capture goes before the owner is asked about the menu. The second popup logs no such
    // line, as there is no capture left to lose.
    EXPECT_EQ(Log(), (std::vector<std::string>{"owner CAPTURECHANGED to none", "owner INITMENUPOPUP"}));
    Log().clear();
    ChooseInNextPopup("&Open");
    // Without the flag the result just tells success, and the command is posted: it arrives when
    // Pump empties the queue.
    EXPECT_TRUE(menu.TrackPopupMenu(0, 10, 10, &owner));
    Pump();
    EXPECT_EQ(Log(), (std::vector<std::string>{"owner INITMENUPOPUP", "owner COMMAND"}));
    ChooseInNextPopup("nothing");  // dismissed
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner), 0);
    owner.DestroyWindow();
}

TEST(Menus, ItemsByPositionAndCommandAndTheirPopups) {
    CMenu bar, file;
    ASSERT_TRUE(bar.CreateMenu());
    ASSERT_TRUE(file.CreatePopupMenu());
    file.AppendMenu(MF_STRING, 1, L"New");
    file.AppendMenu(MF_STRING, 2, L"Quit");
    // Detach hands the popup's handle to the bar, so the local object no longer owns it and
    // deleting the bar's item can destroy it.
    ASSERT_TRUE(bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(file.Detach()), L"&File"));
    bar.AppendMenu(MF_STRING, 3, L"&Help");
    EXPECT_EQ(bar.GetMenuItemCount(), 2);
    // An item that opens a popup has no command id and gives -1.
    EXPECT_EQ(bar.GetMenuItemID(0), static_cast<UINT>(-1));
    EXPECT_EQ(bar.GetMenuItemID(1), 3u);
    CMenu* sub = bar.GetSubMenu(0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetMenuItemID(1), 2u);
    // The result is the state before the change, hence MF_ENABLED although the item is now grayed.
    EXPECT_EQ(bar.EnableMenuItem(2, MF_GRAYED), MF_ENABLED);  // found in the popup
    EXPECT_EQ(sub->GetMenuState(2, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    // Inserting at 0 moves the others along: Edit 0, File 1, Help 2. That is why the popup is
    // deleted at position 1 below.
    EXPECT_TRUE(bar.InsertMenu(0, MF_BYPOSITION | MF_STRING, 4, L"Edit"));
    std::wstring text;
    bar.GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, L"Edit");
    EXPECT_EQ(bar.CheckMenuItem(99, MF_CHECKED), static_cast<UINT>(-1));
    // Kept as a plain handle, since the object behind sub must not be touched once its item is
    // deleted.
    const HMENU sub_handle = sub->m_hMenu;
    EXPECT_TRUE(bar.DeleteMenu(1, MF_BYPOSITION));  // the popup goes with it
    EXPECT_EQ(CMenu::FromHandle(sub_handle), nullptr);

    // A menu bar takes its height from the client area.
    Recorder top("top");
    top.watch = {WM_SIZE};
    ASSERT_TRUE(top.CreateTop({0, 0, 200, 150}));
    Log().clear();
    ASSERT_TRUE(top.SetMenu(&bar));
    RECT client{}, window{};
    top.GetClientRect(&client);
    top.GetWindowRect(&window);
    EXPECT_LT(client.bottom, window.bottom - window.top);
    EXPECT_EQ(Log(), std::vector<std::string>{"top SIZE"});
    auto* qbar = top.GetFrameWidget()->findChild<QMenuBar*>();
    ASSERT_NE(qbar, nullptr);
    // Edit and Help are left after File was deleted.
    EXPECT_EQ(qbar->actions().size(), 2);
    top.DestroyWindow();
}

// A disabled window takes no input through its menu bar either, one made while it is
// disabled included.
TEST(Menus, ADisabledWindowsMenuBarSendsNoCommands) {
    Recorder top("top");
    top.watch = {WM_COMMAND};
    ASSERT_TRUE(top.CreateTop({0, 0, 200, 150}));
    CMenu bar;
    ASSERT_TRUE(bar.CreateMenu());
    bar.AppendMenu(MF_STRING, 3, L"&Help");
    ASSERT_TRUE(top.SetMenu(&bar));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top.GetFrameWidget()));
    // Looks the menu bar up again at every click, because one case replaces it. Pump then delivers
    // a command that was posted.
    const auto click = [&top] {
        auto* qbar = top.GetFrameWidget()->findChild<QMenuBar*>();
        QTest::mouseClick(qbar, Qt::LeftButton, Qt::NoModifier, qbar->actionGeometry(qbar->actions()[0]).center());
        Pump();
    };
    // The cases share one window and run in order, building on the state the one before left.
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> commands;
    } cases[] = {
        {"enabled", [] {}, {"top COMMAND"}},
        {"disabled", [&] { top.EnableWindow(FALSE); }, {}},
        {"its menu bar made again while disabled",
         [&] {
             top.SetMenu(nullptr);
             top.SetMenu(&bar);
         },
         {}},
        {"enabled again", [&] { top.EnableWindow(TRUE); }, {"top COMMAND"}},
    };
    for (const Case& c : cases) {
        c.act();
        Log().clear();
        click();
        EXPECT_EQ(Log(), c.commands) << c.name;
    }
    top.DestroyWindow();
}

TEST(FileDialogs, FiltersBecomeQtNameFilters) {
    // The string alternates names and patterns, split by bars. Semicolons become spaces, so the
    // trailing one in the first entry leaves a space before the bracket, and a name without
    // patterns gains them: "Plain" with "*.txt" gives "Plain (*.txt)".
    const auto filters = platform::window::QtNameFilters(
        L"All supported (*.jpg;*.png;)|*.jpg;*.png;|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|Plain|*.txt||");
    EXPECT_EQ(filters, (std::vector<std::wstring>{L"All supported (*.jpg *.png )", L"JPEG (*.jpg *.jpeg)",
                                                  L"Plain (*.txt)"}));
    EXPECT_TRUE(platform::window::QtNameFilters(L"").empty());
}

}  // namespace
