// The metadata dialog: the metadata of one or many image files in 25 fields on two tab
// pages (shot information, description), twelve of them editable; with several files a
// field whose values differ shows the mixed hint and is left alone unless typed over.
// Save turns the edits into an edit set that is written into the files (under the
// progress dialog, failures listed, Retry for them) or handed to the owner.
#pragma once

#include <array>
#include <vector>

#include "browser/dialogs/metadata_dialog_data.h"
#include "browser/dialogs/metadata_edit_ui.h"
#include "ui/framework/base_wnd.h"

namespace LVCTRL {

class CMetadataDlg;

// A page: the rows of a range of fields, whose notifications go on to the dialog.
class CMetadataChildWnd : public CBaseWnd {
public:
    CMetadataDlg* dialog = nullptr;
    int first_field = 0, last_field = 0;  // the range, last included

    BOOL Create(CMetadataDlg* owner, UINT id);

protected:
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) override;
    // The row's label, edit and buttons at y with the edit `edit_height` high (labels
    // and buttons one control height, or as high as the text for a read-only row).
    void LayoutRow(int field, int y, int edit_height, int cx, int label_width, ThemeFontSet* fs);
    int LabelWidth();
};

class CMetadataShotInfoWnd : public CMetadataChildWnd {
public:
    CButtonDef capture_button;  // 2075

protected:
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
};

class CMetadataDescWnd : public CMetadataChildWnd {
protected:
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
};

class CMetadataDlg : public CMetadataEditUI {
public:
    enum : UINT {
        kTab = 1004,
        kShotPage = 1005,
        kDescPage = 1006,
        kSave = 1007,
        kFirstEdit = 2000,
        kFirstReset = 2025,
        kFirstHistory = 2050,
        kCaptureEdit = 2075,
    };

    CTabCtrl tab;
    CMetadataShotInfoWnd shot_page;
    CMetadataDescWnd desc_page;
    std::array<CStaticDef, kMetadataFieldCount> labels;
    std::array<CEditEx, kMetadataFieldCount> edits;
    std::array<CButtonDef, kMetadataFieldCount> history_buttons;
    std::array<CButtonDef, kMetadataFieldCount> reset_buttons;
    CStaticDef warning_label;
    CButtonDef save_button;
    CButtonDef cancel_button;
    std::array<std::wstring, kMetadataFieldCount> titles;
    std::array<int, kMetadataFieldCount> changed{};

    const int write_files;
    std::vector<ImageFile::IMAGE_FILE_DATA>* files = nullptr;  // the owner's; not owned
    int file_count = 0;
    // Indexes into files not yet written by a Save: a later Save writes only these.
    std::vector<size_t> unwritten;
    MetadataDlgData baseline, file_data, scratch;
    int captime_mixed = 0;
    ImageFile::METADATA_CAPTIME first_capture{};
    int has_changes = 0;

    explicit CMetadataDlg(bool write_files, CWnd* parent = nullptr);

    // Fills the dialog from the records; the list must outlive the dialog.
    void SetFiles(std::vector<ImageFile::IMAGE_FILE_DATA>* list);
    void GetModifications(ImageFile::MetadataModifyItems& items) override;
    bool ApplyPreset(const CMetadataEditPreset* preset) override;

    // The 25 edit texts and the committed capture-time change into data; true when any
    // differs from what the files hold.
    bool CollectEdits(MetadataDlgData& data);
    // The edit set from data: active where a field differs from the files' value.
    void BuildEditSet(const MetadataDlgData& data, ImageFile::MetadataModifyItems& items);
    void OnFieldChanged(UINT edit_id);
    void RefreshCaptureTime();
    // The window title for the files still to write.
    std::wstring Title() const;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    void LayoutControls(int cx, int cy, ThemeFontSet* font_set) override;
    HBRUSH OnPageCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color);
    // Tab 0 the shot information, 1 the description.
    void ShowPage(int index);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void OnSave();
    void SetFieldText(int field, const std::wstring& text);
    CBrush grey_brush_;
};

}  // namespace LVCTRL
