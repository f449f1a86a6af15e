/*
 * Builds and sizes the bottom, left and right dock panels and carries the resizable ones' sizes to
 * and from the settings. Sizes are stored and limited in 96-DPI pixels: GetDefaultSize scales a
 * stored size up to the device, and LayoutChildren converts the actual size back and records it.
 * The settings are held by reference, so they must outlive the panels. Each CreateChildren runs
 * the base class first and stops with FALSE if that fails.
 */
#include "app/window/edge_panels.h"

#include "imageview/tools/tools_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/settings/settings_record.h"

namespace LVCTRL {

namespace {
constexpr int kBottomMin = 120, kBottomMax = 200;
constexpr int kRightMin = 300, kRightMax = 381;
constexpr int kPanelFont = 2;
constexpr int64_t kPanelGrey = 19;
}  // namespace

// Adds half the divisor before an integer division, working on the magnitude so both signs round
// alike: 301 at 144 DPI is 28896 / 144 = 200.67, giving 201, and -301 gives -201. A DPI of 0
// returns the value unchanged instead of dividing by zero.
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

BOOL CBottomPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CDockablePanel::CreateChildren(fs, colors)) return FALSE;
    // The rectangle is a placeholder; LayoutChildren gives the browser its real place.
    if (!browser.Create(this, {-100, -100, 0, 0}, kBrowserId)) return FALSE;
    font_index = kPanelFont;
    return TRUE;
}

void CBottomPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CDockablePanel::LayoutChildren(cx, cy, fs);
    // A height of 0 or 1 is not recorded; clamped, it would replace the remembered height with
    // 120.
    if (cy > 1) settings_.bottomPanelHeight = std::clamp(UnscaleToDpi96(cy, fs->dpi_y), kBottomMin, kBottomMax);
    if (!browser.m_hWnd) return;
    // The overlap b is a line width of at least one pixel plus two scaled pixels. With b = 3 and e
    // = 18 the browser starts at x = 15 and is cx - 30 wide, leaving 15 pixels on either side.
    const int b = (fs->dpi_y == 96 ? 1 : int(std::lrint(fs->dpi_y / 96.0))) + fs->ScaleY(2);
    const int e = fs->ScaleX(18);
    browser.MoveWindow(e - b, b, std::max(1, cx + 2 * b - 2 * e), std::max(1, cy - b), TRUE);
}

void CBottomPanel::RestoreFolders(const std::vector<std::wstring>& folders, const std::wstring& fallback) {
    bool any = false;
    browser.folder_combo.silent = 1;
    // SetFolder must stand left of the ||; the other way round, the first success would keep the
    // remaining folders from being added.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) any = browser.folder_combo.SetFolder(*it) || any;
    browser.folder_combo.silent = 0;
    if (const std::wstring* chosen = browser.folder_combo.SelectedString(); any && chosen)
        browser.strip.OpenFolder(*chosen);
    else if (!fallback.empty())
        browser.ShowFolder(fallback);
}

std::vector<std::wstring> CBottomPanel::RememberedFolders() const {
    return browser.folder_combo.groups.empty() ? std::vector<std::wstring>() : browser.folder_combo.groups[0];
}

CLeftPanel::CLeftPanel(IEditorHost* host, CHistory* history, GlobalPresetManager* presets,
                       WatermarkFrame::CHistory* wm_history)
    : global(host, history, presets), regional(host, history), watermark(wm_history) {
    min_track[0] = max_track[0] = kWidth96;
    // The order sets the page index, which follows the edit steps: 0 global, 1 regional, 2
    // watermark. ShowChild(0) relies on it.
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
    // The base class call has to come first, as the strip replaces panels in its top_part. A null
    // strip counts as success.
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
    // Same rule as the bottom panel's height: 450 pixels at 144 DPI are stored as 300.
    if (cx > 1) settings_.rightPanelWidth = std::clamp(UnscaleToDpi96(cx, fs->dpi_x), kRightMin, kRightMax);
}

}  // namespace LVCTRL
