#include "ui/framework/app_services.h"

#include <unistd.h>

#include <climits>
#include <mutex>

#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

std::mutex g_mutex;
std::wstring g_app_name = L"ZN Lumivue";
int g_label_width = 70;
std::wstring g_resource_folder;

std::wstring ExecutableFolder() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return L".";
    std::string path(buf, static_cast<size_t>(n));
    path.erase(path.rfind('/'));
    std::wstring wide;
    Utf8ToWide(path, wide);
    return wide;
}

}  // namespace

void SetAppName(const std::wstring& name) {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_app_name = name;
}

const std::wstring& GetAppName() { return g_app_name; }

void SetLabelWidth(int width) {
    if (width <= 0) return;
    std::lock_guard<std::mutex> hold(g_mutex);
    g_label_width = width > 100 ? 100 : width;
}

int GetLabelWidth() {
    std::lock_guard<std::mutex> hold(g_mutex);
    return g_label_width;
}

void SetResourceFolder(const std::wstring& folder) {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_resource_folder = folder;
}

std::wstring GetResourceFolder() {
    std::lock_guard<std::mutex> hold(g_mutex);
    if (g_resource_folder.empty()) g_resource_folder = ExecutableFolder() + L"/skin";
    return g_resource_folder;
}

}  // namespace LVCTRL
