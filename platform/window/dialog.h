// Dialogs: top-level windows of the dialog kind that build their controls in code
// (the system's one dialog template is empty), run modal in a nested loop with their
// owner disabled, or modeless. The dialog keys (Tab, Return, Escape) are handled in
// PreTranslateMessage, as the platform's dialog manager does.
#pragma once

#include <memory>

#include "platform/window/wnd.h"

namespace platform::window {
class ModalLoop;
// The window a dialog belongs to: its parent's top-level window; without a parent, the
// innermost modal dialog running, else the main window.
CWnd* DialogOwner(CWnd* parent);
}

class CDialog : public CWnd {
public:
    CDialog() = default;
    // The template gives no controls; a new dialog's client area is 320 x 200 pixels,
    // centred on its owner, until the dialog sizes itself.
    explicit CDialog(UINT template_id, CWnd* parent = nullptr);
    ~CDialog() override;

    // Disables its owner (DialogOwner), creates the dialog (WM_INITDIALOG: OnInitDialog),
    // shows it and runs until EndDialog; the owner is enabled again and the dialog
    // destroyed before it returns the result. -1 when the dialog could not be created or
    // the application quits (WM_QUIT) while it runs.
    virtual INT_PTR DoModal();
    // A modeless dialog, shown when the caller shows it.
    BOOL Create(UINT template_id, CWnd* parent = nullptr);
    // Ends a modal dialog with the result; hides a modeless one.
    void EndDialog(int result);
    bool IsModal() const { return loop_ != nullptr; }

    // TRUE: the focus goes to the first control in Tab order.
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    BOOL PreTranslateMessage(MSG* msg) override;
    // The dialog keys of a message for this dialog or its controls; TRUE when used.
    BOOL IsDialogMessage(MSG* msg);
    void SetDefID(UINT id);
    DWORD GetDefID() const;
    // Focus to the control (an edit gets all its text selected).
    void GotoDlgCtrl(CWnd* control);
    void NextDlgCtrl();
    void PrevDlgCtrl();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int FrameFlags() const override;

private:
    BOOL CreateDialogWindow(CWnd* owner);

    UINT template_id_ = 0;
    CWnd* parent_ = nullptr;
    std::unique_ptr<platform::window::ModalLoop> loop_;
    int result_ = 0;
    bool ended_ = false;
    UINT def_id_ = IDOK;
};

