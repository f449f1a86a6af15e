// Tests that open a modal popup menu: the item to choose is picked once the menu shows.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QTimer>

// Chooses the item with this text of the popup that opens next, or dismisses it.
inline void ChooseInNextPopup(const QString& text) {
    QTimer::singleShot(20, [text] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup) return;
        for (QAction* a : popup->actions())
            if (a->text() == text) {
                a->trigger();
                break;
            }
        popup->close();
    });
}
