// The help and tips dialog: a tip page with its table, rule and picture; tips escaped and
// their pages written anew each time; next and previous (buttons, and act:// links of our
// own page) wrapping round; the first start's first tip; the links and the follow button;
// the start-up switch; opening from a parent (created once, shown again centred).
#include "app/dialogs/help_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>
#include <QTextBrowser>
#include <QTextTable>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/dialogs/web_pages.h"
#include "platform/window/native_path.h"
#include "platform/window/resource_folder.h"
#include "platform/window/ui_loop.h"
#include "tests/support/read_file.h"
#include "ui/controls/tests/html_page.h"
#include "ui/controls/tests/modal_script.h"
#include "ui/framework/d2d_window.h"

namespace fs = std::filesystem;

namespace {

using LVCTRL::CHelpDlg;

// Gives each test an owner window, a folder of its own for the tip pages and a list that collects
// the addresses the dialog opens. The dialog gets pointers to the owner, the pages and the
// start-up flag, so tests can watch its effects from outside.
class HelpDialog : public ::testing::Test {
protected:
    void SetUp() override {
        platform::window::SetResourceFolder(platform::window::WideFromNativePath(LUMIVUE_SKIN_DIR));
        // The process id keeps test processes running side by side out of each other's folder. The
        // folder is cleared first in case an earlier process with the same id left one.
        temp_ = fs::temp_directory_path() / ("help_dialog_" + std::to_string(getpid()));
        fs::remove_all(temp_);
        fs::create_directories(temp_);
        // Stands in for the browser: the address is noted and reported as opened, so no real page
        // is started.
        pages_.opener = [this](const std::string& address) {
            opened_.push_back(address);
            return true;
        };
        ASSERT_TRUE(owner_.CreateWnd(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 1000, 800}, L"owner", nullptr, 0));
    }
    void TearDown() override {
        // The dialog may not exist if a test stopped early. It goes before its owner, and the
        // folder with its pages goes last.
        if (dialog_) dialog_->DestroyWindow();
        owner_.DestroyWindow();
        fs::remove_all(temp_);
    }
    // Handling one message can queue another, so a single round might stop before the window has
    // settled.
    static void Pump() {
        for (int i = 0; i < 5; ++i) platform::window::PumpMessages();
    }
    // Without tips the dialog's own Open does everything. With tips the window is created first,
    // its list is replaced, and only then is it shown, since the first showing picks the tip.
    CHelpDlg& Open(int start_count, std::vector<std::wstring> tips = {}) {
        dialog_ = std::make_unique<CHelpDlg>(&owner_, &pages_, temp_.wstring(), start_count, &show_at_startup_);
        if (!tips.empty()) {
            // Tips of the test's own, set before the first showing picks one.
            EXPECT_TRUE(dialog_->Create(1000, &owner_));
            dialog_->tips = std::move(tips);
            // last is the index of the final tip, so it must be changed along with the list: 17
            // tips give 16. Stepping back from the first tip lands there.
            dialog_->last = static_cast<int>(dialog_->tips.size()) - 1;
            dialog_->ShowWindow(SW_SHOW);
        } else {
            dialog_->Open();
        }
        Pump();
        return *dialog_;
    }
    QTextBrowser* Browser() { return dialog_->html.Browser(); }
    std::string Text() { return Browser()->toPlainText().toStdString(); }
    void ClickLink(const QString& href) { ctest::ClickHtmlLink(dialog_->html, href); }

    fs::path temp_;
    LVCTRL::CWebPages pages_{L"https://example.org", L"lumivue", L"5.10.5", L""};
    std::vector<std::string> opened_;
    // The dialog writes its check box through a pointer to this flag, so a test sets it before
    // Open and reads it after a click.
    bool show_at_startup_ = true;
    LVCTRL::CD2DBaseWnd owner_;
    // Declared last so that it is destroyed first, as it holds pointers to the members above.
    std::unique_ptr<CHelpDlg> dialog_;
};

TEST_F(HelpDialog, TheFirstStartShowsTheFirstTipPage) {
    CHelpDlg& dialog = Open(1);
    ASSERT_GT(dialog.tips.size(), 1u);
    // current counts from 0, while the page's file name and the number shown on it count from 1:
    // index 0 is tip_1.html and "1/".
    EXPECT_EQ(dialog.current, 0);
    EXPECT_EQ(dialog.GetWindowText(), L"Help");
    // 4 is the browser's ready state for a completely loaded page.
    EXPECT_EQ(dialog.html.GetReadyState(), 4);
    EXPECT_TRUE(fs::exists(temp_ / "tip_1.html"));
    // The picture is put beside the page, where the page's relative address for it can be
    // resolved.
    EXPECT_TRUE(fs::exists(temp_ / "help_tip.png"));
    // A table with the picture, the index, a rule, and the tip.
    QTextDocument* doc = Browser()->document();
    const ctest::HtmlShape shape = ctest::PageShape(dialog.html);
    EXPECT_TRUE(shape.table);
    EXPECT_TRUE(shape.rule);
    EXPECT_TRUE(doc->resource(QTextDocument::ImageResource, QUrl("help_tip.png")).isValid());
    EXPECT_NE(Text().find("Did you know"), std::string::npos);
    EXPECT_NE(Text().find("1/" + std::to_string(dialog.tips.size())), std::string::npos);
    EXPECT_NE(Text().find("non-destructive"), std::string::npos);
}

TEST_F(HelpDialog, TipsAreTextAndTheirPagesAreWrittenAnew) {
    // A page an older run left with other content is replaced, not shown.
    std::ofstream(temp_ / "tip_1.html") << "<html><body><a href=\"act://tip/next\">stale</a></body></html>";
    // The tip holds everything that HTML would treat specially: tags, an ampersand, quotes and a
    // line break. The reader must see the characters themselves.
    CHelpDlg& dialog = Open(1, {L"Use <b>bold</b> & \"quotes\"\non two lines", L"second"});
    EXPECT_EQ(Text().find("stale"), std::string::npos);
    EXPECT_NE(Text().find("Use <b>bold</b> & \"quotes\""), std::string::npos) << Text();
    EXPECT_NE(Text().find("on two lines"), std::string::npos);
    const std::string page = ReadFile(temp_ / "tip_1.html");
    // MakeTipPage is given the raw tip, so the escaping happens inside it and callers must not
    // escape beforehand. "<b>" comes out as "&lt;b&gt;" and the line break as "<br />".
    EXPECT_EQ(page, LVCTRL::MakeTipPage(L"Did you know\u2026", L"1/2", dialog.tips[0]));
    EXPECT_NE(page.find("Use &lt;b&gt;bold&lt;/b&gt; &amp; &quot;quotes&quot;<br />on two lines"), std::string::npos);
}

TEST_F(HelpDialog, NextAndPreviousWrapRound) {
    std::vector<std::wstring> tips;
    // The full stop ends the number, so a search for "tip number 1." does not also match tip 17.
    for (int i = 1; i <= 17; ++i) tips.push_back(L"tip number " + std::to_wstring(i) + L".");
    CHelpDlg& dialog = Open(1, tips);
    ASSERT_EQ(dialog.current, 0);
    struct Step {
        const char* how;  // "next", "previous": the buttons; "act:..." an action link of the page
        int index;
    } steps[] = {
        {"previous", 16}, {"next", 0}, {"next", 1}, {"next", 2}, {"next", 3}, {"next", 4},
        {"act://tip/next", 5}, {"act://tip/previous", 4}, {"act://tip/previous", 3},
    };
    // The steps run on one dialog, each from where the last one ended. From 0, previous wraps to
    // 16 and next wraps back to 0; four more reach 4, then the links go to 5, 4 and 3.
    for (const Step& s : steps) {
        const std::string how = s.how;
        if (how == "next") ctest::Click(dialog.next_button);
        else if (how == "previous") ctest::Click(dialog.previous_button);
        else ClickLink(QString::fromStdString(how));
        Pump();
        EXPECT_EQ(dialog.current, s.index) << how;
        EXPECT_NE(Text().find("tip number " + std::to_string(s.index + 1) + "."), std::string::npos) << Text();
    }
    // Moves from index 3 to 4, which the page shows as "5/17".
    ctest::Click(dialog.next_button);
    EXPECT_NE(Text().find("5/17"), std::string::npos) << Text();
    // Nothing happens for an action that is not ours.
    dialog.html.NavigateNoHistory(L"act://tip/last");
    // Both parts of the address count: an unknown command for tips and a known command under
    // another name are ignored alike, and the index stays at 4.
    dialog.html.NavigateNoHistory(L"act://other/next");
    EXPECT_EQ(dialog.current, 4);
}

TEST_F(HelpDialog, WithoutTipsNothingIsShown) {
    CHelpDlg& dialog = Open(1);
    const int before = dialog.current;
    dialog.tips.clear();
    // An empty list goes with -1, the same size minus one as for a filled list.
    dialog.last = -1;
    // Removed so that a page written by either of the two calls below would be noticed.
    fs::remove(temp_ / "tip_1.html");
    ctest::Click(dialog.next_button);
    // Called directly as well, because index 0 is already out of range in an empty list.
    dialog.ShowTip(0);
    EXPECT_EQ(dialog.current, before);
    EXPECT_FALSE(fs::exists(temp_ / "tip_1.html"));
}

TEST_F(HelpDialog, LinksOpenTheirPagesAndTheDialogStays) {
    CHelpDlg& dialog = Open(2);
    // The addresses are compared as an ordered list, so the order of the clicks must match the
    // order of the targets below.
    for (CWnd* link : std::initializer_list<CWnd*>{&dialog.links[0], &dialog.links[1], &dialog.links[2],
                                                    &dialog.links[3], &dialog.links[4], &dialog.follow_button})
        ctest::Click(*link);
    // Site, product and version come from the fixture's pages_; only the target differs from link
    // to link, and some targets bring a further parameter of their own.
    const std::string base = "https://example.org/visit-from-product.php?product=lumivue&ver=5.10.5&target=";
    EXPECT_EQ(opened_, (std::vector<std::string>{base + "quick_start", base + "help", base + "tutorial",
                                                 base + "help&section=shortcuts", base + "contact",
                                                 base + "follow&platform=facebook"}));
    EXPECT_TRUE(dialog.IsWindowVisible());
}

TEST_F(HelpDialog, TheCheckBoxIsTheStartUpSetting) {
    show_at_startup_ = false;
    CHelpDlg& dialog = Open(3);
    // The box says the opposite of the flag: it is checked when the dialog is not to be shown.
    // Flag false gives a checked box, one click turns the flag to true and the next back to false.
    EXPECT_EQ(dialog.dont_show.GetCheck(), BST_CHECKED);
    EXPECT_NE(dialog.dont_show.GetWindowText().find(L"[F1]"), std::wstring::npos);
    ctest::Click(dialog.dont_show);
    EXPECT_TRUE(show_at_startup_);
    ctest::Click(dialog.dont_show);
    EXPECT_FALSE(show_at_startup_);
}

TEST_F(HelpDialog, OpeningAgainShowsTheSameDialogCentred) {
    CHelpDlg& dialog = Open(5);
    // Kept to prove later that the window was hidden and shown again, not destroyed and made anew.
    const HWND window = dialog.m_hWnd;
    EXPECT_TRUE(dialog.IsWindowVisible());
    // After the first start the tip is not fixed, so only its range is checked.
    EXPECT_GE(dialog.current, 0);
    EXPECT_LE(dialog.current, dialog.last);
    // Escape hides it; F1 brings the same window back over the centre of its owner.
    QTest::keyClick(dialog.GetFrameWidget(), Qt::Key_Escape);
    Pump();
    EXPECT_FALSE(dialog.IsWindowVisible());
    owner_.MoveWindow(0, 0, 600, 500);  // inside the screen, off its centre
    dialog.Open();
    Pump();
    EXPECT_EQ(dialog.m_hWnd, window);
    EXPECT_TRUE(dialog.IsWindowVisible());
    RECT d{}, o{};
    dialog.GetWindowRect(&d);
    owner_.GetWindowRect(&o);
    // The midpoints are compared, not the edges, as the two windows differ in size. An owner at 0,
    // 0 of 600 x 500 has its centre near 300, 250; the vertical check allows more difference.
    EXPECT_NEAR((d.left + d.right) / 2, (o.left + o.right) / 2, 20);
    EXPECT_NEAR((d.top + d.bottom) / 2, (o.top + o.bottom) / 2, 40);
    // The layout: the view inside the tips box, the links right of it, at least 400 px of tips.
    RECT view{}, client{};
    dialog.html.GetWindowRect(&view);
    // GetWindowRect gives screen coordinates. They are turned into the dialog's own, so the
    // offsets of 16 and 24 hold wherever the dialog was centred.
    dialog.ScreenToClient(&view);
    dialog.GetClientRect(&client);
    EXPECT_EQ(view.left, 16);
    EXPECT_EQ(view.top, 24);
    // The view starts at 16, so a width of at least 384 puts its right edge at 400 or beyond.
    EXPECT_GE(view.right - view.left, 400 - 16);
    RECT link{};
    dialog.links[0].GetWindowRect(&link);
    dialog.ScreenToClient(&link);
    EXPECT_GT(link.left, view.right);
    EXPECT_LE(link.right, client.right);
}

}  // namespace
