#include "platform/window/cursors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/monitors.h"
#include "platform/window/native_path.h"
#include "platform/window/resource_folder.h"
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

constexpr int kMaxCursorSide = 256;

// The hot spot a cursor image names, kept inside the image; its centre when it names none.
QPoint HotSpot(const QImage& image) {
    const QStringList parts = image.text(QStringLiteral("HotSpot")).split(',');
    bool x_ok = false, y_ok = false;
    const int x = parts.size() == 2 ? parts[0].toInt(&x_ok) : 0;
    const int y = parts.size() == 2 ? parts[1].toInt(&y_ok) : 0;
    if (!x_ok || !y_ok) return QPoint(image.width() / 2, image.height() / 2);
    return QPoint(std::clamp(x, 0, image.width() - 1), std::clamp(y, 0, image.height() - 1));
}

// The cursor resource at the step for the primary monitor's DPI, or the nearest step
// below it, or the nearest above; null when no step exists or decodes.
std::unique_ptr<QCursor> LoadResourceCursor(uintptr_t id) {
    UINT dpi = 96, dpi_y = 96;
    GetDpiForMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &dpi, &dpi_y);
    std::vector<int> order;
    for (int step : platform::window::kImageDpiSteps)
        if (step <= static_cast<int>(dpi)) order.insert(order.begin(), step);
    for (int step : platform::window::kImageDpiSteps)
        if (step > static_cast<int>(dpi)) order.push_back(step);
    const std::wstring folder = platform::window::GetResourceFolder();
    for (int step : order) {
        const std::wstring name = L"/cursor_" + std::to_wstring(id) + L"[" + std::to_wstring(step) + L"].png";
        QImageReader reader(platform::window::QtPathFromWide(folder + name), "PNG");
        const QSize size = reader.size();
        if (!size.isValid() || size.width() > kMaxCursorSide || size.height() > kMaxCursorSide) continue;
        const QImage image = reader.read();
        if (image.isNull()) continue;
        const QPoint hot = HotSpot(image);
        return std::make_unique<QCursor>(
            QPixmap::fromImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied)), hot.x(), hot.y());
    }
    return nullptr;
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
    // Resource ids are 16-bit, like the Win32 ones.
    if (key == 0 || key > 0xFFFF) return nullptr;
    auto& cursors = Table().cursors;
    if (auto it = cursors.find(key); it != cursors.end()) return reinterpret_cast<HCURSOR>(key);
    bool known = false;
    const Qt::CursorShape shape = ShapeOf(key, &known);
    std::unique_ptr<QCursor> cursor = known ? std::make_unique<QCursor>(shape) : LoadResourceCursor(key);
    if (!cursor) return nullptr;
    cursors[key] = std::move(cursor);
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
