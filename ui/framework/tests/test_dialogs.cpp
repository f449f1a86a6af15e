// The bounded-integer edit of dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include "ui/framework/base_dialog.h"

namespace {

// Drives an edit control inside a dialog, first as plain text and then with an upper bound. The
// fixture creates the dialog before the edit, which takes it as parent, and TearDown destroys the
// dialog alone. Key and Wheel send made-up Qt events straight to the edit's widget, and the tests
// read the outcome back from value and the window text.
struct EditHost : ::testing::Test {
    LVCTRL::CBaseDialog dialog{1000, nullptr};
    LVCTRL::CEditEx edit;
    std::vector<int> changes;
    void SetUp() override {
        ASSERT_TRUE(dialog.Create(1000));
        ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_TABSTOP, {0, 0, 80, 24}, &dialog, 100));
    }
    void TearDown() override { dialog.DestroyWindow(); }
    void Key(Qt::Key k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(edit.GetWidget(), &e);
    }
    void Wheel(int delta) {
        QWheelEvent e(QPointF(5, 5), QPointF(edit.GetWidget()->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(edit.GetWidget(), &e);
    }
};

TEST_F(EditHost, PlainUntilItIsGivenARange) {
    edit.SetWindowText(L"7");
    Key(Qt::Key_Up);
    EXPECT_EQ(edit.GetWindowText(), L"7");  // arrows are not taken
    EXPECT_EQ(edit.numeric, 0);
}

TEST_F(EditHost, BoundedValuesStepClampAndParse) {
    edit.SetMaxValue(255);
    // The bound also sets how much can be typed: 255 has three digits, so the limit is three
    // characters.
    EXPECT_EQ(edit.GetLimitText(), 3u);
    EXPECT_TRUE(edit.GetStyle() & ES_NUMBER);
    edit.value = 255;
    edit.ShowValue();
    Key(Qt::Key_Up);
    EXPECT_EQ(edit.value, 255);
    EXPECT_EQ(edit.GetWindowText(), L"255");
    edit.value = 0;
    Key(Qt::Key_Down);
    EXPECT_EQ(edit.value, 0);
    Key(Qt::Key_Up);
    EXPECT_EQ(edit.value, 1);
    EXPECT_EQ(edit.GetWindowText(), L"1");
    // Typing goes through the parent's EN_CHANGE: the value follows, clamped; the text stays.
    edit.SetWindowText(L"300");
    EXPECT_EQ(edit.value, 255);
    EXPECT_EQ(edit.GetWindowText(), L"300");
    // Typing 300 left the text ahead of the clamped value; ShowValue writes the value back, so the
    // two agree again.
    edit.ShowValue();
    EXPECT_EQ(edit.GetWindowText(), L"255");
    edit.SetWindowText(L"");
    EXPECT_EQ(edit.value, 0);  // no digits count as 0
    edit.SetWindowText(L"42");
    edit.SetFocus();
    Wheel(-120);
    EXPECT_EQ(edit.value, 41);
    // A touchpad's small deltas step once per notch's worth.
    for (int i = 0; i < 8; ++i) Wheel(-15);
    EXPECT_EQ(edit.value, 40);
    // Seven steps of 15 make 105, short of the 120 of one notch, so the value holds at 40 until
    // the eighth.
    for (int i = 0; i < 7; ++i) Wheel(15);
    EXPECT_EQ(edit.value, 40);
    Wheel(15);
    EXPECT_EQ(edit.value, 41);
    EXPECT_EQ(edit.SendMessage(WM_GETDLGCODE) & DLGC_HASSETSEL, 0u);
}

}  // namespace
