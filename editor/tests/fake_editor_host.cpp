#include "editor/tests/fake_editor_host.h"

#include <algorithm>
#include <cmath>

#include "editor/panels/mask_operations.h"
#include "editor/presets/adjustment_preset.h"
#include "editor/presets/tests/fake_preset_render.h"
#include "utils/text_functions.h"

namespace {

// A small gradient photo, enough for the history's records.
std::shared_ptr<CImageDataInfo> SmallPhoto(int width, int height) {
    auto image = std::make_shared<CImageDataInfo>(width, height, 3, 2, IMAGE_STORAGE_BUFFER);
    for (int y = 0; y < height && image->IsValid(true); ++y) {
        auto* row = reinterpret_cast<uint16_t*>(image->GetPixels() + static_cast<int64_t>(y) * image->stride);
        for (int x = 0; x < 3 * width; ++x) row[x] = static_cast<uint16_t>(65535 * (x / 3 + y) / (width + height));
    }
    return image;
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    WideToUtf8(text, out);
    return out;
}

}  // namespace

FakeEditorHost::FakeEditorHost(bool open_photo) {
    if (!open_photo) {
        step = -1;
        return;
    }
    history.SetPhysicalMemory(int64_t{1} << 30);
    history.StartWithImage(SmallPhoto(16, 12), SmallPhoto(8, 6), DEVELOP_BLOCK(), 300.0, 16);
    photo = SmallPhoto(480, 320);
}

void FakeEditorHost::Changed() {
    if (on_history_changed) on_history_changed();
}

void FakeEditorHost::AddGlobalHistoryStep(int operation, const std::wstring& text) {
    log.push_back("step " + std::to_string(operation) + " " + Narrow(text));
    RefreshPreview(1);
    history.AddGlobalSettingsRecord(operation, settings, text);
    modified = true;
    Changed();
}

void FakeEditorHost::AddRegionalHistoryStep(int operation, const std::wstring& text) {
    log.push_back("regional step " + std::to_string(operation) + " " + Narrow(text));
    history.AddRegionalSettingsRecord(operation, regional, text);
    modified = true;
    Changed();
}

void FakeEditorHost::AddWhiteBalanceHistoryStep(int operation) {
    const auto signed_text = [](int v) { return (v > 0 ? L"+" : L"") + std::to_wstring(v); };
    AddGlobalHistoryStep(operation, signed_text(settings.temp) + L", " + signed_text(settings.tint));
}

void FakeEditorHost::StepHistory(int64_t n) {
    const int64_t count = history.GetCount(), current = history.GetCurrentIndex();
    if (count < 2) return;
    bool moved = false;
    if (n == -1) {
        if (current < 1) return;
        history.Undo();
        moved = true;
    } else if (n == -2) {
        if (current + 1 >= count) return;
        history.Redo();
        moved = true;
    } else {
        moved = history.SelectRecord(n);
    }
    if (!moved) return;
    log.push_back("history " + std::to_string(history.GetCurrentIndex()));
    if (history.current_state.settings) settings = *history.current_state.settings;
    LoadWorkingMask();
    modified = true;
    Changed();
}

void FakeEditorHost::RefreshPreview(int flag) {
    ++refreshes;
    log.push_back("refresh " + std::to_string(flag));
}

bool FakeEditorHost::TargetedSample(LPARAM, double rgb[3], POINT& point) {
    if (!targeted_has_sample) return false;
    std::copy(targeted_rgb, targeted_rgb + 3, rgb);
    point = targeted_point;
    return true;
}

bool FakeEditorHost::ComputeDevelopImage(CImageDataInfo& target, const CImageDataInfo& source, uint32_t stage_mask,
                                         double, int x, int y) {
    develop_mask = stage_mask;
    develop_at = {x, y};
    if (!target.IsValid(true) || !source.IsValid(true) || target.width != source.width ||
        target.height != source.height || target.channels != source.channels || source.bytes_per_channel != 2)
        return false;
    for (int r = 0; r < source.height; ++r) {
        const auto* in = reinterpret_cast<const uint16_t*>(source.GetPixels() + int64_t{r} * source.stride);
        auto* out = reinterpret_cast<uint16_t*>(target.GetPixels() + int64_t{r} * target.stride);
        for (int i = 0; i < source.width * source.channels; ++i)
            out[i] = static_cast<uint16_t>(std::min(65535.0, std::nearbyint(in[i] * develop_gain)));
    }
    return true;
}

void FakeEditorHost::RenderEditorImage(LVCTRL::CImageWnd*, CImageDataInfo* destination, CImageDataInfo* source,
                                       double, int x, int y, CImageDataInfo*) {
    if (!destination || !source || !destination->IsValid(true) || !source->IsValid(true)) return;
    const int bpp = source->channels * source->bytes_per_channel;
    if (destination->channels * destination->bytes_per_channel != bpp) return;
    for (int r = 0; r < destination->height; ++r) {
        const int sy = std::clamp(y + r, 0, source->height - 1);
        for (int c = 0; c < destination->width; ++c) {
            const int sx = std::clamp(x + c, 0, source->width - 1);
            std::copy_n(source->GetPixels() + int64_t{sy} * source->stride + int64_t{sx} * bpp, bpp,
                        destination->GetPixels() + int64_t{r} * destination->stride + int64_t{c} * bpp);
        }
    }
    ++editor_renders;
}

bool FakeEditorHost::PickedWhiteBalance(LPARAM, int& temp, int& tint) {
    if (!picker_has_sample) return false;
    temp = picked_temp;
    tint = picked_tint;
    return true;
}

int FakeEditorHost::SwitchEditStep(int new_step) {
    const int previous = step;
    if (new_step != step) {
        log.push_back("switch step " + std::to_string(new_step));
        step = new_step;
    }
    return previous;
}

void FakeEditorHost::SendCommand(UINT command) {
    log.push_back("command " + std::to_string(command));
    if (command == 200) StepHistory(-1);
    if (command == 201) StepHistory(-2);
    if (command == 242) UpdateRegionMask(HISTORY_MASK_NEW, nullptr, {});
}

void FakeEditorHost::ResetAllAdjustments() {
    log.push_back("reset");
    if (step != 1 || !(regional != RegionalAdjustments())) return;
    regional = RegionalAdjustments();
    RenderMainView();
    AddRegionalHistoryStep(HISTORY_RESET_MASK_SLIDERS, L"");
}

void FakeEditorHost::LoadWorkingMask() {
    if (const RegionalAdjustments* values = ChosenEffectValues(history.current_state)) regional = *values;
}

void FakeEditorHost::UpdateRegionMask(int operation, std::shared_ptr<CSelectedRegion> region,
                                      const std::wstring& text) {
    log.push_back("mask " + std::to_string(operation) + (text.empty() ? "" : " " + Narrow(text)));
    if (!RecordMaskOperation(history, operation, std::move(region), text)) return;
    LoadWorkingMask();
    modified = true;
    Changed();
}

bool FakeEditorHost::NewVersionText(std::wstring& text) {
    if (!has_new_version) return false;
    text = L"New version available (9.9)";
    return true;
}

std::vector<std::string> FakeEditorHost::Entries(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& e : log)
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
}

bool FakeEditorHost::ApplyGlobalPreset(const GlobalPreset& preset) {
    GlobalAdjustments applied = settings;
    CopySelectedSettings(applied, preset.settings, preset.groups);
    log.push_back("apply preset " + Narrow(preset.name));
    if (applied == settings) return false;
    settings = applied;
    AddGlobalHistoryStep(HISTORY_APPLY_PRESET, preset.name);
    return true;
}

bool FakeEditorHost::RenderPresetPreview(const CImageDataInfo& source, const void*, double,
                                         const GlobalAdjustments& preset_settings, int, CImageDataInfo& out) {
    return FakePresetRender(source, preset_settings, out);
}
