// The system's colour picker: modeless, at most one at a time. A colour button opens it
// with its colour; every change goes at once to the main window and to that button
// (WM_LV_COLORDLG_CHANGED), OK keeps the colour (WM_LV_COLORDLG_OK), Cancel reports the
// original (WM_LV_COLORDLG_CANCEL). The colour is picked on the HSV field, typed as
// H, S, V or R, G, B, taken from three presets or nine stored swatches (a right click
// stores the current colour), and given an opacity when the opener allows alpha.
#pragma once

#include <tinyxml.h>

#include "imageprocess/color_profile.h"
#include "ui/controls/color_button.h"
#include "ui/controls/hsv_sel_ctrl.h"
#include "ui/framework/base_dialog.h"

namespace LVCTRL::ColorSelection {

// The rules that turn a 0..1 fraction into what the dialog shows: to nearest (ties to
// even), but never 0 for a fraction above 0 and never full for one below 1.
int EightBit(double fraction);  // 0..255
int Percent(double fraction);   // 0..100
// Opacity in percent to the alpha byte and back.
int AlphaFromPercent(int percent);
int PercentFromAlpha(int alpha);

// The nine stored swatch colours (0xAARRGGBB), process-wide.
DWORD* ColorDlgPresets();
// The application keeps them in its settings as "colordlg_presets": the first nine
// "color" children, in order, replace the stored colours (fewer replace fewer).
void ReadColorDlgPresets(const TiXmlElement* colordlg_presets);
// A new "colordlg_presets" element with nine "color" children; the caller links it.
TiXmlElement* WriteColorDlgPresets();

// Set while a colour dialog is open (other windows test it, for example to turn the
// watermark canvas into an eyedropper).
extern int ColorDlgOpenFlag;

class CColorDlg;
// The open dialog; null when none is.
CColorDlg* GetColorDlg();
// Opens the dialog for a colour button, or, while one is open, brings that one to the
// front: a second opener never replaces it. Returns the open dialog (null on failure).
CColorDlg* OpenColorDlgForButton(CColorButton* button);
// A screen colour from an eyedropper: converted from the monitor's profile to the
// dialog's when both are valid, it becomes the current colour; samples beyond 0..255
// count as 0 or 255. Ignored without a dialog.
void SetColorDlgPickedColor(int red, int green, int blue);

class CColorDlg : public CBaseDialog {
public:
    enum { IDD = 1000 };
    // What last changed the colour; while not 0, the controls' notifications are ignored.
    enum Source { kIdle = 0, kWhole = 1, kFocusLost = 2, kField = 3, kHsvEdits = 4, kRgbEdits = 5, kOpacity = 6 };

    bool with_opacity = false;
    ImageProcess::ColorProfile::Profile profile;
    DWORD original_color = 0xFF000000;
    DWORD current_color = 0xFF000000;
    double hue = 0, saturation = 0, value = 0;
    int H = 0, S = 0, V = 0;
    int update_source = kIdle;
    HWND owner_button = nullptr;  // the opener, by handle: a button gone meanwhile hears nothing

    CHSVSelCtrl field;
    CStaticDef current_label, original_label;
    CColorButton two_colors;
    CColorButton swatches[12];  // 1001-1003 presets, 1004-1012 stored
    CStaticDef labels[6];       // H S V R G B
    CStaticDef units[3];        // ° % %
    CEditEx edits[6];           // 1013-1018: H S V R G B
    CStaticDef opacity_label, opacity_unit;
    CSliderCtrl opacity_bar;  // 1019
    CEditEx opacity_edit;     // 1020
    CButtonDef ok_button, cancel_button;

    explicit CColorDlg(CWnd* parent);
    ~CColorDlg() override;

    // Creates the modeless dialog with the start colour (original and current); the
    // profile is the colours' (copied when given).
    virtual BOOL Create(bool with_opacity, const DWORD* color, const ImageProcess::ColorProfile::Profile* profile,
                        CWnd* parent);
    // The colour from outside (a swatch, the eyedropper): source 1 refresh of everything.
    void SetCurrentColor(DWORD argb);

    BOOL OnInitDialog() override;
    void LayoutControls(int cx, int cy, ThemeFontSet* font_set) override;
    void OnOK() override;
    void OnCancel() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnHScroll(UINT code, UINT position, CWnd* bar) override;
    // Destroyed without OK or Cancel (its owner went): as Cancel, so nothing stays open.
    void OnDestroy() override;

private:
    void ColorToHsv();
    void HsvToColor();
    void Refresh(int source);
    void ShowEdit(CEditEx& edit, int shown);
    void Notify(UINT message, DWORD color);
    void Close(UINT message, DWORD color);
    void OnEditChanged(int index);
    void OnEditLostFocus(int index);
    // Hands the object over for deletion once the current event is handled.
    void Retire();
    bool resizing_ = false;  // a client-size request is under way
    bool closing_ = false;   // OK or Cancel is closing the dialog
};

}  // namespace LVCTRL::ColorSelection
