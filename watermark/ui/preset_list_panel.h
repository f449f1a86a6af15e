// The watermark step's preset list: one row per preset of the watermark preset manager
// (icon and name), filtered by kind, with Ctrl-click selection, apply on double click
// and a right-click menu that manages the preset files. The preview panel follows the
// selection. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/controls/button_image.h"
#include "ui/controls/subpanel.h"
#include "ui/framework/text_layout_cache.h"
#include "watermark/presets/wf_presets_manager.h"

class CMenu;

namespace WatermarkFrame {

class CWMPreviewPanel;

// A model has a frame when its frame is an image frame, has a width, a shaped or rounded
// photo, a photo outline or a cast shadow; it has watermarks with one layer or more.
bool WFModelHasFrame(const WF_SETTINGS& model);
bool WFModelHasWatermarks(const WF_SETTINGS& model);
// The list filter: 0 every preset, 1 frames only, 2 watermarks only, 3 both.
bool WFPresetPassesFilter(const WF_SETTINGS& model, int filter);

class CPresetsPanel : public LVCTRL::CSubPanel {
public:
    enum : UINT { kSelectAll = 1, kApply, kUpdate, kRename, kDelete, kExport, kImport, kRestore };

    CWFPresetsManager* manager;
    std::wstring builtin_folder;  // the install folder's watermark presets
    CWMPreviewPanel* preview = nullptr;
    int filter = 0;
    std::vector<CWFPreset*> shown;
    std::vector<int> selected;  // one flag per shown row
    int selected_count = 0;
    int hover = -1;

    explicit CPresetsPanel(CWFPresetsManager* manager);

    // The manager's presets by name through the filter, nothing selected; the preview
    // follows when notify is set.
    void ReloadList(bool notify);
    // The first selected row's preset, or null.
    const CWFPreset* FirstSelected() const;
    void RunCommand(UINT id);

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
    HRESULT CreateDeviceResources() override;
    void DiscardDeviceResources() override;
    void OnMonitorProfileChanged(CWICColorContext* monitor_context) override;

    // Shows the menu and returns the chosen id (0: none); tests answer for the user.
    virtual UINT TrackMenu(CMenu& menu, POINT screen);

protected:
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;

private:
    int RowPitch(ThemeFontSet* font_set) const;
    void HoverAt(CPoint point);
    void SelectOnly(int row);
    void SelectionChanged();
    // False (after telling the user) when the current model holds nothing to store.
    bool CurrentModelUsable() const;
    std::vector<UniqueID> SelectedIds() const;
    LVCTRL::CButtonImage icons_;
    LVCTRL::CTextLayoutCache layout_;
};

}  // namespace WatermarkFrame
