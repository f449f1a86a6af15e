// Trackbars over QSlider (WM_HSCROLL / WM_VSCROLL with the TB_ codes) and date-time
// pickers over QDateTimeEdit (DTN_DATETIMECHANGE).
#include <QDateTimeEdit>
#include <QSlider>

#include "platform/paint/qt_text.h"
#include "platform/window/controls.h"
#include "platform/window/wnd_internal.h"

using platform::window::HostedWidget;

namespace {

// The cast is unchecked; it holds because CreateNativeWidget makes a widget derived from QSlider.
QSlider* Slider(const CWnd* wnd) { return static_cast<QSlider*>(wnd->GetWidget()); }
QDateTimeEdit* Picker(const CWnd* wnd) { return static_cast<QDateTimeEdit*>(wnd->GetWidget()); }

// The weekday is not read. Fields out of range, such as month 13, give an invalid QDateTime, which
// SetTime tests for.
QDateTime FromSystemTime(const SYSTEMTIME& st) {
    return QDateTime(QDate(st.wYear, st.wMonth, st.wDay), QTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds));
}

SYSTEMTIME ToSystemTime(const QDateTime& t) {
    const QDate d = t.date();
    const QTime tm = t.time();
    // Qt counts Monday 1 to Sunday 7, SYSTEMTIME counts Sunday 0 to Saturday 6: 7 % 7 gives 0, and
    // Wednesday stays 3.
    return SYSTEMTIME{static_cast<WORD>(d.year()),  static_cast<WORD>(d.month()),  static_cast<WORD>(d.dayOfWeek() % 7),
                      static_cast<WORD>(d.day()),   static_cast<WORD>(tm.hour()),  static_cast<WORD>(tm.minute()),
                      static_cast<WORD>(tm.second()), static_cast<WORD>(tm.msec())};
}

QString StyleFormat(DWORD style) {
    // DTS_TIMEFORMAT has several bits and shares one with DTS_UPDOWN, so all of them are compared;
    // a plain & test would take an up-down date picker for a time picker.
    if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) return QStringLiteral("HH:mm:ss");
    if (style & DTS_LONGDATEFORMAT) return QStringLiteral("dddd, d MMMM yyyy");
    return QStringLiteral("yyyy-MM-dd");
}

}  // namespace

// ---- trackbar ----

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, nullptr, L"", style | WS_CHILD, rect, parent, id);
}

QWidget* CSliderCtrl::CreateNativeWidget(QWidget* parent) {
    auto* slider = new HostedWidget<QSlider>(parent);
    const bool vertical = (GetStyle() & TBS_VERT) != 0;
    slider->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
    // A vertical trackbar has its minimum at the top.
    slider->setInvertedAppearance(vertical);
    // The keys have to follow the inverted look: Up lowers the value and so moves the thumb up,
    // towards the minimum.
    slider->setInvertedControls(vertical);
    slider->setRange(0, 100);
    slider->setPageStep(20);
    slider->setSingleStep(1);
    return slider;
}

// The style draws the ticks where the trackbar puts them (control_style.h): a tick
// interval of 0 for the first and last position only.
void CSliderCtrl::OnStyleChanged(DWORD) {
    QSlider* slider = Slider(this);
    const DWORD style = GetStyle();
    QSlider::TickPosition ticks = QSlider::TicksBelow;  // and right
    // The order decides when styles are combined: TBS_NOTICKS wins over TBS_BOTH, and TBS_BOTH
    // over TBS_TOP.
    if (style & TBS_NOTICKS) ticks = QSlider::NoTicks;
    else if (style & TBS_BOTH) ticks = QSlider::TicksBothSides;
    else if (style & TBS_TOP) ticks = QSlider::TicksAbove;  // and left
    slider->setTickPosition(ticks);
    slider->setTickInterval((style & TBS_AUTOTICKS) ? tick_freq_ : 0);
}

// Steps and drags are reported by separate paths. For a key or page step Qt emits actionTriggered
// before valueChanged, so the first handler stores the code in pending_ and the second sends it
// with the new value in place. A drag goes through sliderMoved and sliderReleased.
void CSliderCtrl::OnNativeWidgetCreated() {
    OnStyleChanged(0);
    QSlider* slider = Slider(this);
    QObject::connect(slider, &QAbstractSlider::actionTriggered, slider, [this](int action) {
        // Indexed by QAbstractSlider::SliderAction: 1 is a single step up in value, which is
        // TB_LINEDOWN, and 5 is the jump to the minimum, which is TB_TOP. SliderMove is kept out
        // below because drags have their own handlers.
        static constexpr UINT kCodes[] = {0, TB_LINEDOWN, TB_LINEUP, TB_PAGEDOWN, TB_PAGEUP, TB_TOP, TB_BOTTOM, 0};
        if (action > QAbstractSlider::SliderNoAction && action < QAbstractSlider::SliderMove) pending_ = static_cast<int>(kCodes[action]);
    });
    QObject::connect(slider, &QAbstractSlider::valueChanged, slider, [this](int value) {
        // Without a stored step the change is not the user's key or page move; with the thumb held
        // down the drag handlers report it.
        if (pending_ < 0 || Slider(this)->isSliderDown()) return;
        const UINT code = static_cast<UINT>(pending_);
        // Cleared before the reports, so that a value the parent sets while it handles them is not
        // taken for another step.
        pending_ = -1;
        Report(code, value);
        Report(TB_ENDTRACK, value);
    });
    QObject::connect(slider, &QAbstractSlider::sliderMoved, slider, [this](int value) { Report(TB_THUMBTRACK, value); });
    QObject::connect(slider, &QAbstractSlider::sliderReleased, slider, [this] {
        const int value = Slider(this)->value();
        Report(TB_THUMBPOSITION, value);
        Report(TB_ENDTRACK, value);
    });
}

// Sends the scroll message to the parent, with the slider's handle in lParam. The position goes
// along for the two thumb codes only, cut to 16 bits; for the others the high word is 0 and the
// parent has to call GetPos.
void CSliderCtrl::Report(UINT code, int pos) {
    if (silent_ > 0 || !m_hWnd) return;
    if (CWnd* parent = GetParent()) {
        const WORD hi = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? static_cast<WORD>(pos) : 0;
        parent->SendMessage((GetStyle() & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(static_cast<WORD>(code), hi),
                            reinterpret_cast<LPARAM>(m_hWnd));
    }
}

// Both ends share one lParam, 16 bits each, so they must fit a short; SetRangeMin and SetRangeMax
// pass a whole int.
void CSliderCtrl::SetRange(int min, int max, BOOL redraw) { SendMessage(TBM_SETRANGE, redraw, MAKELPARAM(static_cast<WORD>(min), static_cast<WORD>(max))); }
void CSliderCtrl::SetRangeMin(int min, BOOL redraw) { SendMessage(TBM_SETRANGEMIN, redraw, min); }
void CSliderCtrl::SetRangeMax(int max, BOOL redraw) { SendMessage(TBM_SETRANGEMAX, redraw, max); }
// The const_cast is needed because SendMessage is not const; the query changes nothing in the
// slider.
int CSliderCtrl::GetRangeMin() const { return static_cast<int>(const_cast<CSliderCtrl*>(this)->SendMessage(TBM_GETRANGEMIN)); }
int CSliderCtrl::GetRangeMax() const { return static_cast<int>(const_cast<CSliderCtrl*>(this)->SendMessage(TBM_GETRANGEMAX)); }
void CSliderCtrl::SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
int CSliderCtrl::GetPos() const { return static_cast<int>(const_cast<CSliderCtrl*>(this)->SendMessage(TBM_GETPOS)); }
int CSliderCtrl::SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
int CSliderCtrl::SetLineSize(int size) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size)); }
void CSliderCtrl::SetTicFreq(int freq) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(freq)); }

// Carries out the TBM_ messages, whether they come from the wrappers above or from a direct
// SendMessage. The redraw flag in wParam is not used.
LRESULT CSliderCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    QSlider* slider = Slider(this);
    switch (message) {
    case TBM_GETPOS: return slider->value();
    case TBM_GETRANGEMIN: return slider->minimum();
    case TBM_GETRANGEMAX: return slider->maximum();
    case TBM_SETPOS: {
        // setValue emits valueChanged before it returns, so the silence has to last for the whole
        // call.
        Silence quiet(this);
        slider->setValue(static_cast<int>(lParam));
        return 0;
    }
    case TBM_SETRANGE: {
        Silence quiet(this);
        // The casts to short bring back the sign: -5 travels as 0xFFFB. A narrower range can also
        // move the value, 50 becoming 10 in a range of 0 to 10, hence the silence here too.
        slider->setRange(static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam))),
                         static_cast<short>(HIWORD(static_cast<uintptr_t>(lParam))));
        return 0;
    }
    case TBM_SETRANGEMIN: {
        Silence quiet(this);
        slider->setMinimum(static_cast<int>(lParam));
        return 0;
    }
    case TBM_SETRANGEMAX: {
        Silence quiet(this);
        slider->setMaximum(static_cast<int>(lParam));
        return 0;
    }
    case TBM_SETPAGESIZE: {
        const int old = slider->pageStep();
        slider->setPageStep(static_cast<int>(lParam));
        return old;
    }
    case TBM_SETTICFREQ:
        // A frequency of 0 or less is ignored. A valid one is kept even without TBS_AUTOTICKS and
        // is used once that style is set.
        if (static_cast<int>(wParam) > 0) {
            tick_freq_ = static_cast<int>(wParam);
            OnStyleChanged(GetStyle());
        }
        return 0;
    case TBM_SETLINESIZE: {
        const int old = slider->singleStep();
        slider->setSingleStep(static_cast<int>(lParam));
        return old;
    }
    // Asks the dialog to leave the arrow keys to the slider instead of moving the focus with them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    default: return CQtControl::DefWindowProc(message, wParam, lParam);
    }
}

// ---- date and time picker ----

BOOL CDateTimeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, nullptr, L"", style | WS_CHILD, rect, parent, id);
}

QWidget* CDateTimeCtrl::CreateNativeWidget(QWidget* parent) {
    auto* picker = new HostedWidget<QDateTimeEdit>(parent);
    picker->setDisplayFormat(StyleFormat(GetStyle()));
    // The calendar drops down for dates only, and not when the style asks for up-down buttons.
    picker->setCalendarPopup(!(GetStyle() & DTS_UPDOWN) && (GetStyle() & DTS_TIMEFORMAT) != DTS_TIMEFORMAT);
    picker->setDateTime(QDateTime::currentDateTime());
    return picker;
}

void CDateTimeCtrl::OnNativeWidgetCreated() {
    QDateTimeEdit* picker = Picker(this);
    QObject::connect(picker, &QDateTimeEdit::dateTimeChanged, picker, [this](const QDateTime& t) {
        // Qt emits dateTimeChanged for the program's changes as well; SetTime and SetRange are
        // held back here.
        if (silent_ > 0) return;
        NMDATETIMECHANGE nm{};
        nm.dwFlags = GDT_VALID;
        nm.st = ToSystemTime(t);
        NotifyParent(&nm.nmhdr, DTN_DATETIMECHANGE);
    });
}

// A null format goes back to the one the style stands for.
BOOL CDateTimeCtrl::SetFormat(const wchar_t* format) {
    Picker(this)->setDisplayFormat(format ? ToQt(QtDateTimeFormat(format)) : StyleFormat(GetStyle()));
    return TRUE;
}

DWORD CDateTimeCtrl::GetTime(SYSTEMTIME* time) const {
    if (!time) return GDT_NONE;
    *time = ToSystemTime(Picker(this)->dateTime());
    return GDT_VALID;
}

BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME* time) {
    if (!time) return FALSE;
    const QDateTime t = FromSystemTime(*time);
    // An invalid date is refused before the picker is touched, so the old time stays.
    if (!t.isValid()) return FALSE;
    Silence quiet(this);
    Picker(this)->setDateTime(t);
    return TRUE;
}

// A null bound leaves that end as it was. A new limit can push the current time inside it, which
// must not be reported as the user's change.
BOOL CDateTimeCtrl::SetRange(const SYSTEMTIME* min, const SYSTEMTIME* max) {
    Silence quiet(this);
    if (min) Picker(this)->setMinimumDateTime(FromSystemTime(*min));
    if (max) Picker(this)->setMaximumDateTime(FromSystemTime(*max));
    return TRUE;
}

// Works through the format in runs of the same character and translates each run as a whole: "h:mm
// tt" splits into h, :, mm, a space and tt, and becomes h':'mm' 'AP.
std::wstring QtDateTimeFormat(const std::wstring& windows_format) {
    std::wstring out;
    for (size_t i = 0; i < windows_format.size();) {
        const wchar_t c = windows_format[i];
        size_t run = 1;
        while (i + run < windows_format.size() && windows_format[i + run] == c) ++run;
        if (c == L'\'') {
            // A quoted literal is copied as it stands (Qt quotes the same way).
            const size_t end = windows_format.find(L'\'', i + 1);
            // Without a closing quote the rest of the format counts as literal.
            const size_t stop = end == std::wstring::npos ? windows_format.size() : end + 1;
            out += windows_format.substr(i, stop - i);
            i = stop;
            continue;
        }
        switch (c) {
        case L'd':
        case L'M':
        case L'h':
        case L'H':
        case L'm':
        // Longer runs are cut to the longest form Qt knows: ddddd becomes dddd, and hhh becomes
        // hh.
        case L's': out += std::wstring(std::min<size_t>(run, c == L'd' || c == L'M' ? 4 : 2), c); break;
        // Qt has no one-letter year, so y becomes yy; three or more become yyyy.
        case L'y': out += run <= 2 ? L"yy" : L"yyyy"; break;
        case L't': out += run == 1 ? L"A" : L"AP"; break;
        default:
            // Any other character is shown as it stands.
            out += L'\'' + std::wstring(run, c) + L'\'';
            break;
        }
        i += run;
    }
    return out;
}
