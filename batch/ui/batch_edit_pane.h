// The edit pane of the editor's batch dialog: a column at the dialog's right edge in
// which the user chooses the global adjustments (None, the editor's current settings or
// a global preset, then fifteen steppers and automatic white balance) and the watermark
// and frame (None, the editor's current design or a watermark preset) that the editing
// mode applies to every image. The pane window scrolls its content window and carries
// the image routine behind the batch task's edit interface.
#pragma once

#include <map>
#include <string>

#include "batch/editor_batch_params.h"
#include "batch/editor_edit_processor.h"
#include "batch/editor_edit_settings.h"
#include "ui/controls/scroll_bar.h"
#include "ui/controls/split_line.h"
#include "ui/controls/stepper.h"
#include "ui/framework/base_dialog.h"
#include "ui/framework/d2d_window.h"
#include "ui/framework/text_layout_cache.h"
#include "watermark/presets/wf_preset.h"

class GlobalPresetManager;
namespace WatermarkFrame {
class CWFPresetsManager;
}

namespace LVCTRL {

// What the pane asks of the editor (UI thread).
class IBatchEditorHost {
public:
    virtual ~IBatchEditorHost() = default;
    virtual bool ImageOpen() const = 0;
    virtual void CurrentSettings(GlobalAdjustments& out) const = 0;
    virtual void CurrentWatermark(WatermarkFrame::WF_SETTINGS& out) const = 0;
    virtual GlobalPresetManager* GlobalPresets() const = 0;
    virtual WatermarkFrame::CWFPresetsManager* WatermarkPresets() const = 0;
    // The per-user temporary folder (no trailing '/').
    virtual std::wstring TempFolder() const = 0;
};

struct GLOBAL_PRESET_MENU_ENTRY {
    int is_user = 0;
    std::wstring folder;
    const GlobalPreset* preset = nullptr;  // the manager's
};

class CBatchEditParamChild : public CD2DBaseWnd {
public:
    enum : UINT {
        kGlobalButton = 1000, kAuto = 1001, kResetAll = 1002, kFirstStepper = 1003, kLastStepper = 1017,
        kWatermarkButton = 1018,
    };
    static constexpr int kStepperCount = 15;
    // Menu ids of both preset menus.
    enum : UINT { kMenuNone = 1, kMenuCurrent = 2, kMenuFirstPreset = 10 };

    CBatchEditParamChild(CBatchEditSettings& settings, CEditorBatchParams& params);

    IBatchEditorHost* host = nullptr;
    CEditorBatchParams& params;
    CBatchEditSettings& settings;
    int global_choice = 1, global_source = 0;
    int wm_choice = 1, wm_source = 0;
    std::map<UINT, GLOBAL_PRESET_MENU_ENTRY> global_entries;
    std::map<UINT, const WatermarkFrame::CWFPreset*> wm_entries;

    CStaticDef global_label, wb_title, basic_title, levels_title, wm_label;
    CButtonDef global_button, auto_check, reset_all, wm_button;
    CStaticDef value_labels[kStepperCount];
    CWinPlayerCtrl steppers[kStepperCount];
    CSplitLine separators[4];

    BOOL Create(CWnd* parent, UINT id);
    int GetPreferredWidth(ThemeFontSet* fs) const;
    int GetPreferredHeight(ThemeFontSet* fs) const;
    // Choose an item from a stored name; with the image check and an image open, the
    // current settings (or design) whatever the name.
    void SelectGlobalPresetByName(const std::wstring& name, bool imageCheck);
    void SelectWatermarkPresetByName(const std::wstring& name, bool imageCheck);
    void ChooseGlobal(UINT item);
    void ChooseWatermark(UINT item);
    // The menus' items as they show (for the tests and the dumps): id and title.
    std::vector<std::pair<UINT, std::wstring>> MenuItems(bool global) const;
    // Shows a preset menu under its button; the chosen id (0: dismissed).
    UINT TrackMenu(bool global);

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
    void DestroyChildren() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnEnable(BOOL enable) override;

private:
    void BuildMenus();
    void RefreshControls();
    void ResetAll();
    void OnStepper(int index);
    void OnAuto();
    void PostChange();
    std::wstring none_text_, current_text_;
    std::wstring titles_[2];
    CTextLayoutCache title_layouts_[2];
    RECT bands_[2]{};
};

class CBatchEditParamWnd : public CD2DBaseWnd {
public:
    CBatchEditParamWnd(CBatchEditSettings& settings, CEditorBatchParams& params);

    CBatchEditParamChild child;
    CNoArrowScrollBar scroll_bar;
    CEditorBatchProcessor processor;

    // Control 1040 of the dialog, at (x, y), the given height.
    BOOL Create(int x, int y, int height, CWnd* parent, UINT id);
    int GetPreferredWidth(ThemeFontSet* fs) const;

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    void OnEnable(BOOL enable) override;
    void OnVScroll(UINT code, UINT pos, CWnd* bar) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;

private:
    CBatchEditSettings& settings_;
};

}  // namespace LVCTRL
