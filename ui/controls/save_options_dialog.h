// The modal dialog in which the user chooses how a photo is saved under a new name:
// format, JPEG quality or TIFF compression, colour space and bit depth, a file-name
// prefix and suffix, the output size and resolution, and the metadata to strip. It ends
// with Save (possible only while the image keeps its size), Save as copy or Cancel.
#pragma once

#include <string>

#include "imageprocess/color_profile.h"
#include "ui/controls/save_options.h"
#include "ui/framework/base_dialog.h"

namespace LVCTRL {

class CSaveOptionsDlgEx : public CBaseDialog {
public:
    enum : UINT { kSaveId = 1018, kSaveAsCopyId = 1019 };

    CGroupBox format_group;
    CStaticDef format_label;
    CComboBoxDef format_list;        // 1000
    CStaticDef quality_label;
    CSliderCtrl quality_slider;      // 1001
    CEditDef quality_edit;           // 1002
    CStaticDef compression_label;
    CComboBoxDef compression_list;   // 1003
    CStaticDef color_space_label;
    CComboBoxDef color_space_list;   // 1004
    CStaticDef bit_depth_label;
    CComboBoxDef bit_depth_list;     // 1005
    CGroupBox name_group;
    CStaticDef prefix_label;
    CEditDef prefix_edit;            // 1006
    CStaticDef suffix_label;
    CEditDef suffix_edit;            // 1007
    CStaticDef example_label;
    CStaticDef example;
    CGroupBox size_group;
    CStaticDef size_label;
    CEditDef width_edit;             // 1008
    CStaticDef times_sign;
    CEditDef height_edit;            // 1009
    CComboBoxDef size_unit_list;     // 1010
    CStaticDef resolution_label;
    CEditDef resolution_edit;        // 1011
    CComboBoxDef resolution_unit_list;  // 1012
    CStaticDef output_size_label;
    CEditDef output_size;
    CButtonDef keep_aspect_check;    // 1013
    CGroupBox metadata_group;
    CButtonDef remove_camera_check;     // 1014
    CButtonDef remove_copyright_check;  // 1015
    CButtonDef remove_location_check;   // 1016
    CButtonDef remove_all_check;        // 1017
    CButtonDef save_button;          // 1018
    CButtonDef save_copy_button;     // 1019
    CButtonDef cancel_button;

    SAVE_OPTIONS options;  // the owner reads it after Save or Save as copy
    // Set before the dialog opens: no colour space and bit depth rows; the result is
    // always sRGB in 8 bits.
    int hide_color_options = 0;
    // When set, the size of the finally saved image for a chosen pixel size (a frame
    // added, say); the output-size row shows it.
    SIZE* (*output_size_function)(SIZE* out, int width, int height) = nullptr;
    // In: the profile to preselect by name; out: the chosen profile's name (UTF-8).
    std::string color_space_name;

    CSaveOptionsDlgEx(CWnd* parent);
    // Takes the record (the owner sets its width and height to the pixel size the image
    // would be saved with, and its resolution to the image's own).
    void SetSaveOptions(const SAVE_OPTIONS& record);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void LayoutControls(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnHScroll(UINT code, UINT pos, CWnd* scroll_bar) override;

private:
    // Updates that the dialog makes to its own controls are no user input.
    int in_format_ = 0, in_prefix_ = 0, in_suffix_ = 0, in_size_ = 0, in_metadata_ = 0;
    int given_width_ = 1, given_height_ = 1;
    double print_width_ = 1, print_height_ = 1;  // inches at the current resolution
    int size_unit_ = 0;                          // 0 pixels, 8 inches, 4 centimetres
    int keep_aspect_ = 1;
    std::wstring example_text_;

    int FormatIndex() const;
    void SyncFormatControls(CWnd* source);
    void UpdateExample();
    void UpdateSizeControls(CWnd* source);
    void UpdateMetadataChecks();
    bool Validate();
    void FillColorSpaces();
    void SelectColorSpace(const std::wstring& name);

    double Pixels(double inches) const;
    double Inches(double pixels) const;
    void OnSizeEdit(bool width);
    void OnResolutionChange();
    void ShowExample();
};

}  // namespace LVCTRL
