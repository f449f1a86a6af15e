// Combo boxes over QComboBox: drop-down lists (CBS_DROPDOWNLIST) and editable ones
// (CBS_DROPDOWN), with item data, sorted insertion and the CBN_ notifications.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <cwchar>

#include "platform/paint/qt_text.h"
#include "platform/window/controls.h"
#include "platform/window/wnd_internal.h"

using platform::window::HostedWidget;

// Reports through its window while it has one (the widget outlives a destroyed window).
class ComboWidget : public HostedWidget<QComboBox> {
public:
    using HostedWidget<QComboBox>::HostedWidget;
    // The parent hears CBN_DROPDOWN before the list opens, so its handler can still fill or change
    // the items about to be shown.
    void showPopup() override {
        if (owner) static_cast<CComboBox*>(owner)->NotifyCommand(CBN_DROPDOWN);
        HostedWidget<QComboBox>::showPopup();
    }
    // Here the base call comes first, so CBN_CLOSEUP follows Qt's own closing work. The owner is
    // tested after that call, since it may have changed while Qt ran.
    void hidePopup() override {
        HostedWidget<QComboBox>::hidePopup();
        if (owner) static_cast<CComboBox*>(owner)->NotifyCommand(CBN_CLOSEUP);
    }
};

namespace {

QComboBox* Combo(const CWnd* wnd) { return static_cast<QComboBox*>(wnd->GetWidget()); }
// A null text parameter counts as an empty string, so callers can build a std::wstring from the
// result without a test.
const wchar_t* TextParam(LPARAM lp) {
    const auto* t = reinterpret_cast<const wchar_t*>(lp);
    return t ? t : L"";
}

}  // namespace

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, nullptr, L"", style | WS_CHILD, rect, parent, id);
}

QWidget* CComboBox::CreateNativeWidget(QWidget* parent) {
    auto* combo = new ComboWidget(parent);
    // The low two style bits are one number, not two flags: CBS_DROPDOWN is 2 and CBS_DROPDOWNLIST
    // is 3, so testing the bit alone would make a drop-down list editable too.
    combo->setEditable((GetStyle() & 0x3) == CBS_DROPDOWN);
    // Without this, Qt would add the typed text to the list as a new item when the user presses
    // Enter.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMaxVisibleItems(30);
    return combo;
}

void CComboBox::OnNativeWidgetCreated() {
    QComboBox* combo = Combo(this);
    // The signal fires for the program's changes as well as the user's. The messages that change
    // the list hold a Silence, which makes NotifyCommand drop the report.
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [this](int) { NotifyCommand(CBN_SELCHANGE); });
    // A drop-down list has no line edit. textEdited fires for the user's typing but not for
    // setText, so WM_SETTEXT needs no Silence.
    if (QLineEdit* edit = combo->lineEdit()) {
        QObject::connect(edit, &QLineEdit::textEdited, edit, [this](const QString&) {
            NotifyCommand(CBN_EDITUPDATE);
            NotifyCommand(CBN_EDITCHANGE);
        });
    }
}

// The public methods pack their arguments into CB_ messages and DefWindowProc does the work, so a
// message sent straight to the window takes the same path.
int CComboBox::AddString(const wchar_t* text) {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}
int CComboBox::InsertString(int index, const wchar_t* text) {
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
}
int CComboBox::DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }
int CComboBox::GetCount() const { return static_cast<int>(const_cast<CComboBox*>(this)->SendMessage(CB_GETCOUNT)); }
int CComboBox::GetCurSel() const { return static_cast<int>(const_cast<CComboBox*>(this)->SendMessage(CB_GETCURSEL)); }
// An index of -1 becomes the largest WPARAM, and DefWindowProc casts it back to -1, which is out
// of range and therefore clears the selection.
int CComboBox::SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
int CComboBox::GetLBTextLen(int index) const {
    return static_cast<int>(const_cast<CComboBox*>(this)->SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
}
// Asks for the length first, so a bad index ends here with an empty text and CB_ERR before any
// buffer is handed out.
int CComboBox::GetLBText(int index, std::wstring& text) const {
    const int length = GetLBTextLen(index);
    if (length < 0) {
        text.clear();
        return CB_ERR;
    }
    // The handler writes the terminator too: a text of 5 characters needs 6, and the resize below
    // drops the extra one again.
    text.assign(static_cast<size_t>(length) + 1, L'\0');
    const_cast<CComboBox*>(this)->SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index),
                                              reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return length;
}
int CComboBox::SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
DWORD_PTR CComboBox::GetItemData(int index) const {
    return static_cast<DWORD_PTR>(const_cast<CComboBox*>(this)->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
}
int CComboBox::FindStringExact(int start, const wchar_t* text) const {
    return static_cast<int>(const_cast<CComboBox*>(this)->SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start),
                                                                      reinterpret_cast<LPARAM>(text)));
}
int CComboBox::SetDroppedWidth(UINT width) { return static_cast<int>(SendMessage(CB_SETDROPPEDWIDTH, width)); }
int CComboBox::GetDroppedWidth() const {
    return static_cast<int>(const_cast<CComboBox*>(this)->SendMessage(CB_GETDROPPEDWIDTH));
}
int CComboBox::SetItemHeight(int index, UINT height) {
    return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(index), height));
}
int CComboBox::GetItemHeight(int index) const {
    return static_cast<int>(const_cast<CComboBox*>(this)->SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(index)));
}
void CComboBox::ShowDropDown(BOOL show) { SendMessage(CB_SHOWDROPDOWN, show); }
BOOL CComboBox::GetDroppedState() const {
    return static_cast<BOOL>(const_cast<CComboBox*>(this)->SendMessage(CB_GETDROPPEDSTATE));
}

LRESULT CComboBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    QComboBox* combo = Combo(this);
    const int count = combo->count();
    // Read as signed so that negative indexes stay negative. Messages whose wParam is no index,
    // such as WM_GETTEXT, leave this value unused.
    const int index = static_cast<int>(static_cast<intptr_t>(wParam));
    auto valid = [&](int i) { return i >= 0 && i < count; };
    switch (message) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        Silence quiet(this);
        const QString text = ToQt(TextParam(lParam));
        // An insert index outside 0..count, -1 included, appends. CB_ADDSTRING also starts from
        // the end and moves only when the list is sorted.
        int at = message == CB_INSERTSTRING && index >= 0 && index <= count ? index : count;
        if (message == CB_ADDSTRING && (GetStyle() & CBS_SORT)) {
            // Stops at the first item greater than the text, so equal texts keep the order they
            // were added in: adding "b" to "a", "B", "c" gives index 2. CB_INSERTSTRING skips this
            // and can break the sorted order.
            at = 0;
            while (at < count && QString::compare(combo->itemText(at), text, Qt::CaseInsensitive) <= 0) ++at;
        }
        // Read before the insertion, because afterwards Qt may already have selected the new item.
        const int selected = combo->currentIndex();
        combo->insertItem(at, text, QVariant::fromValue<qulonglong>(0));
        // Qt selects the first item of an empty list; Windows leaves none selected.
        if (selected < 0 && combo->currentIndex() >= 0) combo->setCurrentIndex(-1);
        return at;
    }
    case CB_DELETESTRING: {
        if (!valid(index)) return CB_ERR;
        // Removing the current item makes Qt move the selection, which would otherwise reach the
        // parent as CBN_SELCHANGE.
        Silence quiet(this);
        combo->removeItem(index);
        return combo->count();
    }
    case CB_RESETCONTENT: {
        Silence quiet(this);
        combo->clear();
        return 0;
    }
    case CB_GETCOUNT: return count;
    case CB_GETCURSEL: return combo->currentIndex();
    case CB_SETCURSEL: {
        Silence quiet(this);
        if (!valid(index)) {
            combo->setCurrentIndex(-1);
            return CB_ERR;
        }
        combo->setCurrentIndex(index);
        return index;
    }
    case CB_GETLBTEXTLEN:
        return valid(index) ? static_cast<LRESULT>(platform::paint::FromQString(combo->itemText(index)).size()) : CB_ERR;
    case CB_GETLBTEXT: {
        if (!valid(index) || !lParam) return CB_ERR;
        const std::wstring text = platform::paint::FromQString(combo->itemText(index));
        // Copies the terminator as well and cannot check the room: the caller's buffer must hold
        // CB_GETLBTEXTLEN + 1 characters.
        std::wmemcpy(reinterpret_cast<wchar_t*>(lParam), text.c_str(), text.size() + 1);
        return static_cast<LRESULT>(text.size());
    }
    case CB_SETITEMDATA:
        if (!valid(index)) return CB_ERR;
        combo->setItemData(index, QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lParam)));
        return TRUE;
    case CB_GETITEMDATA:
        // CB_ERR is -1, so an item whose data has all bits set reads the same as a bad index.
        return valid(index) ? static_cast<LRESULT>(combo->itemData(index).value<qulonglong>()) : CB_ERR;
    case CB_FINDSTRINGEXACT: {
        const QString text = ToQt(TextParam(lParam));
        for (int k = 1; k <= count; ++k) {
            // Starts after index and comes to index itself last: with 4 items and index 2 the
            // order is 3, 0, 1, 2, and with -1 it is 0 to 3. An empty list never gets here, so the
            // remainder is never taken by zero.
            const int i = ((index < 0 ? -1 : index) + k) % count;
            if (QString::compare(combo->itemText(i), text, Qt::CaseInsensitive) == 0) return i;
        }
        return CB_ERR;
    }
    case CB_SETDROPPEDWIDTH:
        combo->view()->setMinimumWidth(static_cast<int>(wParam));
        // The list is reported no narrower than the control: asking for 80 on a control 120 wide
        // returns 120.
        return static_cast<LRESULT>(std::max<WPARAM>(wParam, static_cast<WPARAM>(combo->width())));
    case CB_GETDROPPEDWIDTH: return std::max(combo->view()->minimumWidth(), combo->width());
    case CB_SETITEMHEIGHT:
        // One height serves all items and is only remembered for CB_GETITEMHEIGHT. A negative
        // index leaves it as it was, and 0 brings back the font's height.
        if (index >= 0) item_height_ = static_cast<UINT>(lParam);
        return 0;
    case CB_GETITEMHEIGHT: return item_height_ ? item_height_ : combo->fontMetrics().height();
    case CB_SHOWDROPDOWN:
        if (wParam) combo->showPopup();
        else combo->hidePopup();
        return TRUE;
    case CB_GETDROPPEDSTATE: return combo->view()->isVisible() ? TRUE : FALSE;
    case CB_LIMITTEXT:
        if (combo->lineEdit()) combo->lineEdit()->setMaxLength(wParam ? static_cast<int>(wParam) : 32767);
        return TRUE;
    case WM_SETTEXT:
        if (combo->lineEdit()) combo->lineEdit()->setText(ToQt(TextParam(lParam)));
        return TRUE;
    case WM_GETTEXTLENGTH:
    case WM_GETTEXT: {
        // currentText is the edit's text in an editable box and the selected item's text in a
        // drop-down list.
        const std::wstring text = platform::paint::FromQString(combo->currentText());
        if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
        return CopyText(text, wParam, lParam);
    }
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        // The default processing runs first, so the parent is told of the focus change after the
        // control has handled it.
        const LRESULT r = CQtControl::DefWindowProc(message, wParam, lParam);
        NotifyCommand(message == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
        return r;
    }
    default: return CQtControl::DefWindowProc(message, wParam, lParam);
    }
}
