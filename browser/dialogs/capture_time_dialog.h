// The capture-time correction dialog: sets the date, sets the time of day or shifts it
// by hours and minutes, and sets the zone, previewing the result on a reference time;
// and the one-line summary of such a change.
#pragma once

#include <string>

#include "imagefile/capture_time.h"
#include "imagefile/metadata_edit.h"
#include "ui/framework/base_dialog.h"

namespace LVCTRL {

// "Date=YYYY-MM-DD, Time=hh:mm:ss | Time shift=[-]hh:mm, Time zone=±hh:mm" for the parts
// the change holds; empty (false) for a change of mode 0.
bool FormatCapTimeModifySummary(const ImageFile::CapTimeModify& change, std::wstring& text);

// The zone choices: text and minutes east of UTC, in list order.
struct ZONE_CHOICE {
    const wchar_t* text;
    int minutes;
};
inline constexpr int kZoneChoiceCount = 38;
extern const ZONE_CHOICE kZoneChoices[kZoneChoiceCount];
// The index of the choice nearest to the zone clamped into -720..840 (the smaller
// offset on a tie).
int NearestZoneChoice(int minutes);

class CDateTimeModifyDlg : public CBaseDialog {
public:
    enum : UINT {
        kDateCheck = 1000,
        kTimeCheck = 1001,
        kShiftCheck = 1002,
        kZoneCheck = 1003,
        kDatePicker = 1004,
        kTimePicker = 1005,
        kShiftPicker = 1006,
        kSignList = 1007,
        kZoneList = 1008,
    };

    CStaticDef original_label, original_value;
    CStaticDef corrected_label, corrected_value;
    CButtonDef date_check, time_check, shift_check, zone_check;
    CDateTimeCtrl date_picker, time_picker, shift_picker;
    CComboBoxDef sign_list, zone_list;
    CButtonDef ok_button, cancel_button;

    std::wstring title_arg;                      // set by the owner
    ImageFile::METADATA_CAPTIME reference{};     // set by the owner
    ImageFile::CapTimeModify committed;          // read and written by the owner
    ImageFile::CapTimeModify working;            // what the controls edit

    CDateTimeModifyDlg();

    BOOL OnInitDialog() override;
    void OnOK() override;
    void LayoutControls(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void EnableFromChecks();
    void ModeFromChecks();
    void UpdatePreview();
};

}  // namespace LVCTRL
