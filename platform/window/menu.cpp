/*
 * Keeps menus as plain data in one table keyed by generated handles, and builds Qt menus from that
 * data when they are to be shown. CMenu objects carry just a handle, and their edits change the
 * stored items. A popup is refilled each time it opens, after its owner has had WM_INITMENUPOPUP
 * and a chance to edit it, while a menu bar is a copy that must be rebuilt to show changes to its
 * top level. A chosen command is collected for TrackPopupMenu or, from a menu bar, posted to the
 * owner as WM_COMMAND. Destroying a menu also destroys the popups its items hold.
 */
#include "platform/window/menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <map>
#include <memory>
#include <vector>

#include "platform/paint/qt_text.h"
#include "platform/window/ui_loop.h"
#include "platform/window/wnd_internal.h"

namespace {

// A popup item has a non-null `popup` and id 0; other items have only the id.
struct MenuItem {
    UINT flags;
    UINT id;
    std::wstring text;
    HMENU popup;
};

struct MenuData {
    bool bar = false;
    std::vector<MenuItem> items;
    CMenu* attached = nullptr;      // the object holding it, if any
    std::unique_ptr<CMenu> kept;    // an object made for FromHandle
    // A position in `items`, not a command id; the largest UINT means there is no default.
    UINT default_item = static_cast<UINT>(-1);
};

std::map<uintptr_t, std::unique_ptr<MenuData>>& Menus() {
    static std::map<uintptr_t, std::unique_ptr<MenuData>> menus;
    return menus;
}
uintptr_t g_next_menu = 0x20000;

// Every use of a handle goes through this lookup, so a null or destroyed handle yields null
// instead of a stale pointer.
MenuData* Data(HMENU menu) {
    auto it = Menus().find(reinterpret_cast<uintptr_t>(menu));
    return it == Menus().end() ? nullptr : it->second.get();
}

// Handle values only go up and are not handed out again, so an old handle cannot come to mean a
// newer menu.
HMENU NewMenu(bool bar) {
    const uintptr_t h = g_next_menu;
    g_next_menu += 4;
    auto data = std::make_unique<MenuData>();
    data->bar = bar;
    Menus()[h] = std::move(data);
    return reinterpret_cast<HMENU>(h);
}

// Popups go first, depth first. A popup that was already destroyed is skipped, because its handle
// no longer finds an entry.
void Destroy(HMENU menu) {
    MenuData* d = Data(menu);
    if (!d) return;
    for (const MenuItem& item : d->items)
        if (item.popup) Destroy(item.popup);
    // The attached object is not owned by the table and may live on, so it must forget the handle.
    if (d->attached) d->attached->m_hMenu = nullptr;
    Menus().erase(reinterpret_cast<uintptr_t>(menu));
}

// The index of an item by position or by command id (searching popups too: the menu
// that holds it is returned through `holder`).
int FindItem(HMENU menu, UINT id_or_position, UINT flags, HMENU* holder) {
    MenuData* d = Data(menu);
    if (!d) return -1;
    // A position refers to this menu alone, and separators count. Popups are searched for command
    // ids only.
    if (flags & MF_BYPOSITION) {
        *holder = menu;
        return id_or_position < d->items.size() ? static_cast<int>(id_or_position) : -1;
    }
    // This menu's own commands are tried before any popup, so an id that occurs at both levels
    // resolves to the nearer one.
    for (size_t i = 0; i < d->items.size(); ++i) {
        const MenuItem& item = d->items[i];
        if (!item.popup && !(item.flags & MF_SEPARATOR) && item.id == id_or_position) {
            *holder = menu;
            return static_cast<int>(i);
        }
    }
    for (const MenuItem& item : d->items)
        if (item.popup) {
            const int found = FindItem(item.popup, id_or_position, flags, holder);
            if (found >= 0) return found;
        }
    return -1;
}

MenuItem MakeItem(UINT flags, UINT_PTR id_or_popup, const wchar_t* text) {
    // MF_BYPOSITION says how a caller finds an item and is no property of the item, so it is not
    // stored.
    MenuItem item{flags & ~MF_BYPOSITION, 0, text ? text : L"", nullptr};
    if (flags & MF_POPUP) item.popup = reinterpret_cast<HMENU>(id_or_popup);
    else item.id = static_cast<UINT>(id_or_popup);
    return item;
}

// Fills a Qt menu from a menu's items; popups fill themselves when they open.
void Fill(QMenu* qmenu, HMENU menu, CWnd* owner, std::vector<UINT>* chosen);

QMenu* MakePopup(QWidget* parent, HMENU menu, UINT index, CWnd* owner, std::vector<UINT>* chosen) {
    auto* qmenu = new QMenu(parent);
    // The lambda keeps the handle, not the MenuData pointer: the owner's handler may destroy the
    // menu, and Fill then looks it up again and leaves the popup empty.
    QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [qmenu, menu, index, owner, chosen] {
        // Sent before Fill so that whatever the owner checks, greys or adds in its handler shows
        // in this very opening.
        if (owner && owner->m_hWnd)
            owner->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(static_cast<WORD>(index), 0));
        Fill(qmenu, menu, owner, chosen);
    });
    return qmenu;
}

// One command or popup item of a menu or menu bar. A chosen command goes to `chosen`
// (a popup run for its result) or reaches the owner as a posted WM_COMMAND.
template <class Container>
void AddItem(Container* container, const MenuData& d, size_t i, CWnd* owner, std::vector<UINT>* chosen) {
    const MenuItem& item = d.items[i];
    const QString text = platform::paint::ToDisplayQString(item.text);
    QAction* action;
    if (item.popup) {
        QMenu* sub = MakePopup(container, item.popup, static_cast<UINT>(i), owner, chosen);
        sub->setTitle(text);
        action = container->addMenu(sub);
    } else {
        action = container->addAction(text);
        // Copied because the action can outlive the item: the owner may edit the vector while the
        // menu is up.
        const UINT id = item.id;
        QObject::connect(action, &QAction::triggered, container, [id, owner, chosen] {
            if (chosen) chosen->push_back(id);
            else if (owner && owner->m_hWnd) owner->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
        });
    }
    action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
    // An unchecked radio item is made checkable as well; the mark itself follows MF_CHECKED alone.
    if (item.flags & (MF_CHECKED | MF_RADIOCHECK)) {
        action->setCheckable(true);
        action->setChecked((item.flags & MF_CHECKED) != 0);
    }
    if (d.default_item == i) {
        QFont bold = action->font();
        bold.setBold(true);
        action->setFont(bold);
    }
}

void Fill(QMenu* qmenu, HMENU menu, CWnd* owner, std::vector<UINT>* chosen) {
    qmenu->clear();
    // clear() removes the actions but leaves the submenu widgets as children, so without this they
    // would pile up with each opening. deleteLater puts the deletion off, which keeps the child
    // list unchanged during the loop.
    for (QObject* child : qmenu->children())
        if (auto* sub = qobject_cast<QMenu*>(child)) sub->deleteLater();
    MenuData* d = Data(menu);
    if (!d) return;
    for (size_t i = 0; i < d->items.size(); ++i) {
        if (d->items[i].flags & MF_SEPARATOR) qmenu->addSeparator();
        else AddItem(qmenu, *d, i, owner, chosen);
    }
}

}  // namespace

// An object whose popup was put into another menu must Detach first, or its destructor destroys
// the popup under that menu.
CMenu::~CMenu() { DestroyMenu(); }

// Gives the attached object if there is one; otherwise makes one and keeps it with the menu, so
// repeated calls return the same pointer. The caller must not delete a kept object, and it lasts
// no longer than the menu.
CMenu* CMenu::FromHandle(HMENU menu) {
    MenuData* d = Data(menu);
    if (!d) return nullptr;
    if (d->attached) return d->attached;
    if (!d->kept) {
        d->kept = std::make_unique<CMenu>();
        d->kept->m_hMenu = menu;
    }
    return d->kept.get();
}

// Refuses when a handle is already held, since overwriting it would leave that menu without its
// holder.
BOOL CMenu::CreateMenu() {
    if (m_hMenu) return FALSE;
    m_hMenu = NewMenu(true);
    Data(m_hMenu)->attached = this;
    return TRUE;
}

BOOL CMenu::CreatePopupMenu() {
    if (m_hMenu) return FALSE;
    m_hMenu = NewMenu(false);
    Data(m_hMenu)->attached = this;
    return TRUE;
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu) return FALSE;
    MenuData* d = Data(m_hMenu);
    if (d && d->kept.get() == this) return FALSE;  // the kept object dies with its menu
    Destroy(m_hMenu);
    // Destroy clears only the object recorded as attached, so the handle is reset here for any
    // other holder.
    m_hMenu = nullptr;
    return TRUE;
}

BOOL CMenu::Attach(HMENU menu) {
    MenuData* d = Data(menu);
    if (m_hMenu || !d) return FALSE;
    m_hMenu = menu;
    d->attached = this;
    return TRUE;
}

// The menu stays in the table; whoever takes the handle must destroy it or give it to a parent
// menu.
HMENU CMenu::Detach() {
    HMENU h = m_hMenu;
    if (MenuData* d = Data(h); d && d->attached == this) d->attached = nullptr;
    m_hMenu = nullptr;
    return h;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id_or_popup, const wchar_t* text) {
    MenuData* d = Data(m_hMenu);
    // With MF_POPUP the second argument is a menu handle, and it must name a live menu.
    if (!d || ((flags & MF_POPUP) && !Data(reinterpret_cast<HMENU>(id_or_popup)))) return FALSE;
    d->items.push_back(MakeItem(flags, id_or_popup, text));
    return TRUE;
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id_or_popup, const wchar_t* text) {
    MenuData* d = Data(m_hMenu);
    if (!d || ((flags & MF_POPUP) && !Data(reinterpret_cast<HMENU>(id_or_popup)))) return FALSE;
    HMENU holder = m_hMenu;
    // With a command id the match may lie in a nested popup, and the new item then goes in front
    // of it there. Without a match it goes to the end of this menu: position 99 among 3 items
    // inserts at 3.
    int at = FindItem(m_hMenu, position, flags, &holder);
    MenuData* target = at < 0 ? d : Data(holder);
    if (at < 0) at = static_cast<int>(target->items.size());
    target->items.insert(target->items.begin() + at, MakeItem(flags, id_or_popup, text));
    return TRUE;
}

// Replaces the whole item, so a check mark or grey state not repeated in `flags` is lost.
BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR id_or_popup, const wchar_t* text) {
    HMENU holder = m_hMenu;
    const int at = FindItem(m_hMenu, position, flags, &holder);
    if (at < 0) return FALSE;
    Data(holder)->items[at] = MakeItem(flags, id_or_popup, text);
    return TRUE;
}

// Takes out the item only. A popup it held stays alive under its handle, unlike with DeleteMenu.
BOOL CMenu::RemoveMenu(UINT position, UINT flags) {
    HMENU holder = m_hMenu;
    const int at = FindItem(m_hMenu, position, flags, &holder);
    if (at < 0) return FALSE;
    auto& items = Data(holder)->items;
    items.erase(items.begin() + at);
    return TRUE;
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags) {
    HMENU holder = m_hMenu;
    const int at = FindItem(m_hMenu, position, flags, &holder);
    if (at < 0) return FALSE;
    auto& items = Data(holder)->items;
    // Read before the erase, which destroys the item.
    const HMENU popup = items[at].popup;
    items.erase(items.begin() + at);
    if (popup) Destroy(popup);
    return TRUE;
}

// `check` carries both the way to find the item (MF_BYPOSITION) and the new mark. Returns the
// earlier mark, or all bits set if nothing matched.
UINT CMenu::CheckMenuItem(UINT id_or_position, UINT check) {
    HMENU holder = m_hMenu;
    const int at = FindItem(m_hMenu, id_or_position, check, &holder);
    if (at < 0) return static_cast<UINT>(-1);
    UINT& flags = Data(holder)->items[at].flags;
    const UINT previous = flags & MF_CHECKED;
    flags = (flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

// Looks at this menu only, with both ends of the range included. For ids 100 to 102 and item 101,
// all three become radio items and only 101 keeps a mark. If `item` matches none of them, the
// marks are still cleared and the result is FALSE.
BOOL CMenu::CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags) {
    MenuData* d = Data(m_hMenu);
    if (!d) return FALSE;
    bool found = false;
    for (size_t i = 0; i < d->items.size(); ++i) {
        MenuItem& m = d->items[i];
        const UINT key = (flags & MF_BYPOSITION) ? static_cast<UINT>(i) : m.id;
        if (key < first || key > last || m.popup || (m.flags & MF_SEPARATOR)) continue;
        m.flags = (m.flags & ~MF_CHECKED) | MF_RADIOCHECK | (key == item ? MF_CHECKED : 0);
        found |= key == item;
    }
    return found ? TRUE : FALSE;
}

UINT CMenu::EnableMenuItem(UINT id_or_position, UINT enable) {
    HMENU holder = m_hMenu;
    const int at = FindItem(m_hMenu, id_or_position, enable, &holder);
    if (at < 0) return static_cast<UINT>(-1);
    UINT& flags = Data(holder)->items[at].flags;
    const UINT previous = flags & (MF_GRAYED | MF_DISABLED);
    flags = (flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

UINT CMenu::GetMenuState(UINT id_or_position, UINT flags) const {
    HMENU holder = m_hMenu;
    const int at = FindItem(m_hMenu, id_or_position, flags, &holder);
    if (at < 0) return static_cast<UINT>(-1);
    const MenuItem& item = Data(holder)->items[at];
    // For a popup the item count goes above the low byte of flags: an enabled popup with 3 items
    // gives 0x310, where 0x10 is MF_POPUP.
    if (item.popup) return (item.flags & 0xFF) | MF_POPUP | (static_cast<UINT>(Data(item.popup)->items.size()) << 8);
    return item.flags;
}

int CMenu::GetMenuItemCount() const {
    MenuData* d = Data(m_hMenu);
    return d ? static_cast<int>(d->items.size()) : -1;
}

UINT CMenu::GetMenuItemID(int position) const {
    MenuData* d = Data(m_hMenu);
    if (!d || position < 0 || position >= static_cast<int>(d->items.size())) return static_cast<UINT>(-1);
    const MenuItem& item = d->items[position];
    if (item.popup) return static_cast<UINT>(-1);
    return (item.flags & MF_SEPARATOR) ? 0 : item.id;
}

CMenu* CMenu::GetSubMenu(int position) const {
    MenuData* d = Data(m_hMenu);
    if (!d || position < 0 || position >= static_cast<int>(d->items.size())) return nullptr;
    // An item that is no popup has a null handle, for which FromHandle returns null.
    return FromHandle(d->items[position].popup);
}

int CMenu::GetMenuString(UINT id_or_position, std::wstring& text, UINT flags) const {
    HMENU holder = m_hMenu;
    const int at = FindItem(m_hMenu, id_or_position, flags, &holder);
    text = at < 0 ? L"" : Data(holder)->items[at].text;
    return static_cast<int>(text.size());
}

BOOL CMenu::SetDefaultItem(UINT item, BOOL by_position) {
    MenuData* d = Data(m_hMenu);
    if (!d) return FALSE;
    if (item == static_cast<UINT>(-1)) {
        d->default_item = item;
        return TRUE;
    }
    HMENU holder = m_hMenu;
    const int at = FindItem(m_hMenu, item, by_position ? MF_BYPOSITION : 0, &holder);
    // The default is stored as a position in this menu, so a command found in a nested popup is
    // refused.
    if (at < 0 || holder != m_hMenu) return FALSE;
    d->default_item = static_cast<UINT>(at);
    return TRUE;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT*) {
    if (!Data(m_hMenu) || !owner || !owner->m_hWnd) return FALSE;
    // A popup takes the pointer: whoever held the capture loses it.
    CWnd::ReleaseCapture();
    // The outermost popup is not made by MakePopup, so its owner is told here.
    owner->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(m_hMenu), 0);
    // The handler may have destroyed the window or the menu.
    if (!owner->m_hWnd || !Data(m_hMenu)) return FALSE;
    std::vector<UINT> chosen;
    QMenu menu(owner->GetFrameWidget());
    Fill(&menu, m_hMenu, owner, &chosen);
    // Measured after filling, since the alignment depends on the final size: right-aligned at x
    // 300 with width 120, the menu starts at 180.
    const QSize size = menu.sizeHint();
    QPoint at(x, y);
    if (flags & TPM_RIGHTALIGN) at.rx() -= size.width();
    else if (flags & TPM_CENTERALIGN) at.rx() -= size.width() / 2;
    if (flags & TPM_BOTTOMALIGN) at.ry() -= size.height();
    else if (flags & TPM_VCENTERALIGN) at.ry() -= size.height() / 2;
    // Blocks until the menu closes while messages go on being handled, so the owner must be
    // checked again before posting.
    menu.exec(at);
    // Stays 0 when the user dismisses the menu without choosing.
    const UINT id = chosen.empty() ? 0 : chosen.front();
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
    if (id && owner->m_hWnd) owner->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    return TRUE;
}

namespace platform::window {

void BuildMenuBar(CWnd* owner, CMenu* menu) {
    WndState& s = WindowEvents::State(owner);
    if (!s.TopLevel()) return;
    // Without a live menu the bar is removed and the frame laid out again to use its space.
    if (!menu || !Data(menu->m_hMenu)) {
        delete s.menu_bar.data();
        s.LayoutFrame();
        return;
    }
    if (!s.menu_bar) {
        s.menu_bar = new QMenuBar(s.frame);
        s.ApplyEnabled();
    }
    QMenuBar* bar = s.menu_bar;
    bar->clear();
    const MenuData* d = Data(menu->m_hMenu);
    // Separators are left out of the bar, but `i` still counts them, so the index sent with
    // WM_INITMENUPOPUP matches the position in the menu.
    for (size_t i = 0; i < d->items.size(); ++i)
        if (!(d->items[i].flags & MF_SEPARATOR)) AddItem(bar, *d, i, owner, nullptr);
    bar->show();
    s.LayoutFrame();
}

}  // namespace platform::window

// Works on top-level windows only. Null takes the bar away. The geometry is reported afterwards
// because the bar changes the room left in the frame.
BOOL CWnd::SetMenu(CMenu* menu) {
    if (!m_hWnd || !state_->TopLevel()) return FALSE;
    state_->menu = menu;
    platform::window::BuildMenuBar(this, menu);
    platform::window::WindowEvents::ReportGeometry(this);
    return TRUE;
}

CMenu* CWnd::GetMenu() const { return m_hWnd ? state_->menu : nullptr; }

// Needed after items at the bar's top level are edited; popups below it pick up edits by
// themselves when they open.
void CWnd::DrawMenuBar() {
    if (m_hWnd && state_->menu) platform::window::BuildMenuBar(this, state_->menu);
}
