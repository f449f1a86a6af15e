// Message delivery: every standard message to its handler, creation and destruction
// order, windows destroyed by their own handlers, re-entrant SendMessage, posted
// messages (order, windows that are gone, coalesced repaints, nested loops), painting
// (failures, validation), timers, messages from other threads.
#include <gtest/gtest.h>

#include <QCursor>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <set>
#include <thread>

#include "platform/paint/gdi.h"
#include "platform/thread/message_queue.h"
#include "platform/window/menu.h"
#include "platform/window/tests/window_test_util.h"
#include "platform/window/wnd_internal.h"

namespace {

using namespace wtest;

// A window whose every handler notes its name and what it was given, and runs no default.
class Handlers : public CWnd {
public:
    // One entry for each handler call, in call order. The test empties it before each message, so
    // what is left shows which handlers that one message reached.
    std::vector<std::string> log;
    // Set after both windows exist. While it is null, Name gives "other" for a null window too, so
    // creation must be over before names are compared.
    CWnd* other = nullptr;

protected:
    void Note(const std::string& s) { log.push_back(s); }
    // A window that is neither null nor the expected one becomes "?", so a wrongly converted
    // handle shows up as a mismatch in the compared text instead of passing as none.
    std::string Name(const CWnd* w) const { return w == other ? "other" : (w ? "?" : "none"); }
    static std::string Pt(CPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
    // Takes long long so that a negative short or int keeps its sign and a UINT widens without
    // loss: a wheel delta of -120 is written "-120", flags of 0xC030 "49200".
    static std::string N(long long v) { return std::to_string(v); }
    // Common form of all mouse button notes: name, flags, point. The X button handlers add the
    // button number to the name, which gives "XButtonDown 1 32 23,24" for button 1, flags 32 and
    // point 23,24.
    void Button(const std::string& name, UINT flags, CPoint p) { Note(name + " " + N(flags) + " " + Pt(p)); }
    void Key(const char* name, UINT key, UINT repeat, UINT flags) {
        Note(std::string(name) + " " + N(key) + " " + N(repeat) + " " + N(flags));
    }

    // The comma expression notes the call and then gives the answer. Here TRUE lets creation go
    // on, as does the 0 of OnCreate below; the same handlers run while CreateEx makes this window.
    BOOL OnNcCreate(CREATESTRUCTW*) override { return Note("NcCreate"), TRUE; }
    int OnCreate(CREATESTRUCTW*) override { return Note("Create"), 0; }
    void OnDestroy() override { Note("Destroy"); }
    // Noting without the default matters here: the test sends WM_DESTROY and WM_NCDESTROY by hand
    // to a living window and goes on using that window for the messages after them.
    void OnNcDestroy() override { Note("NcDestroy"); }
    void OnPaint() override { Note("Paint"); }
    BOOL OnEraseBkgnd(CDC*) override { return Note("EraseBkgnd"), TRUE; }
    void OnSize(UINT type, int cx, int cy) override { Note("Size " + N(type) + " " + N(cx) + "x" + N(cy)); }
    void OnMove(int x, int y) override { Note("Move " + Pt({x, y})); }
    void OnWindowPosChanging(WINDOWPOS* pos) override { Note("WindowPosChanging " + N(pos->cx)); }
    void OnWindowPosChanged(WINDOWPOS* pos) override { Note("WindowPosChanged " + N(pos->cx)); }
    void OnGetMinMaxInfo(MINMAXINFO* info) override { Note("GetMinMaxInfo " + N(info->ptMinTrackSize.x)); }
    void OnShowWindow(BOOL show, UINT status) override { Note("ShowWindow " + N(show) + " " + N(status)); }
    void OnEnable(BOOL enable) override { Note("Enable " + N(enable)); }
    // The usual default of WM_CLOSE destroys the window. Leaving it out keeps the window for the
    // rest of the table.
    void OnClose() override { Note("Close"); }
    void OnActivate(UINT state, CWnd* w, BOOL minimized) override {
        Note("Activate " + N(state) + " " + Name(w) + " " + N(minimized));
    }
    void OnActivateApp(BOOL active, DWORD thread) override { Note("ActivateApp " + N(active) + " " + N(thread)); }
    void OnSetFocus(CWnd* w) override { Note("SetFocus " + Name(w)); }
    void OnKillFocus(CWnd* w) override { Note("KillFocus " + Name(w)); }
    void OnMouseMove(UINT f, CPoint p) override { Button("MouseMove", f, p); }
    void OnLButtonDown(UINT f, CPoint p) override { Button("LButtonDown", f, p); }
    void OnLButtonUp(UINT f, CPoint p) override { Button("LButtonUp", f, p); }
    void OnLButtonDblClk(UINT f, CPoint p) override { Button("LButtonDblClk", f, p); }
    void OnRButtonDown(UINT f, CPoint p) override { Button("RButtonDown", f, p); }
    void OnRButtonUp(UINT f, CPoint p) override { Button("RButtonUp", f, p); }
    void OnRButtonDblClk(UINT f, CPoint p) override { Button("RButtonDblClk", f, p); }
    void OnMButtonDown(UINT f, CPoint p) override { Button("MButtonDown", f, p); }
    void OnMButtonUp(UINT f, CPoint p) override { Button("MButtonUp", f, p); }
    void OnMButtonDblClk(UINT f, CPoint p) override { Button("MButtonDblClk", f, p); }
    void OnXButtonDown(UINT f, UINT b, CPoint p) override { Button("XButtonDown " + N(b), f, p); }
    void OnXButtonUp(UINT f, UINT b, CPoint p) override { Button("XButtonUp " + N(b), f, p); }
    void OnXButtonDblClk(UINT f, UINT b, CPoint p) override { Button("XButtonDblClk " + N(b), f, p); }
    BOOL OnMouseWheel(UINT f, short delta, CPoint p) override {
        return Note("MouseWheel " + N(f) + " " + N(delta) + " " + Pt(p)), TRUE;
    }
    void OnMouseHWheel(UINT f, short delta, CPoint p) override {
        Note("MouseHWheel " + N(f) + " " + N(delta) + " " + Pt(p));
    }
    void OnMouseLeave() override { Note("MouseLeave"); }
    BOOL OnSetCursor(CWnd* w, UINT hit, UINT message) override {
        return Note("SetCursor " + Name(w) + " " + N(hit) + " " + N(message)), TRUE;
    }
    void OnCaptureChanged(CWnd* w) override { Note("CaptureChanged " + Name(w)); }
    void OnKeyDown(UINT k, UINT r, UINT f) override { Key("KeyDown", k, r, f); }
    void OnKeyUp(UINT k, UINT r, UINT f) override { Key("KeyUp", k, r, f); }
    void OnChar(UINT k, UINT r, UINT f) override { Key("Char", k, r, f); }
    void OnSysKeyDown(UINT k, UINT r, UINT f) override { Key("SysKeyDown", k, r, f); }
    void OnSysKeyUp(UINT k, UINT r, UINT f) override { Key("SysKeyUp", k, r, f); }
    UINT OnGetDlgCode() override { return Note("GetDlgCode"), 0; }
    void OnTimer(UINT_PTR id) override { Note("Timer " + N(static_cast<long long>(id))); }
    BOOL OnCommand(WPARAM wp, LPARAM) override { return Note("Command " + N(LOWORD(wp)) + " " + N(HIWORD(wp))), TRUE; }
    // The code is read through the pointer in lParam, so the sender's NMHDR has to be alive during
    // the call. The table's code 0x65 is written in decimal, as 101.
    BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT*) override {
        return Note("Notify " + N(static_cast<long long>(wp)) + " " + N(reinterpret_cast<NMHDR*>(lp)->code)), TRUE;
    }
    void OnHScroll(UINT code, UINT pos, CWnd* bar) override { Note("HScroll " + N(code) + " " + N(pos) + " " + Name(bar)); }
    void OnVScroll(UINT code, UINT pos, CWnd* bar) override { Note("VScroll " + N(code) + " " + N(pos) + " " + Name(bar)); }
    HBRUSH OnCtlColor(CDC*, CWnd* w, UINT kind) override { return Note("CtlColor " + N(kind) + " " + Name(w)), nullptr; }
    void OnDropFiles(HDROP) override { Note("DropFiles"); }
    void OnContextMenu(CWnd* w, CPoint p) override { Note("ContextMenu " + Name(w) + " " + Pt(p)); }
    // Notes whether a CMenu object arrived for the menu handle in wParam; index and system flag
    // are the low and high words of lParam, so MAKELPARAM(2, 1) gives "menu 2 1".
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL system) override {
        Note("InitMenuPopup " + std::string(popup ? "menu" : "none") + " " + N(index) + " " + N(system));
    }
    void OnSysCommand(UINT id, LPARAM) override { Note("SysCommand " + N(id)); }
    void OnCancelMode() override { Note("CancelMode"); }
};

// Sends each message straight to the window with packed parameters and compares the note of the
// handler, which shows both the routing and the unpacking. Signed halves are covered by negative
// values: a y of -14 has to come back as -14, not as 65522.
TEST(Messages, EveryStandardMessageReachesItsHandlerWithItsParameters) {
    Handlers w;
    Recorder other("other");
    ASSERT_TRUE(other.CreateTop({0, 0, 10, 10}, WS_POPUP));
    // Creation runs the handlers as well and fills the log; the loop clears those notes before its
    // first message.
    ASSERT_TRUE(w.CreateEx(0, nullptr, nullptr, WS_POPUP, {0, 0, 50, 50}, nullptr, 0));
    w.other = &other;
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    CREATESTRUCTW cs{};
    // The fields are window, insert-after, x, y, cx, cy and flags, so the 33 the notes show is cx.
    WINDOWPOS pos{w.m_hWnd, nullptr, 1, 2, 33, 44, 0};
    MINMAXINFO info{};
    info.ptMinTrackSize = {9, 9};
    NMHDR hdr{nullptr, 5, 0x65};
    CDC dc;
    const auto ptr = [](const void* p) { return reinterpret_cast<LPARAM>(p); };
    // The same handle is needed in both parameter types: WM_SETFOCUS carries its window in wParam,
    // WM_CAPTURECHANGED in lParam.
    const WPARAM o = reinterpret_cast<WPARAM>(other.m_hWnd);
    const LPARAM ol = static_cast<LPARAM>(o);
    // One message and the exact note expected. For example, WM_KEYDOWN with MAKELPARAM(3, 0x1E)
    // has 3 in the low word as repeat count and 0x1E, 30, in the high word as flags, so the note
    // is "KeyDown 65 3 30". The control colour messages share one handler and differ in the kind
    // it is given, 1 for an edit and 6 for a static.
    struct Case {
        UINT message;
        WPARAM wp;
        LPARAM lp;
        std::string handler;
    } cases[] = {
        {WM_NCCREATE, 0, ptr(&cs), "NcCreate"},
        {WM_CREATE, 0, ptr(&cs), "Create"},
        {WM_DESTROY, 0, 0, "Destroy"},
        {WM_NCDESTROY, 0, 0, "NcDestroy"},
        {WM_PAINT, 0, 0, "Paint"},
        {WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0, "EraseBkgnd"},
        {WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(30, 40), "Size 2 30x40"},
        {WM_MOVE, 0, MakePointLParam(-5, 7), "Move -5,7"},
        {WM_WINDOWPOSCHANGING, 0, ptr(&pos), "WindowPosChanging 33"},
        {WM_WINDOWPOSCHANGED, 0, ptr(&pos), "WindowPosChanged 33"},
        {WM_GETMINMAXINFO, 0, ptr(&info), "GetMinMaxInfo 9"},
        {WM_SHOWWINDOW, TRUE, 3, "ShowWindow 1 3"},
        {WM_ENABLE, FALSE, 0, "Enable 0"},
        {WM_CLOSE, 0, 0, "Close"},
        {WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 1), ol, "Activate 2 other 1"},
        {WM_ACTIVATEAPP, TRUE, 77, "ActivateApp 1 77"},
        {WM_SETFOCUS, o, 0, "SetFocus other"},
        {WM_KILLFOCUS, 0, 0, "KillFocus none"},
        {WM_MOUSEMOVE, MK_SHIFT, MakePointLParam(3, 4), "MouseMove 4 3,4"},
        {WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(5, 6), "LButtonDown 1 5,6"},
        {WM_LBUTTONUP, 0, MakePointLParam(7, 8), "LButtonUp 0 7,8"},
        {WM_LBUTTONDBLCLK, MK_LBUTTON, MakePointLParam(9, 10), "LButtonDblClk 1 9,10"},
        {WM_RBUTTONDOWN, MK_RBUTTON, MakePointLParam(11, 12), "RButtonDown 2 11,12"},
        {WM_RBUTTONUP, MK_CONTROL, MakePointLParam(13, -14), "RButtonUp 8 13,-14"},
        {WM_RBUTTONDBLCLK, MK_RBUTTON, MakePointLParam(15, 16), "RButtonDblClk 2 15,16"},
        {WM_MBUTTONDOWN, MK_MBUTTON, MakePointLParam(17, 18), "MButtonDown 16 17,18"},
        {WM_MBUTTONUP, 0, MakePointLParam(19, 20), "MButtonUp 0 19,20"},
        {WM_MBUTTONDBLCLK, MK_MBUTTON, MakePointLParam(21, 22), "MButtonDblClk 16 21,22"},
        {WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON1, XBUTTON1), MakePointLParam(23, 24), "XButtonDown 1 32 23,24"},
        {WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), MakePointLParam(25, -26), "XButtonUp 2 0 25,-26"},
        {WM_XBUTTONDBLCLK, MAKEWPARAM(MK_XBUTTON2, XBUTTON2), MakePointLParam(27, 28), "XButtonDblClk 2 64 27,28"},
        {WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-120)), MakePointLParam(100, 200),
         "MouseWheel 8 -120 100,200"},
        {WM_MOUSEHWHEEL, MAKEWPARAM(0, 240), MakePointLParam(-1, 2), "MouseHWheel 0 240 -1,2"},
        {WM_MOUSELEAVE, 0, 0, "MouseLeave"},
        {WM_SETCURSOR, o, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), "SetCursor other 1 512"},
        {WM_CAPTURECHANGED, 0, ol, "CaptureChanged other"},
        {WM_KEYDOWN, 'A', MAKELPARAM(3, 0x1E), "KeyDown 65 3 30"},
        {WM_KEYUP, 'B', MAKELPARAM(1, 0xC030), "KeyUp 66 1 49200"},
        {WM_CHAR, 'c', MAKELPARAM(2, 0x2E), "Char 99 2 46"},
        {WM_SYSKEYDOWN, VK_F10, MAKELPARAM(1, 0x44), "SysKeyDown 121 1 68"},
        {WM_SYSKEYUP, VK_MENU, MAKELPARAM(1, 0xE038), "SysKeyUp 18 1 57400"},
        {WM_GETDLGCODE, 0, 0, "GetDlgCode"},
        {WM_TIMER, 42, 0, "Timer 42"},
        {WM_COMMAND, MAKEWPARAM(7, 1), 0, "Command 7 1"},
        {WM_NOTIFY, 5, ptr(&hdr), "Notify 5 101"},
        {WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 55), 0, "HScroll 4 55 none"},
        {WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), ol, "VScroll 1 0 other"},
        {WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(&dc), ol, "CtlColor 1 other"},
        {WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(&dc), ol, "CtlColor 2 other"},
        {WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(&dc), ol, "CtlColor 3 other"},
        {WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(&dc), ol, "CtlColor 4 other"},
        {WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(&dc), 0, "CtlColor 6 none"},
        {WM_DROPFILES, 0x1234, 0, "DropFiles"},
        {WM_CONTEXTMENU, o, MakePointLParam(300, 400), "ContextMenu other 300,400"},
        {WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu.m_hMenu), MAKELPARAM(2, 1), "InitMenuPopup menu 2 1"},
        {WM_SYSCOMMAND, SC_MINIMIZE, 0, "SysCommand 61472"},
        {WM_CANCELMODE, 0, 0, "CancelMode"},
    };
    for (const Case& c : cases) {
        w.log.clear();
        w.SendMessage(c.message, c.wp, c.lp);
        // Compares with a list of exactly one note: a message that reaches no handler, or a second
        // one besides its own, fails as surely as a wrong parameter does.
        EXPECT_EQ(w.log, std::vector<std::string>{c.handler}) << MessageName(c.message);
    }
    w.DestroyWindow();
    other.DestroyWindow();
}

// A window that deletes itself once destroyed, as modeless dialogs do, and destroys
// itself in its handler of one message. Its memory is poisoned, not freed, when it goes:
// whatever reads it afterwards fails in every build, not only under the sanitizer.
class SelfDeleting : public CWnd {
public:
    // Zero until the test sets it, so the window can be created and shown normally first. For
    // WM_CREATE it has to be set before CreateEx.
    UINT destroy_on = 0;
    // Used by the delete in PostNcDestroy, after the destructors have run. The block is not given
    // back to the heap, so no later allocation can take the same address and cover a stale read
    // with valid data.
    static void operator delete(void* p, std::size_t size) {
        // Pointers read from the filled block are neither null nor plausible, so a null check in
        // the caller cannot hide the mistake.
        std::memset(p, 0xA5, size);
        static auto* kept = new std::vector<void*>;  // reachable to the end: no leak
        kept->push_back(p);
    }

protected:
    // The chosen message does not go on to the base class, since DestroyWindow has already led to
    // PostNcDestroy and its delete. From there to the return neither a member nor a virtual call
    // may be used, which is why the result is a constant.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != destroy_on) return CWnd::WindowProc(message, wParam, lParam);
        DestroyWindow();
        return 0;  // nothing of this object is left
    }
    // Requires an object made with new, and leaves each pointer to it dangling, the test's own
    // included.
    void PostNcDestroy() override { delete this; }
};

// Each case makes the window destroy itself in the middle of work its caller has not finished,
// then checks that the caller neither crashes nor passes on a handle read from the dead object,
// and that the parent has forgotten the child.
TEST(Messages, AWindowThatDeletesItselfInItsHandlerIsNotReadAfterwards) {
    struct Case {
        const char* name;
        UINT destroy_on;
        std::function<void(CWnd& self, CWnd& other)> input;
    } cases[] = {
        {"a key that makes characters", WM_KEYDOWN,
         [](CWnd& self, CWnd&) {
             // The key carries two characters of text, so there is still character input to deal
             // with when WM_KEYDOWN has already destroyed the window.
             QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "ab");
             QApplication::sendEvent(self.GetWidget(), &key);
         }},
        {"a press asking for the cursor", WM_SETCURSOR, [](CWnd& self, CWnd&) { Press(self.GetWidget(), {3, 3}); }},
        {"a paint", WM_PAINT,
         [](CWnd& self, CWnd&) {
             // Invalidating first gives UpdateWindow something to paint, so WM_PAINT arrives
             // inside this call and not later from the loop.
             self.InvalidateRect(nullptr, FALSE);
             self.UpdateWindow();
         }},
        {"losing the focus", WM_KILLFOCUS,
         [](CWnd& self, CWnd& other) {
             // The window must hold the focus before the other one takes it; otherwise no
             // WM_KILLFOCUS would reach it.
             self.SetFocus();
             other.SetFocus();
         }},
        {"a resize", WM_SIZE, [](CWnd& self, CWnd&) { self.GetWidget()->resize(30, 30); }},
        {"its creation", WM_CREATE,
         [](CWnd& self, CWnd& other) {
             // WM_CREATE itself is answered with 0, which normally means success, yet CreateEx has
             // to report failure because the window is gone by the time it returns.
             EXPECT_FALSE(self.CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, {0, 0, 5, 5},
                                        other.GetParent(), 3));
         }},
    };
    for (const Case& c : cases) {
        Recorder top("top"), other("other");
        ASSERT_TRUE(top.CreateTop({0, 0, 100, 100}));
        ASSERT_TRUE(other.CreateChild(&top, {50, 50, 60, 60}, 2));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(top.GetFrameWidget()));
        // Not deleted by the test: the object deletes itself at the end of its window.
        auto* self = new SelfDeleting;
        ASSERT_TRUE(self->CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, {0, 0, 20, 20}, &top, 1));
        // Every handle a message names afterwards is one that was given out.
        const std::set<HWND> known = {top.m_hWnd, other.m_hWnd, self->m_hWnd, nullptr};
        // Creation can only be tested on an object without a window, so the first object goes and
        // a second takes its place. The known set was built before that and lacks the handle the
        // second gets, so a queued message naming that handle fails the case.
        if (c.destroy_on == WM_CREATE) {
            self->DestroyWindow();  // and is gone: a new one that destroys itself being made
            self = new SelfDeleting;
        }
        self->destroy_on = c.destroy_on;
        // Collects handles from two sources: the target of each message taken from the queue, and
        // the window named in WM_SETFOCUS as the one that lost the focus.
        std::vector<HWND> named;
        platform::window::SetPreTranslateHook([&](MSG* m) {
            // Returning FALSE leaves the message to its normal handling; the hook just looks on.
            named.push_back(m->hwnd);
            return FALSE;
        });
        // When the window dies in its own WM_KILLFOCUS, the other window still gets WM_SETFOCUS.
        // The handle there must be the old one or null, not bytes from the filled memory.
        other.on[WM_SETFOCUS] = [&](WPARAM wp, LPARAM) { named.push_back(reinterpret_cast<HWND>(wp)); };
        // From here on self may point to a deleted object and is not used again in this round.
        c.input(*self, other);
        // Runs whatever the input left in the queue while the hook is still listening.
        Pump();
        // The hook refers to the local vector of this round, so it has to be removed before that
        // vector goes out of scope.
        platform::window::SetPreTranslateHook(nullptr);
        for (HWND h : named) EXPECT_TRUE(known.count(h)) << c.name;
        // The parent's child list must hold just the surviving sibling; an entry for the deleted
        // object would be a dangling pointer.
        EXPECT_EQ(top.GetChildren(), std::vector<CWnd*>{&other}) << c.name;
        top.DestroyWindow();
    }
}

// A paint handler that destroys its window after it began to paint: the paint ends with
// the window, the DC it holds draws nothing, and the object makes a new window.
TEST(Messages, AWindowDestroyedWhilePaintingEndsItsPaint) {
    Recorder top("top"), w("W");
    ASSERT_TRUE(top.CreateTop({0, 0, 50, 50}));
    ASSERT_TRUE(w.CreateChild(&top, {0, 0, 20, 20}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top.GetFrameWidget()));
    // The order is the point: BeginPaint hands out a DC, the window goes, and the DC and the
    // PAINTSTRUCT are still used. Both the fill and EndPaint have to cope with a window that no
    // longer exists.
    w.on[WM_PAINT] = [&](WPARAM, LPARAM) {
        PAINTSTRUCT ps{};
        CDC* dc = w.BeginPaint(&ps);
        w.DestroyWindow();
        dc->FillSolidRect(RECT{0, 0, 20, 20}, RGB(255, 0, 0));
        w.EndPaint(&ps);
    };
    w.answer[WM_PAINT] = 0;
    w.Invalidate(FALSE);
    w.UpdateWindow();
    // The object is on the stack and outlives its window; its handle is cleared as soon as the
    // window is destroyed, before the loop has run.
    EXPECT_EQ(w.m_hWnd, nullptr);
    Pump();  // the widget goes
    // Without this the new window would destroy itself again at its first paint.
    w.on.clear();
    ASSERT_TRUE(w.CreateChild(&top, {0, 0, 20, 20}));
    top.DestroyWindow();
}

TEST(Messages, CreationAndDestructionOrder) {
    // The log is shared by all recorders and outlasts a single test, so it is emptied before
    // anything is created.
    Log().clear();
    Recorder top("top"), child("child");
    const std::vector<UINT> watched = {WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW,
                                       WM_DESTROY, WM_NCDESTROY};
    // Limits the log to these messages, so others that arrive during creation do not disturb the
    // exact comparison.
    top.watch = child.watch = watched;
    ASSERT_TRUE(top.CreateTop({10, 10, 110, 60}));
    ASSERT_TRUE(child.CreateChild(&top, {0, 0, 20, 20}));
    // The size limits are asked for on the top-level window but not on the child. For both, size,
    // position and showing follow WM_CREATE, so a handler of WM_CREATE runs before the first
    // WM_SIZE.
    EXPECT_EQ(Log(), (std::vector<std::string>{"top GETMINMAXINFO", "top NCCREATE", "top CREATE", "top SIZE", "top MOVE",
                                               "top SHOWWINDOW", "child NCCREATE", "child CREATE", "child SIZE",
                                               "child MOVE", "child SHOWWINDOW"}));
    Log().clear();
    // Kept because destruction clears m_hWnd, and the lookup below needs the former value.
    const HWND old = child.m_hWnd;
    top.DestroyWindow();
    // WM_DESTROY goes from parent to child and WM_NCDESTROY from child to parent. A parent can
    // therefore still reach its children in its WM_DESTROY, and has none left in its WM_NCDESTROY.
    EXPECT_EQ(Log(), (std::vector<std::string>{"top DESTROY", "child DESTROY", "child NCDESTROY", "top NCDESTROY"}));
    EXPECT_EQ(child.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandle(old), nullptr);
    // The objects live on and make new windows with new handles.
    ASSERT_TRUE(top.CreateTop({10, 10, 110, 60}, WS_POPUP));
    // The value compared is the child's former handle: a handle that was once given out must not
    // turn up on the next window made.
    EXPECT_NE(top.m_hWnd, old);
    top.DestroyWindow();
}

TEST(Messages, FailedCreationLeavesNoWindow) {
    Recorder top("top");
    // An answer of -1 to WM_CREATE refuses the window; CreateTop then fails and the object has no
    // handle.
    top.answer[WM_CREATE] = -1;
    EXPECT_FALSE(top.CreateTop({0, 0, 10, 10}));
    EXPECT_EQ(top.m_hWnd, nullptr);
    Recorder orphan("orphan");
    // A child window needs a parent, so creation without one is refused.
    EXPECT_FALSE(orphan.CreateChild(nullptr, {0, 0, 10, 10}));
}

TEST(Messages, OwnedWindowsGoBeforeTheirOwner) {
    Log().clear();
    Recorder owner("owner"), owned("owned");
    owner.watch = owned.watch = {WM_DESTROY};
    ASSERT_TRUE(owner.CreateTop({0, 0, 50, 50}));
    // For a WS_POPUP window the last argument is its owner, not a parent it lies within, though
    // GetParent gives it back all the same.
    ASSERT_TRUE(owned.CreateTop({0, 0, 20, 20}, WS_POPUP, &owner));
    EXPECT_EQ(owned.GetParent(), &owner);
    owner.DestroyWindow();
    // The reverse of the order for children: the owned window gets WM_DESTROY before its owner
    // does, whereas a child gets it after its parent.
    EXPECT_EQ(Log(), (std::vector<std::string>{"owned DESTROY", "owner DESTROY"}));
}

// A parent that lays out its child in WM_SIZE, and a child that tells the parent of its
// new size while that layout is running.
TEST(Messages, ReentrantSendDuringLayoutKeepsEachMessagesDefault) {
    Log().clear();
    Recorder parent("P"), child("C");
    parent.watch = {WM_SIZE, WM_NOTIFY, WM_USER + 1};
    child.watch = {WM_SIZE};
    ASSERT_TRUE(parent.CreateTop({0, 0, 200, 100}));
    ASSERT_TRUE(child.CreateChild(&parent, {0, 0, 10, 10}));
    // A start value that differs from the expected 0, so the check at the end also fails if the
    // nested message was not sent at all.
    LRESULT inner_default = -5;
    // The low word of lParam is the new client width. For the move to 300 the child becomes 300 /
    // 2 = 150 wide, and its WM_SIZE is handled inside this MoveWindow call.
    parent.on[WM_SIZE] = [&](WPARAM, LPARAM lp) {
        child.MoveWindow(0, 0, LOWORD(static_cast<uintptr_t>(lp)) / 2, 10);
        // After the nested messages the default still belongs to WM_SIZE.
        Log().push_back("P default after layout=" + std::to_string(parent.Default()));
    };
    // Sends two messages back to the parent, which is still inside its own WM_SIZE. A single
    // shared slot for the current message would now hold WM_USER + 1, and the parent's later call
    // of Default would act on the wrong message.
    child.on[WM_SIZE] = [&](WPARAM, LPARAM) {
        // A local is enough here because SendMessage returns only after the parent has handled the
        // notification.
        NMHDR hdr{child.m_hWnd, 1, 0x65};
        parent.SendMessage(WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&hdr));
        inner_default = parent.SendMessage(WM_USER + 1);
    };
    // Creating the two windows has logged sizes already; the comparison starts with the move.
    Log().clear();
    parent.MoveWindow(0, 0, 300, 100);
    EXPECT_EQ(Log(), (std::vector<std::string>{"P SIZE", "C SIZE", "P NOTIFY", "P USER+1", "P default after layout=0"}));
    EXPECT_EQ(inner_default, 0);
    RECT r{};
    child.GetClientRect(&r);
    EXPECT_EQ(r.right, 150);
    parent.DestroyWindow();
}

TEST(Messages, PostedMessagesKeepTheirOrderAndAreDroppedWhenTheWindowIsGone) {
    Log().clear();
    Recorder a("A"), b("B");
    a.watch = b.watch = {WM_USER + 1, WM_USER + 2};
    ASSERT_TRUE(a.CreateTop({0, 0, 10, 10}, WS_POPUP));
    ASSERT_TRUE(b.CreateTop({0, 0, 10, 10}, WS_POPUP));
    // The posts of the two windows are interleaved, so dropping those of B has to leave A's two in
    // their order.
    a.PostMessage(WM_USER + 1);
    b.PostMessage(WM_USER + 1);
    a.PostMessage(WM_USER + 2);
    // Saved before the window goes, so that the calls below use a handle which was valid once and
    // not a null one.
    const HWND gone = b.m_hWnd;
    b.PostMessage(WM_USER + 2);
    b.DestroyWindow();
    // A post to a window that is gone is refused, and a send gives 0 without reaching a handler,
    // as the log below confirms.
    EXPECT_FALSE(PostMessage(gone, WM_USER + 1, 0, 0));
    EXPECT_EQ(SendMessage(gone, WM_USER + 1, 0, 0), 0);
    Pump();
    EXPECT_EQ(Log(), (std::vector<std::string>{"A USER+1", "A USER+2"}));
    a.DestroyWindow();
}

TEST(Messages, PeekMessageFindsAndRemovesQueuedMessages) {
    Recorder a("A"), b("B");
    ASSERT_TRUE(a.CreateTop({0, 0, 10, 10}, WS_POPUP));
    ASSERT_TRUE(b.CreateTop({0, 0, 10, 10}, WS_POPUP));
    a.PostMessage(WM_USER + 7, 1);
    b.PostMessage(WM_USER + 7, 2);
    a.PostMessage(WM_USER + 8, 3);
    MSG m{};
    // A's message with the same number is ahead in the queue, so the window filter has to skip it;
    // wParam 2 proves that B's was found. PM_NOREMOVE leaves it in place.
    EXPECT_TRUE(PeekMessage(&m, b.m_hWnd, WM_USER + 7, WM_USER + 7, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_TRUE(PeekMessage(&m, a.m_hWnd, WM_USER + 8, WM_USER + 8, PM_REMOVE));
    // The same search again finds nothing, which shows that the call before it really took the
    // message out.
    EXPECT_FALSE(PeekMessage(&m, a.m_hWnd, WM_USER + 8, WM_USER + 8, PM_REMOVE));
    // A null window with the range 0 to 0 means no filter, so the call takes the oldest message,
    // which belongs to A.
    EXPECT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a.m_hWnd);
    a.DestroyWindow();
    b.DestroyWindow();
}

TEST(Messages, TenDeferredRepaintsGiveOnePaint) {
    constexpr UINT kDeferredRepaint = WM_USER + 3;
    Recorder w("W");
    int handled = 0, paints = 0;
    // The first of the ten messages takes the other nine out of the queue and invalidates once, so
    // one run of the handler and one paint stand for all ten.
    w.on[kDeferredRepaint] = [&](WPARAM, LPARAM) {
        ++handled;
        MSG m;
        while (PeekMessage(&m, w.m_hWnd, kDeferredRepaint, kDeferredRepaint, PM_REMOVE)) {
        }
        w.InvalidateRect(nullptr, FALSE);
    };
    w.on[WM_PAINT] = [&](WPARAM, LPARAM) { ++paints; };
    ASSERT_TRUE(w.CreateTop({0, 0, 40, 40}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.GetFrameWidget()));
    Pump();
    // Showing the window has caused paints of its own; they are finished by now and must not be
    // counted.
    paints = 0;
    for (int i = 0; i < 10; ++i) w.PostMessage(kDeferredRepaint);
    Pump();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(paints, 1);
    w.DestroyWindow();
}

// Timers run on the manual clock: their periods pass without waiting for them.
struct Timers : ::testing::Test {
    // Declared before the window, so it is constructed first and destroyed last: the window's
    // timers do not outlive the clock that drives them.
    ManualTimerClock clock;
    Recorder w{"W"};
    // Timer ids in the order they fired, which lets a test check the sequence across timers as
    // well as the counts.
    std::vector<UINT_PTR> fired;
    // A failed assertion in SetUp keeps the test body from running, so the tests may rely on an
    // existing window.
    void SetUp() override {
        w.on[WM_TIMER] = [this](WPARAM id, LPARAM) { fired.push_back(id); };
        ASSERT_TRUE(w.CreateTop({0, 0, 10, 10}, WS_POPUP));
    }
    size_t Count(UINT_PTR id) const { return static_cast<size_t>(std::count(fired.begin(), fired.end(), id)); }
};

TEST_F(Timers, FireWithTheirIdsEveryPeriodUntilKilled) {
    EXPECT_EQ(w.SetTimer(7, 200), 7u);
    EXPECT_EQ(w.SetTimer(1234, 350), 1234u);
    // One millisecond short of the shorter period, so nothing may fire yet.
    clock.Advance(199);
    EXPECT_TRUE(fired.empty());
    clock.Advance(501);  // 700 ms: 7 at 200, 400, 600; 1234 at 350, 700
    // One large step must fire the timers in the order of their due times and not one timer after
    // the other: 7 at 200, 1234 at 350, 7 at 400 and 600, 1234 at 700.
    EXPECT_EQ(fired, (std::vector<UINT_PTR>{7, 1234, 7, 7, 1234}));
    EXPECT_TRUE(w.KillTimer(7));
    // The second call finds no such timer and says so with FALSE.
    EXPECT_FALSE(w.KillTimer(7));
    fired.clear();
    clock.Advance(1000);  // 1234 at 1050, 1400
    EXPECT_EQ(Count(7), 0u);
    EXPECT_EQ(Count(1234), 2u);
    w.DestroyWindow();  // its timers go with it
    fired.clear();
    clock.Advance(1000);
    EXPECT_TRUE(fired.empty());
}

TEST_F(Timers, SettingARunningTimerRestartsIt) {
    w.SetTimer(1, 300);
    clock.Advance(200);
    // Set again at 200 ms, the timer is due at 500 and no longer at 300. The next step ends at
    // 499, past the old due time, and must still show no firing.
    w.SetTimer(1, 300);  // due 300 ms from now, and only once a period
    clock.Advance(299);
    EXPECT_EQ(Count(1), 0u);
    clock.Advance(1);
    EXPECT_EQ(Count(1), 1u);
    // From 500 to 1100 ms the timer fires at 800 and 1100, which makes three in all.
    clock.Advance(600);
    EXPECT_EQ(Count(1), 3u);
    // A new period applies from now on.
    w.SetTimer(1, 100);
    // The new period counts from 1100 ms: due at 1200, 1300 and 1400, so the count goes from 3 to
    // 6.
    clock.Advance(300);
    EXPECT_EQ(Count(1), 6u);
}

TEST_F(Timers, AHandlerThatStopsTimersStopsThemAtOnce) {
    // Replaces the handler of the fixture, so it has to record the id itself. Both timers are due
    // at 100 ms; the first to fire stops the other, whose turn has already come, and then itself
    // from within its own handler.
    w.on[WM_TIMER] = [this](WPARAM id, LPARAM) {
        fired.push_back(id);
        w.KillTimer(2);
        w.KillTimer(1);
    };
    w.SetTimer(1, 100);
    w.SetTimer(2, 100);
    // Runs far past the first period, so a timer that survived either KillTimer would show up in
    // the list.
    clock.Advance(1000);
    EXPECT_EQ(fired, std::vector<UINT_PTR>{1});
}

TEST(TimerClock, TimersSwitchBetweenTheRealAndTheManualClock) {
    Recorder w("W");
    int fired = 0;
    w.on[WM_TIMER] = [&](WPARAM, LPARAM) { ++fired; };
    ASSERT_TRUE(w.CreateTop({0, 0, 10, 10}, WS_POPUP));
    w.SetTimer(3, 10);
    // The timer is already running on the real clock; switching must take it along and not just
    // affect timers set later.
    platform::window::UseManualTimerClock(true);
    QTest::qWait(40);  // the real clock no longer runs it
    EXPECT_EQ(fired, 0);
    platform::window::AdvanceTimerClock(10);
    EXPECT_EQ(fired, 1);
    // The clock setting is shared by the whole program, so it is put back; the same timer must
    // then run again in real time.
    platform::window::UseManualTimerClock(false);
    // Waits in short steps for at most 500 times 10 ms and stops as soon as the timer has fired. A
    // slow machine gets its time, and the check allows more than one further firing.
    for (int i = 0; i < 500 && fired < 2; ++i) QTest::qWait(10);
    EXPECT_GE(fired, 2);
    w.DestroyWindow();
}

// Throttles read the timers' clock: on the manual clock it moves only with the test.
TEST(TimerClock, TicksFollowTheManualClockExactly) {
    platform::window::UseManualTimerClock(true);
    const DWORD start = platform::window::TimerClockTicks();
    // Real time passes here, but the tick count may not move with it.
    QTest::qWait(20);
    EXPECT_EQ(platform::window::TimerClockTicks(), start);
    platform::window::AdvanceTimerClock(250);
    EXPECT_EQ(platform::window::TimerClockTicks(), start + 250);
    // Left on, the manual clock would stop the timers of later tests from running by themselves.
    platform::window::UseManualTimerClock(false);
}

// A handler that opens a modal loop (a dialog) while messages wait in the queue.
TEST(Messages, ANestedLoopHandlesTheMessagesAlreadyQueued) {
    Recorder w("W");
    w.watch = {WM_USER + 1, WM_USER + 2};
    ASSERT_TRUE(w.CreateTop({0, 0, 10, 10}, WS_POPUP));
    platform::window::ModalLoop loop;
    // Ends the nested loop after five seconds with -5, so a lost message makes the comparison fail
    // instead of hanging the test.
    QTimer give_up;  // should the message never come
    give_up.setSingleShot(true);
    QObject::connect(&give_up, &QTimer::timeout, [&] { loop.Exit(-5); });
    // The modal loop runs inside this handler, so WM_USER + 1 is not finished until the loop ends.
    // WM_USER + 2 is already waiting and has to be delivered by the inner loop, since the outer
    // one cannot go on before that.
    w.on[WM_USER + 1] = [&](WPARAM, LPARAM) {
        give_up.start(5000);
        Log().push_back("loop ended " + std::to_string(loop.Run()));
    };
    // The value given to Exit is what Run returns, which is how the 2 gets into the log.
    w.on[WM_USER + 2] = [&](WPARAM, LPARAM) { loop.Exit(2); };
    Log().clear();
    w.PostMessage(WM_USER + 1);
    w.PostMessage(WM_USER + 2);
    Pump();
    EXPECT_EQ(Log(), (std::vector<std::string>{"W USER+1", "W USER+2", "loop ended 2"}));
    w.DestroyWindow();
}

// A handler's painting fails with an exception: that paint ends, the program and the
// window go on; the current-message chain holds no frame of the failed paint.
TEST(Painting, AFailedPaintEndsThatPaintOnly) {
    Recorder w("W"), helper("H");
    bool fail = false;
    int paints = 0;
    // When the nested send throws, EndPaint is skipped, so whoever called the handler has to
    // finish the paint. The flag lets the same handler paint normally before and after.
    w.on[WM_PAINT] = [&](WPARAM, LPARAM) {
        ++paints;
        PAINTSTRUCT ps{};
        CDC* dc = w.BeginPaint(&ps);
        RECT all{0, 0, 40, 40};
        dc->FillSolidRect(all, RGB(0, 0, 255));
        if (fail) helper.SendMessage(WM_USER + 9);  // fails one level down
        w.EndPaint(&ps);
    };
    w.answer[WM_PAINT] = 0;
    // Throws an HRESULT by value, not a class derived from std::exception, so a catch of
    // std::exception alone would miss it.
    helper.on[WM_USER + 9] = [](WPARAM, LPARAM) { throw static_cast<HRESULT>(0x88990001u); };
    ASSERT_TRUE(helper.CreateTop({0, 0, 10, 10}, WS_POPUP));
    ASSERT_TRUE(w.CreateTop({0, 0, 40, 40}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.GetFrameWidget()));
    Pump();
    fail = true;
    paints = 0;
    // The report of the failure is expected on stderr; capturing has to start before the first
    // failing paint.
    testing::internal::CaptureStderr();
    // Two failing paints in a row: the second shows that the window is still asked to paint, and
    // that the failure is not reported again.
    for (int i = 0; i < 2; ++i) {
        w.InvalidateRect(nullptr, FALSE);
        // The paint runs inside UpdateWindow, so an exception let through would come out here.
        EXPECT_NO_THROW(w.UpdateWindow());
    }
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(paints, 2);
    // The exception passed through two nested messages, WM_PAINT of one window and WM_USER + 9 of
    // the other. Both must have left the chain, or a later call for the default would act on a
    // message that is over.
    EXPECT_EQ(platform::window::CurrentMessageOf(&w), nullptr);
    EXPECT_EQ(platform::window::CurrentMessageOf(&helper), nullptr);
    // Told once, with the failure.
    EXPECT_NE(told.find("0x88990001"), std::string::npos) << told;
    // The first and the last place of the word agree, so it stands in the output at most once,
    // although two paints failed.
    EXPECT_EQ(told.find("paint"), told.rfind("paint")) << told;
    // The next paint draws.
    fail = false;
    w.Invalidate(FALSE);
    w.UpdateWindow();
    // Counted before the picture is taken, because grabbing a widget renders it and may run the
    // paint handler once more.
    EXPECT_EQ(paints, 3);
    EXPECT_EQ(w.GetWidget()->grab().toImage().pixelColor(20, 20), QColor(0, 0, 255));
    helper.DestroyWindow();
    w.DestroyWindow();
}

// A window that validated its whole client while a window above covered part of it (as
// a painter that validates at its end does) still paints what that window uncovers when
// it hides, moves away or shrinks: the cover a sibling, a sibling of the parent (as a
// peeking side panel lies over the photo) or a child (as rows move in their panel), the
// paint done at once or when the loop comes to it.
TEST(Painting, WhatAWindowAboveUncoversIsPaintedThoughItWasValidated) {
    Recorder top("T");
    ASSERT_TRUE(top.CreateTop({0, 0, 60, 40}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top.GetFrameWidget()));
    const struct {
        const char* name;
        std::function<void(Recorder& cover)> uncover;
        // A half-open range in the coordinates of the lower window. The cover spans columns 0 to
        // 20: narrowed to 5, it still hides 0 to 4, so 5 to 19 must be painted. Moved to x = 45 it
        // is clear of the lower window, which ends at 40.
        int painted_from, painted_to;  // the columns of the under window painted after
    } cases[] = {
        {"hidden", [](Recorder& cover) { cover.ShowWindow(SW_HIDE); }, 0, 20},
        {"moved away", [](Recorder& cover) { cover.MoveWindow(45, 0, 20, 40, TRUE); }, 0, 20},
        {"made narrower", [](Recorder& cover) { cover.MoveWindow(0, 0, 5, 40, TRUE); }, 5, 20},
    };
    // The values also index the array of names below, so the two have to stay in the same order.
    enum Cover { kSibling, kOverParent, kChild };
    for (const Cover where : {kSibling, kOverParent, kChild})
        for (const bool at_once : {true, false})
            for (const auto& c : cases) {
                static const char* const kWhere[] = {", a sibling", ", over the parent", ", a child"};
                SCOPED_TRACE(std::string(c.name) + kWhere[where] + (at_once ? ", painted at once" : ", painted by the loop"));
                // A new child goes below its siblings: the cover first.
                Recorder cover("C"), area("A"), under("U");
                if (where == kChild) {
                    // As a child the cover needs the lower window first; in the other two
                    // arrangements the order of creation is turned round so that the cover lies on
                    // top.
                    ASSERT_TRUE(under.CreateChild(&top, {0, 0, 40, 40}, 3));
                    ASSERT_TRUE(cover.CreateChild(&under, {0, 0, 20, 40}, 1));
                } else {
                    ASSERT_TRUE(cover.CreateChild(&top, {0, 0, 20, 40}, 1));
                    // The area is a sibling of the cover and holds the lower window, so the cover
                    // hides a window that is not its sibling.
                    if (where == kOverParent) ASSERT_TRUE(area.CreateChild(&top, {0, 0, 40, 40}, 2));
                    ASSERT_TRUE(under.CreateChild(where == kOverParent ? &area : &top, {0, 0, 40, 40}, 3));
                }
                std::vector<int> columns(40, 0);
                // Counts the columns of each paint rectangle, then validates the whole client, the
                // hidden columns included. That last step is what could make the window system
                // believe nothing is left to paint once the cover goes.
                under.on[WM_PAINT] = [&](WPARAM, LPARAM) {
                    PAINTSTRUCT ps{};
                    under.BeginPaint(&ps);
                    for (int x = std::max(0, int(ps.rcPaint.left)); x < std::min(40, int(ps.rcPaint.right)); ++x)
                        ++columns[x];
                    under.EndPaint(&ps);
                    under.ValidateRect(nullptr);
                };
                under.answer[WM_PAINT] = 0;
                // Lets the paints caused by creation run first, so the invalidation below starts
                // from a settled state.
                Pump();
                under.Invalidate(FALSE);
                if (at_once) under.UpdateWindow();
                Pump();
                // Clears the counts of the paint made under the cover; what is counted from now on
                // comes from the uncovering.
                std::fill(columns.begin(), columns.end(), 0);
                c.uncover(cover);
                Pump();
                std::string unpainted;
                // Only uncovered columns that were missed count as a failure; painting more than
                // needed is accepted.
                for (int x = c.painted_from; x < c.painted_to; ++x)
                    if (!columns[x]) unpainted += " " + std::to_string(x);
                EXPECT_EQ(unpainted, "") << "columns left stale";
                cover.DestroyWindow();
                under.DestroyWindow();
                area.DestroyWindow();
            }
    top.DestroyWindow();
}

// The area waiting to be painted: validation takes a paint back, invalidation while
// painting asks for another.
TEST(Painting, ValidatedAreasAreNotPaintedAndInvalidationsWhilePaintingWait) {
    Recorder w("W");
    std::vector<std::string> painted;
    // Work to be done once inside the next paint; empty means a plain paint.
    std::function<void()> while_painting;
    w.on[WM_PAINT] = [&](WPARAM, LPARAM) {
        RECT r{};
        // Read at the start of the handler, while the area of this paint can still be asked for.
        // It is noted as left,top-right,bottom.
        w.GetUpdateRect(&r);
        painted.push_back(std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
                          std::to_string(r.bottom));
        // The function is taken out before it is called. It invalidates the window, so if it
        // stayed in place, the paint it asks for would run it again and there would be no end of
        // paints.
        if (while_painting) std::exchange(while_painting, nullptr)();
    };
    ASSERT_TRUE(w.CreateTop({0, 0, 40, 40}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.GetFrameWidget()));
    Pump();
    const RECT left{0, 0, 20, 40}, corner{5, 5, 10, 10};
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> paints;
    } cases[] = {
        {"validated whole before the paint came",
         [&] {
             w.Invalidate(FALSE);
             // Validating everything takes back the whole request, so no paint is expected at all.
             w.ValidateRect(nullptr);
         },
         {}},
        {"validated in part",
         [&] {
             w.Invalidate(FALSE);
             // The client is 40 by 40; without columns 0 to 19 one rectangle remains, 20,0-40,40.
             w.ValidateRect(&left);
         },
         {"20,0-40,40"}},
        {"invalidated again after validating",
         [&] {
             w.InvalidateRect(&left, FALSE);
             w.ValidateRect(nullptr);
             // Just the area invalidated after the validation may be painted; the left half must
             // not come back with it.
             w.InvalidateRect(&corner, FALSE);
         },
         {"5,5-10,10"}},
        {"invalidated while painting",
         [&] {
             while_painting = [&] {
                 // Asks for a second paint while the first is running. The request must neither
                 // join the running paint nor be lost when that paint validates its own area.
                 w.InvalidateRect(&corner, FALSE);
                 RECT waiting{};
                 EXPECT_TRUE(w.GetUpdateRect(&waiting));  // while painting: the paint's area
             };
             w.Invalidate(FALSE);
             // The first paint is finished when this returns, yet the corner still waits, and the
             // loop paints it afterwards as the second entry.
             w.UpdateWindow();
             RECT waiting{};
             EXPECT_TRUE(w.GetUpdateRect(&waiting));
             EXPECT_TRUE(EqualRect(waiting, corner));
         },
         {"0,0-40,40", "5,5-10,10"}},
    };
    for (const Case& c : cases) {
        painted.clear();
        c.act();
        Pump();
        EXPECT_EQ(painted, c.paints) << c.name;
        RECT waiting{};
        // After the loop has run nothing may be waiting, or the next case would start with a
        // leftover area.
        EXPECT_FALSE(w.GetUpdateRect(&waiting)) << c.name;
    }
    w.DestroyWindow();
}

TEST(Messages, OtherThreadsSendAndPostToTheUiThread) {
    Recorder w("W");
    // Atomic because the test must also hold if the handler runs on the wrong thread, which is
    // what it is there to detect.
    std::atomic<bool> on_ui{false};
    w.on[WM_USER + 20] = [&](WPARAM, LPARAM) { on_ui = platform::window::IsUiThread(); };
    // Has to differ from 0: the UI thread pumps until the result is no longer 0.
    w.answer[WM_USER + 20] = 42;
    ASSERT_TRUE(w.CreateTop({0, 0, 10, 10}, WS_POPUP));
    std::vector<UINT> thread_messages;
    // Receives messages posted to the thread itself, which have no window to go to.
    platform::window::SetThreadMessageHandler([&](const MSG& m) { thread_messages.push_back(m.message); });
    // Taken here because the id wanted is that of the UI thread; the same call inside the worker
    // would give the worker's own.
    const DWORD ui = platform::GetCurrentThreadId();
    const HWND hwnd = w.m_hWnd;
    std::atomic<LRESULT> sent{0};
    std::thread worker([&] {
        // Blocks the worker until the UI thread has handled the message. The UI thread therefore
        // has to pump before it joins; joining first would leave each waiting for the other.
        sent = SendMessage(hwnd, WM_USER + 20, 0, 0);
        platform::PostThreadMessage(ui, WM_USER + 30, 0, 0);
        PostMessage(hwnd, WM_USER + 21, 0, 0);
    });
    while (sent.load() == 0) platform::window::PumpMessages();
    // Once the worker has ended, both of its posts are in the queue, so the pump that follows is
    // sure to see them.
    worker.join();
    Pump();
    platform::window::SetThreadMessageHandler(nullptr);
    EXPECT_EQ(sent.load(), 42);
    EXPECT_TRUE(on_ui.load());
    // The message posted to the window at the same time must not appear here.
    EXPECT_EQ(thread_messages, std::vector<UINT>{WM_USER + 30});
    w.DestroyWindow();
}

// A worker posts to a window through its object and its handle while the UI thread moves
// the pointer and destroys and re-creates the window: the worker reads nothing the UI
// thread writes (a thread-sanitizer run shows it), and a message takes the pointer
// position when it comes out of the queue.
TEST(Messages, WorkersPostWhileTheUiThreadChangesWhatTheyPostTo) {
    Recorder w("W"), pad("pad");
    ASSERT_TRUE(pad.CreateTop({300, 300, 400, 400}));
    ASSERT_TRUE(w.CreateTop({0, 0, 10, 10}, WS_POPUP));
    // Atomic because the UI thread stores a new handle after each re-creation while the worker
    // reads it.
    std::atomic<HWND> hwnd{w.m_hWnd};
    std::atomic<bool> stop{false};
    // Plain integers will do: the hook runs where messages are taken from the queue, on the UI
    // thread, as does the loop that reads them.
    int got = 0, wrong_point = 0;
    platform::window::SetPreTranslateHook([&](MSG* m) {
        if (m->message != WM_USER + 40) return FALSE;
        ++got;
        // The pointer has often moved between the post and this moment. A position stored by the
        // worker when posting would differ from the current one and be counted as wrong.
        const POINT now = GetCursorPos();
        if (m->pt.x != now.x || m->pt.y != now.y) ++wrong_point;
        // TRUE ends the handling here, so the window itself does not see these messages; others
        // pass through with FALSE.
        return TRUE;
    });
    std::thread worker([&] {
        while (!stop) {
            // Posts once through the object and once through the handle. Either way the window may
            // be gone at that moment, so a refused post is normal and the results are not looked
            // at.
            w.PostMessage(WM_USER + 40);
            PostMessage(hwnd.load(), WM_USER + 40, 0, 0);
            std::this_thread::yield();
        }
    });
    // At least 50 rounds, so the window is re-created five times or more, and then on until 100
    // messages have come. The upper limit ends the loop if they do not.
    for (int i = 0; i < 50 || (got < 100 && i < 100000); ++i) {
        Move(pad.GetWidget(), {i % 100, 10});
        QCursor::setPos(pad.GetWidget()->mapToGlobal(QPoint(i % 100, 10)));
        // Every tenth round, at i = 9, 19 and so on, the window is replaced. Until the new handle
        // is stored, the worker goes on posting to the old one.
        if (i % 10 == 9) {
            w.DestroyWindow();
            ASSERT_TRUE(w.CreateTop({0, 0, 10, 10}, WS_POPUP));
            hwnd = w.m_hWnd;
        }
        platform::window::PumpMessages();
    }
    // The worker is stopped and joined before the last pump, so nothing is posted after it, and
    // the hook is removed only when the queue has been worked off.
    stop = true;
    worker.join();
    Pump();
    platform::window::SetPreTranslateHook(nullptr);
    EXPECT_GE(got, 100);
    EXPECT_EQ(wrong_point, 0);
    w.DestroyWindow();
    pad.DestroyWindow();
}

}  // namespace
