// The four dock panels of the main window, each behind its bar: the top panel (file,
// history and step buttons), the bottom panel (the folder browser), the left panel
// (histogram, presets and history, one page per edit step) and the right panel (the
// adjustments of the current step). The bottom and right panels can be resized between
// their limits and keep their size in the settings.
//
// The pages' contents are the editing, browser and watermark panels; until those are
// built, the pages are there and empty, so the step switch and the panel layout work.
#pragma once

#include "ui/controls/dockable_panel.h"

namespace LVCTRL {

struct EditorSettings;

// The converse of ThemeFontSet::ScaleX: device pixels back to 96-DPI pixels, rounded
// half away from zero.
int UnscaleToDpi96(int value, UINT dpi);

// The top edge's panel at its fixed height; the top bar of buttons goes into it.
class CTopDockPanel : public CDockablePanel {
public:
    static constexpr int kHeight96 = 46;
    int GetDefaultSize(ThemeFontSet* font_set) override;
};

class CBottomPanel : public CDockablePanel {
public:
    explicit CBottomPanel(EditorSettings& settings);
    // The height from the settings at the panel's DPI.
    int GetDefaultSize(ThemeFontSet* font_set) override;
    // Records the height, clamped to its limits, in 96-DPI pixels.
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;

private:
    EditorSettings& settings_;
};

// A page of the left panel: histogram on top, presets and history in the middle.
class CLeftPanelPage : public CDockablePanelChild_3Part {
public:
    CLeftPanelPage() : CDockablePanelChild_3Part(1, 0) {}
};

class CLeftPanel : public CDockablePanel {
public:
    static constexpr int kWidth96 = 297;
    CLeftPanelPage pages[3];  // global, regional, watermark and frame

    CLeftPanel();
    int GetDefaultSize(ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
};

class CRightPanelPage : public CDockablePanelChild_3Part {
public:
    CRightPanelPage() : CDockablePanelChild_3Part(0, 0) {}
};

class CRightPanel : public CDockablePanel {
public:
    CRightPanelPage pages[3];  // global, regional, watermark and frame

    explicit CRightPanel(EditorSettings& settings);
    int GetDefaultSize(ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;

private:
    EditorSettings& settings_;
};

}  // namespace LVCTRL
