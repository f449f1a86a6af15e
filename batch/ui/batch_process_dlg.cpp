// The batch dialog's windows: the controls, their layout, the minimum size and the
// window state kept in batch.xml.
#include "batch/ui/batch_process_dlg.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "platform/window/system_colors.h"
#include "ui/framework/file_dialogs.h"
#include "ui/framework/layout_helpers.h"
#include "ui/controls/dialog_controls.h"
#include "utils/dictionary.h"
#include "utils/text_format.h"

namespace LVCTRL {
namespace {

// Sibling clipping matters because a group box is laid out over the controls it frames.
// CreateControls makes each box after its controls, which puts the box below them in the z-order,
// so clipping keeps its painting out of them.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
// A placeholder size used at creation; LayoutControls gives the controls their real rectangles.
constexpr RECT kOne{0, 0, 1, 1};

void Label(CStaticDef& label, const std::wstring& text, DWORD style, CWnd* parent) {
    label.Create(text.c_str(), kChild | style, kOne, parent);
}

void Button(CButtonDef& button, const std::wstring& text, DWORD style, CWnd* parent, UINT id) {
    button.Create(text.c_str(), kChild | WS_TABSTOP | style, kOne, parent, id);
}

// The callers pass no CBS_SORT, so AddString appends and an item's index is its place in the given
// order. Reordering the items therefore changes what a stored or compared index means.
void Combo(CComboBoxDef& combo, DWORD style, CWnd* parent, UINT id, std::initializer_list<std::wstring> items = {}) {
    combo.Create(kChild | WS_TABSTOP | WS_VSCROLL | style, kOne, parent, id);
    for (const std::wstring& item : items) combo.AddString(item.c_str());
}

// The boxes share the id 0xFFFF, so they cannot be told apart by id; code has to go through the
// members.
void Group(CGroupBox& group, const std::wstring& text, CWnd* parent) {
    group.Create(text.c_str(), kChild | BS_GROUPBOX, kOne, parent, 0xFFFF);
}

// Reads a number from a child element and falls back to current when the element is absent, empty
// or does not start with a number. Text after the digits is ignored, so "12px" gives 12, and a
// value out of range is pulled to the limit, so 70000 gives 65535. Negative values are kept, as a
// window can lie left of or above the primary monitor.
int ReadClamped(const TiXmlElement* parent, const char* name, int current) {
    const TiXmlElement* child = parent->FirstChildElement(name);
    const char* text = child ? child->GetText() : nullptr;
    if (!text || !*text) return current;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // strtol leaves end at the start when it found no digits, which tells such text apart from a
    // real 0.
    if (end == text) return current;
    return static_cast<int>(std::clamp<long>(value, -65535, 65535));
}

// InsertEndChild stores a copy of the node it is given, so the stack objects may go out of scope
// here. The text has to be in the child before the child is inserted, because later changes would
// not reach the copy.
void WriteNumber(TiXmlElement* parent, const char* name, int value) {
    TiXmlElement child(name);
    child.InsertEndChild(TiXmlText(std::to_string(value)));
    parent->InsertEndChild(child);
}

}  // namespace

// The presets manager gets raw pointers back to this dialog, so the dialog must stay at its
// address for as long as the manager uses them.
CBatchProcessDlg::CBatchProcessDlg(CWnd* parent) : CBaseDialog(1001, parent), params(std::make_unique<CBatchParams>()) {
    presets_manager.owner = this;
    presets_manager.target = this;
}

CBatchProcessDlg::~CBatchProcessDlg() = default;

// The paths are only copied here, since the controls do not exist yet; OnInitDialog adds them once
// the window is up. Given files replace the rows of the list, while a null or empty vector leaves
// the rows alone.
INT_PTR CBatchProcessDlg::RunModal(const std::vector<std::wstring>* initialFiles) {
    initial_files_.clear();
    if (initialFiles && !initialFiles->empty()) {
        initial_files_ = *initialFiles;
        list.RemoveAll();
    }
    return DoModal();
}

// The order counts: the date is taken before the controls are created, the font is set before
// anything is measured, and the initial files are added after the window has been laid out and
// shown.
BOOL CBatchProcessDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    ModifyStyle(0, WS_CLIPCHILDREN | WS_THICKFRAME | WS_MAXIMIZEBOX);
    SetWindowText(DictText(L"IDS_BATCH"));
    run = BATCH_RUN();
    // CreateControls builds the date samples from start_date, so it has to be filled first. The tm
    // fields count years from 1900 and months from 0, so March 2024 arrives as 124 and 2 and is
    // stored as 2024 and 3.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    start_date.wYear = static_cast<WORD>(local.tm_year + 1900);
    start_date.wMonth = static_cast<WORD>(local.tm_mon + 1);
    start_date.wDay = static_cast<WORD>(local.tm_mday);
    CreateControls();
    UpdateControls();
    // The layout below takes widths from the texts of the controls, so they need their final font
    // by now.
    SetWndTreeFont(this, TRUE);
    template_combo.SetFocus();
    for (CComboBoxDef* combo : {&format_combo, &rotate_combo, &flip_combo, &type_combo, &sort_combo})
        FitComboDropWidth(combo);
    Relayout();
    ShowWithSavedSize();
    if (!initial_files_.empty()) list.AddPaths(initial_files_);
    initial_files_.clear();
    // FALSE keeps the focus set on the template box above; with TRUE the dialog manager would move
    // it to its own default control.
    return FALSE;
}

// Creation order is also the tab order, and WS_GROUP marks where a new group of controls begins,
// so moving a line here changes keyboard navigation. A box is created after the controls it frames
// to stay below them. Positions are left to LayoutControls.
void CBatchProcessDlg::CreateControls() {
    // Presets.
    Label(preset_label, DictText(L"IDS_BATCHDLG_BATCH_PRESET"), SS_LEFT | SS_CENTERIMAGE | WS_GROUP, this);
    Combo(preset_combo, CBS_DROPDOWNLIST, this, kPresetCombo);
    preset_combo.AddString(localization::FormatText(L"<%s>", {DictText(L"IDS_CUSTOM")}).c_str());
    Button(preset_new, L"\u271A", BS_PUSHBUTTON | BS_NOTIFY, this, kPresetNew);
    Button(preset_manage, L"\u263C", BS_PUSHBUTTON | BS_NOTIFY, this, kPresetManage);
    tooltip.AddTool(&preset_new, (DictText(L"IDS_PRESETSPANEL_TOOLTIP_CREATE") + L"\u2026").c_str());
    tooltip.AddTool(&preset_manage, (DictText(L"IDS_MANAGE_PRESETS") + L"\u2026").c_str());
    Group(preset_group, L"", this);
    RefillPresetCombo(nullptr);
    // Mode.
    Button(mode_convert, DictText(L"IDS_BATCHDLG_BATCH_CONVERSION"), BS_AUTORADIOBUTTON | WS_GROUP, this, kModeConvert);
    // The three modes form one radio group, from mode_convert with its WS_GROUP up to
    // format_combo, which starts the next one. Within it, checking one automatic radio button
    // clears the others.
    Button(mode_rename, DictText(L"IDS_BATCHDLG_BATCH_RENAME"), BS_AUTORADIOBUTTON, this, kModeRename);
    Button(mode_edit, DictText(L"IDS_BATCHDLG_BATCH_EDITING"), BS_AUTORADIOBUTTON, this, kModeEdit);
    Group(mode_group, DictText(L"IDS_MODE"), this);
    // Output format.
    Combo(format_combo, CBS_DROPDOWNLIST | WS_GROUP, this, kFormatCombo);
    Button(format_options, DictText(L"IDS_BATCHDLG_OPTIONS") + L"\u2026", BS_PUSHBUTTON | BS_NOTIFY, this, kFormatOptions);
    Group(format_group, DictText(L"IDS_BATCHDLG_OUTPUT_FORMATG"), this);
    // The type goes into the item data because it differs from the index: PNG is item 2 but type
    // 4. The numbers agree with the item data of type_combo below, where 3 is HEIF, which is not
    // offered as an output.
    const struct {
        const wchar_t* format;
        const wchar_t* key;
        int type;
    } formats[] = {{L"JPG(*.jpg) - %s", L"IDS_FILE_FORMAT_NAME_JPEG", 1},
                   {L"TIFF(*.tif) - %s", L"IDS_FILE_FORMAT_NAME_TIFF", 2},
                   {L"PNG(*.png) - %s", L"IDS_FILE_FORMAT_NAME_PNG", 4},
                   {L"BMP(*.bmp) - %s", L"IDS_FILE_FORMAT_NAME_BMP", 5}};
    for (const auto& f : formats)
        format_combo.SetItemData(format_combo.AddString(localization::FormatText(f.format, {DictText(f.key)}).c_str()),
                                 DWORD_PTR(f.type));
    // File name.
    Label(tip1, localization::FormatText(L"*\t= %s", {DictText(L"IDS_BATCHDLG_FILENAME_TIP1")}),
          SS_LEFT | SS_CENTERIMAGE, this);
    Label(tip2, localization::FormatText(L"#\t= %s", {DictText(L"IDS_BATCHDLG_FILENAME_TIP2")}),
          SS_LEFT | SS_CENTERIMAGE, this);
    Combo(template_combo, CBS_DROPDOWN | CBS_AUTOHSCROLL, this, kTemplateCombo);
    // The limit applies to what the user types; the stored templates added next are not cut by it.
    template_combo.SendMessage(CB_LIMITTEXT, 30, 0);
    // OnDestroy reads the items back into this same list, so the order survives from one run of
    // the dialog to the next.
    for (const std::wstring& item : params->output.filename_list) template_combo.AddString(item.c_str());
    number_edit.Create(kChild | WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, kOne, this, kNumberEdit);
    // With digits only, typing can reach 999999 at most.
    number_edit.SetLimitText(6);
    Button(template_help, L"?", BS_PUSHBUTTON | BS_NOTIFY, this, kTemplateHelp);
    Label(example_label, DictText(L"IDS_EXAMPLE") + L": ", SS_LEFT | SS_CENTERIMAGE, this);
    example.Create(kChild | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL, kOne, this, kExample);
    Group(name_group, DictText(L"IDS_BATCHDLG_OUTPUT_FILENAME"), this);
    // Rotate and resize.
    Button(rotate_check, L"", BS_AUTOCHECKBOX, this, kRotateCheck);
    Combo(rotate_combo, CBS_DROPDOWNLIST, this, kRotateCombo,
          {DictText(L"IDS_ROTATE_NONE"), DictText(L"IDS_ROTATEL"), DictText(L"IDS_ROTATER"), DictText(L"IDS_ROTATE180")});
    Label(plus_label, L"+", SS_CENTER | SS_CENTERIMAGE, this);
    Combo(flip_combo, CBS_DROPDOWNLIST, this, kFlipCombo,
          {DictText(L"IDS_FLIP_NONE"), DictText(L"IDS_FLIPH"), DictText(L"IDS_FLIPV")});
    Button(resize_check, L"", BS_AUTOCHECKBOX, this, kResizeCheck);
    Button(resize_button, DictText(L"IDS_BATCHDLG_RESIZE_OPTIONS") + L"\u2026", BS_PUSHBUTTON | BS_NOTIFY, this,
           kResizeButton);
    // A group box title treats a single ampersand as a mnemonic prefix, so it is doubled to show
    // as one. Combo box items have no mnemonics, which is why the date and time item of sort_combo
    // uses a single one.
    Group(rotate_group,
          localization::FormatText(L"%s && %s && %s", {DictText(L"IDS_ROTATE"), DictText(L"IDS_FLIP"), DictText(L"IDS_RESIZE")}),
          this);
    // Metadata.
    Button(metadata_check, L"", BS_AUTOCHECKBOX, this, kMetadataCheck);
    Button(metadata_button, DictText(L"IDS_BATCHDLG_EDIT_METADATA") + L"\u2026", BS_PUSHBUTTON | BS_NOTIFY, this,
           kMetadataButton);
    Group(metadata_group, DictText(L"IDS_METADATA"), this);
    // Output folder.
    folder_edit.Create(kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, kOne, this, kFolderEdit);
    Button(browse, DictText(L"IDS_BROWSE") + L"\u2026", BS_PUSHBUTTON | BS_NOTIFY, this, kBrowse);
    Button(to_source, DictText(L"IDS_BATCHDLG_OUTPUT_TO_SOURCE_FOLDER"), BS_AUTOCHECKBOX, this, kToSource);
    Button(date_check, DictText(L"IDS_BATCHDLG_CREATE_SUBFOLDER_BY_DATE"), BS_AUTOCHECKBOX, this, kDateCheck);
    Combo(date_combo, CBS_DROPDOWNLIST, this, kDateCombo);
    const int y = start_date.wYear, m = start_date.wMonth, d = start_date.wDay;
    // The six samples are three separators with the year first, then three with the month first.
    // For 5 March 2024 the items are 20240305, 2024-03-05, 2024_03_05, 03052024, 03-05-2024 and
    // 03_05_2024. The precision of 2 pads the month and day with a zero.
    for (const wchar_t* sep : {L"", L"-", L"_"})
        date_combo.AddString(localization::FormatText(L"%d%s%.2d%s%.2d", {y, sep, m, sep, d}).c_str());
    for (const wchar_t* sep : {L"", L"-", L"_"})
        date_combo.AddString(localization::FormatText(L"%.2d%s%.2d%s%d", {m, sep, d, sep, y}).c_str());
    Group(folder_group, DictText(L"IDS_BATCHDLG_OUTPUT_FOLDER"), this);
    // Overwrite.
    Combo(overwrite_combo, CBS_DROPDOWNLIST, this, kOverwriteCombo,
          {DictText(L"IDS_BATCHDLG_OVERWRITE_ASK"),
           localization::FormatText(L"%s %s", {DictText(L"IDS_BATCHDLG_OVERWRITE_RENAME"),
                                               localization::FormatText(DictText(L"IDS_BATCHDLG_OVERWRITE_RENAME_LIKE"),
                                                                        {L"(1), (2)"})}),
           DictText(L"IDS_BATCHDLG_OVERWRITE_OVERWRITE"), DictText(L"IDS_BATCHDLG_OVERWRITE_SKIP")});
    Group(overwrite_group, DictText(L"IDS_BATCHDLG_OVERWRITE_OPTIONS"), this);
    // Options.
    Button(show_folder, DictText(L"IDS_BATCHDLG_SHOW_OUTPUT_FOLDER"), BS_AUTOCHECKBOX | WS_GROUP, this, kShowFolder);
    Button(remove_processed, DictText(L"IDS_BATCHDLG_REMOVE_PROCESSED"), BS_AUTOCHECKBOX, this, kRemoveProcessed);
    Group(options_group, DictText(L"IDS_BATCHDLG_OPTIONS"), this);
    Button(start, DictText(L"IDS_BATCHDLG_START_BATCH"), BS_PUSHBUTTON | BS_NOTIFY, this, kStart);
    Button(cancel, DictText(L"IDS_CANCEL"), BS_PUSHBUTTON | BS_NOTIFY, this, IDCANCEL);
    Button(help, L"?", BS_PUSHBUTTON | BS_NOTIFY, this, kHelp);
    // The list's rows.
    Label(type_label, DictText(L"IDS_BATCHDLG_FILE_TYPE") + L":", SS_LEFT | SS_CENTERIMAGE, this);
    Combo(type_combo, CBS_DROPDOWNLIST, this, kTypeCombo);
    // Item data 0 stands for no restriction to a single type; the single types that follow start
    // at 1.
    type_combo.SetItemData(
        type_combo.AddString(localization::FormatText(L"%s (%s)", {DictText(L"IDS_FILE_FORMAT_NAME_ALL_SUPPORT"),
                                                                   BuildOpenFileFilter(0xFF)})
                                 .c_str()),
        0);
    // The order has to follow the bits that BuildOpenFileFilter takes, since the loop uses the
    // position both as bit and as type. HEIF, at position 2, is asked for with the mask 4 and
    // stored as type 3.
    static const wchar_t* const kTypeKeys[] = {L"IDS_FILE_FORMAT_NAME_JPEG", L"IDS_FILE_FORMAT_NAME_TIFF",
                                               L"IDS_FILE_FORMAT_NAME_HEIF", L"IDS_FILE_FORMAT_NAME_PNG",
                                               L"IDS_FILE_FORMAT_NAME_BMP", L"IDS_FILE_FORMAT_NAME_CAMERARAW"};
    for (int bit = 0; bit < 6; ++bit)
        type_combo.SetItemData(type_combo.AddString(localization::FormatText(
                                                        L"%s (%s)", {DictText(kTypeKeys[bit]), BuildOpenFileFilter(1u << bit)})
                                                        .c_str()),
                               DWORD_PTR(bit + 1));
    Label(sort_label, DictText(L"IDS_SORT") + L":", SS_LEFT | SS_CENTERIMAGE, this);
    Combo(sort_combo, CBS_DROPDOWNLIST, this, kSortCombo,
          {DictText(L"IDS_NO_SORT"), DictText(L"IDS_NAME"),
           localization::FormatText(L"%s & %s", {DictText(L"IDS_DATE"), DictText(L"IDS_TIME")}), DictText(L"IDS_SIZE"),
           DictText(L"IDS_TYPE")});
    // These push-like radio buttons form a group of their own, so choosing a direction does not
    // clear the mode. The group ends at add_folder, the next control with WS_GROUP.
    Button(ascending, L"\u25B3", BS_AUTORADIOBUTTON | BS_PUSHLIKE | WS_GROUP, this, kAscending);
    Button(descending, L"\u25BD", BS_AUTORADIOBUTTON | BS_PUSHLIKE, this, kDescending);
    tooltip.AddTool(&ascending, DictText(L"IDS_ASCENDING").c_str());
    tooltip.AddTool(&descending, DictText(L"IDS_DESCENDING").c_str());
    Label(thumb_label, DictText(L"IDS_THUMBNAIL") + L":", SS_RIGHT | SS_CENTERIMAGE, this);
    Combo(thumb_combo, CBS_DROPDOWNLIST, this, kThumbCombo,
          {DictText(L"IDS_SMALL"), DictText(L"IDS_MEDIUM"), DictText(L"IDS_LARGE")});
    Button(add_folder, DictText(L"IDS_BATCHDLG_ADD_FOLDER"), BS_PUSHBUTTON | BS_NOTIFY | WS_GROUP, this, kAddFolder);
    Button(add_files, DictText(L"IDS_BATCHDLG_ADD_FILE"), BS_PUSHBUTTON | BS_NOTIFY, this, kAddFiles);
    Button(remove, DictText(L"IDS_REMOVE"), BS_PUSHBUTTON | BS_NOTIFY, this, kRemove);
    Button(remove_all, DictText(L"IDS_REMOVE_ALL"), BS_PUSHBUTTON | BS_NOTIFY, this, kRemoveAll);
    // Set before Create, so the list window starts with the chosen thumbnail size.
    list.thumb_size_index = params->thumb_type;
    list.Create(kOne, this, kList);
    Label(status, L"", SS_LEFT | SS_CENTERIMAGE, this);
    Button(high_quality, DictText(L"IDS_BATCHDLG_HIGH_QUALITY_PREVIEW"), BS_AUTOCHECKBOX, this, kHighQuality);
}

std::vector<CGroupBox*> CBatchProcessDlg::Groups() {
    return {&preset_group,   &mode_group,   &format_group,    &name_group,   &rotate_group,
            &metadata_group, &folder_group, &overwrite_group, &options_group};
}

// Places the controls in two areas. The left column has a fixed width for the given DPI; its first
// six boxes are stacked down from the top edge, while the buttons and the last three boxes are
// stacked up from the bottom, so extra height opens between the two stacks. The right area takes
// the remaining width, and the list takes its spare height.
void CBatchProcessDlg::LayoutControls(int cx, int cy, ThemeFontSet* fs) {
    // A size change can come before CreateControls has run, when there is nothing to place.
    if (!mode_group.m_hWnd) return;
    // The new font must be in place before the text widths below are measured.
    if (dpi_change) SetWndTreeFont(this, TRUE);
    // Here m is the margin, g the gap, h the height of a control row and t that of a text line; c
    // is the offset of the first row below a box title.
    const int m = fs->metrics[11], g = fs->metrics[4], h = fs->metrics[12], t = fs->metrics[15], c = t + g;
    const int b = fs->metrics[13], k = GetSystemMetrics(SM_CXMENUCHECK);
    // W is the x of the right edge of the boxes, not their width, as they start at m. It is 300 at
    // 96 DPI and 450 at 144 DPI.
    const int W = static_cast<int>(std::lrint(300.0 * fs->dpi_x / 96.0));
    // Widths and heights found by subtraction can drop to zero or below in a small window or with
    // long texts, so they are held at 1 or more.
    const auto place = [](CWnd& w, int x, int y, int width, int height) {
        w.MoveWindow(x, y, std::max(width, 1), std::max(height, 1), TRUE);
    };
    int T = 0;
    // Puts a box at the running position T, moves T past it and one gap, and returns the top of
    // the box for placing its rows.
    const auto group = [&](CGroupBox& box, int height) {
        place(box, m, T, W - m, height);
        const int top = T;
        T += height + g;
        return top;
    };
    // Presets.
    int top = group(preset_group, t + h + m);
    const int label_w = FitCtrlToText(&preset_label, 0, TRUE);
    place(preset_label, 2 * m, top + t, label_w, h);
    // The width is the distance from the left edge of the combo to one gap before preset_new, so a
    // longer translated label shortens the combo instead of pushing the buttons out.
    place(preset_combo, 2 * m + label_w + g, top + t, W - 2 * h - g - (2 * m + label_w + g), h);
    place(preset_new, W - 2 * h, top + t, h, h);
    place(preset_manage, W - h, top + t, h, h);
    // Mode.
    top = group(mode_group, c + 2 * h + g);
    const int r = (W - 2 * m - g) / 2;
    place(mode_convert, 2 * m, top + t, r, h);
    place(mode_rename, W - r, top + t, r, h);
    place(mode_edit, 2 * m, top + t + h, r, h);
    // Output format.
    top = group(format_group, c + h + m);
    const int options_w = std::max(b, CalcCtrlTextWidth(&format_options, nullptr, nullptr, 2 * m));
    place(format_options, W - options_w, top + c, options_w, h);
    place(format_combo, 2 * m, top + c, W - options_w - g - 2 * m, h);
    // File name.
    top = group(name_group, c + 3 * t + 2 * g + h + m);
    // The height passed to group above adds up these rows: the title offset, two tip lines, a gap,
    // the input row, a gap, the example line and the margin. A row added here needs its height
    // added there, or it runs over the box below.
    place(tip1, 2 * m, top + c, W - 2 * m, t);
    place(tip2, 2 * m, top + c + t, W - 2 * m, t);
    const int row = top + c + 2 * t + g;
    place(template_help, W - h, row, h, h);
    place(number_edit, W - 3 * h - g, row, 2 * h, h);
    place(template_combo, 2 * m, row, W - 3 * h - 2 * g - 2 * m, h);
    const int example_w = FitCtrlToText(&example_label, 0, TRUE);
    place(example_label, 2 * m, row + h + g, example_w, t);
    place(example, 2 * m + example_w + g, row + h + g, W - (2 * m + example_w + g), t);
    // Rotate and resize.
    top = group(rotate_group, c + 2 * h + g + m);
    // The two combos share what is left after the check box and a space of h for the plus sign.
    // The label's width is then taken from the combos' edges, so it absorbs the pixel lost when
    // the division is odd.
    const int q = (W - 2 * m - h - k) / 2;
    place(rotate_check, 2 * m, top + c, k, h);
    place(rotate_combo, 2 * m + k, top + c, q, h);
    place(flip_combo, W - q, top + c, q, h);
    place(plus_label, 2 * m + k + q, top + c, W - q - (2 * m + k + q), h);
    place(resize_check, 2 * m, top + c + h + g, k, h);
    place(resize_button, 2 * m + k, top + c + h + g, W - 2 * m - k, h);
    // Metadata.
    top = group(metadata_group, c + h + m);
    place(metadata_check, 2 * m, top + c, k, h);
    place(metadata_button, 2 * m + k, top + c, W - 2 * m - k, h);
    // T already includes the gap after the last box, so taking it off gives the bottom edge of the
    // metadata box.
    group_bottom_ = T - g;

    // From the bottom: buttons, options, overwrite, output folder.
    const int u = (W - 2 * g) / 10;
    // The three buttons share the row 5 to 4 to 1, and help also takes the remainder of the
    // division. If W - 2 * g is 296, u is 29 and the widths are 145, 116 and 35.
    place(start, m, cy - m - 2 * h, 5 * u, 2 * h);
    place(cancel, m + 5 * u + g, cy - m - 2 * h, 4 * u, 2 * h);
    place(help, m + 9 * u + 2 * g, cy - m - 2 * h, W + m - (m + 9 * u + 2 * g), 2 * h);
    int bottom = cy - m - 2 * h - m;
    // The counterpart of group for the lower stack: bottom is the lowest free y, and each call
    // moves it up by the box and a gap. The boxes are therefore placed from the lowest one up.
    const auto group_up = [&](CGroupBox& box, int height) {
        const int y = bottom - height;
        place(box, m, y, W - m, height);
        bottom = y - g;
        return y;
    };
    top = group_up(options_group, c + 2 * h + m);
    place(show_folder, 2 * m, top + c, W - 2 * m, h);
    place(remove_processed, 2 * m, top + c + h, W - 2 * m, h);
    top = group_up(overwrite_group, c + h + m);
    place(overwrite_combo, 2 * m, top + c, W - 2 * m, h);
    top = group_up(folder_group, c + 3 * h + g + m);
    const int browse_w = std::max(b, CalcCtrlTextWidth(&browse, nullptr, nullptr, 2 * m));
    place(browse, W - browse_w, top + c, browse_w, h);
    place(folder_edit, 2 * m, top + c, W - browse_w - g - 2 * m, h);
    // The extra k + 2 leaves room for the check mark beside the text.
    place(to_source, 2 * m, top + c + h + g, CalcCtrlTextWidth(&to_source, nullptr, nullptr, k + 2), h);
    const int date_w = CalcCtrlTextWidth(&date_check, nullptr, nullptr, k + 2);
    place(date_check, 2 * m, top + c + 2 * h + g, date_w, h);
    place(date_combo, 2 * m + date_w, top + c + 2 * h + g, W - 2 * m - date_w, h);

    // The right area.
    const int x0 = W + 2 * m;
    // One width serves the four list buttons: at least 100 units scaled by the DPI, or more if a
    // translated text needs it. The rows above them use the same columns, each B wide with a gap g
    // between.
    int B = fs->ScaleX(100);
    for (CButtonDef* button : {&add_folder, &add_files, &remove, &remove_all})
        B = std::max(B, CalcCtrlTextWidth(button, nullptr, nullptr, 2 * m));
    // Both labels get the wider of their two widths, so the type and sort combos start at the same
    // x.
    const int F = std::max(CalcCtrlTextWidth(&type_label, nullptr, nullptr, 2 * g),
                           CalcCtrlTextWidth(&sort_label, nullptr, nullptr, 2 * g));
    place(type_label, x0, m, F, h);
    // The right edge falls on that of the third column, at x0 + 3 * B + 2 * g.
    place(type_combo, x0 + F, m, 3 * B + 2 * g - F, h);
    const int y2 = m + h + g;
    place(sort_label, x0, y2, F, h);
    // The two direction buttons touch each other and end with the second column; the sort combo
    // fills the space between its label and one gap before them.
    place(descending, x0 + 2 * B + g - h, y2, h, h);
    place(ascending, x0 + 2 * B + g - 2 * h, y2, h, h);
    place(sort_combo, x0 + F, y2, 2 * B + g - 2 * h - g - F, h);
    place(thumb_label, x0 + 2 * B + 2 * g, y2, B, h);
    place(thumb_combo, x0 + 3 * B + 3 * g, y2, B, h);
    const int y3 = m + 2 * h + 2 * g;
    int x = x0;
    for (CButtonDef* button : {&add_folder, &add_files, &remove, &remove_all}) {
        place(*button, x, y3, B, h);
        x += B + g;
    }
    const int R = cx - m;
    const int quality_w = CalcCtrlTextWidth(&high_quality, nullptr, nullptr, k + 2);
    place(high_quality, R - quality_w, cy - m - h, quality_w, h);
    place(status, x0, cy - m - h, R - quality_w - x0, h);
    // The list takes what remains between the button row and the status line.
    place(list, x0, y3 + h + g, R - x0, cy - m - h - g - (y3 + h + g));
}

// The minimum size is derived from the rectangles that LayoutControls last set, so it follows the
// translated texts and the DPI without limits of its own.
void CBatchProcessDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
    CBaseDialog::OnGetMinMaxInfo(info);
    // Windows can ask for the limits while the window is still being created. This is the last
    // control CreateControls makes, so its handle shows that the others exist too.
    if (!high_quality.m_hWnd) return;
    RECT window{}, client{};
    GetWindowRect(&window);
    GetClientRect(&client);
    // The client rectangle starts at 0, so the differences are the width and height of the frame
    // and caption.
    const int nc_w = (window.right - window.left) - client.right, nc_h = (window.bottom - window.top) - client.bottom;
    ThemeFontSet* fs = dpi_context.font_set;
    const int m = fs->metrics[11], g = fs->metrics[4];
    RECT last{};
    // This button ends the rightmost column of fixed width; the list and status line to its right
    // can shrink, so its right edge plus a margin sets the minimum width.
    remove_all.GetWindowRect(&last);
    ScreenToClient(&last);
    // Matches the vertical sums in LayoutControls: the button row of two heights with a margin
    // below and above it, the boxes, and one gap between neighbours. No margin is added at the
    // top, as the first box starts at 0. At this height the two stacks of the left column are
    // exactly one gap apart.
    int height = 2 * m + 2 * fs->metrics[12];
    int groups = 0;
    // A box missing from Groups would not be counted, and the stacks could then overlap at the
    // minimum height.
    for (CGroupBox* box : Groups()) {
        RECT r{};
        box->GetWindowRect(&r);
        height += r.bottom - r.top;
        ++groups;
    }
    height += (groups - 1) * g;
    info->ptMinTrackSize.x = nc_w + last.right + m;
    info->ptMinTrackSize.y = nc_h + height;
}

// The status line's old text is painted over by the dialog's face.
HBRUSH CBatchProcessDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) {
    if (wnd != &status || ctl_color != CTLCOLOR_STATIC) return CBaseDialog::OnCtlColor(dc, wnd, ctl_color);
    // Created on first use and kept in a member, because the brush is used for painting after this
    // handler has returned.
    if (!status_brush_.IsCreated()) status_brush_.CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    return &status_brush_;
}

// Writes the window state and the parameters under the given element, which must not be null. The
// names have to match those in LoadSettings.
void CBatchProcessDlg::SaveSettings(TiXmlElement* element) {
    TiXmlElement wnd("wnd_info");
    WriteNumber(&wnd, "maximized", saved_maximized ? 1 : 0);
    WriteNumber(&wnd, "x", saved_left);
    WriteNumber(&wnd, "y", saved_top);
    WriteNumber(&wnd, "width", saved_width);
    WriteNumber(&wnd, "height", saved_height);
    // Inserted only when complete, as the element receives a copy.
    element->InsertEndChild(wnd);
    params->WriteXml(element, 0);
}

// The window state is zeroed first, so absent values end as 0 instead of keeping those of an
// earlier load. A null element returns false with the parameters untouched; an element without
// wnd_info still has its parameters read and returns true.
bool CBatchProcessDlg::LoadSettings(const TiXmlElement* element) {
    saved_maximized = FALSE;
    saved_left = saved_top = saved_width = saved_height = 0;
    if (!element) return false;
    if (const TiXmlElement* wnd = element->FirstChildElement("wnd_info")) {
        saved_maximized = ReadClamped(wnd, "maximized", saved_maximized) != 0;
        saved_left = ReadClamped(wnd, "x", saved_left);
        saved_top = ReadClamped(wnd, "y", saved_top);
        saved_width = ReadClamped(wnd, "width", saved_width);
        saved_height = ReadClamped(wnd, "height", saved_height);
    }
    params->ReadXml(element, 0);
    return true;
}

// The parent gets this message before its child windows are destroyed, so the combo can still be
// read. Its items replace the stored templates in order; text that was typed but never added as an
// item is not kept.
void CBatchProcessDlg::OnDestroy() {
    params->output.filename_list.clear();
    for (int i = 0; i < template_combo.GetCount(); ++i) {
        std::wstring text;
        template_combo.GetLBText(i, text);
        params->output.filename_list.push_back(text);
    }
    CBaseDialog::OnDestroy();
}

}  // namespace LVCTRL
