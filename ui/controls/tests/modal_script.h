// A user at the keyboard and mouse for operations that open modal dialogs: each dialog
// window that shows (ours, the message box, the file pickers) is handed, once it is up,
// to the next step of the script (of the innermost script, when a step runs another),
// which types into it and clicks its buttons through Qt input. A dialog beyond the
// script, or a step that finds another kind of dialog than it expects, fails the test and
// is closed, so that no test waits for ever.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/wnd_internal.h"
#include "ui/controls/text_input_dialog.h"
#include "ui/framework/message_box.h"
#include "utils/text_functions.h"

namespace ctest {

// What a step is given: the dialog's frame, and its window when it is one of ours.
struct Modal {
    QWidget* frame;
    CWnd* window;
};
using Step = std::function<void(const Modal&)>;

class ModalScript : public QObject {
public:
    explicit ModalScript(std::vector<Step> steps) : steps_(std::move(steps)) {
        qApp->installEventFilter(this);
        Active().push_back(this);
    }
    ~ModalScript() override {
        Active().pop_back();
        qApp->removeEventFilter(this);
        EXPECT_EQ(next_, steps_.size()) << "dialogs the script expected did not open";
    }
    // The texts of the message boxes shown, in order.
    std::vector<std::wstring> messages;

    // The message of a box the step expects.
    void Record(const std::wstring& text) { messages.push_back(text); }

protected:
    // A script made inside a step answers the dialogs that open while it lives.
    static std::vector<ModalScript*>& Active() {
        static std::vector<ModalScript*> scripts;
        return scripts;
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        // The receiver first: the UI loop's wake-ups come from other threads through Qt's
        // queue, which the thread sanitizer does not see, and are not read here.
        if (!object->isWidgetType() || event->type() != QEvent::Show || Active().back() != this) return false;
        auto* widget = static_cast<QWidget*>(object);
        if (!widget->isWindow() || widget->windowType() != Qt::Dialog || Seen(widget)) return false;
        seen_.push_back(widget);
        QPointer<QWidget> frame(widget);
        // Once the dialog runs its loop and has its focus.
        QTimer::singleShot(0, this, [this, frame] {
            if (!frame) return;
            CWnd* window = platform::window::WindowEvents::OwnerOf(frame);
            if (next_ >= steps_.size()) {
                ADD_FAILURE() << "a dialog the script did not expect: " << frame->windowTitle().toStdString();
                Close({frame, window});
                return;
            }
            steps_[next_++]({frame, window});
        });
        return false;
    }

public:
    static void Close(const Modal& m) {
        if (auto* dialog = dynamic_cast<CDialog*>(m.window)) dialog->EndDialog(IDCANCEL);
        else if (auto* qt = qobject_cast<QDialog*>(m.frame)) qt->reject();
    }

private:
    // Dialogs already handed to a step; a later dialog may be built where a closed one was,
    // so only those still alive count.
    bool Seen(QWidget* widget) const {
        for (const QPointer<QWidget>& seen : seen_)
            if (seen == widget) return true;
        return false;
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    std::vector<QPointer<QWidget>> seen_;
};

inline void Click(CWnd& button) {
    ASSERT_TRUE(button.m_hWnd);
    QTest::mouseClick(button.GetWidget(), Qt::LeftButton);
}

// A step on one of our dialogs of class D; another dialog fails the test.
template <class D>
Step On(std::function<void(D&)> act) {
    return [act](const Modal& m) {
        auto* dialog = dynamic_cast<D*>(m.window);
        if (!dialog) {
            ADD_FAILURE() << "expected another dialog than " << m.frame->windowTitle().toStdString();
            ModalScript::Close(m);
            return;
        }
        act(*dialog);
    };
}

// The text dialog's input line (the edit, or the list's edit part).
inline QLineEdit* InputLine(LVCTRL::CTextInputDlg& dialog) {
    QWidget* input = dialog.GetDlgItem(1000)->GetWidget();
    if (auto* line = qobject_cast<QLineEdit*>(input)) return line;
    return input->findChild<QLineEdit*>();
}

// The text dialog: the text typed over what it shows, then OK (or Cancel); `shown`
// receives what it showed.
inline Step TypeName(std::wstring text, bool ok = true, std::wstring* shown = nullptr) {
    return On<LVCTRL::CTextInputDlg>([=](LVCTRL::CTextInputDlg& dialog) {
        if (shown) *shown = dialog.GetDlgItem(1000)->GetWindowText();
        QLineEdit* line = InputLine(dialog);
        line->selectAll();
        QTest::keyClicks(line, QString::fromStdWString(text));
        Click(ok ? dialog.ok_button : dialog.cancel_button);
    });
}

// A message box: its text recorded, then the button with the id.
inline Step Answer(ModalScript& script, int id) {
    return [&script, id](const Modal& m) {
        auto* box = dynamic_cast<LVCTRL::CMessageBox*>(m.window);
        if (!box) {
            ADD_FAILURE() << "expected a message box";
            ModalScript::Close(m);
            return;
        }
        script.Record(box->message);
        Click(box->buttons[id - 1]);
    };
}

// A file picker: in the folder, the names typed (none: the folder itself) and accepted.
inline Step Choose(std::string folder, std::vector<std::string> names, std::string* title = nullptr) {
    return [=](const Modal& m) {
        auto* picker = qobject_cast<QFileDialog*>(m.frame);
        if (!picker) {
            ADD_FAILURE() << "expected a file picker";
            ModalScript::Close(m);
            return;
        }
        if (title) *title = picker->windowTitle().toStdString();
        picker->setDirectory(QString::fromStdString(folder));
        QString typed = names.empty() ? QString::fromStdString(folder) : QString();
        if (names.size() == 1) {
            typed = QString::fromStdString(names[0]);
        } else {
            for (const std::string& n : names) typed += "\"" + QString::fromStdString(n) + "\" ";
        }
        auto* name = picker->findChild<QLineEdit*>("fileNameEdit");
        if (!name) {
            ADD_FAILURE() << "the picker has no name field";
            picker->reject();
            return;
        }
        name->setText(typed);
        QMetaObject::invokeMethod(picker, "accept");
    };
}

// Any dialog: cancelled.
inline Step Cancel() { return [](const Modal& m) { ModalScript::Close(m); }; }

}  // namespace ctest
