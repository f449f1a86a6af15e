// The resizable modal dialog from which the user runs a batch: the input files in a
// thumbnail list on the right, the mode and every output option in a column on the left,
// presets at the top, and Start, which runs the batch under the progress dialog. The
// parameters, the list's items, the template history and the window's place carry over
// from one run of the dialog to the next.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_items.h"
#include "batch/batch_params.h"
#include "batch/batch_preset.h"
#include "batch/ui/file_thumb_list.h"
#include "ui/framework/base_dialog.h"

class TiXmlElement;

namespace LVCTRL {

inline constexpr UINT WM_LV_BATCH_PARAMSCHANGED = 0x423;

class CBatchProcessDlg;

// The presets of the dialog: made from and applied to its parameters.
class CBatchDlgPresetsManager : public CBatchPresetsManager {
public:
    CBatchProcessDlg* owner = nullptr;
    int CreatePresetFromCurrent(const wchar_t* name, UniqueID* new_id) override;
    BOOL UpdatePresetFromCurrent(CAdjustmentPreset* preset) override;
    BOOL SupportsDefaultPreset() override { return FALSE; }
    void OnPresetSaved(const UniqueID& id, BOOL overwritten) override;
};

class CBatchProcessDlg : public CBaseDialog, public IBatchPresetTarget {
public:
    enum : UINT {
        kPresetCombo = 1000, kPresetNew = 1001, kPresetManage = 1002,
        kModeConvert = 1003, kModeRename = 1004, kModeEdit = 1005,
        kFormatCombo = 1006, kFormatOptions = 1007,
        kTemplateCombo = 1008, kNumberEdit = 1009, kTemplateHelp = 1010, kExample = 1011,
        kRotateCheck = 1012, kRotateCombo = 1013, kFlipCombo = 1014, kResizeCheck = 1015, kResizeButton = 1016,
        kMetadataCheck = 1017, kMetadataButton = 1018,
        kFolderEdit = 1019, kBrowse = 1020, kToSource = 1021, kDateCheck = 1022, kDateCombo = 1023,
        kOverwriteCombo = 1024, kShowFolder = 1025, kRemoveProcessed = 1026,
        kStart = 1027, kHelp = 9,
        kTypeCombo = 1028, kSortCombo = 1029, kAscending = 1030, kDescending = 1031, kThumbCombo = 1032,
        kAddFolder = 1033, kAddFiles = 1034, kRemove = 1035, kRemoveAll = 1036, kList = 1037,
        kHighQuality = 1039,
    };

    std::unique_ptr<CBatchParams> params;
    CBatchDlgPresetsManager presets_manager;
    CFileThumbList list;
    BATCH_RUN run;  // the items of the last Start
    std::function<void()> help_command;  // the help page's batch section, set by the owner
    // Answers a folder question before the folder picker shows (true: answered, the
    // folder set); the automation's scripted path.
    std::function<bool(std::wstring& folder)> answer_folder;
    unsigned char input_type_mask = 0xFF;
    SYSTEMTIME start_date{};

    CStaticDef preset_label;
    CComboBoxDef preset_combo;
    CButtonDef preset_new, preset_manage;
    CButtonDef mode_convert, mode_rename, mode_edit;
    CComboBoxDef format_combo;
    CButtonDef format_options;
    CStaticDef tip1, tip2;
    CComboBoxDef template_combo;
    CEditEx number_edit;
    CButtonDef template_help;
    CStaticDef example_label;
    CEdit example;
    CButtonDef rotate_check;
    CComboBoxDef rotate_combo;
    CStaticDef plus_label;
    CComboBoxDef flip_combo;
    CButtonDef resize_check, resize_button;
    CButtonDef metadata_check, metadata_button;
    CEditEx folder_edit;
    CButtonDef browse, to_source, date_check;
    CComboBoxDef date_combo, overwrite_combo;
    CButtonDef show_folder, remove_processed;
    CButtonDef start, cancel, help;
    CStaticDef type_label, sort_label, thumb_label;
    CComboBoxDef type_combo, sort_combo, thumb_combo;
    CButtonDef ascending, descending;
    CButtonDef add_folder, add_files, remove, remove_all;
    CStaticDef status;
    CButtonDef high_quality;
    CGroupBox preset_group, mode_group, format_group, name_group, rotate_group, metadata_group, folder_group,
        overwrite_group, options_group;

    explicit CBatchProcessDlg(CWnd* parent);
    ~CBatchProcessDlg() override;

    // Runs the dialog; a non-empty list replaces the input list's items first.
    virtual INT_PTR RunModal(const std::vector<std::wstring>* initialFiles);
    virtual void SaveParamsToPreset(CBatchPreset& preset);
    int ApplyPreset(const CBatchPreset* preset) override;
    // "wnd_info" (placement in 96-DPI pixels) and the settings form of the parameters.
    virtual void SaveSettings(TiXmlElement* element);
    virtual bool LoadSettings(const TiXmlElement* element);
    virtual void UpdateControls();
    virtual bool CanStart();
    // What develops and frames each image in the editing mode; none here.
    virtual IBatchEditProcessor* EditProcessor() { return nullptr; }
    void RefillPresetCombo(const UniqueID* select);
    void SetMode(int mode);
    void AddTemplateToHistory();
    // What Start does, also for tests: the run with the list's items in display order.
    void StartCommand();

    BOOL OnInitDialog() override;
    void OnOK() override;
    void LayoutControls(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    void OnDestroy() override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) override;

private:
    void CreateControls();
    void PresetChanged();
    void FormatRule();
    void RotateRule();
    void ResizeRule();
    void MetadataRule();
    void DateRule();
    void SetOutputToSource(bool on);
    void SetFileNameTemplate(const std::wstring& text);
    void SetSortType(int key);
    void UpdateExample();
    void UpdateInputStatus();
    void UpdateInputTypeMask();
    void UpdateStartButton();
    void ApplyThumbSize();
    void OnCommandId(UINT id, UINT code);
    bool ChooseFolder(const wchar_t* title_key, std::wstring& folder);
    std::vector<std::wstring> initial_files_;
    bool applying_preset_ = false;
    CBrush status_brush_;  // the dialog's face behind the status line, whose text changes  // the controls follow an applied preset: it stays selected
    std::vector<CGroupBox*> Groups();
    int group_bottom_ = 0;  // the lowest edge of the top groups, for the minimum height
};

}  // namespace LVCTRL
