// Base windows: creation defaults, painting through the back buffer and Direct2D, the
// disabled veil, coalesced repaints, dropped files, text fitting and measuring, Tab
// navigation outside dialogs, repeated pointer moves, lost drawing targets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include "platform/display/effect.h"
#include "platform/window/drop_files.h"
#include "platform/window/ui_loop.h"
#include "ui/framework/d2d_window.h"
#include "ui/framework/framework_messages.h"

namespace {

using LVCTRL::CBaseWnd;
using LVCTRL::CD2DBaseWnd;

// Counts the layout, enter and move calls that reach the window. Dropped lists are copied so that
// a test can read them after the message has been handled.
class Panel : public CBaseWnd {
public:
    int layouts = 0, enters = 0, moves = 0;
    ThemeFontSet* layout_set = nullptr;
    std::vector<std::vector<std::wstring>> drops;
    void LayoutChildren(int, int, ThemeFontSet* fs) override {
        ++layouts;
        layout_set = fs;
    }
    void OnMouseEnter(UINT, CPoint) override { ++enters; }
    void OnDropFiles(std::vector<std::wstring>* paths) override { drops.push_back(*paths); }
    using CBaseWnd::OnDropFiles;

protected:
    void OnMouseMove(UINT flags, CPoint point) override {
        ++moves;
        CBaseWnd::OnMouseMove(flags, point);
    }
};

// Notes the update rectangle of each OnRender call, so a test can tell both how often the window
// painted and how much of it.
class D2DPanel : public CD2DBaseWnd {
public:
    std::vector<RECT> updates;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* fs,
                  const ThemeColorTable* colors) override {
        updates.push_back(*update);
        CD2DBaseWnd::OnRender(dc, cx, cy, update, fs, colors);
    }
};

// Grabbing renders the widget at once, so this works for windows that were never shown. It also
// means that each call causes a paint, which the tests that count paints or targets have to allow
// for.
QColor PixelOf(CWnd& w, int x, int y) { return w.GetWidget()->grab().toImage().pixelColor(x, y); }

TEST(BaseWnd, DefaultsComeFromTheParentOrTheTheme) {
    Panel top, child;
    ASSERT_TRUE(top.CreateWnd(WS_POPUP, {0, 0, 100, 80}, L"", nullptr, 0));
    EXPECT_EQ(top.color_index, 18);  // no parent window: slot 18
    EXPECT_EQ(top.font_index, 3);
    EXPECT_EQ(PixelOf(top, 50, 40), QColor(20, 20, 20));
    // Both values now differ from the defaults 18 and 3, so a child that ends up with 19 and 2
    // must have taken them from its parent.
    top.color_index = 19;
    top.font_index = 2;
    child.font_index = 7;  // replaced at creation by the parent's
    ASSERT_TRUE(child.CreateWnd(WS_CHILD | WS_VISIBLE, {0, 0, 30, 30}, L"", &top, 1));
    EXPECT_EQ(child.color_index, 19);
    EXPECT_EQ(child.font_index, 2);
    EXPECT_EQ(child.ContextInUse(), &top.own_context);
    EXPECT_EQ(child.GetTopLevelWnd(), &top);
    EXPECT_EQ(child.layouts, 2);  // at creation, and again for the WM_SIZE that follows it
    EXPECT_TRUE(child.created);
    // Only the parent is destroyed here; the child's flag must be cleared along with it.
    top.DestroyWindow();
    EXPECT_FALSE(child.created);
}

// Runs the same steps with a plain child and a Direct2D child, since each draws its content in its
// own way and both have to show the veil.
TEST(BaseWnd, ADisabledAncestorVeilsTheChildButLeavesItsOwnState) {
    for (bool direct2d : {false, true}) {
        Panel top, middle;
        Panel gdi_child;
        D2DPanel d2d_child;
        CBaseWnd& child = direct2d ? static_cast<CBaseWnd&>(d2d_child) : gdi_child;
        ASSERT_TRUE(top.CreateWnd(WS_POPUP, {0, 0, 100, 80}, L"", nullptr, 0));
        // A colour index set before creation is kept, whereas the font index in the test above is
        // replaced by the parent's.
        middle.color_index = 19;  // grey 40
        ASSERT_TRUE(middle.CreateWnd(WS_CHILD | WS_VISIBLE, {0, 0, 80, 60}, L"", &top, 1));
        child.color_index = 22;   // grey 127
        child.veil = 1;
        ASSERT_TRUE(child.CreateWnd(WS_CHILD | WS_VISIBLE, {0, 0, 40, 40}, L"", &middle, 2));
        EXPECT_EQ(PixelOf(child, 10, 10), QColor(127, 127, 127)) << direct2d;
        // Only the window in the middle is disabled. The child still reports itself enabled, so
        // its veil has to come from the state of an ancestor.
        middle.EnableWindow(FALSE);
        EXPECT_TRUE(child.IsWindowEnabled());
        const QColor veiled = PixelOf(child, 10, 10);
        // The exact mean is 83.5 and the integer division gives 83; the tolerance of 2 absorbs
        // rounding in the blend.
        EXPECT_NEAR(veiled.red(), (127 + 40) / 2, 2) << direct2d;  // the parent's colour at half opacity
        middle.EnableWindow(TRUE);
        EXPECT_EQ(PixelOf(child, 10, 10), QColor(127, 127, 127));
        // A disabled top-level window gets no veil.
        top.veil = 1;
        top.EnableWindow(FALSE);
        // The point (90, 70) lies outside the 80 x 60 middle window, so it shows the top window's
        // own painting.
        EXPECT_EQ(PixelOf(top, 90, 70), QColor(20, 20, 20));
        top.DestroyWindow();
    }
}

// The messages are posted, not sent, so all ten are queued before the first is handled. The window
// has to be exposed and its first paints pumped through before the list is cleared, or they would
// be counted too. The later rounds leave time for the messages and for the paint they ask for.
TEST(BaseWnd, TenDeferredRepaintsInvalidateOnce) {
    D2DPanel w;
    ASSERT_TRUE(w.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 60, 60}, L"", nullptr, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.GetFrameWidget()));
    for (int i = 0; i < 5; ++i) platform::window::PumpMessages();
    w.updates.clear();
    for (int i = 0; i < 10; ++i) w.PostMessage(WM_LV_DEFERRED_REPAINT);
    for (int i = 0; i < 5; ++i) platform::window::PumpMessages();
    EXPECT_EQ(w.updates.size(), 1u);
    w.DestroyWindow();
}

// Grabs the same 10 x 10 part before and after a resize. At an unchanged size OnRender receives
// just that part; after the move to 80 x 70 it must receive the whole client area, although only
// the part was asked for.
TEST(BaseWnd, AResizedDirect2DWindowPaintsWhole) {
    D2DPanel w;
    ASSERT_TRUE(w.CreateWnd(WS_POPUP, {0, 0, 60, 60}, L"", nullptr, 0));
    // Gets the first paint out of the way, so that the partial one below is not also the first.
    w.GetWidget()->grab();
    w.updates.clear();
    w.InvalidateRect(nullptr, FALSE);
    const RECT part{10, 10, 20, 20};
    w.GetWidget()->grab(QRect(10, 10, 10, 10));  // a paint of part of the window
    ASSERT_FALSE(w.updates.empty());
    EXPECT_TRUE(EqualRect(w.updates.back(), part));
    w.MoveWindow(0, 0, 80, 70);
    w.GetWidget()->grab(QRect(10, 10, 10, 10));
    EXPECT_TRUE(EqualRect(w.updates.back(), RECT{0, 0, 80, 70}));
    w.DestroyWindow();
}

// An opaque red image with a half-transparent blue last row, larger than the window
// that shows it.
class Patch final : public platform::display::Effect {
public:
    void GetSize(int* w, int* h) const override { *w = *h = 30; }
    // The colour depends on the row alone, so the first argument is not needed. Pixels are written
    // as premultiplied R, G, B, A: in row 29, blue 0.5 with alpha 0.5 is full blue at half
    // opacity.
    void Evaluate(const int*, int count, int y, float* out) const override {
        for (int i = 0; i < count; ++i, out += 4) {
            const bool last = y == 29;
            out[0] = last ? 0.0f : 1.0f, out[1] = 0.0f, out[2] = last ? 0.5f : 0.0f, out[3] = last ? 0.5f : 1.0f;
        }
    }
};

// Draws the patch over the normal background, at an offset and under a transform that the test
// chooses.
class PatchPanel : public CD2DBaseWnd {
public:
    D2D1_POINT_2F at{};
    D2D1_MATRIX_3X2_F transform = D2D1::Matrix3x2F::Identity();
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* fs,
                  const ThemeColorTable* colors) override {
        CD2DBaseWnd::OnRender(dc, cx, cy, update, fs, colors);
        Patch patch;
        dc->SetTransform(transform);
        dc->DrawImage(patch, at, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
        // Put back so that the patch's transform does not carry over to whatever is drawn next on
        // this target.
        dc->SetTransform(D2D1::Matrix3x2F::Identity());
    }
};

// A chain's output drawn in a child window lands at its place in the top-level
// window's pixels and stays inside the child, whether it is written there directly
// (whole-pixel offsets) or painted (a fractional one), on screen and when grabbed.
TEST(BaseWnd, ChainOutputsLandInTheirChildWindowOnly) {
    // The first two cases reach the same place by different routes: (4, 3) directly, and (1, 1)
    // moved by (3, 2). With the offset 4.5 the patch is expected from column 5 on, so column 4
    // must still show the background.
    struct Case {
        const char* what;
        D2D1_POINT_2F at;
        D2D1_MATRIX_3X2_F transform;
        int left, top;  // where the patch starts in the child
    } cases[] = {
        {"whole pixels", {4, 3}, D2D1::Matrix3x2F::Identity(), 4, 3},
        {"translated", {1, 1}, D2D1::Matrix3x2F::Translation(3, 2), 4, 3},
        {"fractional", {4.5f, 3}, D2D1::Matrix3x2F::Identity(), 5, 3},
    };
    for (const Case& c : cases) {
        Panel top;
        top.color_index = 22;  // grey 127
        ASSERT_TRUE(top.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 60, 50}, L"", nullptr, 0));
        PatchPanel child;
        child.color_index = 19;  // grey 40
        child.at = c.at;
        child.transform = c.transform;
        // The child is 25 wide and 35 high. The 30 x 30 patch starting at column 4 would run to
        // column 33, so it must be cut at the child's right edge; its last row, 32, still fits.
        ASSERT_TRUE(child.CreateWnd(WS_CHILD | WS_VISIBLE, {10, 5, 35, 40}, L"", &top, 1));
        // The screen grab below reads what is really displayed, so the window must be exposed and
        // its paints pumped through first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(top.GetFrameWidget()));
        for (int i = 0; i < 5; ++i) platform::window::PumpMessages();
        QWidget* frame = top.GetFrameWidget();
        // Lets the checks use the child's coordinates on pictures of the whole frame.
        const QPoint child_at = child.GetWidget()->mapTo(frame, QPoint(0, 0));
        // Reads the pixels shown on the screen, while the frame's grab below renders the windows
        // afresh into an image. The two can take different paths to the pixels, so both are
        // checked.
        const QImage on_screen = frame->screen()->grabWindow(frame->winId()).toImage();
        const QImage grabbed = frame->grab().toImage();
        for (const QImage& shot : {on_screen, grabbed}) {
            auto at = [&](int x, int y) { return shot.pixelColor(child_at + QPoint(x, y)); };
            EXPECT_EQ(at(c.left - 1, c.top), QColor(40, 40, 40)) << c.what;
            EXPECT_EQ(at(c.left + 1, c.top), QColor(255, 0, 0)) << c.what;
            // Row 28 of the patch is its last opaque one; row 29 is the half-transparent row
            // tested further down.
            EXPECT_EQ(at(24, c.top + 28), QColor(255, 0, 0)) << c.what;  // the last column of the child
            EXPECT_EQ(at(25, 20), QColor(127, 127, 127)) << c.what;  // the parent beside the child
            EXPECT_EQ(at(20, 35), QColor(127, 127, 127)) << c.what;  // and below it
        }
        top.DestroyWindow();
    }
    // The half-transparent row blends with what lies below, as painting would.
    Panel top;
    ASSERT_TRUE(top.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 40, 40}, L"", nullptr, 0));
    PatchPanel child;
    child.color_index = 19;
    ASSERT_TRUE(child.CreateWnd(WS_CHILD | WS_VISIBLE, {0, 0, 40, 40}, L"", &top, 1));
    // The patch sits at (0, 0) here, so row 29 of the child is its half-transparent row. Red is 0
    // from the patch plus half of the background's 40, which is 20.
    const QColor blended = PixelOf(child, 3, 29);
    EXPECT_EQ(blended.red(), 20);
    EXPECT_NEAR(blended.blue(), 148, 1);  // 0.5 x 255 + 0.5 x 40
    top.DestroyWindow();
}

// A target that reports itself lost once, as Direct2D does after a device change.
class LosingTarget : public platform::paint::D2DRenderTarget {
public:
    using D2DRenderTarget::D2DRenderTarget;
    // Static because the window makes the target itself, so a test has to set the count without
    // holding the object. It is shared by all targets of this class and counts down, which lets
    // the replacement target work normally.
    static inline int losses_left = 0;
    HRESULT EndDraw() override {
        // The real drawing is ended first and only the result is replaced, so the target is not
        // left in the middle of a drawing.
        const HRESULT hr = D2DRenderTarget::EndDraw();
        if (losses_left > 0) {
            --losses_left;
            return D2DERR_RECREATE_TARGET;
        }
        return hr;
    }
};

// Puts a LosingTarget in place of the normal one and counts creations and discards. Discarding
// still goes through the base class, which does the actual release.
class LosingPanel : public D2DPanel {
public:
    int creates = 0, discards = 0, invalidations = 0;
    HRESULT CreateDeviceResources() override {
        ++creates;
        device_context = std::make_unique<LosingTarget>(GetWidget());
        // This override does not call the base version, so it has to make the brush as well as the
        // target.
        return device_context->CreateSolidColorBrush({0, 0, 0, 1}, &brush);
    }
    void DiscardDeviceResources() override {
        ++discards;
        D2DPanel::DiscardDeviceResources();
    }
};

TEST(BaseWnd, ALostTargetIsDiscardedOnceAndTheNextPaintDrawsNormally) {
    LosingPanel w;
    w.color_index = 45;  // yellow
    ASSERT_TRUE(w.CreateWnd(WS_POPUP, {0, 0, 40, 40}, L"", nullptr, 0));
    // Taken after creation, so the check below compares against targets made up to this point and
    // does not assume a number.
    const int creates = w.creates;
    LosingTarget::losses_left = 1;
    // This paint meets the loss: the target is discarded and not replaced until something paints
    // again.
    w.GetWidget()->grab();
    EXPECT_EQ(w.discards, 1);
    EXPECT_EQ(w.device_context, nullptr);
    // This grab is the next paint. It makes the new target, which explains the one extra creation
    // expected below, and the yellow shows that drawing really resumed.
    EXPECT_EQ(PixelOf(w, 5, 5), QColor(255, 255, 0));
    EXPECT_EQ(w.creates, creates + 1);
    EXPECT_EQ(w.discards, 1);
    w.DestroyWindow();
}

// The messages are sent, so the handler has finished when each call returns. A list without files
// must not reach OnDropFiles at all, and an empty name is left out while the others keep their
// order.
TEST(BaseWnd, DroppedFilesSkipEmptyListsAndNames) {
    Panel w;
    w.accepts_files = 1;
    ASSERT_TRUE(w.CreateWnd(WS_POPUP, {0, 0, 40, 40}, L"", nullptr, 0));
    HDROP none = platform::window::MakeDropHandle({}, POINT{0, 0});
    w.SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(none), 0);
    EXPECT_TRUE(w.drops.empty());
    HDROP some = platform::window::MakeDropHandle({L"", L"/a.jpg", L"/b.tif"}, POINT{0, 0});
    w.SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(some), 0);
    ASSERT_EQ(w.drops.size(), 1u);
    EXPECT_EQ(w.drops[0], (std::vector<std::wstring>{L"/a.jpg", L"/b.tif"}));
    // The index 0xFFFFFFFF asks for the number of files.
    EXPECT_EQ(DragQueryFile(some, 0xFFFFFFFF, nullptr, 0), 0u);  // finished
    w.DestroyWindow();
}

TEST(BaseWnd, MeasuringAndFittingToText) {
    Panel top, label;
    ASSERT_TRUE(top.CreateWnd(WS_POPUP, {0, 0, 400, 100}, L"", nullptr, 0));
    ASSERT_TRUE(label.CreateWnd(WS_CHILD | WS_VISIBLE, {10, 10, 20, 30}, L"", &top, 1));
    ThemeFontSet* fs = GetThemeFontSet(96, 96);
    EXPECT_EQ(label.MeasureText(fs, nullptr), 0);
    EXPECT_EQ(label.layout_cache.created, 0);  // no layout for an empty text
    label.SetWindowText(L"Highlights");
    const float w = label.MeasureText(fs, nullptr);
    EXPECT_GT(w, 20);
    // One pixel is added before rounding up: a measured width of 57.2 gives 59.
    EXPECT_EQ(label.CalcTextWidth(fs, nullptr), static_cast<int>(std::ceil(w + 1)));
    // TRUE keeps the left edge in place and FALSE, used below, the right one. The last two
    // arguments are the smallest and the largest width allowed.
    EXPECT_EQ(label.FitToText(fs, TRUE, 0, 1000), static_cast<int>(std::ceil(w + 1)));
    RECT r{};
    label.GetWindowRect(&r);
    top.ScreenToClient(&r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(label.FitToText(fs, FALSE, 300, 100), 300);  // the minimum wins over the maximum
    label.GetWindowRect(&r);
    top.ScreenToClient(&r);
    // The right edge is still where the first fit put it, so the growth to 300 went to the left.
    EXPECT_EQ(r.right, 10 + static_cast<int>(std::ceil(w + 1)));  // the right edge kept
    label.multi_line = 1;
    label.SetWindowText(L"Highlights and shadows");
    const int h = label.CalcTextHeight(fs, 30, nullptr);
    EXPECT_GT(h, fs->metrics[15] * 2 - 2);  // wraps in a narrow width
    top.DestroyWindow();
}

// The parent is a plain panel, so no dialog is there to handle Tab. Moving into an edit control
// also selects its text: 0 to 8 covers the eight letters of "selected".
TEST(BaseWnd, TabMovesAmongControlsOutsideDialogs) {
    Panel top;
    ASSERT_TRUE(top.CreateWnd(WS_POPUP, {0, 0, 300, 100}, L"", nullptr, 0));
    CEdit first, second;
    ASSERT_TRUE(first.Create(WS_VISIBLE | WS_TABSTOP, {0, 0, 100, 20}, &top, 10));
    ASSERT_TRUE(second.Create(WS_VISIBLE | WS_TABSTOP, {0, 30, 100, 50}, &top, 11));
    second.SetWindowText(L"selected");
    first.SetFocus();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
    QApplication::sendEvent(first.GetWidget(), &tab);
    EXPECT_EQ(CWnd::GetFocus(), &second);
    int s = -1, e = -1;
    second.GetSel(s, e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 8);
    QApplication::sendEvent(second.GetWidget(), &tab);
    EXPECT_EQ(CWnd::GetFocus(), &first);  // wraps around
    top.DestroyWindow();
}

TEST(BaseWnd, RepeatedMovesAtOnePointStopAtTheWindow) {
    Panel w;
    ASSERT_TRUE(w.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 40, 40}, L"", nullptr, 0));
    // Sends the event straight to the widget, so the same position can be delivered twice without
    // depending on the real pointer.
    auto move = [&w](int x, int y) {
        QMouseEvent e(QEvent::MouseMove, QPointF(x, y), QPointF(w.GetWidget()->mapToGlobal(QPoint(x, y))), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w.GetWidget(), &e);
    };
    move(5, 5);
    move(5, 5);
    move(6, 5);
    // Three events were sent, but the second (5, 5) repeats the stored point and is dropped before
    // OnMouseMove.
    EXPECT_EQ(w.moves, 2);
    EXPECT_EQ(w.enters, 1);
    EXPECT_EQ(w.last_mouse.x, 6);
    // Leaving sets the stored point to a value no real position has. The next move at (6, 5) is
    // therefore not taken for a repeat, although it was the last point seen, and it counts as a
    // new entry.
    w.SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(w.last_mouse.x, 0x7FFFFFFF);
    EXPECT_EQ(w.mouse_inside, 0);
    move(6, 5);
    EXPECT_EQ(w.enters, 2);
    w.DestroyWindow();
}

}  // namespace
