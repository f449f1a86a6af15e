/*
 * Runs the UI loop for a set time and writes a grab of the screen under a widget to an image file.
 */
#include "platform/window/screen_capture.h"

#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/window/ui_loop.h"

void SettleUi(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The body runs before the clock is checked, so even 0 ms pumps the messages once.
    do {
        platform::window::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

bool SaveScreenArea(QWidget* frame, const std::string& path) {
    // A child window's geometry is in its parent's coordinates: take it on the screen.
    const QRect r = frame->isWindow() ? frame->frameGeometry() : QRect(frame->mapToGlobal(QPoint(0, 0)), frame->size());
    // Window 0 is the whole screen, so whatever covers the widget is in the picture.
    const QPixmap shot = frame->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    const bool ok = !shot.isNull() && shot.save(QString::fromStdString(path));
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", path.c_str());
    return ok;
}
