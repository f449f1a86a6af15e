// The font picker: every installed family listed, the popup's rows and placement, keys,
// type-ahead (on the manual timer clock) and what Enter, Esc and a click choose.
#include <QFontDatabase>
#include <QStringList>

#include "platform/window/monitors.h"
#include "ui/controls/font_combo.h"
#include "ui/controls/panel_support.h"
#include "ui/controls/tests/control_host.h"

namespace {

using namespace ctest;

// Fixture with the picker on the host's panel. The tests set and read the combo's fields directly,
// and send keys and clicks to the real widgets.
class FontPicker : public Host {
public:
    LVCTRL::CFontComboBox combo;
    void SetUp() override {
        Open(96, {400, 200});
        ASSERT_TRUE(combo.Create({150, 10, 390, 30}, &panel, 66));
        // Drops what creating the controls logged, so a test counts only its own messages.
        Log().clear();
    }
    // Replaces the installed families with a known list, so rows and widths do not depend on the
    // machine. measured_dpi is set to 0, which no real DPI equals, before the names are measured
    // anew. The field's text is not touched here; ApplySelection is called where a test needs the
    // choice applied.
    void UseNames(std::vector<std::wstring> names) {
        combo.groups.assign(1, std::move(names));
        combo.selected_group = 0;
        combo.selected_index = 0;
        combo.measured_dpi = 0;
        combo.MeasureNames();
    }
    // Opens the popup as a user would, by a click on the field. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    void OpenPopup() {
        wtest::Press(combo.GetWidget(), {5, 5});
        wtest::Release(combo.GetWidget(), {5, 5});
        ASSERT_TRUE(combo.popup.m_hWnd);
    }
    QWidget* List() { return combo.popup.list.GetWidget(); }
    RECT PopupRect() {
        RECT r{};
        combo.popup.GetWindowRect(&r);
        return r;
    }
};

TEST_F(FontPicker, ListsEveryInstalledFamily) {
    // The order counts too: the vectors are compared element by element, with empty family names
    // left out.
    std::vector<std::wstring> installed;
    for (const QString& f : QFontDatabase::families())
        if (!f.isEmpty()) installed.push_back(f.toStdWString());
    ASSERT_FALSE(installed.empty());
    ASSERT_EQ(combo.groups.size(), 1u);
    EXPECT_EQ(combo.groups[0], installed);
    EXPECT_GT(combo.widest_name, 0);
}

TEST_F(FontPicker, ThePopupShowsUpToTenRows) {
    ThemeFontSet* fs = GetThemeFontSet(96, 96);
    const int row = 24;
    // Below ten names the popup is as tall as its list, and beyond that it stops growing: 2 + 24 *
    // 3 = 74 pixels for three names, 2 + 24 * 10 = 242 for two hundred.
    struct Case {
        int names, rows;
    } cases[] = {{3, 3}, {200, 10}};
    for (const Case& c : cases) {
        std::vector<std::wstring> names;
        for (int i = 0; i < c.names; ++i) names.push_back(L"DejaVu Sans " + std::to_wstring(i));
        UseNames(names);
        OpenPopup();
        const RECT r = PopupRect();
        EXPECT_EQ(r.bottom - r.top, 2 + row * c.rows) << c.names;
        EXPECT_EQ(r.right - r.left, combo.widest_name + fs->metrics[5] + fs->metrics[2] + fs->metrics[1] + 2);
        RECT field{};
        combo.GetWindowRect(&field);
        EXPECT_EQ(r.right, field.right);
        EXPECT_EQ(r.top, field.bottom);
        // The scroll range covers all the names and not just the visible rows: 24 * 200 = 4800,
        // with a constant 12 on top.
        EXPECT_EQ(combo.popup.scroll.scroll_bar.total - 12, row * c.names);
        // Closed before the next case, so that its click opens a new popup for the new names.
        combo.popup.Close();
    }
}

TEST_F(FontPicker, NearTheBottomItOpensAboveAndNearTheLeftItAlignsLeft) {
    MONITORINFOEXW monitor{};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(top.m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT screen = monitor.rcMonitor;
    // Puts a window 60 pixels tall at the monitor's bottom left corner. Four rows need 2 + 4 * 24
    // = 98 pixels, which do not fit below the field. A popup wider than the 60 pixel field would
    // cross the monitor's left edge if it were aligned on the right.
    top.MoveWindow(screen.left, screen.bottom - 60, 400, 60);
    combo.MoveWindow(0, 10, 60, 20);
    UseNames({L"DejaVu Sans", L"DejaVu Serif", L"Liberation Mono", L"Liberation Sans"});
    OpenPopup();
    RECT field{}, r = PopupRect();
    combo.GetWindowRect(&field);
    EXPECT_EQ(r.bottom, field.top);
    EXPECT_EQ(r.left, field.left);
}

TEST_F(FontPicker, KeysAndTypeAheadMoveTheCurrentRow) {
    wtest::ManualTimerClock clock;
    UseNames({L"Andale", L"Arial", L"Arimo", L"Bitstream", L"Cantarell", L"Carlito", L"Cousine", L"DejaVu Sans",
              L"Droid", L"Noto", L"Open Sans", L"Ubuntu"});
    OpenPopup();
    LVCTRL::CFontPopupListChild& list = combo.popup.list;
    // The cases build on each other, each starting from the row the last one left, so their order
    // matters. "ari" stops at Arial, the first match, though Arimo fits too. Advancing the clock
    // by 500 ends the search text; without that, "co" would be added to "ari". Page Down from row
    // 5 is cut off at 11, and Page Up from there moves ten rows, to 1.
    struct Case {
        const char* name;
        std::function<void()> input;
        int row;
    } cases[] = {
        {"a, r, i quickly", [&] { QTest::keyClicks(List(), "ari"); }, 1},
        {"after a pause a new search", [&] { clock.Advance(500); wtest::Pump(); QTest::keyClicks(List(), "co"); }, 6},
        {"one letter again and again steps", [&] { clock.Advance(500); wtest::Pump(); QTest::keyClicks(List(), "cc"); }, 5},
        {"a letter no name begins with", [&] { clock.Advance(500); wtest::Pump(); QTest::keyClicks(List(), "z"); }, 5},
        {"Page Down", [&] { QTest::keyClick(List(), Qt::Key_PageDown); }, 11},
        {"Down at the end", [&] { QTest::keyClick(List(), Qt::Key_Down); }, 11},
        {"Page Up", [&] { QTest::keyClick(List(), Qt::Key_PageUp); }, 1},
        {"Home", [&] { QTest::keyClick(List(), Qt::Key_Home); }, 0},
        {"Up at the top", [&] { QTest::keyClick(List(), Qt::Key_Up); }, 0},
        {"End", [&] { QTest::keyClick(List(), Qt::Key_End); }, 11},
    };
    for (Case& c : cases) {
        c.input();
        EXPECT_EQ(list.current_row, c.row) << c.name;
    }
    // Twelve rows take 288 pixels and ten show in 240, so the list's own window has to move up
    // inside its parent, which makes its top negative.
    const RECT view = LVCTRL::RectInParent(&list);
    EXPECT_LT(view.top, 0) << "the last row is scrolled into view";
}

TEST_F(FontPicker, EnterChoosesEscKeepsAndTheCurrentChoiceIsNotRepeated) {
    UseNames({L"DejaVu Sans", L"DejaVu Serif", L"Liberation Mono"});
    // Makes row 0 the applied choice, so that Enter on it in the first case changes nothing and
    // sends no command. The log is cleared afterwards because applying may itself be logged.
    combo.ApplySelection();
    Log().clear();
    struct Case {
        const char* name;
        std::vector<Qt::Key> keys;
        int64_t selected;
        size_t commands;
    } cases[] = {
        {"Enter on the chosen row", {Qt::Key_Return}, 0, 0},
        {"Esc after moving", {Qt::Key_Down, Qt::Key_Escape}, 0, 0},
        {"Enter after moving", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, 2, 1},
    };
    // Esc must leave the selection at 0 for the third case to end on row 2, since the popup opens
    // on the selected row and two Downs follow.
    for (const Case& c : cases) {
        Log().clear();
        OpenPopup();
        for (Qt::Key k : c.keys) QTest::keyClick(List(), k);
        // Lets posted messages run before the popup and the log are checked.
        wtest::Pump();
        EXPECT_FALSE(combo.popup.m_hWnd) << c.name << ": closed";
        EXPECT_EQ(combo.selected_index, c.selected) << c.name;
        EXPECT_EQ(Entries().size(), c.commands) << c.name;
    }
    EXPECT_EQ(combo.GetWindowText(), L"Liberation Mono");
    OpenPopup();
    // y = 29 lies in the second row, which spans 24 to 47. The press alone chooses; no release is
    // sent.
    wtest::Press(List(), {20, 24 + 5});
    wtest::Pump();
    EXPECT_FALSE(combo.popup.m_hWnd);
    EXPECT_EQ(combo.selected_index, 1);
}

// Each row's name is drawn in its own face: a monospaced family's name is as wide as that
// face makes it, not as the theme's font would (the text ink measured in the grabbed rows).
TEST_F(FontPicker, EachNameIsDrawnInItsOwnFace) {
    const std::wstring mono = L"DejaVu Sans Mono";
    if (!QFontDatabase::families().contains(QString::fromStdWString(mono))) GTEST_SKIP() << "no DejaVu Sans Mono";
    UseNames({L"Sans", mono});
    combo.selected_index = 0;  // the mono row is drawn plainly, not as the current one
    combo.widest_name = 400;   // room for the name in either face
    OpenPopup();
    QWidget* list = List();
    list->repaint();
    const QImage shot = list->grab().toImage();
    ThemeFontSet* fs = GetThemeFontSet(96, 96);
    const int row = 24, left = fs->metrics[5];
    // The ink's right end in the mono row: the last column holding a light text pixel.
    int ink_right = -1;
    // Columns run left to right, so the last hit is the rightmost. Two pixels at the top and
    // bottom of the row are left out, which keeps neighbouring rows from counting as ink.
    for (int x = 0; x < shot.width(); ++x)
        for (int y = row + 2; y < 2 * row - 2; ++y)
            if (qGray(shot.pixel(x, y)) > 150) ink_right = x;
    ASSERT_GT(ink_right, left);
    // lfHeight is negative when it gives the character height, so its absolute value serves below
    // as the font size for the layout. Both faces are thus measured at the same size.
    LOGFONTW lf{};
    fs->gdi_fonts[2].GetLogFont(&lf);
    const auto width_in = [&](const std::shared_ptr<platform::paint::DWriteTextFormat>& format) {
        // The layout is 1000 wide so that the name stays on one line and its width is that of the
        // whole text.
        std::unique_ptr<platform::paint::DWriteTextLayout> layout;
        EXPECT_TRUE(SUCCEEDED(platform::paint::DWriteTextLayout::Create(mono, *format, 1000, 100, &layout)));
        DWRITE_TEXT_METRICS m{};
        layout->GetMetrics(&m);
        return m.width;
    };
    std::shared_ptr<platform::paint::DWriteTextFormat> own;
    ASSERT_TRUE(SUCCEEDED(platform::paint::DWriteTextFormat::Create(mono, 400, DWRITE_FONT_STYLE_NORMAL, 5,
                                                                    static_cast<float>(std::abs(lf.lfHeight)), &own)));
    const float own_width = width_in(own), theme_width = width_in(fs->text_formats[2]);
    // The widths must differ by more than 10 pixels while the check below allows 4, so a name
    // drawn in the theme's font could not pass. The tolerance is for the gap between the ink's
    // edge and the text's advance width.
    ASSERT_GT(own_width - theme_width, 10.0f) << "the two faces must differ for this probe";
    EXPECT_NEAR(ink_right - left, own_width, 4.0f);
}

}  // namespace
