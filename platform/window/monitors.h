// Monitors: their rectangles, work areas, effective DPI and ICC profile, from Qt's
// screens (with Qt's own DPI scaling off the DPI is the screen's logical DPI). A
// simulated layout can stand in for the real screens (tests, screenshots).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/wnd_types.h"

constexpr DWORD MONITOR_DEFAULTTONULL = 0, MONITOR_DEFAULTTOPRIMARY = 1, MONITOR_DEFAULTTONEAREST = 2;
constexpr DWORD MONITORINFOF_PRIMARY = 1;
constexpr int CCHDEVICENAME = 32;

struct MONITORINFOEXW {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
    wchar_t szDevice[CCHDEVICENAME];
};

// The monitor with the largest overlap; with none, by the flag: null, the primary,
// or the nearest monitor. An empty rectangle counts as its top-left point.
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
// FALSE for a handle of no present monitor.
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFOEXW* info);
// E_INVALIDARG for a null output, E_FAIL for a handle of no present monitor (96 x 96).
HRESULT GetDpiForMonitor(HMONITOR monitor, UINT* dpi_x, UINT* dpi_y);
std::vector<HMONITOR> EnumDisplayMonitors();

namespace platform::window {

// The ICC profile the desktop assigns to the monitor (the X11 _ICC_PROFILE
// properties of the X Color Management convention); empty when none. At most 16 MiB.
std::vector<uint8_t> GetMonitorIccProfile(HMONITOR monitor);

struct SimulatedMonitor {
    RECT rect;
    RECT work;
    UINT dpi;
    std::wstring name;
    std::vector<uint8_t> icc;
    bool primary;
};
// Replaces the real screens by these (the first primary one is the primary); an empty
// list goes back to the real screens. Handles of simulated monitors stay valid while
// their layout is in force.
void SetSimulatedMonitors(std::vector<SimulatedMonitor> monitors);

}  // namespace platform::window
