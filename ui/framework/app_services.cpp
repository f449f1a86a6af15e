/*
 * Holds two process-wide settings, both written under one mutex.
 */
#include "ui/framework/app_services.h"

#include <mutex>

namespace LVCTRL {

namespace {

std::mutex g_mutex;
std::wstring g_app_name = L"ZN Lumivue";
int g_label_width = 70;

}  // namespace

void SetAppName(const std::wstring& name) {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_app_name = name;
}

const std::wstring& GetAppName() { return g_app_name; }

void SetLabelWidth(int width) {
    if (width <= 0) return;
    std::lock_guard<std::mutex> hold(g_mutex);
    // A width of 250 is stored as 100; zero and negative widths have already returned and leave
    // the old value.
    g_label_width = width > 100 ? 100 : width;
}

int GetLabelWidth() {
    std::lock_guard<std::mutex> hold(g_mutex);
    return g_label_width;
}

}  // namespace LVCTRL
