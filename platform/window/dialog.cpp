#include "platform/window/dialog.h"

#include <QWidget>
#include <vector>

#include "platform/paint/gdi.h"
#include "platform/window/system_colors.h"
#include "platform/window/tooltip.h"
#include "platform/window/ui_loop.h"

namespace {

constexpr int kTemplateWidth = 320, kTemplateHeight = 200;
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

// The modal dialogs running, the innermost last.
std::vector<HWND>& RunningModals() {
    static std::vector<HWND> modals;
    return modals;
}

// Activates the owner again and gives the keyboard focus back to the window that had it
// before a modal dialog (to the owner when that one is gone), as the system does when a
// dialog ends: disabling the owner took the focus away, and the owner's activation would
// otherwise hand it to the first control that takes the Tab key.
void GiveFocusBack(HWND focus, HWND owner) {
    if (CWnd* top = CWnd::FromHandle(owner); top && top->IsWindowVisible()) top->SetActiveWindow();
    CWnd* back = CWnd::FromHandle(focus);
    if (!back || !back->IsWindowVisible() || !back->IsWindowEnabled()) back = CWnd::FromHandle(owner);
    if (!back || !back->IsWindowVisible() || !back->IsWindowEnabled()) return;
    // The focus record may still name it while the widget lost the focus: the widget is
    // what the activation reads.
    if (CWnd::GetFocus() != back) back->SetFocus();
    else if (QWidget* widget = back->GetWidget()) widget->setFocus(Qt::OtherFocusReason);
}

}  // namespace

CWnd* platform::window::DialogOwner(CWnd* parent) {
    if (parent) return parent->GetTopLevelParent();
    const std::vector<HWND>& modals = RunningModals();
    for (auto it = modals.rbegin(); it != modals.rend(); ++it)
        if (CWnd* modal = CWnd::FromHandle(*it)) return modal;
    return GetMainWindow();
}

CDialog::CDialog(UINT template_id, CWnd* parent) : template_id_(template_id), parent_(parent) {}

CDialog::~CDialog() {
    if (loop_ && loop_->IsRunning()) loop_->Exit(IDCANCEL);
}

int CDialog::FrameFlags() const { return Qt::Dialog; }

BOOL CDialog::CreateDialogWindow(CWnd* owner) {
    ended_ = false;
    result_ = 0;
    RECT r{0, 0, kTemplateWidth, kTemplateHeight};
    if (!CreateEx(WS_EX_CONTROLPARENT, nullptr, L"", kDialogStyle, r, owner, 0)) return FALSE;
    CenterWindow();
    RECT before{};
    GetWindowRect(&before);
    if (SendMessage(WM_INITDIALOG, 0, 0) && m_hWnd) {
        if (CWnd* first = GetNextDlgTabItem(nullptr)) GotoDlgCtrl(first);
    }
    if (!m_hWnd) return FALSE;
    // A dialog that sized itself but did not move or show itself is centred again at
    // its new size, as the class library does after WM_INITDIALOG.
    RECT after{};
    GetWindowRect(&after);
    if (!IsWindowVisible() && after.left == before.left && after.top == before.top) CenterWindow();
    return TRUE;
}

BOOL CDialog::Create(UINT template_id, CWnd* parent) {
    template_id_ = template_id;
    parent_ = parent;
    return CreateDialogWindow(parent ? parent->GetTopLevelParent() : nullptr);
}

INT_PTR CDialog::DoModal() {
    if (m_hWnd || loop_) return -1;
    CToolTipCtrl::PopAll();
    CWnd* owner = platform::window::DialogOwner(parent_);
    const HWND owner_hwnd = owner ? owner->m_hWnd : nullptr;
    CWnd* focus = CWnd::GetFocus();
    const HWND focus_hwnd = focus ? focus->m_hWnd : nullptr;
    // The owner is disabled before the dialog exists: WM_INITDIALOG finds it so.
    const bool disabled_owner = owner && owner->IsWindowEnabled();
    if (disabled_owner) owner->EnableWindow(FALSE);
    loop_ = std::make_unique<platform::window::ModalLoop>();
    INT_PTR result = -1;
    if (CreateDialogWindow(owner)) {
        result = result_;
        if (!ended_ && m_hWnd) {
            const HWND self = m_hWnd;
            RunningModals().push_back(self);
            ShowWindow(SW_SHOW);
            result = loop_->Run();
            std::erase(RunningModals(), self);
        }
    }
    // The owner comes back before the dialog goes, so it takes the activation.
    if (disabled_owner)
        if (CWnd* back = CWnd::FromHandle(owner_hwnd)) back->EnableWindow(TRUE);
    if (m_hWnd) {
        ShowWindow(SW_HIDE);
        DestroyWindow();
    }
    loop_.reset();
    if (owner_hwnd) GiveFocusBack(focus_hwnd, owner_hwnd);
    return result;
}

void CDialog::EndDialog(int result) {
    result_ = result;
    ended_ = true;
    if (loop_) loop_->Exit(result);
    else if (m_hWnd) ShowWindow(SW_HIDE);
}

BOOL CDialog::OnInitDialog() { return TRUE; }
void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM) {
    if (HIWORD(wParam) != BN_CLICKED) return FALSE;
    if (LOWORD(wParam) == IDOK) {
        OnOK();
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: return OnInitDialog();
    case DM_GETDEFID: return MAKELPARAM(static_cast<WORD>(def_id_), DC_HASDEFID);
    case DM_SETDEFID: SetDefID(static_cast<UINT>(wParam)); return TRUE;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE: {
        // Closing a dialog is its Cancel command.
        CWnd* cancel = GetDlgItem(IDCANCEL);
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                    reinterpret_cast<LPARAM>(cancel ? cancel->m_hWnd : nullptr));
        return 0;
    }
    case WM_ERASEBKGND: {
        auto* dc = reinterpret_cast<CDC*>(wParam);
        if (!dc) return 0;
        CBrush* brush = reinterpret_cast<CBrush*>(SendMessage(WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(m_hWnd)));
        RECT client{};
        GetClientRect(&client);
        if (brush) dc->FillRect(&client, brush);
        else dc->FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        BeginPaint(&ps);
        EndPaint(&ps);
        return 0;
    }
    default: return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

void CDialog::SetDefID(UINT id) {
    // The default button's look moves with the default id.
    if (CWnd* old = GetDlgItem(static_cast<int>(def_id_))) old->SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    def_id_ = id;
    if (CWnd* now = GetDlgItem(static_cast<int>(id)))
        if (now->SendMessage(WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))
            now->SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

DWORD CDialog::GetDefID() const { return MAKELPARAM(static_cast<WORD>(def_id_), DC_HASDEFID); }

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (!control || !control->m_hWnd) return;
    control->SetFocus();
    if (control->m_hWnd && (control->SendMessage(WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
        control->SendMessage(EM_SETSEL, 0, -1);
}

void CDialog::NextDlgCtrl() { GotoDlgCtrl(GetNextDlgTabItem(GetFocus(), FALSE)); }
void CDialog::PrevDlgCtrl() { GotoDlgCtrl(GetNextDlgTabItem(GetFocus(), TRUE)); }

BOOL CDialog::PreTranslateMessage(MSG* msg) { return IsDialogMessage(msg); }

BOOL CDialog::IsDialogMessage(MSG* msg) {
    if (!msg || !m_hWnd) return FALSE;
    CWnd* target = CWnd::FromHandle(msg->hwnd);
    if (!target || (target != this && !IsChild(target))) return FALSE;
    const bool key_down = msg->message == WM_KEYDOWN;
    const bool character = msg->message == WM_CHAR;
    if (!key_down && !character) return FALSE;
    const UINT key = static_cast<UINT>(msg->wParam);
    const UINT code = static_cast<UINT>(target->SendMessage(WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)));
    if (code & DLGC_WANTALLKEYS) return FALSE;
    if (key == VK_TAB || (character && key == '\t')) {
        if (code & DLGC_WANTTAB) return FALSE;
        if (key_down) GotoDlgCtrl(GetNextDlgTabItem(target, (GetKeyState(VK_SHIFT) & 0x8000) != 0));
        return TRUE;
    }
    if (key == VK_RETURN || (character && key == '\r')) {
        if (key_down) {
            // A focused push button is the one pressed; else the default button.
            int id = static_cast<int>(def_id_);
            if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) id = target->GetDlgCtrlID();
            CWnd* button = GetDlgItem(id);
            if (button && !button->IsWindowEnabled()) return TRUE;
            SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                        reinterpret_cast<LPARAM>(button ? button->m_hWnd : nullptr));
        }
        return TRUE;
    }
    if (key == VK_ESCAPE || (character && key == 27)) {
        if (key_down) {
            CWnd* cancel = GetDlgItem(IDCANCEL);
            SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                        reinterpret_cast<LPARAM>(cancel ? cancel->m_hWnd : nullptr));
        }
        return TRUE;
    }
    return FALSE;
}
