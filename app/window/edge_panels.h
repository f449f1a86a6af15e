// The four dock panels of the main window, each behind its bar: the top panel (file,
// history and step buttons), the bottom panel (the folder browser), the left panel
// (histogram, presets and history, one page per edit step) and the right panel (the
// adjustments of the current step). The bottom and right panels can be resized between
// their limits and keep their size in the settings.
//
// The global and regional steps' pages hold the editing panels, the watermark step's its
// history and its frame block.
#pragma once

#include "app/window/left_panel_global.h"
#include "app/window/left_panel_watermark.h"
#include "app/window/right_panel_watermark.h"
#include "browser/ui/photo_browser.h"
#include "editor/panels/right_panel_global.h"
#include "editor/panels/right_panel_regional.h"
#include "ui/controls/dockable_panel.h"

namespace LVCTRL {

struct EditorSettings;

// The converse of ThemeFontSet::ScaleX: device pixels back to 96-DPI pixels, rounded
// half away from zero.
int UnscaleToDpi96(int value, UINT dpi);

class CBottomPanel : public CDockablePanel {
public:
    static constexpr UINT kBrowserId = 1000;
    CPhotoBrowser browser;

    explicit CBottomPanel(EditorSettings& settings);
    // The height from the settings at the panel's DPI.
    int GetDefaultSize(ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    // Records the height, clamped to its limits, in 96-DPI pixels, and places the browser
    // between the bars' brackets.
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    // The browser's folder box from the remembered folders (last to first); the first one
    // that still exists is shown, else the fallback.
    void RestoreFolders(const std::vector<std::wstring>& folders, const std::wstring& fallback);
    // The folder box's folders, newest first.
    std::vector<std::wstring> RememberedFolders() const;

private:
    EditorSettings& settings_;
};

class CLeftPanel : public CDockablePanel {
public:
    static constexpr int kWidth96 = 297;
    CLeftPanel_Global global;
    CLeftPanel_Regional regional;
    CLeftPanel_Watermark watermark;

    CLeftPanel(IEditorHost* host, CHistory* history, GlobalPresetManager* presets,
               WatermarkFrame::CHistory* wm_history);
    int GetDefaultSize(ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
};

class CToolsPanel;

// The global step's page: the editing panels with the application's tool strip (the
// tools' option panels open in it) in place of the plain button row.
class CRightPanelGlobalPage : public CRightPanel_Global {
public:
    CRightPanelGlobalPage(IEditorHost* host, CToolsPanel* strip) : CRightPanel_Global(host), strip_(strip) {}
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;

private:
    CToolsPanel* strip_;
};

class CRightPanel : public CDockablePanel {
public:
    CRightPanelGlobalPage global;
    CRightPanel_Regional regional;
    CRightPanel_Watermark watermark;

    // The strip may be null (the plain button row stays). The watermark page edits the
    // design on the canvas.
    CRightPanel(EditorSettings& settings, IEditorHost* host, CToolsPanel* strip, WatermarkFrame::WF_SETTINGS* design,
                WatermarkFrame::CWFCanvas* canvas);
    int GetDefaultSize(ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;

private:
    EditorSettings& settings_;
};

}  // namespace LVCTRL
