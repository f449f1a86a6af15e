// The bases of the watermark step's property panels (the frame's and the layers'): every
// change redraws the canvas,
// and a drag or edit that ended on another value records one watermark history step with
// the control's operation. Also the cast-shadow controls the frame panel and the layer
// panels share, and the last shadow values new layers start with.
#pragma once

#include <functional>
#include <string>

#include "ui/controls/check_buttons.h"
#include "ui/controls/color_button.h"
#include "ui/controls/label.h"
#include "ui/controls/slider.h"
#include "ui/controls/subpanel.h"
#include "ui/controls/value_edit.h"
#include "watermark/wf_model.h"

class TiXmlElement;

namespace WatermarkFrame {

class CWFCanvas;

// What the frame panels keep between runs; the application points it at its settings
// record before the panels are made.
struct WF_PANEL_SETTINGS {
    std::wstring* last_frame_image_folder = nullptr;
    int* last_shadow_values = nullptr;  // opacity, offset, radius, angle: see WFShadowControls
    std::wstring* last_wm_image_folder = nullptr;  // where a layer's picture was last chosen
    // The open dialog of a picture, starting in `folder`; false when cancelled. Unset:
    // the plain open dialog.
    std::function<bool(std::wstring& path, const std::wstring& folder)> choose_picture;
};
void WFBindPanelSettings(const WF_PANEL_SETTINGS& settings);
const WF_PANEL_SETTINGS& WFPanelSettings();

// A panel row: label, slider and value edit over one stored integer.
struct WF_SLIDER_ROW {
    LVCTRL::CLabel label;
    LVCTRL::CSlider slider;
    LVCTRL::CValueEdit edit;

    // Placed at y across the width; the next row's top.
    int Layout(int y, int width);
    void Enable(bool on);
    // Shown and enabled, or hidden and disabled.
    void Show(bool on);
};
// Its label key and range in stored units.
struct WF_ROW_RANGE {
    const wchar_t* key;
    int minimum, maximum, step, decimals;
};
// Creates `count` rows with their labels' texts and ranges, ids from *next_id (slider,
// then edit); FALSE when a window cannot be made.
BOOL WFCreateSliderRows(WF_SLIDER_ROW* rows, const WF_ROW_RANGE* ranges, int count, CWnd* parent, UINT* next_id);
// The dictionary's text of a key.
const wchar_t* WFText(const wchar_t* key);
// The button's tooltip: the text of a key.
void WFSetToolTip(LVCTRL::CD2DBaseWnd& button, const wchar_t* key);

class CBaseFramePanel : public LVCTRL::CAdjustSubPanel {
public:
    CWFCanvas* canvas = nullptr;   // null until known; a nested part takes its parent's
    FRAME_PARAMS params;           // for the panel's own use
    WF_SETTINGS* model;            // the live design (its frame part is edited)

    explicit CBaseFramePanel(WF_SETTINGS* model) : model(model) {}

    // The canvas redraws the frame.
    void OnAdjusted() override;
    // A changed value records the control's operation with the edit's text.
    void OnEndAdjust(CWnd* control, int changed) override;
    // The WF_OPERATION of a control; -1: none.
    virtual int WFGetControlOperation(CWnd* /*control*/) { return -1; }
};

class CBaseWMPanel : public LVCTRL::CAdjustSubPanel {
public:
    CWFCanvas* canvas = nullptr;  // null until known; a nested part takes its parent's
    WATERMARK_LIST* layers;       // the live design's layers

    explicit CBaseWMPanel(WATERMARK_LIST* layers) : layers(layers) {}

    // The layer the panel edits; null when none is selected.
    WATERMARK_SETTINGS* SelectedLayer() const;

    // The canvas redraws the watermarks.
    void OnAdjusted() override;
    // A changed value records the control's operation with the edit's text.
    void OnEndAdjust(CWnd* control, int changed) override;
    // The WF_OPERATION of a control; -1: none.
    virtual int WFGetControlOperation(CWnd* /*control*/) { return -1; }
};

// The cast-shadow group: the switch (2000), the colour (2001) and the opacity, offset,
// radius and angle rows (sliders 2002, 2004, 2006, 2008, each with its edit after it).
class WFShadowControls {
public:
    static constexpr UINT kCheckId = 2000, kColorId = 2001, kFirstRowId = 2002;

    LVCTRL::CTextCheckButton check;
    LVCTRL::CColorButton color;
    WF_SLIDER_ROW rows[4];

    BOOL Create(CWnd* parent);
    // Shows or hides the rows (nothing when they already are so).
    void ShowRows(bool show);
    // Returns the y after the group; `rows` whether the rows are laid out.
    int Layout(int y, int width, bool rows_shown, ThemeFontSet* font_set);
    int Height(bool rows_shown, ThemeFontSet* font_set) const;
    void SetValues(bool enabled, const SHADOW_SETTINGS& shadow);
    // Writes the control's value into the record; whether the switch is on.
    bool GetValue(UINT id, SHADOW_SETTINGS& shadow);
};

}  // namespace WatermarkFrame
