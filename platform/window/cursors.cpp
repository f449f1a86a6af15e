#include "platform/window/cursors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <map>
#include <memory>

#include "platform/window/wnd_internal.h"

namespace {

struct CursorTable {
    std::map<uintptr_t, std::unique_ptr<QCursor>> cursors;
    uintptr_t next_custom = 0x100000;
    HCURSOR current = nullptr;
    bool override_set = false;
};

CursorTable& Table() {
    static CursorTable table;
    return table;
}

Qt::CursorShape ShapeOf(uintptr_t id, bool* known) {
    *known = true;
    switch (id) {
    case 32512: return Qt::ArrowCursor;
    case 32513: return Qt::IBeamCursor;
    case 32514: return Qt::WaitCursor;
    case 32515: return Qt::CrossCursor;
    case 32516: return Qt::UpArrowCursor;
    case 32642: return Qt::SizeFDiagCursor;
    case 32643: return Qt::SizeBDiagCursor;
    case 32644: return Qt::SizeHorCursor;
    case 32645: return Qt::SizeVerCursor;
    case 32646: return Qt::SizeAllCursor;
    case 32648: return Qt::ForbiddenCursor;
    case 32649: return Qt::PointingHandCursor;
    case 32650: return Qt::BusyCursor;
    case 32651: return Qt::WhatsThisCursor;
    default: *known = false; return Qt::ArrowCursor;
    }
}

void Show(const QCursor& cursor) {
    CursorTable& t = Table();
    if (!qGuiApp) return;
    if (!t.override_set) {
        QGuiApplication::setOverrideCursor(cursor);
        t.override_set = true;
    } else {
        QGuiApplication::changeOverrideCursor(cursor);
    }
}

}  // namespace

HCURSOR LoadCursor(HINSTANCE, const wchar_t* id) {
    const auto key = reinterpret_cast<uintptr_t>(id);
    bool known = false;
    const Qt::CursorShape shape = ShapeOf(key, &known);
    if (!known) return nullptr;
    auto& slot = Table().cursors[key];
    if (!slot) slot = std::make_unique<QCursor>(shape);
    return reinterpret_cast<HCURSOR>(key);
}

HCURSOR CreateCursorFromPixels(const uint8_t* pixels, int width, int height, int stride, int hot_x, int hot_y) {
    if (!pixels || width <= 0 || height <= 0 || width > 256 || height > 256 || stride < width * 4) return nullptr;
    const QImage image(pixels, width, height, stride, QImage::Format_ARGB32_Premultiplied);
    CursorTable& t = Table();
    const uintptr_t key = t.next_custom;
    t.next_custom += 4;
    t.cursors[key] = std::make_unique<QCursor>(QPixmap::fromImage(image.copy()), hot_x, hot_y);
    return reinterpret_cast<HCURSOR>(key);
}

BOOL DestroyCursor(HCURSOR cursor) {
    const auto key = reinterpret_cast<uintptr_t>(cursor);
    if (key < 0x100000) return TRUE;  // standard cursors are shared
    CursorTable& t = Table();
    if (t.current == cursor) t.current = nullptr;
    return t.cursors.erase(key) ? TRUE : FALSE;
}

HCURSOR SetCursor(HCURSOR cursor) {
    CursorTable& t = Table();
    const HCURSOR previous = t.current;
    t.current = cursor;
    if (!cursor) {
        Show(QCursor(Qt::BlankCursor));
    } else if (const QCursor* c = platform::window::QtCursor(cursor)) {
        Show(*c);
    }
    return previous;
}

HCURSOR GetCursor() { return Table().current; }

namespace platform::window {

const QCursor* QtCursor(HCURSOR cursor) {
    auto& cursors = Table().cursors;
    auto it = cursors.find(reinterpret_cast<uintptr_t>(cursor));
    return it == cursors.end() ? nullptr : it->second.get();
}

void ShowWidgetCursor(const QCursor& cursor) {
    Table().current = nullptr;
    Show(cursor);
}

}  // namespace platform::window
