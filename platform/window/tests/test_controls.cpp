// The standard controls report with the Windows notifications, and only for the
// user's changes where Windows does so; tooltips show from their tool table.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOptionMenuItem>
#include <QProgressBar>
#include <QProxyStyle>
#include <QTabBar>
#include <QSlider>
#include <QToolTip>
#include <QTreeWidget>
#include <cmath>

#include "platform/paint/font_map.h"
#include "platform/paint/gdi.h"
#include "platform/window/controls.h"
#include "platform/window/tests/window_test_util.h"
#include "platform/window/tooltip.h"

namespace {

using namespace wtest;

// The controls look the same on every desktop: Fusion with its own palette, also
// when the desktop asks for another style (the suites run as under one that does).
TEST(ControlStyle, FusionWhateverTheDesktopAsks) {
    // The cast gives null when the application's style is not a proxy, and the ASSERT stops the
    // test before the pointer is used.
    auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->baseStyle()->name().toLower().toStdString(), "fusion");
    // Whole palettes are compared, so one colour taken over from the desktop is enough to fail.
    EXPECT_EQ(QApplication::palette(), proxy->baseStyle()->standardPalette());
}

// The rows of ink a menu item's label leaves in an image of the given DPI.
int MenuLabelInkHeight(int dpi) {
    QImage image(400, 80, QImage::Format_ARGB32_Premultiplied);
    // An image gives its DPI through dots per metre: 96 / 0.0254 is 3779.5, rounded to 3780, and
    // 144 gives 5669.
    image.setDotsPerMeterX(static_cast<int>(std::lrint(dpi / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lrint(dpi / 0.0254)));
    image.fill(Qt::white);
    QMenu menu;
    QStyleOptionMenuItem option;
    option.initFrom(&menu);
    option.rect = image.rect();
    option.menuItemType = QStyleOptionMenuItem::Normal;
    // A capital and a letter with a descender, so that the ink spans nearly the full height of the
    // font.
    option.text = QStringLiteral("Hxg");
    // A negative height is GDI's way to ask for a character height in pixels, here 18, which no
    // DPI should scale.
    option.font = platform::paint::MakeGdiFont(L"Segoe UI", -18, 400, false, false, false);
    // The three roles a style may draw the label with are all black, so the ink is found whichever
    // it picks.
    option.palette.setColor(QPalette::Text, Qt::black);
    option.palette.setColor(QPalette::ButtonText, Qt::black);
    option.palette.setColor(QPalette::WindowText, Qt::black);
    option.state |= QStyle::State_Enabled;
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        QApplication::style()->drawControl(QStyle::CE_MenuItem, &option, &painter, &menu);
    }
    // Finds the first and last row with a dark pixel. Ink in rows 30 to 45 gives 45 - 30 + 1 = 16;
    // a blank image leaves top at -1 and gives 0.
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

// A menu label is drawn at its font's pixel size whatever the screen's DPI (it came
// out half as big again at 144 DPI, larger than the menu was sized for).
TEST(ControlStyle, MenuLabelsKeepTheirPixelSizeAtEveryDpi) {
    const int at96 = MenuLabelInkHeight(96);
    // Guards the comparisons below: if nothing were drawn, 0 would equal 0 at every DPI.
    ASSERT_GT(at96, 10);
    // One row is allowed for rounding. A label half as big again would be off by at least 5 rows,
    // as at96 is over 10.
    EXPECT_NEAR(MenuLabelInkHeight(144), at96, 1);
    EXPECT_NEAR(MenuLabelInkHeight(192), at96, 1);
}

// A parent that logs the notifications it gets as "COMMAND id code", "NOTIFY id code"
// or "HSCROLL code pos".
struct Host : ::testing::Test {
    // The recorder has already logged a line when a handler in "on" runs, so the handlers below
    // overwrite Log().back() instead of adding to it.
    Recorder top{"top"};
    void SetUp() override {
        top.watch = {WM_COMMAND, WM_NOTIFY, WM_HSCROLL, WM_VSCROLL};
        top.on[WM_COMMAND] = [](WPARAM wp, LPARAM) {
            // WM_COMMAND packs the control's id in the low word and the notification code in the
            // high word.
            Log().back() = "COMMAND " + std::to_string(LOWORD(wp)) + " " + std::to_string(HIWORD(wp));
        };
        top.on[WM_NOTIFY] = [](WPARAM, LPARAM lp) {
            const auto* h = reinterpret_cast<const NMHDR*>(lp);
            // The common controls' codes are negative numbers held in an unsigned field; the cast
            // logs NM_CLICK as -2 rather than 4294967294.
            Log().back() = "NOTIFY " + std::to_string(h->idFrom) + " " + std::to_string(static_cast<int>(h->code));
        };
        top.on[WM_HSCROLL] = [](WPARAM wp, LPARAM) {
            Log().back() = "HSCROLL " + std::to_string(LOWORD(wp)) + " " + std::to_string(HIWORD(wp));
        };
        ASSERT_TRUE(top.CreateTop({0, 0, 400, 300}));
        // Drops what the creation of the window logged, so each test starts with an empty log.
        Log().clear();
    }
    // The controls are locals of the test body, so they are gone by the time their parent is
    // destroyed here.
    void TearDown() override { top.DestroyWindow(); }
};

TEST_F(Host, ButtonsReportClicksAndKeepWindowsCheckRules) {
    CButton push, autobox, manual, r1, r2, r3;
    ASSERT_TRUE(push.Create(L"&Go", WS_VISIBLE, {0, 0, 60, 20}, &top, 10));
    ASSERT_TRUE(autobox.Create(L"Auto", WS_VISIBLE | BS_AUTOCHECKBOX, {0, 30, 60, 50}, &top, 11));
    ASSERT_TRUE(manual.Create(L"Manual", WS_VISIBLE | BS_CHECKBOX, {0, 60, 60, 80}, &top, 12));
    // WS_GROUP starts a radio group that runs until the next control with that style: the first
    // two buttons form one group, the third is alone in its own.
    ASSERT_TRUE(r1.Create(L"1", WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, {0, 90, 60, 110}, &top, 13));
    ASSERT_TRUE(r2.Create(L"2", WS_VISIBLE | BS_AUTORADIOBUTTON, {0, 120, 60, 140}, &top, 14));
    ASSERT_TRUE(r3.Create(L"3", WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, {0, 150, 60, 170}, &top, 15));
    QTest::mouseClick(push.GetWidget(), Qt::LeftButton);
    QTest::mouseClick(autobox.GetWidget(), Qt::LeftButton);
    QTest::mouseClick(manual.GetWidget(), Qt::LeftButton);
    EXPECT_EQ(autobox.GetCheck(), BST_CHECKED);
    EXPECT_EQ(manual.GetCheck(), BST_UNCHECKED);  // the owner decides
    manual.SetCheck(BST_CHECKED);                  // no notification for the program's change
    EXPECT_EQ(manual.GetCheck(), BST_CHECKED);
    // Sets both groups up without a click, so that the click on r2 shows which of them it reaches.
    r1.SetCheck(BST_CHECKED);
    r3.SetCheck(BST_CHECKED);
    QTest::mouseClick(r2.GetWidget(), Qt::LeftButton);
    EXPECT_EQ(r1.GetCheck(), BST_UNCHECKED);  // same group
    EXPECT_EQ(r3.GetCheck(), BST_CHECKED);    // another group
    // Four clicks give four lines, and the SetCheck calls give none. The 0 is BN_CLICKED.
    EXPECT_EQ(Log(), (std::vector<std::string>{"COMMAND 10 0", "COMMAND 11 0", "COMMAND 12 0", "COMMAND 14 0"}));
    // A button tells through its dialog code whether it is the default one; changing the style
    // must change the answer at once.
    EXPECT_EQ(push.SendMessage(WM_GETDLGCODE), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
    push.SetButtonStyle(BS_DEFPUSHBUTTON);
    EXPECT_EQ(push.SendMessage(WM_GETDLGCODE), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
}

// Push-like radio buttons stay pressed while checked: a click checks one and unchecks the
// others of its group, a second click leaves it checked.
TEST_F(Host, PushLikeRadiosStayPressedWhileChecked) {
    CButton up, down;
    ASSERT_TRUE(up.Create(L"up", WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON | BS_PUSHLIKE, {0, 0, 20, 20}, &top, 20));
    ASSERT_TRUE(down.Create(L"down", WS_VISIBLE | BS_AUTORADIOBUTTON | BS_PUSHLIKE, {20, 0, 40, 20}, &top, 21));
    // The starting state is set by the program and logs nothing, so both lines at the end come
    // from clicks.
    up.SetCheck(BST_CHECKED);
    QTest::mouseClick(down.GetWidget(), Qt::LeftButton);
    EXPECT_EQ(up.GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(down.GetCheck(), BST_CHECKED);
    QTest::mouseClick(down.GetWidget(), Qt::LeftButton);
    EXPECT_EQ(down.GetCheck(), BST_CHECKED);
    // The second click changes no state but is still reported, so an owner must not take a click
    // for a change.
    EXPECT_EQ(Log(), (std::vector<std::string>{"COMMAND 21 0", "COMMAND 21 0"}));
}

TEST_F(Host, EditsReportChangesAndHonourTheirMessages) {
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_NUMBER, {0, 0, 100, 20}, &top, 20));
    edit.SetWindowText(L"12");  // Windows reports this change too
    // The 3 is accepted and the x refused; the refused key must not count as a change below.
    QTest::keyClicks(edit.GetWidget(), "3x");
    EXPECT_EQ(edit.GetWindowText(), L"123");  // digits only
    // 0 to -1 selects the whole text, and GetSel gives it back as real positions, 0 to 3.
    edit.SetSel(0, -1);
    int s = -1, e = -1;
    edit.GetSel(s, e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 3);
    // With three characters in place a limit of 4 leaves room for one, so of "456" only the 4 goes
    // in.
    edit.SetLimitText(4);
    edit.SetSel(3, 3);
    edit.ReplaceSel(L"456");
    EXPECT_EQ(edit.GetWindowText(), L"1234");
    EXPECT_EQ(edit.GetWindowTextLength(), 4);
    std::vector<std::string> changes;
    // The log can hold other notifications of the edit, so the lines with code 768 (0x300) are
    // picked out rather than the whole log compared.
    for (const auto& line : Log())
        if (line == "COMMAND 20 768") changes.push_back(line);  // EN_CHANGE
    EXPECT_EQ(changes.size(), 3u);  // set, typed 3, replaced
    // A character sent by the program is typed.
    edit.SetSel(0, -1);
    // The whole text is selected, so the character replaces "1234" instead of being added to it.
    edit.SendMessage(WM_CHAR, '7');
    EXPECT_EQ(edit.GetWindowText(), L"7");
}

// An edit has a border only when its style asks for one.
TEST_F(Host, EditsDrawABorderOnlyWhenTheStyleAsks) {
    // Each case gives the two style words and whether a border is expected; either word can ask
    // for one.
    struct Case {
        const char* name;
        DWORD style;
        DWORD ex_style;
        bool border;
    } cases[] = {
        {"plain", 0, 0, false},
        {"WS_BORDER", WS_BORDER, 0, true},
        {"client edge", 0, WS_EX_CLIENTEDGE, true},
        {"multi-line", ES_MULTILINE, 0, false},
        {"multi-line with a border", ES_MULTILINE | WS_BORDER, 0, true},
    };
    const QColor back(10, 20, 30);
    CBrush brush(RGB(10, 20, 30));
    // The recorder returns this value for the message, which makes the brush the edit's
    // background.
    top.answer[WM_CTLCOLOREDIT] = reinterpret_cast<LRESULT>(&brush);
    // Without a border the parent's colour reaches the edge.
    auto corner = [](CEdit& edit) { return edit.GetWidget()->grab().toImage().pixelColor(0, 0); };
    for (const Case& c : cases) {
        CEdit edit;
        ASSERT_TRUE(
            edit.CreateEx(c.ex_style, nullptr, L"", WS_CHILD | WS_VISIBLE | c.style, {0, 0, 100, 40}, &top, 20));
        // The corner pixel has the brush's colour unless a border is drawn over it.
        EXPECT_EQ(corner(edit) != back, c.border) << c.name;
        edit.DestroyWindow();
    }
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE, {0, 0, 100, 24}, &top, 20));
    // The border must also follow a style changed after creation, in both directions.
    edit.ModifyStyleEx(0, WS_EX_CLIENTEDGE);
    EXPECT_NE(corner(edit), back);
    edit.ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
    EXPECT_EQ(corner(edit), back);
}

// A multi-line edit wraps its lines unless its style scrolls them sideways.
TEST_F(Host, MultiLineEditsWrapUnlessTheyScrollSideways) {
    for (const auto& [style, wraps] : {std::pair<DWORD, bool>{ES_MULTILINE, true}, {ES_MULTILINE | ES_AUTOHSCROLL, false}}) {
        CEdit edit;
        ASSERT_TRUE(edit.Create(WS_VISIBLE | style, {0, 0, 100, 40}, &top, 20));
        // A multi-line edit is a QPlainTextEdit underneath; the cast checks that before the wrap
        // mode is read.
        auto* plain = qobject_cast<QPlainTextEdit*>(edit.GetWidget());
        ASSERT_NE(plain, nullptr);
        // Anything but NoWrap counts as wrapping, so the test does not depend on which wrap mode
        // is used.
        EXPECT_EQ(plain->lineWrapMode() != QPlainTextEdit::NoWrap, wraps) << style;
        edit.DestroyWindow();
    }
}

// Before it paints, an edit asks its parent for its colours: WM_CTLCOLOREDIT, or
// WM_CTLCOLORSTATIC when it is read-only or disabled; the text takes the DC's text
// colour and the background the returned brush.
TEST_F(Host, EditsTakeTheirColoursFromTheParent) {
    Recorder panel("panel");
    // The edits sit in a panel of their own, so that it can be disabled without the top window and
    // is the one asked for colours.
    ASSERT_TRUE(panel.CreateChild(&top, {0, 0, 300, 100}, 90));
    CBrush brush(RGB(10, 20, 30));
    const QColor back(10, 20, 30), text(250, 200, 0);
    std::vector<UINT> asked;
    for (UINT m : {WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC}) {
        // The message is captured by value because the loop variable is gone when the handler
        // runs; the list is captured by reference to gather the questions.
        panel.on[m] = [&asked, m](WPARAM wp, LPARAM) {
            asked.push_back(m);
            // wParam is a pointer to a CDC here, and the text colour set on it is what the edit
            // picks up.
            reinterpret_cast<CDC*>(wp)->SetTextColor(RGB(250, 200, 0));
        };
        // The handler above has only the side effect; the returned brush comes from this separate
        // table.
        panel.answer[m] = reinterpret_cast<LRESULT>(&brush);
    }
    // Each case gives the state of the edit and its parent, the message expected first, and
    // whether the parent's text colour must show. A disabled edit asks too but keeps its grey
    // text.
    struct Case {
        const char* name;
        DWORD style;
        bool disabled;
        bool panel_disabled;
        UINT asks;
        bool parents_text;
    } cases[] = {
        {"editable", 0, false, false, WM_CTLCOLOREDIT, true},
        {"read-only", ES_READONLY, false, false, WM_CTLCOLORSTATIC, true},
        {"disabled: greyed text", 0, true, false, WM_CTLCOLORSTATIC, false},
        {"inside a disabled window", 0, false, true, WM_CTLCOLOREDIT, true},
        {"multi-line", ES_MULTILINE, false, false, WM_CTLCOLOREDIT, true},
        {"multi-line read-only", ES_MULTILINE | ES_READONLY, false, false, WM_CTLCOLORSTATIC, true},
    };
    for (const Case& c : cases) {
        CEdit edit;
        ASSERT_TRUE(edit.Create(WS_VISIBLE | c.style, {0, 0, 160, 40}, &panel, 21));
        edit.SetWindowText(L"MMMM");
        edit.EnableWindow(!c.disabled);
        // Qt disables the children along with their parent, yet the edit's own state is still
        // enabled, so it must go on asking with WM_CTLCOLOREDIT.
        panel.EnableWindow(!c.panel_disabled);
        // Creation, text and enabling may already have asked; after the clear the first entry
        // belongs to the paint that follows.
        asked.clear();
        const QImage shot = edit.GetWidget()->grab().toImage();
        ASSERT_FALSE(asked.empty()) << c.name;
        EXPECT_EQ(asked.front(), c.asks) << c.name;
        // Four pixels in from the far corner there is neither border nor text, just background.
        EXPECT_EQ(shot.pixelColor(shot.width() - 4, shot.height() - 4), back) << c.name;
        int text_pixels = 0;
        // Only exact matches count, so the blended pixels at the edges of the letters are left
        // out; one solid pixel is enough.
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) text_pixels += shot.pixelColor(x, y) == text;
        EXPECT_EQ(text_pixels > 0, c.parents_text) << c.name;
        // The panel is shared by the cases and has to be enabled again for the next one.
        panel.EnableWindow(TRUE);
        edit.DestroyWindow();
    }
    // A parent that does not answer leaves the application's colours.
    panel.answer.clear();
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE, {0, 0, 160, 40}, &panel, 22));
    const QImage shot = edit.GetWidget()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() - 4, shot.height() - 4), QApplication::palette().color(QPalette::Base));
}

// The colours an edit sets before each paint are the same each time: a palette that
// changed would repaint it, and every paint would ask for the next.
TEST_F(Host, EditsRepaintedWithTheSameColoursKeepTheirPalette) {
    Recorder panel("panel");
    ASSERT_TRUE(panel.CreateChild(&top, {0, 0, 300, 100}, 91));
    CBrush brush(RGB(10, 20, 30));
    // Counts the palette changes that reach the edit and returns false, so that the edit still
    // handles each event itself.
    struct PaletteChanges : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            count += e->type() == QEvent::PaletteChange;
            return false;
        }
    };
    // Six rounds: with and without the parent's brush, each for an edit that asks as editable, one
    // that asks as read-only, and one that keeps its selection visible.
    for (const bool answered : {true, false})
        for (const DWORD style : {DWORD(0), DWORD(ES_READONLY), DWORD(ES_NOHIDESEL)}) {
            // Answers left from the previous round would make an unanswered round an answered one.
            panel.answer.clear();
            if (answered)
                for (UINT m : {WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC}) panel.answer[m] = reinterpret_cast<LRESULT>(&brush);
            CEdit edit;
            ASSERT_TRUE(edit.Create(WS_VISIBLE | style, {0, 0, 160, 40}, &panel, 24));
            edit.SetWindowText(L"MMMM");
            // A selection brings the highlight colours into what is set before a paint.
            edit.SetSel(0, -1);
            edit.GetWidget()->grab();  // the first paint sets the colours
            PaletteChanges changes;
            // Installed after the first paint, whose palette change is expected and must not
            // count.
            edit.GetWidget()->installEventFilter(&changes);
            // Three paints, as a palette that switches back and forth may show only on a later
            // one.
            for (int i = 0; i < 3; ++i) edit.GetWidget()->grab();
            EXPECT_EQ(changes.count, 0) << "answered " << answered << " style " << style;
            edit.GetWidget()->removeEventFilter(&changes);
            edit.DestroyWindow();
        }
}

// An edit shows its selection only while it has the focus, unless ES_NOHIDESEL keeps it.
TEST_F(Host, EditsHideTheirSelectionWithoutTheFocus) {
    const QPalette palette = QApplication::palette();
    // Tells whether any pixel has the highlight colour. Both the active and the inactive colour
    // are looked for, since which one is used depends on the focus; where they are equal a pixel
    // counts twice, which does no harm to a test for more than 0.
    const auto highlighted = [&](CEdit& edit) {
        const QImage shot = edit.GetWidget()->grab().toImage();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                for (const auto group : {QPalette::Active, QPalette::Inactive})
                    count += shot.pixelColor(x, y) == palette.color(group, QPalette::Highlight);
        return count > 0;
    };
    // The same text is selected in each case; only the style and the focus decide whether it
    // shows.
    struct Case {
        DWORD style;
        bool focused;
        bool shown;
    } cases[] = {{0, false, false}, {0, true, true}, {ES_NOHIDESEL, false, true}, {ES_MULTILINE, false, false}};
    for (const Case& c : cases) {
        CEdit edit;
        ASSERT_TRUE(edit.Create(WS_VISIBLE | c.style, {0, 0, 160, 40}, &top, 23));
        edit.SetWindowText(L"MMMM");
        edit.SetSel(0, -1);
        // Without this call the edit has not been given the focus, which is the state the other
        // cases need.
        if (c.focused) edit.SetFocus();
        EXPECT_EQ(highlighted(edit), c.shown) << c.style << " focused " << c.focused;
        edit.DestroyWindow();
    }
}

TEST_F(Host, ComboBoxesReportTheUsersSelectionOnly) {
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT, {0, 0, 100, 20}, &top, 30));
    // AddString returns the place in sorted order: apple goes before pear and gets 0, and Banana
    // lands between them at 1. The order ignores case, since by character code the capital B would
    // come first.
    EXPECT_EQ(combo.AddString(L"pear"), 0);
    EXPECT_EQ(combo.AddString(L"apple"), 0);
    EXPECT_EQ(combo.AddString(L"Banana"), 1);
    EXPECT_EQ(combo.GetCurSel(), -1);  // adding selects nothing
    combo.SetItemData(1, 0xBEEF);
    EXPECT_EQ(combo.GetItemData(1), 0xBEEFu);
    // A start of -1 searches from the first item; the match ignores case but needs the whole text.
    EXPECT_EQ(combo.FindStringExact(-1, L"BANANA"), 1);
    EXPECT_EQ(combo.FindStringExact(-1, L"kiwi"), CB_ERR);
    EXPECT_EQ(combo.SetCurSel(2), 2);
    // An index past the end gives CB_ERR and, like the valid call before it, reports nothing.
    EXPECT_EQ(combo.SetCurSel(9), CB_ERR);
    EXPECT_TRUE(Log().empty());
    // Setting the index on the Qt widget goes round SetCurSel, so the change counts as the user's
    // and is reported; code 1 is CBN_SELCHANGE.
    static_cast<QComboBox*>(combo.GetWidget())->setCurrentIndex(0);  // as the user would
    EXPECT_EQ(Log(), std::vector<std::string>{"COMMAND 30 1"});
    std::wstring text;
    combo.GetLBText(2, text);
    EXPECT_EQ(text, L"pear");
    EXPECT_EQ(combo.GetWindowText(), L"apple");
    // DeleteString returns the number of items left, 2 of 3.
    EXPECT_EQ(combo.DeleteString(0), 2);
    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);
}

TEST_F(Host, ListViewsReportStatesClicksAndKeys) {
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, {0, 0, 300, 200}, &top, 40));
    list.InsertColumn(0, L"Name", LVCFMT_LEFT, 100);
    list.InsertColumn(1, L"Size", LVCFMT_RIGHT, 60);
    for (int i = 0; i < 3; ++i) {
        list.InsertItem(i, (L"file" + std::to_wstring(i)).c_str());
        list.SetItemText(i, 1, std::to_wstring(i * 10).c_str());
        // Each row's data differs from its index, so the checks below can tell whether a
        // notification carries the one or the other.
        list.SetItemData(i, static_cast<DWORD_PTR>(100 + i));
    }
    EXPECT_EQ(list.GetItemText(2, 1), L"20");
    // Filling the list is the program's doing and reports nothing.
    EXPECT_TRUE(Log().empty());
    std::vector<NMLISTVIEW> changes;
    // Replaces the fixture's handler. The structure is copied because the pointer is good only
    // while the message is handled.
    top.on[WM_NOTIFY] = [&](WPARAM, LPARAM lp) {
        const auto* h = reinterpret_cast<const NMHDR*>(lp);
        if (h->code == LVN_ITEMCHANGED) changes.push_back(*reinterpret_cast<const NMLISTVIEW*>(lp));
        Log().back() = "NOTIFY " + std::to_string(static_cast<int>(h->code));
    };
    // Two states set in one call must come as one change with both bits, not as two.
    list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].iItem, 1);
    EXPECT_EQ(changes[0].uNewState, LVIS_SELECTED | LVIS_FOCUSED);
    // The row's data, 100 + 1, not its index.
    EXPECT_EQ(changes[0].lParam, 101);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(list.GetSelectedCount(), 1u);
    // The position moves on with each call and is null after the last selected row, which is how a
    // caller's loop ends.
    POSITION pos = list.GetFirstSelectedItemPosition();
    EXPECT_EQ(list.GetNextSelectedItem(pos), 1);
    EXPECT_EQ(pos, nullptr);
    // A click on a row, on nothing, and a key.
    Log().clear();
    RECT row{};
    ASSERT_TRUE(list.GetItemRect(2, &row));
    EXPECT_EQ(list.HitTest(POINT{row.left + 5, row.top + 2}), 2);
    auto* tree = static_cast<QTreeWidget*>(list.GetWidget());
    // The row's rectangle is in the widget's coordinates, while the click goes to the viewport
    // inside it, whose origin may lie lower, below a header.
    const QPoint in_row = tree->viewport()->mapFrom(tree, QPoint(row.left + 5, row.top + 2));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, in_row);
    // Three rows do not reach down to y = 190, so this click hits empty space and must still be
    // reported.
    QTest::mouseClick(tree->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 190));
    // The key goes straight to the tree, so the test does not depend on which window has the
    // focus.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(tree, &down);
    std::vector<std::string> codes;
    for (const auto& line : Log()) codes.push_back(line);
    const std::string click = "NOTIFY " + std::to_string(static_cast<int>(NM_CLICK));
    const std::string rclick = "NOTIFY " + std::to_string(static_cast<int>(NM_RCLICK));
    const std::string key = "NOTIFY " + std::to_string(static_cast<int>(LVN_KEYDOWN));
    // Only the presence of each code is checked; state changes may be logged in between, and their
    // order is left open.
    EXPECT_NE(std::find(codes.begin(), codes.end(), click), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), rclick), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), key), codes.end());
    // The click selected row 2. It is the last row, so the Down key has nowhere further to go.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    // Deleting reports each item with its data.
    std::vector<LPARAM> deleted;
    top.on[WM_NOTIFY] = [&](WPARAM, LPARAM lp) {
        const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lp);
        // The code is checked before the item's data is read, since other notifications need not
        // carry it.
        if (nm->hdr.code == LVN_DELETEITEM) deleted.push_back(nm->lParam);
    };
    list.DeleteItem(0);
    list.DeleteAllItems();
    // 100 comes from the single deletion, the others from DeleteAllItems in row order; an owner
    // can free its data for each row this way.
    EXPECT_EQ(deleted, (std::vector<LPARAM>{100, 101, 102}));
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(Host, TrackbarsReportUserMovesWithTheTrackbarCodes) {
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(WS_VISIBLE, {0, 0, 200, 30}, &top, 50));
    slider.SetRange(0, 10);
    slider.SetPos(4);
    EXPECT_EQ(slider.GetPos(), 4);
    EXPECT_TRUE(Log().empty());  // the program's changes are silent
    // Right is a single step, so the value goes from 4 to 5 and TB_LINEDOWN is sent, followed by
    // TB_ENDTRACK.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(slider.GetWidget(), &right);
    EXPECT_EQ(slider.GetPos(), 5);
    auto* q = static_cast<QSlider*>(slider.GetWidget());
    // With the slider held down, setting the position emits sliderMoved, as a drag does; letting
    // go emits sliderReleased.
    q->setSliderDown(true);
    q->setSliderPosition(8);  // dragged
    q->setSliderDown(false);
    // The key gives 1 (TB_LINEDOWN) and 8 (TB_ENDTRACK) without a position. The drag gives 5
    // (TB_THUMBTRACK) and 4 (TB_THUMBPOSITION), both with position 8, and then TB_ENDTRACK.
    EXPECT_EQ(Log(), (std::vector<std::string>{"HSCROLL 1 0", "HSCROLL 8 0", "HSCROLL 5 8", "HSCROLL 4 8",
                                               "HSCROLL 8 0"}));
}

// A trackbar's ticks follow its range and tick frequency, not its size: the first and
// last position, and with TBS_AUTOTICKS one at every frequency step between.
TEST_F(Host, TrackbarTicksFollowTheRange) {
    // The range is 0 to 10 in each case. A frequency of 3 puts ticks at 0, 3, 6 and 9 and one at
    // the end, 10, which makes 5; a frequency of 5 gives 0, 5 and 10. Not set, it is 1 and gives
    // 11.
    struct Case {
        const char* name;
        DWORD style;
        int freq;  // 0: not set
        int ticks;  // per side
        int sides;
    } cases[] = {
        {"no ticks", TBS_NOTICKS, 0, 0, 0},
        {"first and last", 0, 0, 2, 1},
        {"frequency without automatic ticks", 0, 5, 2, 1},
        {"every position", TBS_AUTOTICKS, 0, 11, 1},
        {"every third, and the last", TBS_AUTOTICKS, 3, 5, 1},
        {"every fifth, on top", TBS_AUTOTICKS | TBS_TOP, 5, 3, 1},
        {"every fifth, both sides", TBS_AUTOTICKS | TBS_BOTH, 5, 3, 2},
        {"vertical, every fifth", TBS_AUTOTICKS | TBS_VERT, 5, 3, 1},
    };
    // The most runs of tick-coloured pixels along any row (columns for a vertical
    // trackbar), and the number of rows that have that many.
    auto count = [](const QImage& shot, QColor tick, bool vertical, int* lines) {
        // n lines are scanned, each m pixels long: the columns for a vertical trackbar, otherwise
        // the rows.
        const int n = vertical ? shot.width() : shot.height(), m = vertical ? shot.height() : shot.width();
        int most = 0;
        *lines = 0;
        for (int i = 0; i < n; ++i) {
            int runs = 0;
            bool in = false;
            for (int j = 0; j < m; ++j) {
                const bool on = (vertical ? shot.pixelColor(i, j) : shot.pixelColor(j, i)) == tick;
                // A run is counted where a tick-coloured pixel follows one of another colour, so a
                // tick two pixels wide still counts once.
                runs += on && !in;
                in = on;
            }
            // A line with more runs starts the count of lines again: rows with 2, 2, 3 and 3 runs
            // end with most = 3 and two lines.
            if (runs > most) most = runs, *lines = 0;
            if (runs == most && runs > 0) ++*lines;
        }
        return most;
    };
    for (const Case& c : cases) {
        // The second size is twice the first and must give the same number of ticks.
        for (const int size : {200, 400}) {
            const bool vertical = (c.style & TBS_VERT) != 0;
            CSliderCtrl slider;
            const RECT r = vertical ? RECT{0, 0, 40, size} : RECT{0, 0, size, 40};
            ASSERT_TRUE(slider.Create(WS_VISIBLE | c.style, r, &top, 51));
            slider.SetRange(0, 10);
            // A 0 is not passed on, so the slider keeps the frequency it starts with.
            if (c.freq) slider.SetTicFreq(c.freq);
            const QImage shot = slider.GetWidget()->grab().toImage();
            const QColor tick = slider.GetWidget()->palette().color(QPalette::WindowText);
            int lines = 0;
            EXPECT_EQ(count(shot, tick, vertical, &lines), c.ticks) << c.name << " at " << size;
            // Ticks on both sides give twice the lines of one side.
            if (c.ticks) {
                int one_side = 0;
                // Without TBS_BOTH the same slider draws one side, which gives the length of a
                // tick in lines to measure against: ticks 4 rows long must give 8 rows when drawn
                // on both sides. TBS_TOP is left as it was.
                slider.ModifyStyle(TBS_BOTH, 0);
                count(slider.GetWidget()->grab().toImage(), tick, vertical, &one_side);
                EXPECT_EQ(lines, one_side * c.sides) << c.name << " at " << size;
            }
            slider.DestroyWindow();
        }
    }
}

TEST_F(Host, DatePickersRoundTripAndReportTheUsersChange) {
    CDateTimeCtrl picker;
    ASSERT_TRUE(picker.Create(WS_VISIBLE, {0, 0, 200, 30}, &top, 60));
    // The third field is the weekday, given as 0 although the date is a Wednesday: it must be
    // ignored on the way in and worked out on the way back.
    const SYSTEMTIME set{2021, 7, 0, 14, 9, 30, 5, 0};
    ASSERT_TRUE(picker.SetTime(&set));
    SYSTEMTIME got{};
    EXPECT_EQ(picker.GetTime(&got), GDT_VALID);
    EXPECT_EQ(got.wYear, 2021);
    EXPECT_EQ(got.wDay, 14);
    EXPECT_EQ(got.wMinute, 30);
    EXPECT_EQ(got.wDayOfWeek, 3);  // a Wednesday
    EXPECT_TRUE(Log().empty());
    // Changing the date on the Qt widget stands for the user's edit, as it does not go through
    // SetTime.
    static_cast<QDateTimeEdit*>(picker.GetWidget())->setDate(QDate(2022, 1, 2));
    EXPECT_EQ(Log(), std::vector<std::string>{"NOTIFY 60 " + std::to_string(static_cast<int>(DTN_DATETIMECHANGE))});
    // Pairs of a Windows format and its Qt form. Quoted parts are copied, while bare spaces and
    // colons come out in quotes.
    struct Case {
        std::wstring windows, qt;
    } formats[] = {{L"yyyy'-'MM'-'dd HH':'mm", L"yyyy'-'MM'-'dd' 'HH':'mm"},
                   {L"d MMM yy", L"d' 'MMM' 'yy"},
                   {L"h:mm tt", L"h':'mm' 'AP"},
                   {L"dddd", L"dddd"}};
    for (const Case& f : formats) EXPECT_EQ(QtDateTimeFormat(f.windows), f.qt);
}

TEST_F(Host, StaticTextsTakeTheParentsColours) {
    CStatic label;
    CBrush brush(RGB(10, 20, 30));
    // Handler and brush are in place before the label is created, so they also answer a question
    // asked during creation.
    top.on[WM_CTLCOLORSTATIC] = [](WPARAM wp, LPARAM) { reinterpret_cast<CDC*>(wp)->SetTextColor(RGB(200, 100, 50)); };
    top.answer[WM_CTLCOLORSTATIC] = reinterpret_cast<LRESULT>(&brush);
    ASSERT_TRUE(label.Create(L"&Name:", WS_VISIBLE, {0, 0, 100, 20}, &top, 70));
    const QImage shot = label.GetWidget()->grab().toImage();
    // Near the right edge and the top, clear of the text, so the pixel shows the background.
    EXPECT_EQ(shot.pixelColor(98, 2), QColor(10, 20, 30));
    // The & marks the access key and is not part of the shown text.
    EXPECT_EQ(static_cast<QLabel*>(label.GetWidget())->text(), "Name:");
}

TEST_F(Host, TooltipsShowAfterTheDelayWithTextFromTheTableOrTheOwner) {
    // Time moves only through Advance, so the delays can be tested to the millisecond without
    // waiting.
    ManualTimerClock clock;
    Recorder a("A"), b("B");
    ASSERT_TRUE(a.CreateChild(&top, {0, 0, 50, 50}, 81));
    ASSERT_TRUE(b.CreateChild(&top, {60, 0, 110, 50}, 82));
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&top));
    tip.AddTool(&a, L"Fixed text");
    tip.AddTool(&b);  // asks its parent
    std::vector<UINT> codes;
    top.on[WM_NOTIFY] = [&](WPARAM, LPARAM lp) {
        // Shows and pops arrive here as well and need not carry the larger structure, so only the
        // header is read until the code is known.
        auto* disp = reinterpret_cast<NMTTDISPINFOW*>(lp);
        codes.push_back(disp->hdr.code);
        if (disp->hdr.code == TTN_GETDISPINFOW) {
            // For a tool that is a window, idFrom holds the window's handle instead of a control
            // id.
            EXPECT_EQ(CWnd::FromHandle(reinterpret_cast<HWND>(disp->hdr.idFrom)), &b);
            wcscpy(disp->szText, L"Asked text");
        }
    };
    // Passes on a mouse move at (5, 5) inside the given window, which is how the tooltip learns
    // what the mouse is over.
    auto relay = [&](CWnd* w) {
        MSG m{w->m_hWnd, WM_MOUSEMOVE, 0, MakePointLParam(5, 5), 0, {0, 0}};
        tip.RelayEvent(&m);
    };
    relay(&a);
    // One millisecond short of the 500 ms initial delay nothing may show yet.
    clock.Advance(499);
    EXPECT_EQ(tip.ShownText(), L"");
    clock.Advance(1);  // the initial delay
    EXPECT_EQ(tip.ShownText(), L"Fixed text");
    relay(&b);
    EXPECT_EQ(tip.ShownText(), L"");  // moving to another tool pops the tip
    clock.Advance(100);  // a tip was showing: the shorter delay
    EXPECT_EQ(tip.ShownText(), L"Asked text");
    // A button press over the tool takes the tip down at once, without any time passing.
    MSG click{b.m_hWnd, WM_LBUTTONDOWN, 0, 0, 0, {0, 0}};
    tip.RelayEvent(&click);
    EXPECT_EQ(tip.ShownText(), L"");
    relay(&a);
    clock.Advance(500);
    EXPECT_EQ(tip.ShownText(), L"Fixed text");
    clock.Advance(5000);  // shown long enough
    EXPECT_EQ(tip.ShownText(), L"");
    // The tool with fixed text does not ask for any; the other one asks once, before its tip
    // shows. Each of the three shows has its pop: by moving on, by the click and by the time
    // running out.
    EXPECT_EQ(codes, (std::vector<UINT>{TTN_SHOW, TTN_POP, TTN_GETDISPINFOW, TTN_SHOW, TTN_POP, TTN_SHOW, TTN_POP}));
    tip.DestroyWindow();
}

}  // namespace

namespace {

TEST_F(Host, ProgressBarsClampAndStepWithinTheirRange) {
    CProgressCtrl bar;
    ASSERT_TRUE(bar.Create(WS_VISIBLE | PBS_SMOOTH, {0, 0, 200, 20}, &top, 90));
    int lo = -1, hi = -1;
    bar.GetRange(lo, hi);
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(0, 100));
    bar.SetRange32(0, 3000);
    struct Case {
        // Values outside the range stop at its ends. The last case leaves the bar at 0, which the
        // next check expects as the previous position.
        int set, expect;
    } cases[] = {{1500, 1500}, {-5, 0}, {3001, 3000}, {0, 0}};
    for (const Case& c : cases) {
        bar.SetPos(c.set);
        EXPECT_EQ(bar.GetPos(), c.expect) << c.set;
        // The Qt widget must hold the same value, not just the number GetPos returns.
        EXPECT_EQ(static_cast<QProgressBar*>(bar.GetWidget())->value(), c.expect);
    }
    EXPECT_EQ(bar.SetPos(10), 0);  // the previous position
    bar.SetStep(1000);
    // StepIt returns the position before the step, 10, and moves on to 10 + 1000 = 1010.
    EXPECT_EQ(bar.StepIt(), 10);
    EXPECT_EQ(bar.GetPos(), 1010);
    bar.SetPos(2500);
    // 2500 + 1000 = 3500 is 500 past the end of 3000, and the bar goes on from 500.
    bar.StepIt();  // past the end: from the beginning again
    EXPECT_EQ(bar.GetPos(), 500);
    // Unlike a step, an offset does not wrap: 500 - 1000 stops at 0. The return value is again the
    // old position.
    EXPECT_EQ(bar.OffsetPos(-1000), 500);
    EXPECT_EQ(bar.GetPos(), 0);
    EXPECT_EQ(bar.SetState(PBST_ERROR), PBST_NORMAL);
    // The old state is returned even for a refused value, so the return does not tell whether the
    // call took effect; GetState does.
    EXPECT_EQ(bar.SetState(42), PBST_ERROR);  // unknown states are ignored
    EXPECT_EQ(bar.GetState(), PBST_ERROR);
    // The chunk is drawn in the state's colour: red for an error.
    bar.SetPos(3000);
    const QImage shot = bar.GetWidget()->grab().toImage();
    const QColor mid = shot.pixelColor(100, 10);
    // The margin of 60 rules out greys, where red and green are about equal, and a green chunk.
    EXPECT_GT(mid.red(), mid.green() + 60) << mid.name().toStdString();
    EXPECT_TRUE(Log().empty());  // a progress bar reports nothing
}

TEST_F(Host, TabsReportTheUsersChangeAndLetTheParentRefuseIt) {
    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_VISIBLE | TCS_FOCUSONBUTTONDOWN, {0, 0, 300, 200}, &top, 91));
    EXPECT_EQ(tabs.GetCurSel(), -1);
    EXPECT_EQ(tabs.InsertItem(0, L"Shot"), 0);
    EXPECT_EQ(tabs.InsertItem(1, L"Description"), 1);
    EXPECT_EQ(tabs.GetItemCount(), 2);
    // The first tab inserted becomes the selected one by itself, without a notification.
    EXPECT_EQ(tabs.GetCurSel(), 0);
    // SetCurSel returns the tab selected before, here 0; an index out of range gives -1.
    EXPECT_EQ(tabs.SetCurSel(1), 0);
    EXPECT_EQ(tabs.SetCurSel(5), -1);
    EXPECT_TRUE(Log().empty());  // the program's changes are silent
    RECT item{};
    ASSERT_TRUE(tabs.GetItemRect(0, &item));
    RECT area{0, 0, 300, 200};
    // FALSE turns the control's rectangle into the page area and TRUE turns a page area back, so
    // the two calls together must give the original top and right edge.
    tabs.AdjustRect(FALSE, &area);
    EXPECT_GE(area.top, item.bottom);  // the pages go below the tabs
    RECT back = area;
    tabs.AdjustRect(TRUE, &back);
    EXPECT_EQ(back.top, 0);
    EXPECT_EQ(back.right, 300);

    const std::string changing = "NOTIFY 91 " + std::to_string(static_cast<int>(TCN_SELCHANGING));
    const std::string changed = "NOTIFY 91 " + std::to_string(static_cast<int>(TCN_SELCHANGE));
    // Real clicks have to go to the tab bar inside the control's widget, because SetCurSel reports
    // nothing.
    QTabBar* bar = tabs.GetWidget()->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    // -2 differs from any tab index and from the -1 for no selection, so it shows if the question
    // never came.
    int seen_during_changing = -2;
    top.on[WM_NOTIFY] = [&](WPARAM, LPARAM lp) {
        const auto* h = reinterpret_cast<const NMHDR*>(lp);
        // The tab is read inside the notification, since the order of question and switch can be
        // seen only there.
        if (h->code == TCN_SELCHANGING) seen_during_changing = tabs.GetCurSel();
        Log().back() = "NOTIFY " + std::to_string(h->idFrom) + " " + std::to_string(static_cast<int>(h->code));
    };
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(Log(), (std::vector<std::string>{changing, changed}));
    EXPECT_EQ(seen_during_changing, 1);  // asked while the old tab still shows
    EXPECT_EQ(tabs.GetCurSel(), 0);

    Log().clear();
    // A nonzero answer to TCN_SELCHANGING keeps the old tab; TCN_SELCHANGE must then not follow.
    top.answer[WM_NOTIFY] = TRUE;  // refuse
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(Log(), std::vector<std::string>{changing});
    EXPECT_EQ(tabs.GetCurSel(), 0);
    // Takes the refusal back before the deletions, which change the selection too.
    top.answer.erase(WM_NOTIFY);
    EXPECT_TRUE(tabs.DeleteItem(0));
    // One tab is left at this point, so index 3 is out of range and nothing is deleted.
    EXPECT_FALSE(tabs.DeleteItem(3));
    EXPECT_TRUE(tabs.DeleteAllItems());
    EXPECT_EQ(tabs.GetItemCount(), 0);
}

}  // namespace
