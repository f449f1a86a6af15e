// The message box: every button set and icon group, the dictionary captions, its
// layout, the closing paths and the don't-ask-again flag.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "platform/window/monitors.h"
#include "ui/framework/app_services.h"
#include "ui/framework/message_box.h"

namespace {

using LVCTRL::CMessageBox;

// A box that runs `act` once it is shown, and reports what it showed.
class Probe : public CMessageBox {
public:
    // Has to lead to the box closing, because ShowModal returns only then. It may capture the
    // test's locals by reference, since they outlive that call.
    std::function<void(Probe&)> act;
    std::vector<std::wstring> shown;  // captions of the visible buttons, left to right
    // Stays 0 when no window has the focus, which matches none of the expected button ids.
    int focus_id = 0;
    DWORD def_id = 0;
    Probe() : CMessageBox(nullptr) {}

protected:
    // The base class goes first, so that the buttons, texts and focus are set up before the probe
    // is scheduled.
    BOOL OnInitDialog() override {
        const BOOL r = CMessageBox::OnInitDialog();
        // A zero timer fires from the event loop, after this handler has returned, so the probe
        // looks at the finished box and not at one in the middle of its set-up. Closing the box
        // from here directly would cut its initialization short.
        QTimer::singleShot(0, [this] {
            std::vector<std::pair<int, std::wstring>> visible;
            for (auto& b : buttons)
                if (b.m_hWnd && (b.GetStyle() & WS_VISIBLE)) {
                    RECT rect{};
                    b.GetWindowRect(&rect);
                    // The left edge comes first in the pair, so sorting orders the captions as the
                    // user sees them, whatever order the buttons have in the array.
                    visible.push_back({rect.left, b.GetWindowText()});
                }
            std::sort(visible.begin(), visible.end());
            for (auto& v : visible) shown.push_back(v.second);
            focus_id = CWnd::GetFocus() ? CWnd::GetFocus()->GetDlgCtrlID() : 0;
            def_id = GetDefID();
            act(*this);
        });
        return r;
    }
};

// Each case runs a whole box: show it, record the buttons, close it with WM_CLOSE, then compare.
// The checks follow ShowModal because the probe has filled its fields by then.
TEST(MessageBox, ButtonSetsCaptionsAndClosing) {
    struct Case {
        // The low four bits select the button set and the next four the icon group: MB_YESNO |
        // MB_ICONQUESTION is 0x4 | 0x20 = 0x24. The raw values at the end of the table test each
        // part with the other missing or unknown.
        UINT type;
        std::vector<std::wstring> buttons;
        int focused;
        // Cancel where the set has it, otherwise the last button: No for Yes/No, Ignore for
        // Abort/Retry/Ignore, OK when it stands alone.
        int closed;  // the result of WM_CLOSE
        QStyle::StandardPixmap icon;
    } cases[] = {
        {MB_OK, {L"OK"}, IDOK, IDOK, QStyle::SP_MessageBoxInformation},
        {MB_OKCANCEL | MB_ICONINFORMATION, {L"OK", L"Cancel"}, IDOK, IDCANCEL, QStyle::SP_MessageBoxInformation},
        {MB_ABORTRETRYIGNORE, {L"Abort", L"Retry", L"Ignore"}, IDABORT, IDIGNORE, QStyle::SP_MessageBoxInformation},
        {MB_YESNOCANCEL, {L"Yes", L"No", L"Cancel"}, IDYES, IDCANCEL, QStyle::SP_MessageBoxInformation},
        {MB_YESNO | MB_ICONQUESTION, {L"Yes", L"No"}, IDYES, IDNO, QStyle::SP_MessageBoxQuestion},
        {MB_RETRYCANCEL | MB_ICONWARNING, {L"Retry", L"Cancel"}, IDRETRY, IDCANCEL, QStyle::SP_MessageBoxWarning},
        {MB_CANCELTRYCONTINUE | MB_ICONERROR, {L"Cancel", L"Try Again", L"Continue"}, IDCANCEL, IDCANCEL,
         QStyle::SP_MessageBoxCritical},
        {0x20, {L"OK"}, IDOK, IDOK, QStyle::SP_MessageBoxQuestion},  // the question icon with no button bits
        {0x9, {L"OK"}, IDOK, IDOK, QStyle::SP_MessageBoxInformation},  // values without buttons show OK
        {0x50, {L"OK"}, IDOK, IDOK, QStyle::SP_MessageBoxInformation},  // an unknown icon group
    };
    // The desktop's icon of each group, as the box keeps it.
    const auto stock = [](QStyle::StandardPixmap which) {
        // Size and pixel format must equal those of the box's own image, or the comparison in the
        // loop fails even for the same picture.
        return QApplication::style()->standardIcon(which).pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    // If the style drew the same picture for two of these groups, the icon check in the loop could
    // not tell them apart.
    ASSERT_NE(stock(QStyle::SP_MessageBoxQuestion), stock(QStyle::SP_MessageBoxWarning));
    ASSERT_NE(stock(QStyle::SP_MessageBoxCritical), stock(QStyle::SP_MessageBoxInformation));
    for (const Case& c : cases) {
        Probe box;
        box.SetMessageText(L"Something happened.");
        box.act = [](Probe& b) { b.SendMessage(WM_CLOSE); };
        EXPECT_EQ(box.ShowModal(c.type), c.closed) << c.type;
        EXPECT_EQ(box.shown, c.buttons) << c.type;
        EXPECT_EQ(box.focus_id, c.focused) << c.type;
        // The button id is in the low word, so the rest of the value is masked off before
        // comparing.
        EXPECT_EQ(LOWORD(box.def_id), c.focused) << c.type;  // the first button is the default
        // Stops the test here on a null icon, which the next line would dereference.
        ASSERT_NE(box.icon, nullptr);
        EXPECT_EQ(box.icon->Q(), stock(c.icon)) << c.type;
        // No title was set, so the box falls back to the application's name.
        EXPECT_EQ(box.title, LVCTRL::GetAppName());
    }
}

// Keys go to the focused control as real Qt events, so the way from the widget to the dialog's
// default and cancel handling is covered as well.
TEST(MessageBox, ReturnPressesTheDefaultAndEscapeCancelsOnlyWithCancel) {
    struct Case {
        UINT type;
        Qt::Key key;
        INT_PTR result;
    } cases[] = {{MB_YESNO, Qt::Key_Return, IDYES}, {MB_OKCANCEL, Qt::Key_Escape, IDCANCEL}};
    for (const Case& c : cases) {
        Probe box;
        box.SetMessageText(L"Continue?");
        box.act = [&c](Probe&) {
            QKeyEvent key(QEvent::KeyPress, c.key, Qt::NoModifier, c.key == Qt::Key_Return ? "\r" : "\x1b");
            // sendEvent delivers at once and does not take ownership, which is why the key event
            // can live on the stack.
            QApplication::sendEvent(CWnd::GetFocus()->GetWidget(), &key);
        };
        EXPECT_EQ(box.ShowModal(c.type), c.result) << c.type;
    }
    // Escape does nothing without a Cancel button.
    Probe box;
    // OnCancel must leave this Yes/No box open. The IDOK sent afterwards then ends it, although
    // the set has no OK button, so the result IDOK shows that the cancel did not close the box
    // first.
    box.SetMessageText(L"Done.");
    box.act = [](Probe& b) {
        b.OnCancel();
        // Runs in a later turn of the event loop, after OnCancel has had its effect. The reference
        // stays valid because ShowModal is still running on the box.
        QTimer::singleShot(0, [&b] { b.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
    };
    EXPECT_EQ(box.ShowModal(MB_YESNO), IDOK);
}

// One case has a button row wider than the text and the other a text wider than the row, so both
// sides of the width's maximum are used.
TEST(MessageBox, LayoutFollowsTheTextAndTheButtonRow) {
    ThemeFontSet* fs = GetThemeFontSet(96, 96);
    // In the formulas below m is the margin, w the width of a button and b its height.
    const int m = fs->metrics[11], w = fs->metrics[13], b = fs->metrics[12];
    struct Case {
        const wchar_t* text;
        UINT type;
        bool row_sets_width;
    } cases[] = {{L"Hi", MB_YESNOCANCEL, true},
                 {L"A rather long single line of message text that is wider than the buttons", MB_OK, false}};
    for (const Case& c : cases) {
        Probe box;
        box.SetMessageText(c.text);
        RECT client{};
        box.act = [&client](Probe& p) {
            // The size has to be read while the window exists, before EndDialog.
            p.GetClientRect(&client);
            p.EndDialog(IDOK);
        };
        box.ShowModal(c.type);
        const int n = static_cast<int>(box.button_set.size());
        // There is a margin between buttons but none after the last. At 96 DPI, with w = 80 and m
        // = 8, three buttons take 3 * 88 - 8 = 256 and one takes 80.
        const int row = n * (w + m) - m;
        const int text_w = box.text_rect.right - box.text_rect.left;
        // Three margins and the 32-unit icon come on top of the wider of text and row. With the
        // 256 pixel row at 96 DPI that is 24 + 32 + 256 = 312.
        EXPECT_EQ(client.right, 3 * m + fs->ScaleX(32) + std::max(text_w, row));
        // Makes sure the case really exercises the side it was written for, whatever font is
        // installed.
        EXPECT_EQ(c.row_sets_width, row > text_w);
        // Four margins, the button row, and the taller of text and icon, so a single short line
        // still leaves room for the whole icon.
        EXPECT_EQ(client.bottom, 4 * m + b + std::max<int>(box.text_rect.bottom - box.text_rect.top, fs->ScaleX(32)));
    }
}

TEST(MessageBox, DontAskAgainShowsTheFlagAndWritesTheChoiceBack) {
    int flag = 1;
    Probe box;
    box.SetMessageText(L"Line one\nLine two\nLine three");
    // The text is split into lines as soon as it is set, before the box is shown.
    EXPECT_EQ(box.lines.size(), 3u);
    // The box keeps a pointer to the caller's variable: it presets the check box from it and
    // writes to it on closing, so the variable must outlive ShowModal.
    box.dont_ask_again = &flag;
    bool was_checked = false;
    int check_top = 0;
    box.act = [&](Probe& p) {
        was_checked = p.check_box.GetCheck() == BST_CHECKED;
        EXPECT_EQ(p.check_box.GetWindowText(), L"Don't ask me again");
        RECT r{};
        p.check_box.GetWindowRect(&r);
        // GetWindowRect gives screen coordinates while text_rect is in client coordinates, so the
        // rectangle is converted before the two are compared.
        p.ScreenToClient(&r);
        check_top = r.top;
        // Changes the state from the preset one, so that the flag going from 1 to 0 can only come
        // from the write-back.
        p.check_box.SetCheck(BST_UNCHECKED);
        p.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
    EXPECT_EQ(box.ShowModal(MB_OK), IDOK);
    EXPECT_TRUE(was_checked);
    EXPECT_GE(check_top, box.text_rect.bottom);  // below the text
    EXPECT_EQ(flag, 0);
    // A break at the very end starts one more, empty line; it is not dropped.
    Probe trailing;
    trailing.SetMessageText(L"ends with a break\n");
    EXPECT_EQ(trailing.lines, (std::vector<std::wstring>{L"ends with a break", L""}));
}

TEST(MessageBox, TheDontAskAgainLabelFitsBesideItsGlyphAtEveryDpi) {
    for (UINT dpi : {96u, 120u, 144u, 192u}) {
        // Set before the box is made, so that its fonts and sizes are worked out for this DPI.
        platform::window::SetSimulatedMonitors({{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, dpi, L"one", {}, true}});
        int flag = 0;
        Probe box;
        box.SetMessageText(L"Hi");
        box.dont_ask_again = &flag;
        int width = 0, needed = 0;
        box.act = [&](Probe& p) {
            QWidget* w = p.check_box.GetWidget();
            RECT r{};
            p.check_box.GetClientRect(&r);
            width = r.right;
            // Adds up what the style needs for one row: indicator, gap and the text's advance in
            // the widget's own font. Asking the widget keeps the sum right for the style and DPI
            // in force.
            needed = w->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                     w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w) +
                     w->fontMetrics().horizontalAdvance(QString::fromStdWString(p.check_box.GetWindowText()));
            p.EndDialog(IDOK);
        };
        box.ShowModal(MB_OK);
        EXPECT_GE(width, needed) << dpi;
    }
    // The simulated monitors are shared by the whole process, so they are taken away again for the
    // tests that follow.
    platform::window::SetSimulatedMonitors({});
}

}  // namespace
