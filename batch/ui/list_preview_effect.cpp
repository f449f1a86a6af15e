/*
 * Keeps one shared preview routine behind a mutex, which one function replaces and the other runs.
 */
#include "batch/ui/list_preview_effect.h"

#include <memory>
#include <mutex>

namespace LVCTRL {
namespace {

std::mutex g_lock;
std::shared_ptr<const ListPreviewEffect> g_effect;  // a thread keeps its copy while it runs

}  // namespace

void SetListPreviewEffect(ListPreviewEffect effect) {
    auto shared = effect ? std::make_shared<const ListPreviewEffect>(std::move(effect)) : nullptr;
    std::lock_guard<std::mutex> hold(g_lock);
    g_effect = std::move(shared);
}

void ApplyListPreviewEffect(CImageDataInfo& picture, const ImageFile::IMAGE_FILE_DATA& record, int largeSide) {
    std::shared_ptr<const ListPreviewEffect> effect;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        effect = g_effect;
    }
    // Runs after the lock is released, so a slow routine does not block its replacement; the old
    // one may therefore still be running when SetListPreviewEffect returns.
    if (effect) (*effect)(picture, record, largeSide);
}

}  // namespace LVCTRL
