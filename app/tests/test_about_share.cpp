// The about box (version and rights lines, links that keep it open, a click on the picture
// that closes it, its borderless 409 x 272 layout) and the share prompt's states: which
// choice ends it how, and that "shared" needs a browser that started.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "app/dialogs/about_dialog.h"
#include "app/dialogs/share_dialog.h"
#include "app/dialogs/web_pages.h"
#include "platform/window/native_path.h"
#include "platform/window/resource_folder.h"
#include "platform/window/ui_loop.h"
#include "ui/controls/tests/modal_script.h"
#include "ui/framework/d2d_window.h"

namespace {

using ctest::Click;
using ctest::ModalScript;
using ctest::On;

// Gives the dialogs a visible owner window and a page opener that records addresses instead of
// starting a browser, so a test can check what was opened and in which order.
class AppDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        platform::window::SetResourceFolder(platform::window::WideFromNativePath(LUMIVUE_SKIN_DIR));
        // The address is recorded before the outcome is returned, so a browser that fails to start
        // still leaves its entry in opened_. The flag is read at each call, which lets a test
        // change it after SetUp.
        pages_.opener = [this](const std::string& address) {
            opened_.push_back(address);
            return browser_starts_;
        };
        ASSERT_TRUE(owner_.CreateWnd(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 1000, 800}, L"owner", nullptr, 0));
    }
    void TearDown() override { owner_.DestroyWindow(); }
    // The child's rectangle in its parent's client coordinates: GetWindowRect gives screen
    // coordinates, so the layout checks do not depend on where the dialog opened. The child must
    // have a parent.
    static RECT InParent(CWnd& child) {
        RECT r{};
        child.GetWindowRect(&r);
        child.GetParent()->ScreenToClient(&r);
        return r;
    }

    LVCTRL::CWebPages pages_{L"https://example.org", L"lumivue", L"5.10.5", L""};
    std::vector<std::string> opened_;
    bool browser_starts_ = true;
    LVCTRL::CD2DBaseWnd owner_;
};

// The common start of each expected address, built from the site, product and version given to
// pages_; the tests append the target and any platform.
const std::string kBase = "https://example.org/visit-from-product.php?product=lumivue&ver=5.10.5&target=";

// Equal years give a single year, and so does a current year before the first; only a later one
// gives a range.
TEST(AboutRights, YearsRunToTheCurrentYear) {
    EXPECT_EQ(LVCTRL::RightsYears(2014, 2014), L"2014");
    EXPECT_EQ(LVCTRL::RightsYears(2014, 2013), L"2014");  // a clock set back
    EXPECT_EQ(LVCTRL::RightsYears(2014, 2026), L"2014-2026");
}

TEST_F(AppDialogs, AboutShowsTheVersionAndKeepsOpenForItsLinks) {
    LVCTRL::CAboutDlg about(&owner_, &pages_, L"ZN Lumivue", L"5.10.5", 2014);
    // Fixed so that the expected 2014-2026 does not change with the machine's clock.
    about.current_year = 2026;
    // The script has to be in place before DoModal, which does not return until the dialog has
    // closed; the checks therefore run inside the handler.
    ModalScript script({On<LVCTRL::CAboutDlg>([this](LVCTRL::CAboutDlg& d) {
        EXPECT_EQ(d.version_line, L"Version: 5.10.5 - 64-bit");
        EXPECT_NE(d.rights_line.find(L"2014-2026"), std::wstring::npos);
        EXPECT_TRUE(d.GetFrameWidget()->windowFlags() & Qt::FramelessWindowHint);
        RECT client{};
        d.GetClientRect(&client);
        EXPECT_EQ(client.right, 409);
        EXPECT_EQ(client.bottom, 272);
        // With the client 409 wide, the button's left of 375 plus its width of 24 ends at 399, the
        // same right edge as the contact link, leaving a margin of 10.
        const RECT follow = InParent(d.follow_button), home = InParent(d.home_link), contact = InParent(d.contact_link);
        EXPECT_EQ(follow.left, 375);
        EXPECT_EQ(follow.top, 238);
        EXPECT_EQ(follow.right - follow.left, 24);
        EXPECT_EQ(contact.right, 399);
        EXPECT_LT(home.right, contact.left);
        EXPECT_EQ(home.top, contact.top);
        // The order of these clicks is the order expected in opened_ below. The visibility check
        // comes after all three, so a link that closed the dialog would be caught before the
        // picture is clicked.
        Click(d.home_link);
        Click(d.contact_link);
        Click(d.follow_button);
        EXPECT_TRUE(d.IsWindowVisible());
        // A click on the picture closes it.
        QTest::mouseClick(d.GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 120));
    })});
    EXPECT_EQ(about.DoModal(), IDOK);
    EXPECT_EQ(opened_, (std::vector<std::string>{kBase + "home", kBase + "contact", kBase + "follow&platform=facebook"}));
}

// Runs one fresh dialog per case and compares both the modal result and the addresses requested,
// since an address can be requested and the result still be IDCANCEL.
TEST_F(AppDialogs, TheSharePromptsStates) {
    enum class Act { kFirst, kSecond, kNoThanks, kEscape, kClose };
    struct Case {
        const char* name;
        Act act;
        bool browser_starts;
        INT_PTR result;
        std::vector<std::string> opened;
    } cases[] = {
        {"first network", Act::kFirst, true, IDOK, {kBase + "share&platform=facebook"}},
        {"second network", Act::kSecond, true, IDOK, {kBase + "share&platform=twitter"}},
        // Nothing was shared when the browser could not be started.
        {"no browser", Act::kFirst, false, IDCANCEL, {kBase + "share&platform=facebook"}},
        {"no thanks", Act::kNoThanks, true, IDCANCEL, {}},
        {"escape", Act::kEscape, true, IDCANCEL, {}},
        {"close box", Act::kClose, true, IDCANCEL, {}},
    };
    for (const Case& c : cases) {
        // The fixture lives through the whole loop, so addresses left from the previous case would
        // otherwise count towards this one.
        opened_.clear();
        browser_starts_ = c.browser_starts;
        LVCTRL::CShareProductDlg share(&owner_, &pages_, L"ZN Lumivue");
        ModalScript script({On<LVCTRL::CShareProductDlg>([&c](LVCTRL::CShareProductDlg& d) {
            RECT client{};
            d.GetClientRect(&client);
            EXPECT_EQ(client.right, 232) << c.name;
            const RECT first = InParent(d.first_network), second = InParent(d.second_network);
            EXPECT_EQ(first.right - first.left, 50);
            EXPECT_EQ(first.bottom - first.top, 50);
            // 58 between the left edges less the width of 50 leaves a gap of 8 between the two
            // buttons.
            EXPECT_EQ(second.left - first.left, 58);
            EXPECT_NE(d.question.GetWindowText().find(L"ZN Lumivue"), std::wstring::npos);
            // Each action must end the dialog, or DoModal below would not return. Escape and close
            // go to the frame widget, as they have no button of their own.
            switch (c.act) {
                case Act::kFirst: Click(d.first_network); break;
                case Act::kSecond: Click(d.second_network); break;
                case Act::kNoThanks: Click(d.no_thanks); break;
                case Act::kEscape: QTest::keyClick(d.GetFrameWidget(), Qt::Key_Escape); break;
                case Act::kClose: d.GetFrameWidget()->close(); break;
            }
        })});
        EXPECT_EQ(share.DoModal(), c.result) << c.name;
        EXPECT_EQ(opened_, c.opened) << c.name;
    }
}

}  // namespace
