// The HTML window over a local tip page: what it renders (a table, a rule, a picture), the
// commands its act:// links send, links that leave our pages, web links handed to the
// desktop's browser through xdg-open, failed navigations, the notices, the zoom and the
// wheel it never takes. Links are clicked where they are drawn.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextTable>
#include <QWheelEvent>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/window/ui_loop.h"
#include "tests/support/read_file.h"
#include "ui/controls/html_wnd.h"
#include "ui/controls/tests/html_page.h"
#include "ui/framework/base_dialog.h"

namespace fs = std::filesystem;

namespace {

using LVCTRL::CHtmlWnd;

// The page's parent: records the notices.
class Host : public LVCTRL::CBaseDialog {
public:
    Host() : CBaseDialog(1000, nullptr) {}
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> actions;
    std::vector<int> errors;
    int complete = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == LVCTRL::WM_LV_HTML_ACTION) {
            const auto* parameter = reinterpret_cast<const wchar_t*>(lParam);
            actions.emplace_back(reinterpret_cast<const wchar_t*>(wParam),
                                 parameter ? std::optional<std::wstring>(parameter) : std::nullopt);
            return 0;
        }
        if (message == LVCTRL::WM_LV_HTML_COMPLETE) ++complete;
        if (message == LVCTRL::WM_LV_HTML_STATE) errors.push_back(static_cast<int>(wParam));
        return CBaseDialog::WindowProc(message, wParam, lParam);
    }
};

// A tip page as the help dialog writes it, with links of every kind.
std::string TipPage(const std::string& extra = "") {
    return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" /><title></title></head>"
           "<body style=\"margin: 4px; font-family: Segoe UI; font-size: 14px\">"
           "<table width=\"100%\" style=\"font-size: 16px; font-weight: bold\"><tr>"
           "<td width=\"26px\"><img src=\"help_tip.png\" border=\"0\" /></td>"
           "<td>Did you know\u2026</td><td align=\"right\">3/17</td></tr></table>"
           "<hr style=\"margin: 0px\" /><div style=\"margin: 0px 6px\">"
           "<p>Press <a href=\"ACT://Save/File/\">save</a> or <a href=\"act://run\">run</a> or "
           "<a href=\"act://%20//\">nothing</a>.</p>"
           "<p><a href=\"tip_2.html\">next tip</a> <a href=\"../outside.html\">outside</a> "
           "<a href=\"https://example.com/guide?a=1&amp;b=two words\">guide</a></p>" +
           extra + "</div></body></html>";
}

class HtmlWnd : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("html_wnd_" + std::to_string(getpid()));
        fs::remove_all(root_);
        pages_ = root_ / "temp";
        fs::create_directories(pages_);
        fs::copy_file(std::string(LUMIVUE_SKIN_DIR) + "/icon_help_tip[96].png", pages_ / "help_tip.png");
        std::ofstream(pages_ / "tip_1.html") << TipPage();
        std::ofstream(pages_ / "tip_2.html") << "<html><body><p>The second tip.</p></body></html>";
        std::ofstream(root_ / "outside.html") << "<html><body><p>Not ours.</p></body></html>";
        ASSERT_TRUE(host_.Create(1000, nullptr));
        host_.MoveWindow(0, 0, 460, 260);
        host_.ShowWindow(SW_SHOW);
        ASSERT_TRUE(html_.Create(WS_VISIBLE, RECT{10, 10, 450, 250}, &host_, 1000));
        html_.NavigateNoHistory((pages_ / "tip_1.html").wstring().c_str());
        Pump();
    }
    void TearDown() override {
        html_.DestroyWindow();
        host_.DestroyWindow();
        fs::remove_all(root_);
    }
    static void Pump() {
        for (int i = 0; i < 5; ++i) platform::window::PumpMessages();
    }
    QTextBrowser* Browser() { return html_.Browser(); }
    void ClickLink(const QString& href) { ctest::ClickHtmlLink(html_, href); }
    std::wstring Source() { return Browser()->source().toLocalFile().toStdWString(); }

    fs::path root_, pages_;
    Host host_;
    CHtmlWnd html_;
};

TEST_F(HtmlWnd, ATipPageWithATableARuleAndAPictureRenders) {
    std::wstring name;
    html_.GetWindowText(name);
    EXPECT_EQ(name, L"HtmlWnd");
    EXPECT_EQ(html_.GetReadyState(), 4);
    EXPECT_GE(host_.complete, 1);
    QTextDocument* doc = Browser()->document();
    const ctest::HtmlShape shape = ctest::PageShape(html_);
    EXPECT_TRUE(shape.table);
    EXPECT_TRUE(shape.rule);
    const QVariant picture = doc->resource(QTextDocument::ImageResource, QUrl("help_tip.png"));
    EXPECT_TRUE(picture.isValid());
    // The picture's dark disc (16 pixels wide) fills the first cell, left of any text.
    const QImage shot = Browser()->viewport()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 26; ++x) dark += qGray(shot.pixel(x, y)) < 80;
    EXPECT_GT(dark, 120);
}

TEST_F(HtmlWnd, ActionLinksReachTheParent) {
    ClickLink("ACT://Save/File/");
    ClickLink("act://run");
    ASSERT_EQ(host_.actions.size(), 2u);
    EXPECT_EQ(host_.actions[0].first, L"save");
    EXPECT_EQ(host_.actions[0].second, std::optional<std::wstring>(L"file"));
    EXPECT_EQ(host_.actions[1].first, L"run");
    EXPECT_EQ(host_.actions[1].second, std::nullopt);
    // Nothing but blanks and slashes: an ordinary address, and none we show.
    ClickLink("act://%20//");
    EXPECT_EQ(host_.actions.size(), 2u);
    EXPECT_EQ(host_.errors, std::vector<int>{LVCTRL::HTML_ERROR_UNKNOWN_PROTOCOL});
    EXPECT_EQ(Source(), (pages_ / "tip_1.html").wstring());
    // The owner may send one too.
    html_.NavigateNoHistory(L"act:// Export/Jpeg ");
    EXPECT_EQ(host_.actions.back(), std::make_pair(std::wstring(L"export"), std::optional<std::wstring>(L"jpeg")));
}

TEST_F(HtmlWnd, OnlyOurOwnPagesShowInside) {
    ClickLink("../outside.html");
    EXPECT_EQ(host_.errors, std::vector<int>{LVCTRL::HTML_ERROR_ACCESS_DENIED});
    EXPECT_EQ(Source(), (pages_ / "tip_1.html").wstring());
    // A link made to lead out through a symbolic link is refused as well.
    fs::create_symlink(root_ / "outside.html", pages_ / "link.html");
    std::ofstream(pages_ / "tip_3.html") << TipPage("<a href=\"link.html\">link</a>");
    html_.NavigateNoHistory((pages_ / "tip_3.html").wstring().c_str());
    Pump();
    ClickLink("link.html");
    EXPECT_EQ(host_.errors.back(), LVCTRL::HTML_ERROR_ACCESS_DENIED);
    ClickLink("tip_2.html");
    EXPECT_EQ(Source(), (pages_ / "tip_2.html").wstring());
    EXPECT_NE(Browser()->toPlainText().indexOf("second tip"), -1);
    // Addresses of no kind we show, and pages that are not there, fail with their codes.
    html_.NavigateNoHistory(L"ftp://example.com/page.html");
    Pump();
    EXPECT_EQ(host_.errors.back(), LVCTRL::HTML_ERROR_UNKNOWN_PROTOCOL);
    html_.NavigateNoHistory((root_ / "missing.html").wstring().c_str());
    Pump();
    EXPECT_EQ(host_.errors.back(), LVCTRL::HTML_ERROR_NOT_FOUND);
    EXPECT_EQ(html_.navigation_error, LVCTRL::HTML_ERROR_NOT_FOUND);
    EXPECT_EQ(html_.GetReadyState(), 0);
    // A picture outside the page's folder is not read.
    fs::copy_file(pages_ / "help_tip.png", root_ / "outside.png");
    std::ofstream(pages_ / "tip_4.html") << "<html><body><img src=\"../outside.png\" /></body></html>";
    html_.NavigateNoHistory((pages_ / "tip_4.html").wstring().c_str());
    EXPECT_EQ(html_.GetReadyState(), 4);
    const QVariant outside = Browser()->document()->resource(QTextDocument::ImageResource, QUrl("../outside.png"));
    EXPECT_TRUE(outside.toByteArray().isEmpty());
}

TEST_F(HtmlWnd, WebLinksOpenInTheDesktopBrowser) {
    // A stand-in xdg-open that writes its arguments, one a line.
    const fs::path bin = root_ / "bin", record = root_ / "xdg-open.args";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nPATH=/usr/bin:/bin\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                           record.string() + ".part\"\nmv \"" + record.string() + ".part\" \"" +
                                           record.string() + "\"\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", bin.c_str(), 1);
    ClickLink("https://example.com/guide?a=1&b=two words");
    setenv("PATH", saved_path.c_str(), 1);
    for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(record));
    EXPECT_EQ(ReadFile(record), "https://example.com/guide?a=1&b=two%20words\n");
    // The view stays on our page.
    EXPECT_EQ(Source(), (pages_ / "tip_1.html").wstring());
    EXPECT_TRUE(host_.errors.empty());
}

TEST_F(HtmlWnd, NoticesZoomAndTheWheel) {
    // The timer sees the page complete: a second notice, and the zoom of the parent's DPI.
    for (int i = 0; i < 500 && html_.ready_state != 4; ++i) {
        platform::window::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Pump();
    EXPECT_EQ(html_.ready_state, 4);
    EXPECT_EQ(host_.complete, 2);  // from the page, and from the timer
    struct Case {
        UINT dpi;
        int zoom;
    } cases[] = {{72, 100}, {96, 100}, {120, 125}, {144, 150}, {192, 200}};
    for (const Case& c : cases) {
        host_.dpi_context.dpi_x = c.dpi;
        html_.ApplyZoom();
        EXPECT_EQ(html_.GetZoom(), c.zoom) << c.dpi;
        // The page is laid out in the view's width at 96 DPI.
        EXPECT_EQ(Browser()->lineWrapColumnOrWidth(), static_cast<int>(Browser()->viewport()->width() * 100 / c.zoom));
    }
    // At 150 percent a click still finds its link.
    ClickLink("act://run");
    EXPECT_EQ(host_.actions.back().first, L"run");
    // A long page does not scroll by the wheel.
    std::string lines;
    for (int i = 0; i < 200; ++i) lines += "<p>line</p>";
    std::ofstream(pages_ / "long.html") << "<html><body>" << lines << "</body></html>";
    html_.NavigateNoHistory((pages_ / "long.html").wstring().c_str());
    Pump();
    ASSERT_GT(Browser()->verticalScrollBar()->maximum(), 0);
    QWidget* viewport = Browser()->viewport();
    QWheelEvent wheel(QPointF(50, 50), QPointF(viewport->mapToGlobal(QPoint(50, 50))), QPoint(), QPoint(0, -360),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_EQ(Browser()->verticalScrollBar()->value(), 0);
}

}  // namespace
