// The options of the batch's output format: JPEG quality, TIFF compression, the output
// colour space (resolved here to a listed profile), bits per channel and the metadata
// groups left out of the outputs. The file type itself is chosen in the batch dialog;
// this dialog adapts its controls to it.
#pragma once

#include "batch/batch_params.h"
#include "ui/framework/base_dialog.h"

namespace LVCTRL {

class CBatchFileFormatDlg : public CBaseDialog {
public:
    enum : UINT { kSlider = 1000, kQualityEdit = 1001, kCompression = 1002, kColorSpace = 1003, kBitDepth = 1004,
                  kRemoveCamera = 1005, kRemoveCopyright = 1006, kRemoveLocation = 1007, kRemoveAll = 1008 };

    CGroupBox output_group;
    CStaticDef quality_label;
    CSliderCtrl quality_slider;
    CEditEx quality_edit;
    CStaticDef compression_label;
    CComboBoxDef compression_list;
    CStaticDef color_space_label;
    CComboBoxDef color_space_list;
    CStaticDef bit_depth_label;
    CComboBoxDef bit_depth_list;
    CGroupBox metadata_group;
    CButtonDef remove_camera, remove_copyright, remove_location, remove_all;
    CButtonDef ok_button, cancel_button;
    BATCH_FORMAT_PARAMS format;  // the edited copy

    CBatchFileFormatDlg(const BATCH_FORMAT_PARAMS& block, CWnd* parent);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void LayoutControls(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnHScroll(UINT code, UINT pos, CWnd* bar) override;

private:
    void RemoveAllRule();
};

// Runs the dialog on the block; true (block edited, file type kept) after OK.
bool RunBatchFileFormatDlg(BATCH_FORMAT_PARAMS& block, CWnd* parent);

}  // namespace LVCTRL
