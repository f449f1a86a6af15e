/*
 * Keeps one folder path for the whole process behind a mutex and works out the default on the
 * first read that finds the path empty.
 */
#include "platform/window/resource_folder.h"

#include <unistd.h>

#include <climits>
#include <mutex>

#include "platform/window/native_path.h"

namespace platform::window {

namespace {

std::mutex g_mutex;
std::wstring g_folder;

std::wstring ExecutableFolder() {
    char buf[PATH_MAX];
    // readlink adds no terminator, so the string takes the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return L".";
    std::string path(buf, static_cast<size_t>(n));
    // /opt/app/prog becomes /opt/app.
    path.erase(path.rfind('/'));
    return WideFromNativePath(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

}  // namespace

void SetResourceFolder(const std::wstring& folder) {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_folder = folder;
}

std::wstring GetResourceFolder() {
    std::lock_guard<std::mutex> hold(g_mutex);
    if (g_folder.empty()) g_folder = ExecutableFolder() + L"/skin";
    return g_folder;
}

}  // namespace platform::window
