// The batch metadata edit dialog: the twelve-slot edit set a batch run applies to every
// output file. Each field starts with the keep hint; the user types a new value, clears
// a field to delete it, picks a remembered value, or sets a capture-time change.
#pragma once

#include <array>

#include "browser/dialogs/metadata_edit_ui.h"

namespace LVCTRL {

class CMetadataEditDlg : public CMetadataEditUI {
public:
    static constexpr int kSlots = ImageFile::MODIFY_ITEM_COUNT;
    enum : UINT { kFirstEdit = 1004, kFirstHistory = 1016, kFirstReset = 1028, kCaptureEdit = 1040 };

    std::array<CStaticDef, kSlots> labels;
    std::array<CEditEx, kSlots> edits;
    std::array<CButtonDef, kSlots> history_buttons;  // none for the capture time
    std::array<CButtonDef, kSlots> reset_buttons;
    CButtonDef capture_button;
    CButtonDef ok_button, cancel_button;

    explicit CMetadataEditDlg(CWnd* parent);

    void GetModifications(ImageFile::MetadataModifyItems& items) override;
    bool ApplyPreset(const CMetadataEditPreset* preset) override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void LayoutControls(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) override;

private:
    // The capture-time field: the change's summary, or the keep hint.
    void ShowCaptureChange();
    CBrush color_brush_;
};

}  // namespace LVCTRL
