// The dialog in which the user ticks the fields of the current metadata edits that go
// into a new or updated preset; rows without a value are disabled.
#pragma once

#include <array>

#include "imagefile/metadata_edit.h"
#include "ui/framework/base_dialog.h"

namespace LVCTRL {

class CMetaPresetCreateDlg : public CBaseDialog {
public:
    static constexpr int kRows = ImageFile::MODIFY_ITEM_COUNT;
    enum : UINT { kFirstCheck = 1001, kCheckAll = 1013, kCheckNone = 1014 };

    std::array<CStaticDef, kRows> labels;
    std::array<CEditEx, kRows> edits;
    std::array<CButtonDef, kRows> checks;
    CButtonDef check_all, check_none, ok_button, cancel_button;

    // The set the user trims: IDOK leaves the ticks in its items' enabled flags.
    explicit CMetaPresetCreateDlg(ImageFile::MetadataModifyItems& items);

    BOOL OnInitDialog() override;
    void LayoutControls(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) override;

private:
    void UpdateOk();

    ImageFile::MetadataModifyItems& items_;
    CBrush label_brush_;
};

}  // namespace LVCTRL
