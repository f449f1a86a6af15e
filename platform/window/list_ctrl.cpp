// List views in report mode over QTreeWidget: rows of columns, item data, selection
// and focus states reported by LVN_ITEMCHANGED (for the program's changes too, as
// Windows does), clicks by NM_CLICK / NM_DBLCLK / NM_RCLICK, keys by LVN_KEYDOWN.
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeWidget>

#include "platform/paint/qt_text.h"
#include "platform/window/controls.h"
#include "platform/window/wnd_internal.h"

using platform::window::HostedWidget;

// Pointer clicks in the list's rows area become the list's click notifications, while
// the list widget has its window (the widget outlives a destroyed window).
class ListMouseFilter : public QObject {
public:
    // Parented to the tree, so Qt deletes the filter together with the widget it watches and tree_
    // cannot dangle.
    explicit ListMouseFilter(HostedWidget<QTreeWidget>* tree) : QObject(tree), tree_(tree) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        auto* list = static_cast<CListCtrl*>(tree_->owner);
        if (!list) return false;
        const QEvent::Type t = e->type();
        if (t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick) return false;
        auto* me = static_cast<QMouseEvent*>(e);
        // The event comes from the viewport, whose origin lies below the header. Going through
        // global coordinates gives a point relative to the whole tree widget, which is what
        // HitTest expects.
        const QPoint p = tree_->mapFromGlobal(me->globalPosition().toPoint());
        const POINT client{p.x(), p.y()};
        // Qt delivers the release of the first click before the double click, so NM_CLICK has
        // already gone out by the time NM_DBLCLK is sent.
        if (t == QEvent::MouseButtonDblClick && me->button() == Qt::LeftButton) list->NotifyClick(NM_DBLCLK, client);
        else if (t == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton) list->NotifyClick(NM_CLICK, client);
        else if (t == QEvent::MouseButtonRelease && me->button() == Qt::RightButton) list->NotifyClick(NM_RCLICK, client);
        // Returning false lets the tree go on to handle the event itself; the notification has
        // gone out before that.
        return false;
    }

private:
    HostedWidget<QTreeWidget>* tree_;
};

namespace {

// The cast holds because CreateNativeWidget gives the list a HostedWidget over QTreeWidget.
QTreeWidget* Tree(const CWnd* wnd) { return static_cast<QTreeWidget*>(wnd->GetWidget()); }

}  // namespace

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, nullptr, L"", style | WS_CHILD, rect, parent, id);
}

// Sets the tree up as a flat list. The LVS_ style bits are read here only, when the widget is
// made. It starts with no columns, so the first InsertColumn gets index 0.
QWidget* CListCtrl::CreateNativeWidget(QWidget* parent) {
    auto* tree = new HostedWidget<QTreeWidget>(parent);
    tree->setRootIsDecorated(false);
    // Equal row heights let GetCountPerPage measure one row and apply that height to the whole
    // page.
    tree->setUniformRowHeights(true);
    tree->setItemsExpandable(false);
    tree->setAllColumnsShowFocus(true);
    tree->setColumnCount(0);
    tree->setHeaderHidden((GetStyle() & LVS_NOCOLUMNHEADER) != 0);
    tree->setSelectionMode((GetStyle() & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                        : QAbstractItemView::ExtendedSelection);
    tree->header()->setSectionsClickable(!(GetStyle() & LVS_NOSORTHEADER));
    // With stretching on, Qt would size the last column to fill the view and override the width
    // asked for.
    tree->header()->setStretchLastSection(false);
    return tree;
}

// Selection, focus and check changes arrive as separate Qt signals but share one handler that
// compares states. One click can raise several signals; whichever runs later finds only what is
// still unreported, so nothing is sent twice.
void CListCtrl::OnNativeWidgetCreated() {
    QTreeWidget* tree = Tree(this);
    QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, [this] { ReportStateChanges(); });
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [this] { ReportStateChanges(); });
    QObject::connect(tree->header(), &QHeaderView::sectionClicked, tree, [this](int column) {
        NMLISTVIEW nm{};
        nm.iItem = -1;
        nm.iSubItem = column;
        NotifyParent(&nm.hdr, LVN_COLUMNCLICK);
    });
    QObject::connect(tree, &QTreeWidget::itemChanged, tree, [this](QTreeWidgetItem*, int) { ReportStateChanges(); });
    tree->viewport()->installEventFilter(new ListMouseFilter(static_cast<HostedWidget<QTreeWidget>*>(tree)));
}

// Reports the items whose selection, focus or check state changed since the last report.
void CListCtrl::ReportStateChanges() {
    // SetItemState holds reports back while it changes rows, then calls here once at the end.
    if (applying_ > 0) return;
    QTreeWidget* tree = Tree(this);
    const int count = tree->topLevelItemCount();
    states_.resize(static_cast<size_t>(count), 0);
    // The parent may destroy the window while handling a notification, so the handle is tested
    // before each row.
    for (int i = 0; i < count && m_hWnd; ++i) {
        const UINT now = GetItemState(i, LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK);
        const UINT old = states_[static_cast<size_t>(i)];
        if (now == old) continue;
        // Stored before notifying, so a handler that changes states and gets back in here does not
        // see this change as new.
        states_[static_cast<size_t>(i)] = now;
        NMLISTVIEW nm{};
        nm.iItem = i;
        nm.uNewState = now;
        nm.uOldState = old;
        nm.uChanged = LVIF_STATE;
        nm.lParam = static_cast<LPARAM>(data_[static_cast<size_t>(i)]);
        NotifyParent(&nm.hdr, LVN_ITEMCHANGED);
    }
}

// A click off the rows is still reported, with iItem -1 and lParam 0.
void CListCtrl::NotifyClick(UINT code, POINT client) {
    NMITEMACTIVATE nm{};
    nm.iItem = HitTest(client);
    nm.ptAction = client;
    nm.lParam = nm.iItem >= 0 ? static_cast<LPARAM>(data_[static_cast<size_t>(nm.iItem)]) : 0;
    if (GetKeyState(VK_SHIFT) & 0x8000) nm.uKeyFlags |= 0x4;
    if (GetKeyState(VK_CONTROL) & 0x8000) nm.uKeyFlags |= 0x1;
    NotifyParent(&nm.hdr, code);
    // Activation follows only a double click on a row, and only if the window survived the
    // NM_DBLCLK handler.
    if (code == NM_DBLCLK && nm.iItem >= 0 && m_hWnd) NotifyParent(&nm.hdr, LVN_ITEMACTIVATE);
}

int CListCtrl::InsertColumn(int column, const wchar_t* heading, int format, int width) {
    QTreeWidget* tree = Tree(this);
    const int count = tree->columnCount();
    // An index out of range appends, and the return value tells the caller which index was really
    // used.
    if (column < 0 || column > count) column = count;
    QTreeWidgetItem* header = tree->headerItem();
    tree->setColumnCount(count + 1);
    // Shift the headings right of the new column.
    for (int c = count; c > column; --c) header->setText(c, header->text(c - 1));
    header->setText(column, ToQt(heading ? heading : L""));
    const Qt::Alignment align = format == LVCFMT_RIGHT ? Qt::AlignRight : (format == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft);
    header->setTextAlignment(column, align | Qt::AlignVCenter);
    if (width >= 0) tree->setColumnWidth(column, width);
    return column;
}

// Headings and cell texts move one place left over the deleted column, then the last column is
// dropped: deleting 0 from A, B, C gives B, C, C and then B, C.
BOOL CListCtrl::DeleteColumn(int column) {
    QTreeWidget* tree = Tree(this);
    if (column < 0 || column >= tree->columnCount()) return FALSE;
    QTreeWidgetItem* header = tree->headerItem();
    for (int c = column; c + 1 < tree->columnCount(); ++c) header->setText(c, header->text(c + 1));
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        for (int c = column; c + 1 < tree->columnCount(); ++c) item->setText(c, item->text(c + 1));
    }
    tree->setColumnCount(tree->columnCount() - 1);
    return TRUE;
}

BOOL CListCtrl::SetColumnWidth(int column, int width) {
    QTreeWidget* tree = Tree(this);
    if (column < 0 || column >= tree->columnCount()) return FALSE;
    // LVSCW_AUTOSIZE is a negative marker, not a width, so it must be caught before
    // setColumnWidth.
    if (width == LVSCW_AUTOSIZE) {
        tree->resizeColumnToContents(column);
        return TRUE;
    }
    tree->setColumnWidth(column, width);
    return TRUE;
}

int CListCtrl::GetColumnWidth(int column) const { return Tree(this)->columnWidth(column); }

// states_ and data_ run parallel to the tree's rows, so each insertion must put an entry in both
// at the same index. The item is filled in before it joins the tree, which keeps Qt from raising
// itemChanged for it.
int CListCtrl::InsertItem(int index, const wchar_t* text) {
    QTreeWidget* tree = Tree(this);
    const int count = tree->topLevelItemCount();
    if (index < 0 || index > count) index = count;
    auto* item = new QTreeWidgetItem();
    item->setText(0, ToQt(text ? text : L""));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | ((ex_style_ & LVS_EX_CHECKBOXES) ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
    if (ex_style_ & LVS_EX_CHECKBOXES) item->setCheckState(0, Qt::Unchecked);
    // A new checkbox row starts at 0x1000, state image 1 for unchecked. This equals what
    // GetItemState will return, so the insertion alone is not reported as a state change.
    states_.insert(states_.begin() + index, (ex_style_ & LVS_EX_CHECKBOXES) ? 0x1000u : 0u);
    data_.insert(data_.begin() + index, 0);
    tree->insertTopLevelItem(index, item);
    return index;
}

// Changing the text raises itemChanged and so runs a comparison, but text is not part of the
// tracked state and by itself causes no notification.
BOOL CListCtrl::SetItemText(int index, int sub_item, const wchar_t* text) {
    QTreeWidgetItem* item = Tree(this)->topLevelItem(index);
    if (!item || sub_item < 0) return FALSE;
    item->setText(sub_item, ToQt(text ? text : L""));
    return TRUE;
}

std::wstring CListCtrl::GetItemText(int index, int sub_item) const {
    QTreeWidgetItem* item = Tree(this)->topLevelItem(index);
    return item ? platform::paint::FromQString(item->text(sub_item)) : std::wstring();
}

// The parent hears LVN_DELETEITEM while the row and its data still exist, so it can release
// whatever lParam refers to.
BOOL CListCtrl::DeleteItem(int index) {
    QTreeWidget* tree = Tree(this);
    if (index < 0 || index >= tree->topLevelItemCount()) return FALSE;
    NMLISTVIEW nm{};
    nm.iItem = index;
    nm.lParam = static_cast<LPARAM>(data_[static_cast<size_t>(index)]);
    NotifyParent(&nm.hdr, LVN_DELETEITEM);
    // The handler may have destroyed the window, in which case the rows are left alone.
    if (!m_hWnd) return FALSE;
    states_.erase(states_.begin() + index);
    data_.erase(data_.begin() + index);
    // takeTopLevelItem hands ownership of the item to the caller, hence the delete.
    delete tree->takeTopLevelItem(index);
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
    QTreeWidget* tree = Tree(this);
    NMLISTVIEW all{};
    all.iItem = -1;
    // A nonzero answer to LVN_DELETEALLITEMS means the parent does not want an LVN_DELETEITEM for
    // each row.
    const bool quiet = NotifyParent(&all.hdr, LVN_DELETEALLITEMS) != 0;
    if (!m_hWnd) return FALSE;
    if (!quiet) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            NMLISTVIEW nm{};
            nm.iItem = i;
            nm.lParam = static_cast<LPARAM>(data_[static_cast<size_t>(i)]);
            NotifyParent(&nm.hdr, LVN_DELETEITEM);
            if (!m_hWnd) return FALSE;
        }
    }
    states_.clear();
    data_.clear();
    tree->clear();
    return TRUE;
}

int CListCtrl::GetItemCount() const { return Tree(this)->topLevelItemCount(); }

// Item data lives in data_ and not in the tree item; the bounds are therefore those of the vector.
BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
    if (index < 0 || index >= static_cast<int>(data_.size())) return FALSE;
    data_[static_cast<size_t>(index)] = data;
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int index) const {
    return index >= 0 && index < static_cast<int>(data_.size()) ? data_[static_cast<size_t>(index)] : 0;
}

// The search begins after `start`, so -1 includes row 0. With both flags set a row must be
// selected and focused; with neither, the next row matches.
int CListCtrl::GetNextItem(int start, UINT flags) const {
    const int count = GetItemCount();
    for (int i = start + 1; i < count; ++i) {
        const UINT state = GetItemState(i, LVIS_SELECTED | LVIS_FOCUSED);
        if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED)) continue;
        if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)) continue;
        return i;
    }
    return -1;
}

UINT CListCtrl::GetSelectedCount() const { return static_cast<UINT>(Tree(this)->selectedItems().size()); }

// A POSITION holds the row index plus one, because row 0 would otherwise look like the null that
// means the end.
POSITION CListCtrl::GetFirstSelectedItemPosition() const {
    const int first = GetNextItem(-1, LVNI_SELECTED);
    return first < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<intptr_t>(first + 1));
}

// Returns the row the position stands for and moves on to the next selected one. With rows 0 and 3
// selected the position starts at 1, the first call returns 0 and leaves 4, and the second returns
// 3 and leaves null.
int CListCtrl::GetNextSelectedItem(POSITION& position) const {
    const int current = static_cast<int>(reinterpret_cast<intptr_t>(position)) - 1;
    const int next = GetNextItem(current, LVNI_SELECTED);
    position = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<intptr_t>(next + 1));
    return current;
}

BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
    QTreeWidget* tree = Tree(this);
    const int count = tree->topLevelItemCount();
    if (index >= count) return FALSE;
    // Index -1 changes every item.
    const int first = index < 0 ? 0 : index, last = index < 0 ? count - 1 : index;
    // Each change below makes Qt emit signals at once; the counter silences them so that the
    // parent sees the finished state.
    ++applying_;
    for (int i = first; i <= last; ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (mask & LVIS_SELECTED) item->setSelected((state & LVIS_SELECTED) != 0);
        // Focus can only be given, by making the item current; a request to clear it does nothing.
        // NoUpdate moves the focus without touching the selection.
        if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
            tree->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        if ((mask & LVIS_STATEIMAGEMASK) && (ex_style_ & LVS_EX_CHECKBOXES))
            item->setCheckState(0, ((state & LVIS_STATEIMAGEMASK) >> 12) == 2 ? Qt::Checked : Qt::Unchecked);
    }
    --applying_;
    ReportStateChanges();
    return TRUE;
}

// Builds the Windows state word from Qt's state. The check state sits from bit 12 up as image 1
// (unchecked) or 2 (checked), so a checked, selected and focused row gives 0x2003. Without
// LVS_EX_CHECKBOXES those bits stay 0.
UINT CListCtrl::GetItemState(int index, UINT mask) const {
    QTreeWidget* tree = Tree(this);
    QTreeWidgetItem* item = tree->topLevelItem(index);
    if (!item) return 0;
    UINT state = 0;
    if (item->isSelected()) state |= LVIS_SELECTED;
    if (tree->currentItem() == item) state |= LVIS_FOCUSED;
    if (ex_style_ & LVS_EX_CHECKBOXES) state |= (item->checkState(0) == Qt::Checked ? 2u : 1u) << 12;
    return state & mask;
}

BOOL CListCtrl::EnsureVisible(int index, BOOL) {
    QTreeWidgetItem* item = Tree(this)->topLevelItem(index);
    if (!item) return FALSE;
    Tree(this)->scrollToItem(item);
    return TRUE;
}

DWORD CListCtrl::SetExtendedStyle(DWORD ex_style) {
    const DWORD old = ex_style_;
    // Must be set before the rows change: their itemChanged signals already run
    // ReportStateChanges, and GetItemState consults ex_style_ to decide whether check bits count.
    ex_style_ = ex_style;
    // Rows are always selected whole here (Qt's list shows them so).
    if ((ex_style & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES)) {
        QTreeWidget* tree = Tree(this);
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = tree->topLevelItem(i);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
        }
        ReportStateChanges();
    }
    return old;
}

// Goes through SetItemState, so a change made by the program is reported like the user's, and a
// negative index sets every row.
BOOL CListCtrl::SetCheck(int index, BOOL check) {
    return SetItemState(index, (check ? 2u : 1u) << 12, LVIS_STATEIMAGEMASK);
}

BOOL CListCtrl::GetCheck(int index) const { return (GetItemState(index, LVIS_STATEIMAGEMASK) >> 12) == 2; }

int CListCtrl::GetTopIndex() const {
    QTreeWidget* tree = Tree(this);
    QTreeWidgetItem* top = tree->itemAt(0, 0);
    return top ? tree->indexOfTopLevelItem(top) : 0;
}

// Counts whole rows only: a viewport of 205 pixels with rows of 20 gives 10. An empty list has no
// row to measure and gives 0.
int CListCtrl::GetCountPerPage() const {
    QTreeWidget* tree = Tree(this);
    const int row = tree->topLevelItemCount() > 0 ? tree->visualItemRect(tree->topLevelItem(0)).height() : 0;
    return row > 0 ? tree->viewport()->height() / row : 0;
}

// Takes a point relative to the whole widget and shifts it into the viewport, past the frame and
// header. Returns -1 where there is no row.
int CListCtrl::HitTest(POINT point) const {
    QTreeWidget* tree = Tree(this);
    const QPoint at = tree->viewport()->mapFrom(tree, QPoint(point.x, point.y));
    QTreeWidgetItem* item = tree->itemAt(at);
    return item ? tree->indexOfTopLevelItem(item) : -1;
}

BOOL CListCtrl::GetItemRect(int index, RECT* rect) const {
    QTreeWidget* tree = Tree(this);
    QTreeWidgetItem* item = tree->topLevelItem(index);
    if (!item || !rect) return FALSE;
    // The opposite shift to HitTest's. The right and bottom edges are computed from width and
    // height because RECT excludes them, while QRect::right() is one less: left 1 and width 100
    // must give 101.
    const QRect r = tree->visualItemRect(item).translated(tree->viewport()->mapTo(tree, QPoint(0, 0)));
    *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return TRUE;
}

LRESULT CListCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN: {
        NMLVKEYDOWN nm{};
        nm.wVKey = static_cast<WORD>(wParam);
        NotifyParent(&nm.hdr, LVN_KEYDOWN);
        // The parent sees the key before the list acts on it, and may have destroyed the window by
        // now.
        return m_hWnd ? CQtControl::DefWindowProc(message, wParam, lParam) : 0;
    }
    // Asks the dialog to leave arrow keys and characters to the list instead of using them for
    // navigation.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default: return CQtControl::DefWindowProc(message, wParam, lParam);
    }
}
