// Labels: text flags from the style, colours for hot, normal and disabled (also when only
// an enclosing window is disabled), and the separator lines' placement.
#include <QImage>
#include <functional>

#include "ui/controls/label.h"
#include "ui/controls/split_line.h"
#include "ui/controls/tests/control_host.h"

namespace {

using namespace ctest;
using LVCTRL::CLabel;
using LVCTRL::CSplitLine;
using LVCTRL::CSplitVLine;

using Labels = Host;

TEST_F(Labels, TextFlagsFollowTheStyle) {
    Open();
    struct Case {
        const char* name;
        int multi_line;
        DWORD style;
        UINT flags;
    } cases[] = {
        {"slider row label", 0, SS_RIGHT | SS_CENTERIMAGE | SS_ENDELLIPSIS,
         DT_WORD_ELLIPSIS | DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER | DT_RIGHT},
        {"plain", 0, 0, DT_SINGLELINE | DT_VCENTER},
        {"centred without prefix", 0, SS_CENTER | SS_NOPREFIX, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX},
        {"multi-line", 1, 0, DT_WORDBREAK},
        {"path ellipsis", 0, 0x8000, DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS | DT_SINGLELINE | DT_VCENTER},
        {"high word is a window style", 0, WS_DISABLED | SS_RIGHT, DT_SINGLELINE | DT_VCENTER | DT_RIGHT},
    };
    // Each case checks the flags twice: before Create only the constructor's argument counts,
    // afterwards the style decides. DT_NOPREFIX is there at first and must go unless SS_NOPREFIX
    // asks for it.
    for (const Case& c : cases) {
        CLabel label(c.multi_line);
        EXPECT_EQ(label.GetDrawTextFlags(), c.multi_line ? UINT(DT_END_ELLIPSIS | DT_NOPREFIX | DT_WORDBREAK)
                                                         : UINT(DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER))
            << c.name << ": the framework's until created";
        ASSERT_TRUE(label.Create(L"Exposure", c.style, {0, 0, 80, 20}, &panel, 0xFFFF)) << c.name;
        // The style is kept whole, yet only its low word may shape the text flags; WS_DISABLED
        // lies in the high word and has to reach the window instead.
        EXPECT_EQ(label.style_word, c.style) << c.name;
        EXPECT_EQ(label.GetDrawTextFlags(), c.flags) << c.name;
        EXPECT_EQ((label.GetStyle() & WS_DISABLED) != 0, (c.style & WS_DISABLED) != 0) << c.name;
    }
}

// The lightest and darkest grey of a label's pixels.
std::pair<int, int> GreyRange(CLabel& label) {
    const QImage image = label.GetWidget()->grab().toImage();
    // The start values are reversed so that the first pixel replaces both; an empty image would
    // come back as {0, 255}.
    int lightest = 0, darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int v = image.pixelColor(x, y).green();
            lightest = std::max(lightest, v);
            darkest = std::min(darkest, v);
        }
    return {lightest, darkest};
}

TEST_F(Labels, ColoursForNormalHotAndDisabled) {
    Open();
    CLabel label;
    ASSERT_TRUE(label.Create(L"Highlights", SS_CENTERIMAGE, {0, 0, 120, 24}, &panel, 0xFFFF));
    const ThemeColorTable& colors = GetThemeColorTable();
    // Colour components are scaled from 0..1 to 0..255 and rounded, so 0.5 gives 128. Green alone
    // is compared, as in GreyRange.
    const auto grey = [&](int slot) { return static_cast<int>(std::lround(colors.data[slot].g * 255)); };
    const int background = grey(18);
    struct Case {
        const char* name;
        std::function<void()> set;
        int text_slot;
        bool shadow;
    } cases[] = {
        {"normal, with its shadow", [&] {}, 41, true},
        {"hot", [&] { label.SetHot(1); }, 42, true},
        {"disabled panel: grey and shadowless", [&] {
             label.SetHot(0);
             panel.EnableWindow(FALSE);
         }, 43, false},
        {"enabled again", [&] { panel.EnableWindow(TRUE); }, 41, true},
    };
    // The cases share one label and build on each other, so their order matters: the third clears
    // the hot state set by the second, and the fourth undoes the third's disabling of the panel.
    for (const Case& c : cases) {
        c.set();
        const auto [lightest, darkest] = GreyRange(label);
        // The text is expected to be the lightest thing drawn, so the lightest pixel stands for
        // the text colour.
        EXPECT_NEAR(lightest, grey(c.text_slot), 2) << c.name;
        EXPECT_EQ(darkest < background, c.shadow) << c.name;  // the shadow (44) is darker than the window
    }
    EXPECT_TRUE(label.IsWindowEnabled());
}

// Counts position changes and passes them on to the base class, so a test can tell a layout that
// moved the window from one that found nothing to do.
class CountingSplitLine : public CSplitLine {
public:
    int moves = 0;

protected:
    void OnWindowPosChanged(WINDOWPOS* pos) override {
        ++moves;
        CSplitLine::OnWindowPosChanged(pos);
    }
};

using SplitLines = Host;

TEST_F(SplitLines, TheLineLaysItselfOutAcrossItsParent) {
    Open(96, {200, 100});
    CountingSplitLine line;
    // The margins must be set before Create, which already places the line: 200 wide less 10 on
    // either side gives 10 to 190.
    line.left_margin = line.right_margin = 10;
    ASSERT_TRUE(line.Create(5, &panel));
    RECT r{};
    line.GetWindowRect(&r);
    panel.ScreenToClient(&r);
    EXPECT_EQ(CRect(r), CRect(10, 5, 190, 7));  // placed at creation
    // LayoutAt returns the line's bottom edge, here 40 plus a thickness of 2.
    EXPECT_EQ(line.LayoutAt(40), 42);
    line.GetWindowRect(&r);
    panel.ScreenToClient(&r);
    EXPECT_EQ(CRect(r), CRect(10, 40, 190, 42));
    // Forget the moves made so far: repeating the position, or giving none, must return the same
    // bottom edge without touching the window.
    line.moves = 0;
    EXPECT_EQ(line.LayoutAt(40), 42);
    EXPECT_EQ(line.LayoutAt(), 42);
    EXPECT_EQ(line.moves, 0);
    CSplitLine unmade;
    EXPECT_EQ(unmade.LayoutAt(40), 0);
    // Two tones: style 1 is 32 over 29.
    line.style = 1;
    const QImage image = line.GetWidget()->grab().toImage();
    EXPECT_NE(image.pixelColor(50, 0), image.pixelColor(50, 1));
}

TEST_F(SplitLines, AVerticalLineOfHeightZeroTakesTheRowHeight) {
    for (UINT dpi : {96u, 144u}) {
        Open(dpi);
        CSplitVLine line;
        ASSERT_TRUE(line.Create(&panel, 0, 3, 4));
        const int row = GetThemeFontSet(dpi, dpi)->metrics[3];
        // The height passed as 0 is replaced in the field itself by the row height for this DPI.
        EXPECT_EQ(line.height, row) << dpi;
        RECT r{};
        line.GetClientRect(&r);
        EXPECT_EQ(r.bottom, row) << dpi;
        CSplitVLine fixed;
        // A height other than zero is taken as it is, 7 at both DPIs, without scaling.
        ASSERT_TRUE(fixed.Create(&panel, 7, 3, 4));
        EXPECT_EQ(fixed.height, 7);
        line.DestroyWindow();
        fixed.DestroyWindow();
        // Called by hand so that the next DPI opens a fresh host; gtest calls it once more after
        // the body.
        TearDown();
    }
}

}  // namespace
