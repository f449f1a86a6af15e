/*
 * Keeps the table of cursor handles and decides how the current one is shown. A handle is simply a
 * table key: a resource id for a loaded cursor, a counter value for one made from pixels. Setting
 * a cursor records it as current, then gives Qt either its shape or a blank one, and last places
 * the overlay, which reads the current handle back from the table. The overlay must be placed
 * again whenever the pointer moves, since its position is worked out only then.
 */
#include "platform/window/cursors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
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

// The largest cursor the X server and compositors reliably show.
constexpr int kMaxCursorSide = 256;
// Beyond any screen: a request this large is a caller's mistake.
constexpr int kMaxOverlaySide = 8192;

// A cursor too large for the platform: its picture, drawn over the window under the
// pointer at the pointer, while the pointer itself is hidden.
class CursorOverlay : public QWidget {
public:
    explicit CursorOverlay(QWidget* parent) : QWidget(parent) {
        // Mouse events must pass through to the window beneath, because the overlay always lies
        // under the pointer.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    QPixmap picture;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(0, 0, picture); }
};

struct Cursor {
    std::unique_ptr<QCursor> cursor;  // null for a cursor drawn as an overlay
    QPixmap picture;
    QPoint hot;
};

struct CursorTable {
    std::map<uintptr_t, Cursor> cursors;
    // Starts above 0xFFFF, the highest id LoadCursor accepts, so made and loaded cursors cannot
    // share a key.
    uintptr_t next_custom = 0x100000;
    HCURSOR current = nullptr;
    bool override_set = false;
    // The frame owns the overlay as its child; QPointer turns null by itself when the frame is
    // destroyed.
    QPointer<CursorOverlay> overlay;
};

CursorTable& Table() {
    static CursorTable table;
    return table;
}

const Cursor* Find(HCURSOR cursor) {
    auto& cursors = Table().cursors;
    auto it = cursors.find(reinterpret_cast<uintptr_t>(cursor));
    return it == cursors.end() ? nullptr : &it->second;
}

// The arrow returned for an unlisted id is only a filler: callers must test known, which sends
// LoadCursor to the resource images.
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

// The hot spot a cursor image names, kept inside the image; its centre when it names none.
QPoint HotSpot(const QImage& image) {
    // Without the text the split gives one empty part, so both flags stay false and the centre is
    // used.
    const QStringList parts = image.text(QStringLiteral("HotSpot")).split(',');
    bool x_ok = false, y_ok = false;
    const int x = parts.size() == 2 ? parts[0].toInt(&x_ok) : 0;
    const int y = parts.size() == 2 ? parts[1].toInt(&y_ok) : 0;
    if (!x_ok || !y_ok) return QPoint(image.width() / 2, image.height() / 2);
    // In a 32x32 image, "40,-3" becomes (31, 0). The image must not be empty, or the upper bound
    // would fall below the lower.
    return QPoint(std::clamp(x, 0, image.width() - 1), std::clamp(y, 0, image.height() - 1));
}

// The cursor resource at the step for the primary monitor's DPI, or the nearest step
// below it, or the nearest above; null when no step exists or decodes.
std::unique_ptr<QCursor> LoadResourceCursor(uintptr_t id) {
    UINT dpi = 96, dpi_y = 96;
    GetDpiForMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &dpi, &dpi_y);
    std::vector<int> order;
    // Inserting at the front reverses the steps, so the table must be ascending for the nearest
    // lower one to come first. With steps 96, 120, 144 and 192, a DPI of 130 would give 120, 96,
    // 144, 192.
    for (int step : platform::window::kImageDpiSteps)
        if (step <= static_cast<int>(dpi)) order.insert(order.begin(), step);
    for (int step : platform::window::kImageDpiSteps)
        if (step > static_cast<int>(dpi)) order.push_back(step);
    const std::wstring folder = platform::window::GetResourceFolder();
    for (int step : order) {
        const std::wstring name = L"/cursor_" + std::to_wstring(id) + L"[" + std::to_wstring(step) + L"].png";
        QImageReader reader(platform::window::QtPathFromWide(folder + name), "PNG");
        // The size comes from the header, so an oversized image is passed over before its pixels
        // are decoded. A file that can't be read has an invalid size and is passed over too.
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
    // Qt stacks override cursors. Pushing once and then changing the top entry keeps the stack
    // from growing with every change.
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
    // A failed load is not stored, so the next request for this id looks for the image again.
    if (!cursor) return nullptr;
    cursors[key].cursor = std::move(cursor);
    return reinterpret_cast<HCURSOR>(key);
}

HCURSOR CreateCursorFromPixels(const uint8_t* pixels, int width, int height, int stride, int hot_x, int hot_y) {
    // The side limits are tested before the stride, which keeps width * 4 at 32768 or less. A
    // width of 10 needs a stride of at least 40.
    if (!pixels || width <= 0 || height <= 0 || width > kMaxOverlaySide || height > kMaxOverlaySide ||
        stride < width * 4)
        return nullptr;
    const QImage image(pixels, width, height, stride, QImage::Format_ARGB32_Premultiplied);
    CursorTable& t = Table();
    const uintptr_t key = t.next_custom;
    t.next_custom += 4;
    Cursor& made = t.cursors[key];
    // The QImage only wraps the caller's buffer; the copy lets the picture outlive it.
    made.picture = QPixmap::fromImage(image.copy());
    made.hot = QPoint(hot_x, hot_y);
    // Either side alone decides: 256x256 still gets a Qt cursor, while 257x10 is left without one
    // and is drawn as an overlay.
    if (width <= kMaxCursorSide && height <= kMaxCursorSide)
        made.cursor = std::make_unique<QCursor>(made.picture, hot_x, hot_y);
    return reinterpret_cast<HCURSOR>(key);
}

BOOL DestroyCursor(HCURSOR cursor) {
    const auto key = reinterpret_cast<uintptr_t>(cursor);
    if (key < 0x100000) return TRUE;  // standard cursors are shared
    CursorTable& t = Table();
    // The handle must not stay current once its entry is gone; clearing it first also makes the
    // placement hide the overlay.
    if (t.current == cursor) {
        t.current = nullptr;
        platform::window::PlaceCursorOverlay();
    }
    return t.cursors.erase(key) ? TRUE : FALSE;
}

HCURSOR SetCursor(HCURSOR cursor) {
    CursorTable& t = Table();
    const HCURSOR previous = t.current;
    t.current = cursor;
    if (!cursor) {
        // An unknown handle matches neither branch: it becomes current, but the shape on screen
        // stays.
        Show(QCursor(Qt::BlankCursor));
    } else if (const Cursor* c = Find(cursor)) {
        Show(c->cursor ? *c->cursor : QCursor(Qt::BlankCursor));
    }
    platform::window::PlaceCursorOverlay();
    return previous;
}

HCURSOR GetCursor() { return Table().current; }

namespace platform::window {

// The table keeps ownership, so the pointer is good only until the cursor is destroyed. It is also
// null for a cursor drawn as an overlay.
const QCursor* QtCursor(HCURSOR cursor) {
    const Cursor* c = Find(cursor);
    return c ? c->cursor.get() : nullptr;
}

void ShowWidgetCursor(const QCursor& cursor) {
    // With no current handle the placement below hides the overlay, and the next SetCursor returns
    // null as the previous cursor.
    Table().current = nullptr;
    Show(cursor);
    PlaceCursorOverlay();
}

void PlaceCursorOverlay() {
    CursorTable& t = Table();
    const Cursor* c = Find(t.current);
    // The pointer's window is looked up only for an overlay cursor; all other cases end with a
    // null frame and a hidden overlay.
    CWnd* under = c && !c->cursor ? PointerWindow() : nullptr;
    CWnd* top = under ? under->GetTopLevelParent() : nullptr;
    QWidget* frame = top ? top->GetFrameWidget() : nullptr;
    if (!frame) {
        if (t.overlay) t.overlay->hide();
        return;
    }
    // The pointer has moved to another top-level frame. The old overlay is hidden at once because
    // deleteLater waits for the event loop.
    if (t.overlay && t.overlay->parentWidget() != frame) {
        t.overlay->hide();
        t.overlay->deleteLater();
        t.overlay = nullptr;
    }
    if (!t.overlay) t.overlay = new CursorOverlay(frame);
    CursorOverlay* overlay = t.overlay;
    // The cache key tells whether the picture changed, so plain pointer moves skip the resize and
    // repaint.
    if (overlay->picture.cacheKey() != c->picture.cacheKey()) {
        overlay->picture = c->picture;
        overlay->resize(c->picture.size());
        overlay->update();
    }
    const POINT p = LastCursorPos();
    // Puts the hot spot under the pointer: at (200, 100) in the frame with a hot spot of (64, 64),
    // the overlay's corner goes to (136, 36).
    overlay->move(frame->mapFromGlobal(QPoint(p.x, p.y)) - c->hot);
    overlay->raise();  // above the frame's windows, also those made or raised since
    overlay->show();
}

}  // namespace platform::window
