#include "app/window/edge_panels.h"

#include "imageview/tools/tools_panel.h"

#include <algorithm>
#include <cstdlib>

#include "app/settings/settings_record.h"

namespace LVCTRL {

namespace {
constexpr int kBottomMin = 120, kBottomMax = 200;
constexpr int kRightMin = 300, kRightMax = 381;
constexpr int kPanelFont = 2;
constexpr int64_t kPanelGrey = 19;
}  // namespace

int UnscaleToDpi96(int value, UINT dpi) {
    if (dpi == 96 || dpi == 0) return value;
    const long long scaled = std::llabs(static_cast<long long>(value)) * 96;
    const int magnitude = static_cast<int>((scaled * 2 + dpi) / (2LL * dpi));
    return value < 0 ? -magnitude : magnitude;
}

CBottomPanel::CBottomPanel(EditorSettings& settings) : settings_(settings) {
    min_track[1] = kBottomMin;
    max_track[1] = kBottomMax;
}

int CBottomPanel::GetDefaultSize(ThemeFontSet* fs) {
    return fs->ScaleY(std::clamp(settings_.bottomPanelHeight, kBottomMin, kBottomMax));
}

void CBottomPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CDockablePanel::LayoutChildren(cx, cy, fs);
    if (cy > 1) settings_.bottomPanelHeight = std::clamp(UnscaleToDpi96(cy, fs->dpi_y), kBottomMin, kBottomMax);
}

CLeftPanel::CLeftPanel(IEditorHost* host, CHistory* history, GlobalPresetManager* presets,
                       WatermarkFrame::CHistory* wm_history)
    : global(host, history, presets), regional(host, history), watermark(wm_history) {
    min_track[0] = max_track[0] = kWidth96;
    children.push_back(&global);
    children.push_back(&regional);
    children.push_back(&watermark);
}

int CLeftPanel::GetDefaultSize(ThemeFontSet* fs) { return fs->ScaleX(kWidth96); }

BOOL CLeftPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    color_index = kPanelGrey;
    if (!CDockablePanel::CreateChildren(fs, colors)) return FALSE;
    font_index = kPanelFont;
    ShowChild(0);
    return TRUE;
}

BOOL CRightPanelGlobalPage::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CRightPanel_Global::CreateChildren(fs, colors)) return FALSE;
    return !strip_ || top_part.ReplacePanels(strip_);
}

CRightPanel::CRightPanel(EditorSettings& settings, IEditorHost* host, CToolsPanel* strip,
                         WatermarkFrame::WF_SETTINGS* design, WatermarkFrame::CWFCanvas* canvas)
    : global(host, strip), regional(host), watermark(host, design, canvas), settings_(settings) {
    min_track[0] = kRightMin;
    max_track[0] = kRightMax;
    children.push_back(&global);
    children.push_back(&regional);
    children.push_back(&watermark);
}

int CRightPanel::GetDefaultSize(ThemeFontSet* fs) {
    return fs->ScaleX(std::clamp(settings_.rightPanelWidth, kRightMin, kRightMax));
}

BOOL CRightPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    color_index = kPanelGrey;
    if (!CDockablePanel::CreateChildren(fs, colors)) return FALSE;
    font_index = kPanelFont;
    return TRUE;
}

void CRightPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CDockablePanel::LayoutChildren(cx, cy, fs);
    if (cx > 1) settings_.rightPanelWidth = std::clamp(UnscaleToDpi96(cx, fs->dpi_x), kRightMin, kRightMax);
}

}  // namespace LVCTRL
