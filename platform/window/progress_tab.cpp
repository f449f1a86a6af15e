// Progress bars over QProgressBar and tab controls over QTabBar (TCN_SELCHANGING /
// TCN_SELCHANGE).
#include <QApplication>
#include <QPainter>
#include <QProgressBar>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

#include "platform/paint/qt_text.h"
#include "platform/window/controls.h"
#include "platform/window/wnd_internal.h"

using platform::window::HostedWidget;

namespace {

// The cast is unchecked: it relies on CreateNativeWidget having made the widget, and callers use
// the result without a null test.
QProgressBar* Bar(const CWnd* wnd) { return static_cast<QProgressBar*>(wnd->GetWidget()); }

// The tab row on top, the framed display area below it, as a Windows tab control
// draws them.
class TabArea : public QWidget {
public:
    explicit TabArea(QWidget* parent) : QWidget(parent), bar(new QTabBar(this)) {
        // The line under the tabs is left to the frame that paintEvent draws.
        bar->setDrawBase(false);
        bar->setExpanding(false);
        bar->setUsesScrollButtons(true);
    }
    // Height of the tab row (the frame starts there).
    int RowHeight() const { return bar->count() > 0 ? bar->sizeHint().height() : 0; }
    // Has to run after each change of tabs or font too, since those alter the row height without a
    // resize event. With no tabs the bar keeps a height of 1.
    void Relayout() { bar->setGeometry(0, 0, width(), std::max(RowHeight(), 1)); }

    QTabBar* bar;

protected:
    void resizeEvent(QResizeEvent*) override { Relayout(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QStyleOptionTabWidgetFrame frame;
        frame.initFrom(this);
        frame.rect = QRect(0, RowHeight() - 1, width(), height() - RowHeight() + 1);
        frame.shape = QTabBar::RoundedNorth;
        frame.tabBarSize = bar->sizeHint();
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &p, this);
    }
};

TabArea* Area(const CWnd* wnd) { return static_cast<TabArea*>(wnd->GetWidget()); }

}  // namespace

// ---- progress bar ----

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, nullptr, L"", style | WS_CHILD, rect, parent, id);
}

QWidget* CProgressCtrl::CreateNativeWidget(QWidget* parent) {
    auto* bar = new HostedWidget<QProgressBar>(parent);
    bar->setOrientation((GetStyle() & PBS_VERTICAL) ? Qt::Vertical : Qt::Horizontal);
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    // A new QProgressBar has the value -1, meaning not started; setting 0 makes the first
    // PBM_GETPOS or PBM_SETPOS report 0.
    bar->setValue(0);
    return bar;
}

void CProgressCtrl::ApplyStateColor() {
    QProgressBar* bar = Bar(this);
    QPalette p = bar->palette();
    // The normal colour comes from the application's palette, because the bar's own may still hold
    // the red or yellow of an earlier state.
    const QColor chunk = state_ == PBST_ERROR    ? QColor(0xD0, 0x30, 0x30)
                         : state_ == PBST_PAUSED ? QColor(0xD8, 0xB0, 0x20)
                                                 : QApplication::palette(bar).color(QPalette::Highlight);
    p.setColor(QPalette::Highlight, chunk);
    bar->setPalette(p);
}

void CProgressCtrl::SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
void CProgressCtrl::GetRange(int& lower, int& upper) const {
    lower = Bar(this)->minimum();
    upper = Bar(this)->maximum();
}
int CProgressCtrl::SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
int CProgressCtrl::GetPos() const { return static_cast<int>(const_cast<CProgressCtrl*>(this)->SendMessage(PBM_GETPOS)); }
int CProgressCtrl::OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
int CProgressCtrl::SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
int CProgressCtrl::StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
int CProgressCtrl::SetState(int state) { return static_cast<int>(SendMessage(PBM_SETSTATE, static_cast<WPARAM>(state))); }
int CProgressCtrl::GetState() const { return state_; }

LRESULT CProgressCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    QProgressBar* bar = Bar(this);
    // Returns the position before the change, as the PBM_ messages report it. The clamp matters
    // because QProgressBar::setValue ignores a value out of range: SetPos(150) on 0 to 100 lands
    // on 100 instead of doing nothing.
    const auto set_pos = [bar](long long pos) {
        const int old = bar->value();
        bar->setValue(static_cast<int>(std::clamp<long long>(pos, bar->minimum(), bar->maximum())));
        return static_cast<LRESULT>(old);
    };
    switch (message) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
        // The old range is packed as two 16-bit halves, lower limit in the low one: 0 to 100
        // returns 100 * 65536 = 6553600. Limits that don't fit 16 bits are cut; GetRange reads
        // them whole.
        const LRESULT old = MAKELPARAM(static_cast<WORD>(bar->minimum()), static_cast<WORD>(bar->maximum()));
        int lower = static_cast<int>(wParam), upper = static_cast<int>(lParam);
        // PBM_SETRANGE carries both limits in lParam as signed 16-bit halves, so 0xFFFF means -1.
        // PBM_SETRANGE32 uses one parameter for each.
        if (message == PBM_SETRANGE) {
            lower = static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam)));
            upper = static_cast<short>(HIWORD(static_cast<uintptr_t>(lParam)));
        }
        // Windows keeps an empty or reversed range; the bar then shows nothing.
        bar->setRange(lower, std::max(lower, upper));
        return old;
    }
    case PBM_GETRANGE: return wParam ? bar->minimum() : bar->maximum();
    case PBM_SETPOS: return set_pos(static_cast<int>(wParam));
    case PBM_GETPOS: return bar->value();
    // Added in 64 bits, so a large delta can't overflow before set_pos clamps it. The cast to int
    // brings back a negative delta.
    case PBM_DELTAPOS: return set_pos(static_cast<long long>(bar->value()) + static_cast<int>(wParam));
    case PBM_SETSTEP: {
        const int old = step_;
        step_ = static_cast<int>(wParam);
        return old;
    }
    case PBM_STEPIT: {
        // Stepping past the end starts again from the beginning.
        const int old = bar->value();
        long long next = static_cast<long long>(old) + step_;
        // Only the excess is carried over: at 95 of 0 to 100, a step of 10 gives 105 and then 0 +
        // 5 = 5. Landing exactly on 100 stays there, and a negative step stops at the minimum
        // through the clamp.
        if (next > bar->maximum()) next = bar->minimum() + (next - bar->maximum());
        set_pos(next);
        return old;
    }
    case PBM_SETSTATE: {
        const int old = state_;
        const int state = static_cast<int>(wParam);
        // An unknown state changes nothing, yet the caller still gets the current state back.
        if (state == PBST_NORMAL || state == PBST_ERROR || state == PBST_PAUSED) {
            state_ = state;
            ApplyStateColor();
        }
        return old;
    }
    case PBM_GETSTATE: return state_;
    default: return CQtControl::DefWindowProc(message, wParam, lParam);
    }
}

// ---- tab control ----

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, nullptr, L"", style | WS_CHILD, rect, parent, id);
}

QWidget* CTabCtrl::CreateNativeWidget(QWidget* parent) {
    auto* area = new HostedWidget<TabArea>(parent);
    const DWORD style = GetStyle();
    // TCS_FOCUSNEVER wins when both styles are set. With neither, the Tab key can focus the bar
    // but a click doesn't.
    area->bar->setFocusPolicy((style & TCS_FOCUSNEVER) ? Qt::NoFocus
                              : (style & TCS_FOCUSONBUTTONDOWN) ? Qt::StrongFocus
                                                                : Qt::TabFocus);
    return area;
}

void CTabCtrl::OnNativeWidgetCreated() {
    TabArea* area = Area(this);
    // The bar changes its tab before anyone is asked: the change is taken back while
    // the parent is asked, and made again when it agrees.
    auto last = std::make_shared<int>(area->bar->currentIndex());
    // A click from tab 0 to tab 2 runs like this: the bar is put back to 0, the parent gets
    // TCN_SELCHANGING while GetCurSel still reports 0, and if it returns 0 the bar moves to 2 and
    // TCN_SELCHANGE follows. Using the area as context ends the connection when the area is
    // destroyed.
    QObject::connect(area->bar, &QTabBar::currentChanged, area, [this, last](int index) {
        // The last index is updated before the early return, so it also follows changes made while
        // silent_ is set. An old index below 0 means no tab was selected, so there is nothing to
        // ask about.
        const int old = *last;
        *last = index;
        if (silent_ > 0 || !m_hWnd || old < 0) return;
        QTabBar* bar = Area(this)->bar;
        {
            Silence quiet(this);
            bar->setCurrentIndex(old);
        }
        NMHDR nm{};
        // Nonzero means the parent refuses, and the old tab stays. The window handle is tested
        // again because the parent's handler may have destroyed this control.
        if (NotifyParent(&nm, TCN_SELCHANGING) != 0 || !m_hWnd) return;
        {
            Silence quiet(this);
            bar->setCurrentIndex(index);
        }
        NMHDR changed{};
        NotifyParent(&changed, TCN_SELCHANGE);
    });
}

int CTabCtrl::InsertItem(int index, const wchar_t* text) {
    return static_cast<int>(SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
}
BOOL CTabCtrl::DeleteItem(int index) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(index))); }
BOOL CTabCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
int CTabCtrl::GetItemCount() const { return static_cast<int>(const_cast<CTabCtrl*>(this)->SendMessage(TCM_GETITEMCOUNT)); }
int CTabCtrl::GetCurSel() const { return static_cast<int>(const_cast<CTabCtrl*>(this)->SendMessage(TCM_GETCURSEL)); }
int CTabCtrl::SetCurSel(int index) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index))); }
void CTabCtrl::AdjustRect(BOOL larger, RECT* rect) const {
    const_cast<CTabCtrl*>(this)->SendMessage(TCM_ADJUSTRECT, static_cast<WPARAM>(larger), reinterpret_cast<LPARAM>(rect));
}
BOOL CTabCtrl::GetItemRect(int index, RECT* rect) const {
    return static_cast<BOOL>(
        const_cast<CTabCtrl*>(this)->SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
}

LRESULT CTabCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    TabArea* area = Area(this);
    QTabBar* bar = area->bar;
    switch (message) {
    case TCM_INSERTITEMW: {
        const auto* text = reinterpret_cast<const wchar_t*>(lParam);
        // An index below 0 inserts at the front and one past the end appends: with 3 tabs, 99
        // becomes 3.
        const int index = std::clamp(static_cast<int>(wParam), 0, bar->count());
        // QTabBar selects the first tab added to it by itself and emits currentChanged; the parent
        // must not be notified of that.
        Silence quiet(this);
        const int at = bar->insertTab(index, ToQt(text ? text : L""));
        area->Relayout();
        area->update();
        return at;
    }
    case TCM_DELETEITEM: {
        const int index = static_cast<int>(wParam);
        if (index < 0 || index >= bar->count()) return FALSE;
        // Removing the current tab makes Qt select another one, which is not a choice by the user
        // either.
        Silence quiet(this);
        bar->removeTab(index);
        area->Relayout();
        area->update();
        return TRUE;
    }
    case TCM_DELETEALLITEMS: {
        Silence quiet(this);
        while (bar->count() > 0) bar->removeTab(0);
        area->Relayout();
        area->update();
        return TRUE;
    }
    case TCM_GETITEMCOUNT: return bar->count();
    case TCM_GETCURSEL: return bar->currentIndex();
    case TCM_SETCURSEL: {
        const int index = static_cast<int>(wParam);
        if (index < 0 || index >= bar->count()) return -1;
        const int old = bar->currentIndex();
        // A selection made by message sends no TCN_SELCHANGING or TCN_SELCHANGE, so a parent can
        // call SetCurSel from its own handlers without being notified again.
        Silence quiet(this);
        bar->setCurrentIndex(index);
        return old;
    }
    case TCM_ADJUSTRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r) return 0;
        // The frame's inner edge, two pixels in on the sides and below the row.
        const int top = area->RowHeight() + 1, side = 2;
        if (wParam) {
            r->left -= side;
            r->right += side;
            r->top -= top;
            r->bottom += side;
        } else {
            r->left += side;
            r->right -= side;
            r->top += top;
            r->bottom -= side;
        }
        return 0;
    }
    case TCM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        const int index = static_cast<int>(wParam);
        if (!r || index < 0 || index >= bar->count()) return FALSE;
        // tabRect is relative to the bar, so it is moved into the control's coordinates. Below, 1
        // is added because QRect's right and bottom are the last pixels inside.
        const QRect q = bar->tabRect(index).translated(bar->pos());
        *r = RECT{q.left(), q.top(), q.right() + 1, q.bottom() + 1};
        return TRUE;
    }
    case WM_SETFONT: {
        // The base class goes first, since the bar then copies the font from the area; the layout
        // comes last because the row height depends on that font.
        const LRESULT result = CQtControl::DefWindowProc(message, wParam, lParam);
        bar->setFont(area->font());
        area->Relayout();
        return result;
    }
    default: return CQtControl::DefWindowProc(message, wParam, lParam);
    }
}
