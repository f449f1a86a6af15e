// Static texts, buttons and edits.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <cwchar>
#include <functional>

#include "platform/paint/gdi.h"
#include "platform/paint/qt_text.h"
#include "platform/window/controls.h"
#include "platform/window/wnd_internal.h"

using platform::window::HostedWidget;

namespace {

// A null text parameter counts as an empty string, so the message handlers can pass the result on
// without a test.
const wchar_t* TextParam(LPARAM lp) {
    const auto* t = reinterpret_cast<const wchar_t*>(lp);
    return t ? t : L"";
}

// Runs an action before each paint of a widget.
class BeforePaint : public QObject {
public:
    // As a child of the watched widget, the filter is deleted with it, so callers create it with
    // new and keep no pointer.
    BeforePaint(QObject* widget, std::function<void()> action) : QObject(widget), action_(std::move(action)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) action_();
        // False lets the event go on to the widget, so the normal painting follows the action.
        return false;
    }

private:
    std::function<void()> action_;
};

// Check boxes and radio buttons that Windows changes only when they are automatic.
template <class Base>
class ManualButton : public HostedWidget<Base> {
public:
    using HostedWidget<Base>::HostedWidget;
    // When false, a click still emits clicked and so reaches the parent, but the check mark stays
    // as it is until a BM_SETCHECK changes it.
    bool automatic = true;

protected:
    void nextCheckState() override {
        if (automatic) Base::nextCheckState();
    }
};

// A radio button drawn as a push button that stays pressed while checked; a click
// checks it, never unchecks it.
class PushLikeRadio : public HostedWidget<QPushButton> {
public:
    using HostedWidget<QPushButton>::HostedWidget;
    bool automatic = true;

protected:
    void nextCheckState() override {
        // The default for a checkable push button is to toggle, which would let a second click
        // leave the group with nothing checked.
        if (automatic) setChecked(true);
    }
};

}  // namespace

// ---- shared ----

void CQtControl::NotifyCommand(UINT code) {
    // Reports are dropped while a Silence is held, and also when the window handle is gone, since
    // the widget can outlive its window.
    if (silent_ > 0 || !m_hWnd) return;
    // The id goes in the low word and the code in the high word: id 100 with EN_CHANGE (0x0300) is
    // sent as 0x03000064.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), static_cast<WORD>(code)),
                            reinterpret_cast<LPARAM>(m_hWnd));
}

// The header must be the first member of any larger record passed here, because the parent gets
// only its address and casts it back. Unlike NotifyCommand this ignores silent_, so callers must
// hold back reports themselves. With no window, header or parent the answer is 0.
LRESULT CQtControl::NotifyParent(NMHDR* header, UINT code) {
    if (!m_hWnd || !header) return 0;
    header->hwndFrom = m_hWnd;
    header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    header->code = code;
    CWnd* parent = GetParent();
    return parent ? parent->SendMessage(WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header)) : 0;
}

QString CQtControl::ToQt(const std::wstring& text) { return platform::paint::ToDisplayQString(text); }

// The parent's handler runs inside this call, on a DC that lives on this stack frame, so neither
// side may keep its address. It runs before paints, which is why each path below ends in a palette
// that stays the same for the same answer.
std::optional<QColor> CQtControl::AskParentColors(UINT message, QPalette::ColorRole text,
                                                  QPalette::ColorRole background) {
    QWidget* w = GetWidget();
    CWnd* parent = w ? GetParent() : nullptr;
    if (!parent) return std::nullopt;
    // The application's palette, not the widget's: the DC must offer the default colours and not
    // those the parent chose last time.
    const QPalette standard = QApplication::palette(w);
    const auto colorref = [](const QColor& c) {
        return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
    };
    CDC dc;
    dc.SetTextColor(colorref(standard.color(QPalette::Active, text)));
    dc.SetBkColor(colorref(standard.color(QPalette::Active, background)));
    const auto* brush = reinterpret_cast<const CBrush*>(
        parent->SendMessage(message, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(m_hWnd)));
    // The handler may have destroyed this window, so the handle is tested again before the widget
    // pointer is used.
    if (!m_hWnd) return std::nullopt;
    // The selection's colours are the control's own (an edit sets them after this):
    // kept as they are, so that the same answer leaves the palette unchanged. A changed
    // palette repaints the control, and this runs before every paint.
    const QPalette current = w->palette();
    const auto keep_selection = [&current](QPalette& p) {
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
                p.setBrush(group, role, current.brush(group, role));
    };
    if (!brush) {
        // Built from a default palette, so colours from an earlier brush do not linger once the
        // parent stops returning one.
        QPalette p;  // the application's colours again
        keep_selection(p);
        w->setPalette(p);
        return std::nullopt;
    }
    // Read after the message, since the parent's answer includes whatever text colour it left on
    // the DC.
    const QColor text_color = platform::paint::ToQColor(dc.GetTextColor());
    // A null brush becomes a colour with alpha 0. It still counts as an answer, so callers that
    // fill the background get a value and must look at its alpha if they want to skip the fill.
    const QColor back_color = brush->IsNull() ? QColor(Qt::transparent) : platform::paint::ToQColor(brush->Color());
    QPalette p = standard;
    keep_selection(p);
    p.setColor(QPalette::Active, text, text_color);
    p.setColor(QPalette::Inactive, text, text_color);
    // Windows greys the text of a disabled control itself, but not of one inside a
    // disabled window, which Qt draws as disabled too.
    if (IsWindowEnabled()) p.setColor(QPalette::Disabled, text, text_color);
    p.setBrush(QPalette::All, background, back_color);
    w->setPalette(p);  // no change, no repaint
    return back_color;
}

LRESULT CQtControl::CopyText(const std::wstring& text, WPARAM size, LPARAM buffer) {
    auto* out = reinterpret_cast<wchar_t*>(buffer);
    // Must come before the subtraction below: size is unsigned, and 0 - 1 would wrap to a huge
    // count.
    if (!out || size == 0) return 0;
    // One place is kept for the terminator: "abcdef" into a buffer of 5 copies "abcd" and returns
    // 4.
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::wmemcpy(out, text.data(), n);
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

// ---- static ----

BOOL CStatic::Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, nullptr, text, style | WS_CHILD, rect, parent, id);
}

QWidget* CStatic::CreateNativeWidget(QWidget* parent) {
    auto* label = new HostedWidget<QLabel>(parent);
    label->setTextFormat(Qt::PlainText);
    // The two low bits are compared as one number, and any value other than centre or right is
    // aligned left.
    const DWORD align = GetStyle() & 0x3;
    label->setAlignment((align == SS_CENTER ? Qt::AlignHCenter : (align == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft)) |
                        ((GetStyle() & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop));
    // Left, centred and right texts break at word ends to fit; a vertically centred one
    // and one that ends in an ellipsis stay on one line.
    label->setWordWrap(!(GetStyle() & (SS_CENTERIMAGE | SS_ENDELLIPSIS | SS_PATHELLIPSIS)));
    return label;
}

LRESULT CStatic::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    auto* label = static_cast<QLabel*>(GetWidget());
    switch (message) {
    case WM_SETTEXT: {
        // The window's own processing gets the text as it was passed; only the copy shown by the
        // label has its prefixes stripped.
        CWnd::DefWindowProc(message, wParam, lParam);
        std::wstring text = TextParam(lParam);
        if (!(GetStyle() & SS_NOPREFIX)) text = StripGdiPrefix(text, nullptr);
        label->setText(ToQt(text));
        return TRUE;
    }
    case WM_PAINT:
        // A label fills no background of its own: the parent's brush is painted here.
        if (const auto back = AskParentColors(WM_CTLCOLORSTATIC, QPalette::WindowText, QPalette::Window);
            back && back->alpha() > 0)
            QPainter(label).fillRect(label->rect(), *back);
        // The temporary painter above is already gone, so the label can open its own and draw its
        // text over the filled background.
        return CQtControl::DefWindowProc(message, wParam, lParam);
    case WM_GETDLGCODE: return DLGC_STATIC;
    default: return CQtControl::DefWindowProc(message, wParam, lParam);
    }
}

// ---- button ----

BOOL CButton::Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, nullptr, text, style | WS_CHILD, rect, parent, id);
}

// The type bits choose the Qt class once, when the widget is made. The automatic flag then
// separates the BS_AUTO types, which change their own state on a click, from those the parent must
// set.
QWidget* CButton::CreateNativeWidget(QWidget* parent) {
    switch (GetStyle() & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
        auto* box = new ManualButton<QCheckBox>(parent);
        const DWORD type = GetStyle() & BS_TYPEMASK;
        box->automatic = type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE;
        // The third state is allowed only for the 3-state types; BM_SETCHECK relies on this flag
        // to refuse BST_INDETERMINATE for the others.
        box->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
        return box;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
        // A push-like radio is a QPushButton, so code that looks for QRadioButton does not find
        // it; BM_SETCHECK reaches it through isCheckable.
        if (GetStyle() & BS_PUSHLIKE) {
            auto* push = new PushLikeRadio(parent);
            push->automatic = (GetStyle() & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
            push->setCheckable(true);
            // Otherwise Qt would make a button in a dialog the default one as it gets the focus;
            // here BS_DEFPUSHBUTTON decides.
            push->setAutoDefault(false);
            return push;
        }
        auto* radio = new ManualButton<QRadioButton>(parent);
        radio->automatic = (GetStyle() & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
        radio->setAutoExclusive(false);  // Windows groups radio buttons by WS_GROUP
        return radio;
    }
    case BS_GROUPBOX: {
        auto* group = new HostedWidget<QGroupBox>(parent);
        group->setFocusPolicy(Qt::NoFocus);
        return group;
    }
    default: {
        auto* push = new HostedWidget<QPushButton>(parent);
        push->setAutoDefault(false);
        push->setDefault((GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        return push;
    }
    }
}

void CButton::OnNativeWidgetCreated() {
    // A group box is no QAbstractButton, so it gets no connection and sends no BN_CLICKED.
    if (auto* button = qobject_cast<QAbstractButton*>(GetWidget())) {
        // clicked is emitted for the user's clicks and for click(), but not for setChecked, so
        // BM_SETCHECK causes no BN_CLICKED.
        QObject::connect(button, &QAbstractButton::clicked, button, [this] {
            // The rest of the group is cleared first, so a parent that reads the buttons in its
            // BN_CLICKED handler finds only the new one checked.
            if ((GetStyle() & BS_TYPEMASK) == BS_AUTORADIOBUTTON) UncheckGroup();
            NotifyCommand(BN_CLICKED);
        });
    }
}

// An automatic radio button that gets checked unchecks the others of its group.
void CButton::UncheckGroup() {
    CWnd* parent = GetParent();
    if (!parent) return;
    const std::vector<CWnd*> siblings = parent->GetChildren();
    auto self = std::find(siblings.begin(), siblings.end(), this);
    if (self == siblings.end()) return;
    // Goes back to the nearest sibling with WS_GROUP, or to the first child if there is none; a
    // button that has the style itself starts its own group.
    auto first = self;
    while (first != siblings.begin() && !((*first)->GetStyle() & WS_GROUP)) --first;
    // Runs to the next WS_GROUP. With children A (WS_GROUP), B, C and D (WS_GROUP), a click on C
    // goes back to A, clears A and B, and stops at D.
    for (auto it = first; it != siblings.end(); ++it) {
        if (it != first && ((*it)->GetStyle() & WS_GROUP)) break;
        // Siblings of other kinds inside the group are passed over, as are radio buttons that are
        // not automatic.
        auto* button = dynamic_cast<CButton*>(*it);
        if (button && button != this && (button->GetStyle() & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            button->SetCheck(BST_UNCHECKED);
    }
}

int CButton::GetCheck() const { return static_cast<int>(const_cast<CButton*>(this)->SendMessage(BM_GETCHECK)); }
void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
UINT CButton::GetButtonStyle() const { return GetStyle() & 0xFFFF; }
void CButton::SetButtonStyle(UINT style, BOOL redraw) { SendMessage(BM_SETSTYLE, style, redraw); }
UINT CButton::GetState() const { return static_cast<UINT>(const_cast<CButton*>(this)->SendMessage(BM_GETSTATE)); }

LRESULT CButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    QWidget* w = GetWidget();
    auto* button = qobject_cast<QAbstractButton*>(w);
    switch (message) {
    case WM_SETTEXT:
        CWnd::DefWindowProc(message, wParam, lParam);
        if (button) button->setText(ToQt(TextParam(lParam)));
        else if (auto* group = qobject_cast<QGroupBox*>(w)) group->setTitle(ToQt(TextParam(lParam)));
        return TRUE;
    case BM_GETCHECK:
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            const Qt::CheckState s = box->checkState();
            // A check box needs its own branch, because isChecked cannot tell a partial check from
            // a full one.
            return s == Qt::Checked ? BST_CHECKED : (s == Qt::PartiallyChecked ? BST_INDETERMINATE : BST_UNCHECKED);
        }
        return button && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK: {
        Silence quiet(this);
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            // BST_INDETERMINATE on a box without the third state unchecks it, as does any other
            // unknown value.
            box->setCheckState(wParam == BST_CHECKED ? Qt::Checked
                                                     : (wParam == BST_INDETERMINATE && box->isTristate() ? Qt::PartiallyChecked
                                                                                                          : Qt::Unchecked));
        } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            radio->setChecked(wParam == BST_CHECKED);
        } else if (button && button->isCheckable()) {
            button->setChecked(wParam == BST_CHECKED);
        }
        return 0;
    }
    case BM_GETSTATE: {
        // Starts from the check value and adds flags above it: a checked button with the focus
        // gives BST_CHECKED | BST_FOCUS, 1 + 8 = 9.
        LRESULT state = SendMessage(BM_GETCHECK);
        if (button && button->isDown()) state |= BST_PUSHED;
        if (GetFocus() == this) state |= BST_FOCUS;
        return state;
    }
    case BM_SETSTYLE: {
        // Only the type bits are taken from wParam; the other low style bits, such as BS_PUSHLIKE,
        // keep their values.
        const DWORD style = (GetStyle() & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
        ModifyStyle(0xFFFF, style & 0xFFFF);
        if (auto* push = qobject_cast<QPushButton*>(w)) push->setDefault((wParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        return 0;
    }
    case BM_CLICK:
        // click() emits the same signal as the mouse, so the group is cleared and BN_CLICKED sent
        // just as for a user's click.
        if (button && button->isEnabled()) button->click();
        return 0;
    case WM_GETDLGCODE: {
        const DWORD type = GetStyle() & BS_TYPEMASK;
        if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        return type == BS_GROUPBOX ? DLGC_STATIC : DLGC_BUTTON;
    }
    default: return CQtControl::DefWindowProc(message, wParam, lParam);
    }
}

// ---- edit ----

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, nullptr, L"", style | WS_CHILD, rect, parent, id);
}

// ES_MULTILINE decides between two unrelated Qt classes, and the other methods tell them apart
// with qobject_cast.
QWidget* CEdit::CreateNativeWidget(QWidget* parent) {
    const DWORD style = GetStyle();
    if (style & ES_MULTILINE) {
        auto* edit = new HostedWidget<QPlainTextEdit>(parent);
        // OnStyleChanged sets the read-only state of single-line edits only, so a multi-line one
        // gets it here.
        edit->setReadOnly(style & ES_READONLY);
        // Tab moves to the next control, where QPlainTextEdit would otherwise insert a tab
        // character.
        edit->setTabChangesFocus(true);
        // As on Windows, a multi-line edit wraps its lines unless it scrolls sideways.
        if (style & ES_AUTOHSCROLL) edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        return edit;
    }
    return new HostedWidget<QLineEdit>(parent);
}

// Reads the current style and ignores the old one, so it can also be called once at creation to
// apply everything. For a multi-line edit only the border follows the style here.
void CEdit::OnStyleChanged(DWORD) {
    const DWORD style = GetStyle();
    // A border only when the style asks for one, as Windows draws it.
    const bool border = (style & WS_BORDER) || (GetExStyle() & WS_EX_CLIENTEDGE);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(GetWidget()))
        plain->setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame);
    auto* edit = qobject_cast<QLineEdit*>(GetWidget());
    if (!edit) return;
    edit->setFrame(border);
    const DWORD align = style & 0x3;
    edit->setAlignment((align == ES_CENTER ? Qt::AlignHCenter : (align == ES_RIGHT ? Qt::AlignRight : Qt::AlignLeft)) |
                       Qt::AlignVCenter);
    edit->setReadOnly(style & ES_READONLY);
    edit->setEchoMode((style & ES_PASSWORD) ? QLineEdit::Password : QLineEdit::Normal);
    // ES_NUMBER keeps the user from typing anything but digits.
    if ((style & ES_NUMBER) && !edit->validator())
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    else if (!(style & ES_NUMBER) && edit->validator())
        edit->setValidator(nullptr);
}

void CEdit::OnNativeWidgetCreated() {
    // The creation step does not set up a single-line widget at all; its border, alignment, echo
    // mode and validator come from this call.
    OnStyleChanged(0);
    QWidget* w = GetWidget();
    // The parent chooses the colours before each paint of the text; read-only and
    // disabled edits ask as static texts do, as on Windows.
    auto* plain = qobject_cast<QPlainTextEdit*>(w);
    // QPlainTextEdit paints its text in its viewport, so the paint events to catch arrive there
    // and not at the edit itself.
    QWidget* text_area = plain ? plain->viewport() : w;
    new BeforePaint(text_area, [this, text_area, multi_line = plain != nullptr] {
        // Decided anew at each paint, so a change of the read-only style or of the enabled state
        // needs no extra bookkeeping.
        const bool as_static = (GetStyle() & ES_READONLY) || !IsWindowEnabled();
        const UINT ask = as_static ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
        const auto back = AskParentColors(ask, QPalette::Text, QPalette::Base);
        // A multi-line edit's text area fills its background before it paints.
        if (multi_line && back) QPainter(text_area).fillRect(text_area->rect(), *back);
        // Has to follow the parent's answer: a hidden selection is drawn in the palette's text
        // colour, which AskParentColors has just set.
        HideSelectionUnlessFocused();
    });
    // textChanged also fires for changes the program makes, and the edit's messages hold no
    // Silence, so WM_SETTEXT and EM_REPLACESEL are reported as well. EN_UPDATE goes out before
    // EN_CHANGE.
    auto changed = [this] {
        NotifyCommand(EN_UPDATE);
        NotifyCommand(EN_CHANGE);
    };
    if (auto* line = qobject_cast<QLineEdit*>(w)) QObject::connect(line, &QLineEdit::textChanged, line, changed);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) QObject::connect(plain, &QPlainTextEdit::textChanged, plain, changed);
}

void CEdit::HideSelectionUnlessFocused() {
    // As on Windows, an edit shows its selection only while it has the focus, unless
    // ES_NOHIDESEL asks it to keep showing it.
    QWidget* w = GetWidget();
    QPalette p = w->palette();
    const QPalette standard = QApplication::palette(w);
    const bool hide = !(GetStyle() & ES_NOHIDESEL) && GetFocus() != this;
    // The selection itself stays in place: hiding it means a transparent highlight with the
    // selected characters in the ordinary text colour. AskParentColors keeps these two roles, so
    // both calls settle on one palette and do not set off repaints in turn.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setBrush(group, QPalette::Highlight, hide ? QBrush(Qt::transparent) : standard.brush(group, QPalette::Highlight));
        p.setColor(group, QPalette::HighlightedText,
                   hide ? p.color(group, QPalette::Text) : standard.color(group, QPalette::HighlightedText));
    }
    w->setPalette(p);  // no change, no repaint
}

void CEdit::SetSel(int start, int end, BOOL) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }

// Uses the two DWORDs and not the return value, whose halves hold 16 bits each: position 70000
// would come back as 70000 - 65536 = 4464.
void CEdit::GetSel(int& start, int& end) const {
    DWORD s = 0, e = 0;
    const_cast<CEdit*>(this)->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = static_cast<int>(s);
    end = static_cast<int>(e);
}

void CEdit::SetLimitText(UINT max) { SendMessage(EM_LIMITTEXT, max); }
UINT CEdit::GetLimitText() const { return static_cast<UINT>(const_cast<CEdit*>(this)->SendMessage(EM_GETLIMITTEXT)); }
void CEdit::ReplaceSel(const wchar_t* text, BOOL can_undo) {
    SendMessage(EM_REPLACESEL, can_undo, reinterpret_cast<LPARAM>(text));
}
BOOL CEdit::SetReadOnly(BOOL read_only) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, read_only)); }
int CEdit::GetLineCount() const { return static_cast<int>(const_cast<CEdit*>(this)->SendMessage(EM_GETLINECOUNT)); }
BOOL CEdit::GetModify() const { return static_cast<BOOL>(const_cast<CEdit*>(this)->SendMessage(EM_GETMODIFY)); }
void CEdit::SetModify(BOOL modified) { SendMessage(EM_SETMODIFY, modified); }

LRESULT CEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    auto* line = qobject_cast<QLineEdit*>(GetWidget());
    auto* plain = qobject_cast<QPlainTextEdit*>(GetWidget());
    // Exactly one of line and plain is expected to be set, so where line is null the code goes on
    // to use plain untested.
    auto text = [&] { return line ? line->text() : plain->toPlainText(); };
    switch (message) {
    case WM_SETTEXT:
        if (line) {
            line->setText(ToQt(TextParam(lParam)));
            // Text set by the program does not count as an edit, so EM_GETMODIFY answers false
            // until the user types.
            line->setModified(false);
        } else {
            plain->setPlainText(ToQt(TextParam(lParam)));
        }
        return TRUE;
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(platform::paint::FromQString(text()).size());
    case WM_GETTEXT: return CopyText(platform::paint::FromQString(text()), wParam, lParam);
    case EM_SETSEL: {
        const int length = static_cast<int>(text().size());
        // The casts bring back negative arguments, which have meanings of their own here: -1 as
        // end stands for the end of the text.
        int start = static_cast<int>(static_cast<intptr_t>(wParam)), end = static_cast<int>(lParam);
        if (start < 0) start = end = line ? line->cursorPosition() : 0;
        // In a text of 5 characters, 0 and -1 select 0 to 5, and 3 and 100 select 3 to 5.
        if (end < 0 || end > length) end = length;
        start = std::min(start, length);
        if (line) {
            // The length may be negative, which Qt accepts: start 4 and end 1 pass -3 and select
            // characters 1 to 3.
            line->setSelection(start, end - start);
        } else {
            QTextCursor c = plain->textCursor();
            // The first call moves the anchor along and the second leaves it behind, which makes
            // the selection run from start to end.
            c.setPosition(start);
            c.setPosition(end, QTextCursor::KeepAnchor);
            plain->setTextCursor(c);
        }
        return 0;
    }
    case EM_GETSEL: {
        int start, end;
        if (line) {
            // Qt gives -1 as the selection start when nothing is selected, so the cursor position
            // stands in for both ends.
            start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
            end = line->hasSelectedText() ? line->selectionEnd() : start;
        } else {
            const QTextCursor c = plain->textCursor();
            start = c.selectionStart();
            end = c.selectionEnd();
        }
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
        return MAKELPARAM(static_cast<WORD>(start), static_cast<WORD>(end));
    }
    case EM_LIMITTEXT:
        // Limits of 0 or above 32767 become 32767, so a single-line edit always keeps a positive
        // maximum.
        if (line) line->setMaxLength(wParam == 0 || wParam > 32767 ? 32767 : static_cast<int>(wParam));
        return 0;
    case EM_GETLIMITTEXT: return line ? line->maxLength() : 0x7FFFFFFE;
    case EM_REPLACESEL:
        // Both Qt calls replace the selected text, or insert at the cursor when nothing is
        // selected.
        if (line) line->insert(ToQt(TextParam(lParam)));
        else plain->insertPlainText(ToQt(TextParam(lParam)));
        return 0;
    case EM_SETREADONLY:
        if (line) line->setReadOnly(wParam != 0);
        else plain->setReadOnly(wParam != 0);
        // The style bit must change along with the widget: the paint action reads ES_READONLY from
        // the style to choose which colour message to send.
        ModifyStyle(wParam ? 0 : ES_READONLY, wParam ? ES_READONLY : 0);
        return TRUE;
    case EM_GETLINECOUNT: return line ? 1 : plain->document()->blockCount();
    case EM_GETMODIFY: return line ? line->isModified() : plain->document()->isModified();
    case EM_SETMODIFY:
        if (line) line->setModified(wParam != 0);
        else plain->document()->setModified(wParam != 0);
        return 0;
    case EM_SCROLLCARET:
        if (plain) plain->ensureCursorVisible();
        return TRUE;
    case WM_GETDLGCODE:
        // A multi-line edit also asks for all keys, so that Enter starts a new line and does not
        // go to the dialog's default button.
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | (plain ? DLGC_WANTALLKEYS : 0);
    case WM_SETFOCUS: {
        const LRESULT r = CQtControl::DefWindowProc(message, wParam, lParam);
        NotifyCommand(EN_SETFOCUS);
        return r;
    }
    case WM_KILLFOCUS: {
        // The default processing comes first here too, so a handler that checks the field on
        // EN_KILLFOCUS runs after the control has dealt with the loss.
        const LRESULT r = CQtControl::DefWindowProc(message, wParam, lParam);
        NotifyCommand(EN_KILLFOCUS);
        return r;
    }
    default: return CQtControl::DefWindowProc(message, wParam, lParam);
    }
}
