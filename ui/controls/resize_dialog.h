// The modal dialog that edits a RESIZE_PARAMS: the dimension to fix, its value and
// unit, an optional resolution, keep aspect and (for batch conversion) don't enlarge.
// Numbers are normalised when a field is left: zero or nonsense clears it, the rest is
// clamped to its unit's range.
#pragma once

#include "ui/controls/resize_params.h"
#include "ui/framework/base_dialog.h"

namespace LVCTRL {

class CResizeDlg : public CBaseDialog {
public:
    CStaticDef mode_label;
    CComboBoxDef mode_list;             // 1000
    CStaticDef width_label;
    CStaticDef height_label;
    CEditDef width_edit;                // 1003
    CEditDef height_edit;               // 1004
    CComboBoxDef unit_list;             // 1001
    CButtonDef set_resolution_check;    // 1009
    CEditDef resolution_edit;           // 1008, digits only
    CComboBoxDef resolution_unit_list;  // 1002
    CStaticDef long_edge_label;
    CStaticDef short_edge_label;
    CStaticDef mega_pixels_label;
    CEditDef long_edge_edit;            // 1005
    CEditDef short_edge_edit;           // 1006
    CEditDef mega_pixels_edit;          // 1007
    CButtonDef keep_aspect_check;       // 1010
    CButtonDef dont_enlarge_check;      // 1011, only when offered
    CButtonDef ok_button;
    CButtonDef cancel_button;

    int offer_dont_enlarge;
    RESIZE_PARAMS params;  // the owner reads it after IDOK

    CResizeDlg(BOOL offer_dont_enlarge, const RESIZE_PARAMS* params, CWnd* parent);

    // Shows the rows of the mode, hides the others and focuses the mode's first edit.
    void ShowModeRows(int mode);
    // Trims, clears (zero, nonsense) or clamps and rewrites one number edit, 1003 .. 1008.
    void NormalizeField(UINT id);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void LayoutControls(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CEditDef* EditOf(UINT id);
    void NormalizeAll();
    void EnableDontEnlarge();
    void EnableResolution();
};

}  // namespace LVCTRL
