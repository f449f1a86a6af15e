/*
 * Answers which monitor holds a rectangle, point or window, and what its bounds, DPI and colour
 * profile are. Nothing is cached: each query builds a fresh list of monitor records, from the
 * simulated layout if one is set and otherwise from Qt's screens, then searches it by overlap or
 * by handle. Handles are made-up numbers that stay the same between these lists, which is what
 * lets a handle from one call be looked up in a later one. The simulated layout and the handle
 * tables are shared statics without a lock.
 */
#include "platform/window/monitors.h"

#include <QGuiApplication>
#include <QScreen>
#include <climits>
#include <cmath>
#include <cwchar>
#include <map>

#include "platform/window/wnd_internal.h"

namespace platform::window {
std::vector<uint8_t> ReadX11IccProfile(int screen_index);
}

namespace {

struct Monitor {
    HMONITOR handle;
    RECT rect;
    RECT work;
    UINT dpi_x, dpi_y;
    std::wstring name;
    bool primary;
    int index;  // position among the real screens
};

std::vector<platform::window::SimulatedMonitor>& Simulated() {
    static std::vector<platform::window::SimulatedMonitor> monitors;
    return monitors;
}
uintptr_t g_simulated_base = 0x7F000000;

// The same QScreen pointer gets the same handle on every call, as entries are never removed: the
// first screen seen gets 0x100, the next 0x104. Zero is never given out, so a handle can't be
// mistaken for null.
HMONITOR RealHandle(const QScreen* screen) {
    static std::map<const QScreen*, uintptr_t> handles;
    static uintptr_t next = 0x100;
    auto [it, inserted] = handles.emplace(screen, next);
    if (inserted) next += 4;
    return reinterpret_cast<HMONITOR>(it->second);
}

// QRect::right() is the last pixel inside, while RECT's right is one past it. Adding the width to
// the left edge gives 1920, not 1919, for a screen 1920 wide at 0.
RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

std::vector<Monitor> Monitors() {
    std::vector<Monitor> out;
    const auto& sim = Simulated();
    if (!sim.empty()) {
        bool primary_seen = false;
        for (size_t i = 0; i < sim.size(); ++i) {
            // Exactly one record ends up primary: later ones marked so are demoted, and when none
            // is marked the first is taken.
            const bool primary = sim[i].primary && !primary_seen;
            primary_seen |= primary;
            out.push_back({reinterpret_cast<HMONITOR>(g_simulated_base + 4 * i), sim[i].rect, sim[i].work, sim[i].dpi,
                           sim[i].dpi, sim[i].name, primary, static_cast<int>(i)});
        }
        if (!primary_seen) out.front().primary = true;
        return out;
    }
    platform::window::EnsureUi();
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QScreen* s = screens[i];
        out.push_back({RealHandle(s), ToRect(s->geometry()), ToRect(s->availableGeometry()),
                       static_cast<UINT>(std::lrint(s->logicalDotsPerInchX())),
                       static_cast<UINT>(std::lrint(s->logicalDotsPerInchY())), s->name().toStdWString(),
                       s == primary, static_cast<int>(i)});
    }
    return out;
}

// The result points into the caller's list, so that list must outlive it.
const Monitor* Find(const std::vector<Monitor>& monitors, HMONITOR handle) {
    for (const Monitor& m : monitors)
        if (m.handle == handle) return &m;
    return nullptr;
}

HMONITOR Fallback(const std::vector<Monitor>& monitors, const RECT& r, DWORD flags) {
    if (monitors.empty() || flags == MONITOR_DEFAULTTONULL) return nullptr;
    if (flags == MONITOR_DEFAULTTOPRIMARY) {
        for (const Monitor& m : monitors)
            if (m.primary) return m.handle;
        return monitors.front().handle;
    }
    // Nearest: the smallest distance between the rectangles.
    HMONITOR best = monitors.front().handle;
    long long best_distance = LLONG_MAX;
    for (const Monitor& m : monitors) {
        // The gap is 0 where the spans overlap or touch. A rectangle from x 2000 to 2100 beside a
        // monitor from 0 to 1920 gives max(0, -2100, 80) = 80. Squared distances suffice for
        // comparing, and on a tie the earlier monitor stays.
        const long long dx = std::max<long long>({0, m.rect.left - r.right, r.left - m.rect.right});
        const long long dy = std::max<long long>({0, m.rect.top - r.bottom, r.top - m.rect.bottom});
        const long long d = dx * dx + dy * dy;
        if (d < best_distance) {
            best_distance = d;
            best = m.handle;
        }
    }
    return best;
}

}  // namespace

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
    if (!rect) return nullptr;
    const std::vector<Monitor> monitors = Monitors();
    RECT r = *rect;
    // Without this an empty rectangle would have no overlap area, even in the middle of a monitor.
    if (r.right <= r.left || r.bottom <= r.top) r = RECT{r.left, r.top, r.left + 1, r.top + 1};
    HMONITOR best = nullptr;
    long long best_area = 0;
    for (const Monitor& m : monitors) {
        const long long w = std::min(r.right, m.rect.right) - std::max(r.left, m.rect.left);
        const long long h = std::min(r.bottom, m.rect.bottom) - std::max(r.top, m.rect.top);
        // Both sides must be positive on their own: two negative ones would multiply to a positive
        // area.
        if (w > 0 && h > 0 && w * h > best_area) {
            best_area = w * h;
            best = m.handle;
        }
    }
    return best ? best : Fallback(monitors, r, flags);
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    // One pixel wide, so x = 1920 on the border of two monitors belongs to the right-hand one.
    const RECT r{point.x, point.y, point.x + 1, point.y + 1};
    return MonitorFromRect(&r, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    CWnd* wnd = CWnd::FromHandle(hwnd);
    if (!wnd) return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorFromPoint(POINT{0, 0}, flags);
    RECT r{};
    wnd->GetWindowRect(&r);
    return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFOEXW* info) {
    if (!info) return FALSE;
    const std::vector<Monitor> monitors = Monitors();
    const Monitor* m = Find(monitors, monitor);
    if (!m) return FALSE;
    info->rcMonitor = m->rect;
    info->rcWork = m->work;
    info->dwFlags = m->primary ? MONITORINFOF_PRIMARY : 0;
    std::wcsncpy(info->szDevice, m->name.c_str(), CCHDEVICENAME - 1);
    // wcsncpy writes no terminator when the name has 31 characters or more, so the last element is
    // set by hand.
    info->szDevice[CCHDEVICENAME - 1] = 0;
    return TRUE;
}

HRESULT GetDpiForMonitor(HMONITOR monitor, UINT* dpi_x, UINT* dpi_y) {
    if (!dpi_x || !dpi_y) return E_INVALIDARG;
    *dpi_x = *dpi_y = 96;
    const std::vector<Monitor> monitors = Monitors();
    const Monitor* m = Find(monitors, monitor);
    if (!m) return E_FAIL;
    *dpi_x = m->dpi_x > 0 ? m->dpi_x : 96;
    *dpi_y = m->dpi_y > 0 ? m->dpi_y : 96;
    return S_OK;
}

std::vector<HMONITOR> EnumDisplayMonitors() {
    std::vector<HMONITOR> out;
    for (const Monitor& m : Monitors()) out.push_back(m.handle);
    return out;
}

namespace platform::window {

std::vector<uint8_t> GetMonitorIccProfile(HMONITOR monitor) {
    const std::vector<Monitor> monitors = Monitors();
    const Monitor* m = Find(monitors, monitor);
    if (!m) return {};
    // For a simulated layout the index is the position in that list.
    if (!Simulated().empty()) return Simulated()[static_cast<size_t>(m->index)].icc;
    return ReadX11IccProfile(m->index);
}

void SetSimulatedMonitors(std::vector<SimulatedMonitor> monitors) {
    Simulated() = std::move(monitors);
    // Handles within a layout are 4 apart, so a step of 0x1000 leaves room for 1024 monitors
    // before two successive layouts could share one.
    g_simulated_base += 0x1000;  // a new layout's handles differ from the old one's
}

}  // namespace platform::window
