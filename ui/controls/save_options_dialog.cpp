/*
 * Runs the dialog in which the user picks format, name affixes, output size and metadata removal
 * for a saved image. SetSaveOptions brings a record into range, OnInitDialog builds and fills the
 * controls, and OnCommand and OnHScroll write the user's changes into the options and then refresh
 * the controls that depend on them. The refresh methods take the control that caused the change
 * and leave its text or selection alone. Counters such as in_format_ and in_size_ are raised while
 * code writes to controls, so that the resulting notifications are not taken for user input.
 * Saving passes through Validate, and the dialog ends with the id of the save button chosen.
 */
#include "ui/controls/save_options_dialog.h"

#include <QFontMetrics>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imageprocess/profile_lists.h"
#include "platform/imaging/container_format.h"
#include "platform/paint/gdi.h"
#include "platform/paint/qt_text.h"
#include "ui/controls/dialog_controls.h"
#include "ui/controls/number_fields.h"
#include "ui/controls/text_input_dialog.h"
#include "ui/framework/layout_helpers.h"
#include "ui/framework/message_box.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

namespace cp = ImageProcess::ColorProfile;
using platform::imaging::GUID_ContainerFormatBmp;
using platform::imaging::GUID_ContainerFormatJpeg;
using platform::imaging::GUID_ContainerFormatPng;
using platform::imaging::GUID_ContainerFormatTiff;

// Each id is given to its control at creation in OnInitDialog and comes back in the low word of
// wParam in OnCommand, so the two places must agree.
enum : UINT {
    kFormatId = 1000,
    kQualitySliderId = 1001,
    kQualityEditId = 1002,
    kCompressionId = 1003,
    kColorSpaceId = 1004,
    kBitDepthId = 1005,
    kPrefixId = 1006,
    kSuffixId = 1007,
    kWidthId = 1008,
    kHeightId = 1009,
    kSizeUnitId = 1010,
    kResolutionId = 1011,
    kResolutionUnitId = 1012,
    kKeepAspectId = 1013,
    kRemoveCameraId = 1014,
    kRemoveCopyrightId = 1015,
    kRemoveLocationId = 1016,
    kRemoveAllId = 1017,
};
// These values index kContainers and kExtensions and are also the entry positions in the format
// list. A new format needs the same position in all of them, and the upper limit of the clamp in
// OnCommand has to grow with it.
enum { kJpeg, kTiff, kPng, kBmp };
constexpr GUID kContainers[] = {GUID_ContainerFormatJpeg, GUID_ContainerFormatTiff, GUID_ContainerFormatPng,
                                GUID_ContainerFormatBmp};
constexpr const wchar_t* kExtensions[] = {L"jpg", L"tif", L"png", L"bmp"};
// The codes 8 and 4 have the same meaning in options.unit, where they tell whether the resolution
// counts pixels per inch or per centimetre. size_unit_ and options.unit are still independent: a
// size can be shown in centimetres while the resolution is per inch.
constexpr int kSizeUnits[] = {0, 8, 4};  // pixels, inches, centimetres by list entry
constexpr double kCmPerInch = 2.54, kInchPerCm = 0.3937007874;
constexpr int kMaxPixels = 65000;
// Positions in the built-in profile list, so they depend on the order in which that list is built.
constexpr int kBuiltinSrgb = 0, kBuiltinProPhoto = 3;

// A profile's name holds one byte per character of its description.
// A pixel count from a computed length: nearest, ties to even, at least 1.
int32_t PixelCount(double pixels) {
    // The upper limit is applied before the cast, so a huge length cannot overflow the integer.
    // The test is written so that NaN fails it and gives 1 as well. For example, 2438.4 gives
    // 2438, 0.2 gives 1 and 70000 gives 65000.
    return pixels >= 1 ? static_cast<int32_t>(std::nearbyint(std::min<double>(pixels, kMaxPixels))) : 1;
}

std::wstring Trimmed(double value) {
    std::wstring text;
    FormatTrimmedNumber(value, text);
    return text;
}

std::wstring SizeText(int width, int height) {
    return L"[" + std::to_wstring(width) + L"\u00D7" + std::to_wstring(height) + L"]";
}

}  // namespace

// Runs the default record through the same checks as a caller's record, so the given size and the
// print size are set even if SetSaveOptions is not called again. The argument is the member
// itself, which works because the sizes are read from it before they are written.
CSaveOptionsDlgEx::CSaveOptionsDlgEx(CWnd* parent) : CBaseDialog(1000, parent) { SetSaveOptions(options); }

// Takes over a record and repairs values that the controls could not show. The record's size
// becomes the given size, which later serves as the reference for the aspect ratio and decides
// whether plain saving is offered.
void CSaveOptionsDlgEx::SetSaveOptions(const SAVE_OPTIONS& record) {
    options = record;
    // An unknown container falls back to JPEG, so the stored format and the entry shown in the
    // list agree.
    if (std::find(std::begin(kContainers), std::end(kContainers), options.container) == std::end(kContainers))
        options.container = kContainers[kJpeg];
    // Zero goes to the lowest quality, while a negative or too large value goes to the highest: 0
    // becomes 1, but -5 and 140 both become 100.
    if (options.quality == 0) options.quality = 1;
    if (options.quality > 100 || options.quality < 0) options.quality = 100;
    options.compression = std::clamp(options.compression, 0, 2);
    // A resolution of nothing would make every print size infinite.
    if (!(options.resolution > 0) || !std::isfinite(options.resolution)) options.resolution = 96.0;
    given_width_ = std::max(record.width, 1);
    given_height_ = std::max(record.height, 1);
    options.width = given_width_;
    options.height = given_height_;
    // Has to come after the resolution is repaired, because Inches divides by it.
    print_width_ = Inches(given_width_);
    print_height_ = Inches(given_height_);
}

// Converts a print length to pixels without rounding; callers pass the result to PixelCount where
// they need whole pixels. With a resolution of 100, 2 inches are 200 pixels for unit 8 and 508 for
// unit 4, since each inch then holds 2.54 times as many. With another unit the length passes
// through unchanged.
double CSaveOptionsDlgEx::Pixels(double inches) const {
    if (options.unit == 8) return options.resolution * inches;
    if (options.unit == 4) return inches * kCmPerInch * options.resolution;
    return inches;
}

// The inverse of Pixels, with the same cases, so a length converted there and back keeps its value
// apart from floating-point error. Print sizes are held in inches even when the dialog shows
// centimetres.
double CSaveOptionsDlgEx::Inches(double pixels) const {
    if (options.unit == 8) return pixels / options.resolution;
    if (options.unit == 4) return pixels / (options.resolution * kCmPerInch);
    return pixels;
}

// Finds the stored container's position, which is also its entry in the format list and its
// extension's index. An unknown container counts as JPEG.
int CSaveOptionsDlgEx::FormatIndex() const {
    const auto* found = std::find(std::begin(kContainers), std::end(kContainers), options.container);
    return found == std::end(kContainers) ? kJpeg : static_cast<int>(found - std::begin(kContainers));
}

// Works in a fixed order: create the controls, fill the lists, lay everything out, then write the
// options into the controls. hide_color_options and output_size_function are read here to decide
// which controls exist, so they must be set before the dialog opens.
BOOL CSaveOptionsDlgEx::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    SetWindowText(DictText(L"IDS_SAVEOPTIONSDLG_TITLE"));
    const DWORD child = kChildStyle, label = kLabelStyle | SS_RIGHT, list = kListStyle, edit = kEditStyle,
                check = kCheckStyle, group = kChildStyle | BS_GROUPBOX;
    const RECT none{0, 0, 0, 0};
    // When colours are hidden, their four controls are never created. Later code tests m_hWnd
    // before it uses them.
    const bool colors = !hide_color_options;

    format_group.Create(DictText(L"IDS_FORMAT").c_str(), group, none, this, 0xFFFF);
    format_label.Create(DictText(L"IDS_FORMAT").c_str(), label, none, this);
    format_list.Create(list, none, this, kFormatId);
    quality_label.Create(DictText(L"IDS_QUALITY").c_str(), label, none, this);
    quality_slider.Create(child | TBS_HORZ | TBS_NOTICKS, none, this, kQualitySliderId);
    quality_edit.Create(edit | ES_NUMBER, none, this, kQualityEditId);
    compression_label.Create(DictText(L"IDS_COMPRESSION").c_str(), label, none, this);
    compression_list.Create(list, none, this, kCompressionId);
    if (colors) {
        color_space_label.Create(DictText(L"IDS_COLORSPACE").c_str(), label, none, this);
        color_space_list.Create(list, none, this, kColorSpaceId);
        bit_depth_label.Create(DictText(L"IDS_BITDEPTH").c_str(), label, none, this);
        bit_depth_list.Create(list, none, this, kBitDepthId);
    }
    // A group box takes "&" for a mnemonic: each one is doubled to show as itself.
    std::wstring affixes;
    for (wchar_t c : DictText(L"IDS_SAVEOPTIONSDLG_PREFIX") + L" & " + DictText(L"IDS_SAVEOPTIONSDLG_SUFFIX"))
        affixes += c == L'&' ? std::wstring(L"&&") : std::wstring(1, c);
    name_group.Create(affixes.c_str(), group, none, this, 0xFFFF);
    prefix_label.Create(DictText(L"IDS_SAVEOPTIONSDLG_PREFIX").c_str(), label, none, this);
    prefix_edit.Create(edit, none, this, kPrefixId);
    suffix_label.Create(DictText(L"IDS_SAVEOPTIONSDLG_SUFFIX").c_str(), label, none, this);
    suffix_edit.Create(edit, none, this, kSuffixId);
    example_label.Create(DictText(L"IDS_EXAMPLE").c_str(), label, none, this);
    example.Create(L"", child | WS_BORDER | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, none, this);
    // Created without a title because UpdateSizeControls writes one that contains the given and
    // the current size.
    size_group.Create(L"", group, none, this, 0xFFFF);
    size_label.Create(DictText(L"IDS_SAVEOPTIONSDLG_SIZE").c_str(), label, none, this);
    width_edit.Create(edit, none, this, kWidthId);
    times_sign.Create(L"\u00D7", child | SS_CENTER | SS_CENTERIMAGE, none, this);
    height_edit.Create(edit, none, this, kHeightId);
    size_unit_list.Create(list, none, this, kSizeUnitId);
    resolution_label.Create(DictText(L"IDS_SAVEOPTIONSDLG_RESOLUTION").c_str(), label, none, this);
    resolution_edit.Create(edit, none, this, kResolutionId);
    resolution_unit_list.Create(list, none, this, kResolutionUnitId);
    // The output size row exists only if the caller supplied a function to compute it.
    // LayoutControls tests the field's window and leaves out the row's height otherwise.
    if (output_size_function) {
        output_size_label.Create(DictText(L"IDS_SAVEOPTIONSDLG_OUTPUT_SIZE").c_str(), label, none, this);
        output_size.Create(edit | ES_READONLY, none, this, 0xFFFF);
    }
    keep_aspect_check.Create(DictText(L"IDS_SAVEOPTIONSDLG_KEEP_ASPECT_RATIO").c_str(), check, none, this, kKeepAspectId);
    metadata_group.Create(DictText(L"IDS_SAVEOPTIONSDLG_GROUP_METADATA").c_str(), group, none, this, 0xFFFF);
    // The three boxes share one sentence from the dictionary, into which the name of the
    // information is inserted.
    const struct {
        CButtonDef& box;
        const wchar_t* info;
        UINT id;
    } removals[] = {{remove_camera_check, L"IDS_SAVEOPTIONSDLG_INFO_CAMERA", kRemoveCameraId},
                    {remove_copyright_check, L"IDS_SAVEOPTIONSDLG_INFO_COPYRIGHT", kRemoveCopyrightId},
                    {remove_location_check, L"IDS_SAVEOPTIONSDLG_INFO_LOCATION", kRemoveLocationId}};
    for (const auto& r : removals) {
        const std::wstring text =
            localization::dictionary::LookupFormat(L"IDS_SAVEOPTIONSDLG_REMOVE_INFORMATION", {DictText(r.info)});
        r.box.Create(text.c_str(), check, none, this, r.id);
    }
    remove_all_check.Create(DictText(L"IDS_SAVEOPTIONSDLG_REMOVE_ALL").c_str(), check, none, this, kRemoveAllId);
    save_button.Create(DictText(L"IDS_SAVE").c_str(), child | WS_TABSTOP | BS_DEFPUSHBUTTON, none, this, kSaveId);
    save_copy_button.Create(DictText(L"IDS_SAVEOPTIONSDLG_SAVE_AS_COPY").c_str(), child | WS_TABSTOP, none, this,
                            kSaveAsCopyId);
    cancel_button.Create(DictText(L"IDS_CANCEL").c_str(), child | WS_TABSTOP, none, this, IDCANCEL);
    SendMessage(DM_SETDEFID, kSaveId);
    // Done after the last control is created, so that the whole set gets the font.
    SetWndTreeFont(this, TRUE);

    // Needed even when the colour controls are hidden, because Validate then takes the sRGB
    // profile from this list.
    if (cp::GetBuiltinProfileList().empty()) cp::BuildBuiltinProfileList();
    // The entries must follow the order of kContainers, since the selected position is used as an
    // index into it.
    for (const wchar_t* name : {L"JPEG", L"TIFF", L"PNG", L"Bitmap"}) format_list.AddString(name);
    quality_slider.SetRange(1, 100, TRUE);
    compression_list.AddString(DictText(L"IDS_NONE").c_str());
    compression_list.AddString(L"LZW");
    compression_list.AddString(L"ZIP");
    if (colors) FillColorSpaces();
    for (const wchar_t* key : {L"IDS_UNIT_PIXELS", L"IDS_UNIT_INCH_SHORT", L"IDS_UNIT_CM_SHORT"})
        size_unit_list.AddString(DictText(key).c_str());
    // A size is first shown in pixels, whatever unit the resolution has. size_unit_ is set by hand
    // to match the selected entry.
    size_unit_list.SetCurSel(0);
    size_unit_ = 0;
    for (const wchar_t* key : {L"IDS_UNIT_INCH", L"IDS_UNIT_CM"})
        resolution_unit_list.AddString((DictText(L"IDS_UNIT_PIXELS") + L" / " + DictText(key)).c_str());
    resolution_unit_list.SetCurSel(0);
    keep_aspect_ = 1;
    keep_aspect_check.SetCheck(BST_CHECKED);

    // The lists are filled by now, so their drop widths can be fitted to the entries. Colour lists
    // that were not created are skipped.
    for (CComboBoxDef* combo : {&format_list, &compression_list, &color_space_list, &bit_depth_list, &size_unit_list,
                                &resolution_unit_list})
        if (combo->m_hWnd) FitComboDropWidth(combo);
    Relayout();
    CenterWindow();

    // A null source means that no control is spared, so each one receives its value from the
    // options.
    SyncFormatControls(nullptr);
    // Setting the text sends a change notification. The counter makes OnCommand ignore it, as it
    // would otherwise store the text back and rebuild the example before the suffix is in place.
    ++in_prefix_;
    prefix_edit.SetWindowText(options.prefix);
    --in_prefix_;
    ++in_suffix_;
    suffix_edit.SetWindowText(options.suffix);
    --in_suffix_;
    UpdateExample();
    UpdateSizeControls(nullptr);
    UpdateMetadataChecks();
    return TRUE;
}

// Fills the colour space and bit depth lists and settles which profile is in effect. A profile
// already in the options wins, then the one named by color_space_name, then a built-in default
// that depends on the bit depth.
void CSaveOptionsDlgEx::FillColorSpaces() {
    if (cp::GetSystemProfileList().empty()) {
        // Limits the system list to profiles of the monitor class. The list is built only while it
        // is empty, so later dialogs reuse it.
        const cp::ENUMTYPEW monitors{cp::ET_CLASS, cp::CLASS_MONITOR};
        cp::BuildSystemProfileList(&monitors);
    }
    for (const cp::ProfileList* profiles : {&cp::GetBuiltinProfileList(), &cp::GetSystemProfileList()})
        for (const auto& profile : *profiles) {
            const int item = color_space_list.AddString(cp::ProfileName(*profile).c_str());
            // The entry keeps a plain pointer to a profile that the list owns. The profile lists
            // must therefore keep their entries while the dialog is in use, and also as long as
            // the options refer to one.
            color_space_list.SetItemData(item, reinterpret_cast<DWORD_PTR>(profile.get()));
        }
    const cp::ProfileList& builtin = cp::GetBuiltinProfileList();
    const cp::Profile* chosen = options.colorProfile;
    if (!chosen && !color_space_name.empty()) {
        // Back to the same bytes inside the search.
        std::wstring wanted;
        Utf8ToWide(color_space_name, wanted);
        chosen = cp::FindListedProfile(wanted.c_str());
    }
    // ProPhoto for 16 bits per channel and sRGB for 8, used when there is neither a profile nor a
    // listed profile of the saved name.
    if (!chosen) chosen = builtin[options.bits16 ? kBuiltinProPhoto : kBuiltinSrgb].get();
    options.colorProfile = chosen;
    // Matches by name instead of by pointer, since a profile that came with the options need not
    // be one of the objects in these lists.
    SelectColorSpace(cp::ProfileName(*chosen));
    bit_depth_list.AddString((L"8 " + DictText(L"IDS_BIT_CHANNEL")).c_str());
    bit_depth_list.AddString((L"16 " + DictText(L"IDS_BIT_CHANNEL")).c_str());
    bit_depth_list.SetCurSel(options.bits16 ? 1 : 0);
}

// Selects the first entry whose text is exactly the name. If none matches, the selection stays as
// it was.
void CSaveOptionsDlgEx::SelectColorSpace(const std::wstring& name) {
    for (int i = 0; i < color_space_list.GetCount(); ++i) {
        std::wstring text;
        color_space_list.GetLBText(i, text);
        if (text == name) {
            color_space_list.SetCurSel(i);
            return;
        }
    }
}

// Brings the controls that depend on the format, quality and compression in line with the options.
// When 85 is typed as quality, for example, the slider moves to 85 but the edit field is not
// rewritten, so the caret stays where the user is typing.
void CSaveOptionsDlgEx::SyncFormatControls(CWnd* source) {
    // Writing to the controls below can send notifications that lead back here; the counter ends
    // such a nested call at once.
    if (in_format_) return;
    ++in_format_;
    const int format = FormatIndex();
    if (source != &format_list) format_list.SetCurSel(format);
    options.quality = std::clamp(options.quality, 1, 100);
    if (source != &quality_slider) quality_slider.SetPos(options.quality);
    if (source != &quality_edit) quality_edit.SetWindowText(std::to_wstring(options.quality));
    options.compression = std::clamp(options.compression, 0, 2);
    if (source != &compression_list) compression_list.SetCurSel(options.compression);
    if (color_space_list.m_hWnd) {
        color_space_list.EnableWindow(format != kBmp);
        // This state is more than display: Validate drops 16 bits when it finds the list disabled.
        bit_depth_list.EnableWindow(format == kPng || format == kTiff);
    }
    // The example ends in the format's extension, so it changes only when the format does.
    if (source == &format_list) UpdateExample();
    const bool jpeg = format == kJpeg, tiff = format == kTiff;
    // PNG and BMP take neither: the quality row stays, disabled, in the place both share.
    for (CWnd* w : std::initializer_list<CWnd*>{&quality_label, &quality_slider, &quality_edit})
        w->ShowWindow(tiff ? SW_HIDE : SW_SHOW);
    quality_slider.EnableWindow(jpeg);
    quality_edit.EnableWindow(jpeg);
    compression_label.ShowWindow(tiff ? SW_SHOW : SW_HIDE);
    compression_list.ShowWindow(tiff ? SW_SHOW : SW_HIDE);
    compression_list.EnableWindow(tiff);
    const bool metadata = jpeg || tiff;
    remove_all_check.EnableWindow(metadata);
    // The single removals matter only for a format with metadata, and only while not everything is
    // removed anyway.
    for (CButtonDef* box : {&remove_camera_check, &remove_copyright_check, &remove_location_check})
        box->EnableWindow(metadata && !options.removeAll);
    --in_format_;
}

// Builds the sample name with the separators that a prefix and suffix bring: prefix "A", suffix
// "web" and TIFF give A-[name]-web.tif, with the dictionary's placeholder in the brackets. An
// empty affix adds no "-". The full text is kept in example_text_ so that it can be shortened
// again for another width.
void CSaveOptionsDlgEx::UpdateExample() {
    std::wstring text = L"[" + DictText(L"IDS_SAVEOPTIONSDLG_FILENAME") + L"]";
    if (!options.prefix.empty()) text = options.prefix + L"-" + text;
    if (!options.suffix.empty()) text += L"-" + options.suffix;
    example_text_ = text + L"." + kExtensions[FormatIndex()];
    ShowExample();
}

void CSaveOptionsDlgEx::ShowExample() {
    if (!example.m_hWnd) return;
    // A long name keeps its start and its extension; the middle gives way.
    RECT r{};
    example.GetClientRect(&r);
    const CFont* font = example.GetFont();
    const QFontMetrics metrics(font ? font->QtFont() : example.GetWidget()->font());
    // Two average characters of the width are left free, and a very narrow field gives 0 instead
    // of a negative width.
    const int room = std::max(0, static_cast<int>(r.right) - 2 * metrics.averageCharWidth());
    const QString shown = metrics.elidedText(platform::paint::ToDisplayQString(example_text_), Qt::ElideMiddle, room);
    example.SetWindowText(platform::paint::FromQString(shown));
}

// Rewrites the size group from the options and the print sizes, and decides which save button is
// available. Every change of size, unit or resolution ends here.
void CSaveOptionsDlgEx::UpdateSizeControls(CWnd* source) {
    if (in_size_) return;
    ++in_size_;
    size_group.SetWindowText(localization::dictionary::LookupFormat(
        L"IDS_SAVEOPTIONSDLG_GROUP_SIZING",
        {SizeText(given_width_, given_height_), SizeText(options.width, options.height)}));
    const bool cm = size_unit_ == 4, inches = size_unit_ == 8;
    if (output_size_function && output_size.m_hWnd) {
        // The size starts out as the chosen one, and the function may replace it with what will
        // really be written.
        SIZE out{options.width, options.height};
        output_size_function(&out, options.width, options.height);
        std::wstring text = std::to_wstring(out.cx) + L"\u00D7" + std::to_wstring(out.cy) + L" " +
                            DictText(L"IDS_UNIT_PIXELS");
        if (cm || inches) {
            // Inches always works in inches, so centimetres need one more factor. At 96 pixels per
            // inch, 960 pixels are 10 inches or 25.4 cm.
            const double scale = cm ? kCmPerInch : 1.0;
            text += L" / " + Trimmed(Inches(out.cx) * scale) + L"\u00D7" + Trimmed(Inches(out.cy) * scale) + L" " +
                    DictText(cm ? L"IDS_UNIT_CM_SHORT" : L"IDS_UNIT_INCH_SHORT");
        }
        output_size.SetWindowText(text);
    }
    if (source != &size_unit_list) size_unit_list.SetCurSel(cm ? 2 : (inches ? 1 : 0));
    // Shows one side in the current unit, converted from its print size. The field being typed in
    // is skipped.
    const auto show = [&](CEditDef& edit, double print) {
        if (source == &edit) return;
        // ES_NUMBER admits digits only. It suits pixels but would block the decimal sign of a
        // print size, so it is switched with the unit.
        edit.ModifyStyle(size_unit_ == 0 ? 0 : ES_NUMBER, size_unit_ == 0 ? ES_NUMBER : 0);
        const std::wstring text = cm       ? Trimmed(print * kCmPerInch)
                                  : inches ? Trimmed(print)
                                           : std::to_wstring(PixelCount(Pixels(print)));
        // Only a different number replaces the text, so that typing is not disturbed.
        double now = 0, wanted = 0;
        ReadNumberText(text, wanted);
        // Both texts are compared as numbers, so a field that reads 2.50 is left alone when 2.5 is
        // wanted. An empty or unreadable field is always filled.
        if (!ReadNumberText(TrimBlanks(edit.GetWindowText()), now) || now != wanted) edit.SetWindowText(text);
    };
    show(width_edit, print_width_);
    show(height_edit, print_height_);
    if (source != &resolution_edit) resolution_edit.SetWindowText(Trimmed(options.resolution));
    if (source != &resolution_unit_list) resolution_unit_list.SetCurSel(options.unit == 4 ? 1 : 0);
    keep_aspect_check.SetCheck(keep_aspect_ ? BST_CHECKED : BST_UNCHECKED);
    // Plain saving is offered only at the given size. Any other size disables that button and
    // makes saving a copy the default, and OnOK follows the same state.
    const bool same_size = options.width == given_width_ && options.height == given_height_;
    save_button.EnableWindow(same_size);
    SendMessage(DM_SETDEFID, same_size ? kSaveId : kSaveAsCopyId);
    --in_size_;
}

void CSaveOptionsDlgEx::UpdateMetadataChecks() {
    if (in_metadata_) return;
    ++in_metadata_;
    const int format = FormatIndex();
    if (format == kJpeg || format == kTiff)
        for (CButtonDef* box : {&remove_camera_check, &remove_copyright_check, &remove_location_check})
            box->EnableWindow(!options.removeAll);
    remove_all_check.SetCheck(options.removeAll ? BST_CHECKED : BST_UNCHECKED);
    remove_camera_check.SetCheck((options.removalFlags & 2) ? BST_CHECKED : BST_UNCHECKED);
    remove_copyright_check.SetCheck((options.removalFlags & 4) ? BST_CHECKED : BST_UNCHECKED);
    remove_location_check.SetCheck((options.removalFlags & 8) ? BST_CHECKED : BST_UNCHECKED);
    --in_metadata_;
}

// Takes a typed width or height into both the print size and the pixel count, then adjusts the
// other side if the aspect ratio is kept. It relies on size_unit_ to know how to read the text.
void CSaveOptionsDlgEx::OnSizeEdit(bool width) {
    CEditDef& edit = width ? width_edit : height_edit;
    double& print = width ? print_width_ : print_height_;
    int32_t& pixels = width ? options.width : options.height;
    const std::wstring text = TrimBlanks(edit.GetWindowText());
    const double before = print;
    // Numbers out of range or not numbers at all leave the size as it was.
    if (size_unit_ != 0) {
        double value = 0;
        if (ReadNumberText(text, value) && value > 0) {
            if (size_unit_ == 4) value *= kInchPerCm;
            // The limit is tested in pixels, so the largest accepted print size depends on the
            // resolution: at 100 pixels per inch it is 650 inches.
            if (Pixels(value) <= kMaxPixels) {
                print = value;
                pixels = PixelCount(Pixels(value));
            }
        }
    } else {
        int value = 0;
        if (ReadIntegerText(text, value) && value > 0 && value <= kMaxPixels) {
            print = Inches(value);
            pixels = value;
        }
    }
    // Nothing is carried over when the number was refused or is unchanged. The ratio comes from
    // the given size instead of the current one, so rounding does not build up over many edits.
    // With 3000×2000 given and 1500 typed as width at 96 pixels per inch, the width is 15.625
    // inches, the height becomes about 10.417 inches and so 1000 pixels.
    if (print != before && keep_aspect_) {
        double& other_print = width ? print_height_ : print_width_;
        int32_t& other_pixels = width ? options.height : options.width;
        other_print = width ? given_height_ * print / given_width_ : given_width_ * print / given_height_;
        other_pixels = PixelCount(Pixels(other_print));
    }
    UpdateSizeControls(&edit);
}

// Recomputes whichever size is not shown, after the resolution or its unit has changed. Callers
// must store the new value first, because Pixels and Inches read it. Going from 96 to 300 per inch
// turns 10 shown inches from 960 into 3000 pixels, while 960 shown pixels become 3.2 inches.
void CSaveOptionsDlgEx::OnResolutionChange() {
    // Print sizes stay while they are shown; else the pixels do.
    if (size_unit_ != 0) {
        options.width = PixelCount(Pixels(print_width_));
        options.height = PixelCount(Pixels(print_height_));
    } else {
        print_width_ = Inches(options.width);
        print_height_ = Inches(options.height);
    }
}

// Handles what the user does in the controls. A notification of another kind, or one caused by the
// dialog's own writing, leaves the switch and goes to the base class.
BOOL CSaveOptionsDlgEx::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    const bool selected = code == CBN_SELCHANGE, changed = code == EN_CHANGE, clicked = code == BN_CLICKED;
    switch (id) {
    case kFormatId:
        if (!selected || in_format_) break;
        // With no selection the index is -1, which the clamp turns into the first entry.
        options.container = kContainers[std::clamp(format_list.GetCurSel(), 0, 3)];
        SyncFormatControls(&format_list);
        return TRUE;
    case kQualityEditId: {
        if (!changed || in_format_) break;
        int value = 0;
        // While the text is empty or out of range, the last good quality stays in force and the
        // field is not corrected, so the user can clear it and type a new number.
        if (ReadIntegerText(TrimBlanks(quality_edit.GetWindowText()), value) && value >= 1 && value <= 100) {
            options.quality = value;
            SyncFormatControls(&quality_edit);
        }
        return TRUE;
    }
    case kCompressionId:
        if (!selected || in_format_) break;
        options.compression = std::clamp(compression_list.GetCurSel(), 0, 2);
        SyncFormatControls(&compression_list);
        return TRUE;
    case kColorSpaceId:
        if (!selected) break;
        if (const int item = color_space_list.GetCurSel(); item >= 0) {
            options.colorProfile = reinterpret_cast<const cp::Profile*>(color_space_list.GetItemData(item));
            // The name is stored beside the pointer so that FillColorSpaces can find the profile
            // again when the options hold none.
            color_space_name = options.colorProfile->Name();
        }
        return TRUE;
    case kBitDepthId:
        if (!selected) break;
        options.bits16 = bit_depth_list.GetCurSel() == 1;
        return TRUE;
    case kPrefixId:
    case kSuffixId: {
        // Each affix has its own counter, so filling one field does not hide changes in the other.
        if (!changed || (id == kPrefixId ? in_prefix_ : in_suffix_)) break;
        (id == kPrefixId ? options.prefix : options.suffix) = GetDlgItem(static_cast<int>(id))->GetWindowText();
        UpdateExample();
        return TRUE;
    }
    case kWidthId:
    case kHeightId:
        if (!changed || in_size_) break;
        OnSizeEdit(id == kWidthId);
        return TRUE;
    case kSizeUnitId:
        if (!selected || in_size_) break;
        // Only the unit shown changes here. The print sizes and pixels stay, and
        // UpdateSizeControls converts them for display.
        size_unit_ = kSizeUnits[std::clamp(size_unit_list.GetCurSel(), 0, 2)];
        UpdateSizeControls(&size_unit_list);
        return TRUE;
    case kResolutionId: {
        if (!changed || in_size_) break;
        double value = 0;
        // Zero, negative or unreadable input keeps the old resolution. An equal number is ignored
        // too, so typing 96.0 over 96 recalculates nothing.
        if (ReadNumberText(TrimBlanks(resolution_edit.GetWindowText()), value) && value > 0 &&
            value != options.resolution) {
            options.resolution = value;
            OnResolutionChange();
            UpdateSizeControls(&resolution_edit);
        }
        return TRUE;
    }
    case kResolutionUnitId:
        if (!selected || in_size_) break;
        // Only the unit changes, not the number beside it. With print sizes shown, 10 inches at 96
        // grow from 960 to 2438 pixels when the unit becomes pixels per centimetre.
        options.unit = resolution_unit_list.GetCurSel() == 1 ? 4 : 8;
        OnResolutionChange();
        UpdateSizeControls(&resolution_unit_list);
        return TRUE;
    case kKeepAspectId:
        if (!clicked || in_size_) break;
        // Ticking the box again returns to the given size, since the sides may have been changed
        // independently in the meantime. Clearing it leaves the current size alone.
        if (keep_aspect_check.GetCheck() == BST_CHECKED && !keep_aspect_) {
            keep_aspect_ = 1;
            options.width = given_width_;
            options.height = given_height_;
            print_width_ = Inches(given_width_);
            print_height_ = Inches(given_height_);
            UpdateSizeControls(nullptr);
        } else if (keep_aspect_check.GetCheck() != BST_CHECKED) {
            keep_aspect_ = 0;
        }
        return TRUE;
    case kRemoveCameraId:
    case kRemoveCopyrightId:
    case kRemoveLocationId: {
        if (!clicked || in_metadata_) break;
        // These bits must match the ones that UpdateMetadataChecks reads.
        const uint32_t bit = id == kRemoveCameraId ? 2 : (id == kRemoveCopyrightId ? 4 : 8);
        auto* box = static_cast<CButtonDef*>(GetDlgItem(static_cast<int>(id)));
        options.removalFlags = box->GetCheck() == BST_CHECKED ? (options.removalFlags | bit) : (options.removalFlags & ~bit);
        return TRUE;
    }
    case kRemoveAllId:
        if (!clicked || in_metadata_) break;
        // The single flags are kept while everything is removed, so the earlier choices are still
        // there when this box is cleared.
        options.removeAll = remove_all_check.GetCheck() == BST_CHECKED;
        for (CButtonDef* box : {&remove_camera_check, &remove_copyright_check, &remove_location_check})
            box->EnableWindow(!options.removeAll);
        return TRUE;
    case kSaveId:
    case kSaveAsCopyId:
        if (!clicked) break;
        // The button's id becomes the dialog's result, which lets the caller tell saving from
        // saving a copy. If Validate refuses, the dialog stays open.
        if (Validate()) EndDialog(static_cast<int>(id));
        return TRUE;
    default: break;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

// Reads the position from the slider itself, so it does not matter which kind of scrolling took
// place. Scrolling of other controls goes to the base class.
void CSaveOptionsDlgEx::OnHScroll(UINT code, UINT pos, CWnd* scroll_bar) {
    if (scroll_bar == &quality_slider && !in_format_) {
        options.quality = quality_slider.GetPos();
        SyncFormatControls(&quality_slider);
        return;
    }
    CBaseDialog::OnHScroll(code, pos, scroll_bar);
}

// Confirming the dialog without clicking a button acts like the save button that is currently
// available.
void CSaveOptionsDlgEx::OnOK() {
    const UINT id = save_button.IsWindowEnabled() ? kSaveId : kSaveAsCopyId;
    if (Validate()) EndDialog(static_cast<int>(id));
}

// Makes the final adjustments to the options and checks the affixes. It returns false, with the
// dialog still usable, if an affix holds a character that file names do not allow.
bool CSaveOptionsDlgEx::Validate() {
    // Without colour controls the user could not see or change a profile, so the result is fixed
    // to sRGB with 8 bits, whatever the record held.
    if (hide_color_options) {
        const cp::Profile* srgb = cp::GetBuiltinProfileList()[kBuiltinSrgb].get();
        options.colorProfile = srgb;
        color_space_name = srgb->Name();
        options.bits16 = false;
    } else if (!bit_depth_list.IsWindowEnabled()) {
        options.bits16 = false;
    }
    const struct {
        const std::wstring& text;
        const wchar_t* name;
        CEditDef& edit;
    } fields[] = {{options.prefix, L"IDS_SAVEOPTIONSDLG_PREFIX", prefix_edit},
                  {options.suffix, L"IDS_SAVEOPTIONSDLG_SUFFIX", suffix_edit}};
    for (const auto& field : fields) {
        // Stops at the first affix with a forbidden character, the prefix before the suffix, and
        // puts the focus into its field after the message.
        if (field.text.find_first_of(kFileNameForbiddenChars) == std::wstring::npos) continue;
        ShowMessageBox(localization::dictionary::LookupFormat(
                           L"IDS_MSG_ILLEGAL_CHARS", {DictText(field.name), SpacedCharacters(kFileNameForbiddenChars)})
                           .c_str(),
                       MB_ICONINFORMATION, nullptr);
        field.edit.SetFocus();
        return false;
    }
    return true;
}

// Places two columns of groups and a row of buttons. It derives the needed client size from the
// font and the labels, and moves the controls only in a call where the window already has that
// size.
void CSaveOptionsDlgEx::LayoutControls(int cx, int cy, ThemeFontSet* fs) {
    // The cancel button is the last control created, so its window shows that the others exist
    // too.
    if (!cancel_button.m_hWnd) return;
    // The new font must be set before anything is measured, as the label and button widths depend
    // on it.
    if (dpi_change) SetWndTreeFont(this, TRUE);
    const int m = fs->metrics[11], g = fs->metrics[4], h = fs->metrics[12], b = fs->metrics[13], c = fs->metrics[15];
    CDC dc;
    dc.SelectObject(&fs->gdi_fonts[5]);
    const int w = static_cast<int>(dc.GetTextExtent(L"0000000000").cx);
    const bool colors = color_space_list.m_hWnd != nullptr, output = output_size.m_hWnd != nullptr;
    int r = 0;
    // The widest label sets r for both columns, so all inputs in a column start at the same x.
    // Labels without a window are skipped.
    for (CStaticDef* label : {&format_label, &quality_label, &compression_label, &color_space_label, &bit_depth_label,
                              &prefix_label, &suffix_label, &example_label, &size_label, &resolution_label,
                              &output_size_label})
        if (label->m_hWnd) r = std::max(r, FitCtrlToText(label, 0, TRUE));
    // Follows from the widest row, the size row: inner margin, label, gap, width field, the sign
    // in a space of m, height field, gap, unit list and inner margin. That adds up to r, two g,
    // three m and three fields of width w.
    const int column = 2 * g + 3 * m + 3 * w + r;
    const int width = 2 * column + 3 * m;
    // Must equal the sum of the rows placed below. With colours these are a group of four rows and
    // one of three, each with a title of height h, which makes 9 h; without colours two rows and
    // their gaps drop out.
    const int left_height = colors ? 5 * g + 3 * m + 9 * h : 3 * g + 3 * m + 7 * h;
    const int right_height = 3 * m + 5 * g + 4 * h + 5 * c + (output ? g + h : 0);
    const int height = 3 * m + h + std::max(left_height, right_height);
    // After asking for another size there is nothing left to place in this call, because positions
    // for the old size would be wrong.
    if (cx != width || cy != height) {
        SetWindowClientSize(this, width, height);
        return;
    }
    if (dpi_change)
        for (CComboBoxDef* combo : {&format_list, &compression_list, &color_space_list, &bit_depth_list,
                                    &size_unit_list, &resolution_unit_list})
            if (combo->m_hWnd) FitComboDropWidth(combo);

    // A group of rows: its box, the rows inside from under its title; the y below it.
    const auto place_group = [&](CGroupBox& box, int x, int y, int rows_height) {
        box.MoveWindow(x, y, column, h + rows_height + m, TRUE);
        return y + h + rows_height + m;
    };
    // Left column: labels r wide at 2m, inputs g after them up to the group's inner margin.
    const int label_x = 2 * m, input_x = label_x + r + g, input_right = m + column - m;
    const int full = input_right - input_x;
    const int format_rows = colors ? 4 : 2;
    int y = m + h;
    const auto row = [&](CWnd& label, int row_y) { label.MoveWindow(label_x, row_y, r, h, TRUE); };
    row(format_label, y);
    format_list.MoveWindow(input_x, y, w, h, TRUE);
    y += h + g;
    row(quality_label, y);
    quality_slider.MoveWindow(input_x, y, full - w - g, h, TRUE);
    quality_edit.MoveWindow(input_right - w, y, w, h, TRUE);
    // Shares its y with the quality row. SyncFormatControls shows only one of the two.
    row(compression_label, y);
    compression_list.MoveWindow(input_x, y, w, h, TRUE);
    if (colors) {
        y += h + g;
        row(color_space_label, y);
        color_space_list.MoveWindow(input_x, y, full, h, TRUE);
        y += h + g;
        row(bit_depth_label, y);
        bit_depth_list.MoveWindow(input_x, y, 2 * w, h, TRUE);
    }
    y = place_group(format_group, m, m, format_rows * h + (format_rows - 1) * g) + m;
    const int name_top = y;
    y += h;
    row(prefix_label, y);
    prefix_edit.MoveWindow(input_x, y, full, h, TRUE);
    y += h + g;
    row(suffix_label, y);
    suffix_edit.MoveWindow(input_x, y, full, h, TRUE);
    y += h + g;
    row(example_label, y);
    example.MoveWindow(input_x, y, full, h, TRUE);
    place_group(name_group, m, name_top, 3 * h + 2 * g);
    // The field has its new width only now, so the name is shortened again to fit.
    ShowExample();

    // Right column, the same pattern from x = column + 2m.
    const int right_x = column + 2 * m;
    const int rlabel_x = right_x + m, rinput_x = rlabel_x + r + g, rinput_right = right_x + column - m;
    const auto rrow = [&](CWnd& label, int row_y) { label.MoveWindow(rlabel_x, row_y, r, h, TRUE); };
    y = m + h;
    rrow(size_label, y);
    width_edit.MoveWindow(rinput_x, y, w, h, TRUE);
    times_sign.MoveWindow(rinput_x + w, y, m, h, TRUE);
    height_edit.MoveWindow(rinput_x + w + m, y, w, h, TRUE);
    const int unit_x = rinput_x + 2 * w + m + g;
    size_unit_list.MoveWindow(unit_x, y, rinput_right - unit_x, h, TRUE);
    y += h + g;
    rrow(resolution_label, y);
    resolution_edit.MoveWindow(rinput_x, y, w, h, TRUE);
    resolution_unit_list.MoveWindow(rinput_x + w + g, y, rinput_right - (rinput_x + w + g), h, TRUE);
    // Collects the height of the rows as they are placed, so that the group's box also fits with
    // the optional output row.
    int size_rows = 2 * h + g;
    if (output) {
        y += h + g;
        rrow(output_size_label, y);
        output_size.MoveWindow(rinput_x, y, rinput_right - rinput_x, h, TRUE);
        size_rows += h + g;
    }
    y += h + g;
    keep_aspect_check.MoveWindow(rlabel_x, y, rinput_right - rlabel_x, c, TRUE);
    size_rows += c + g;
    y = place_group(size_group, right_x, m, size_rows) + m;
    const int metadata_top = y;
    y += h;
    for (CButtonDef* box : {&remove_camera_check, &remove_copyright_check, &remove_location_check, &remove_all_check}) {
        box->MoveWindow(rlabel_x, y, rinput_right - rlabel_x, c, TRUE);
        y += c + g;
    }
    place_group(metadata_group, right_x, metadata_top, 4 * c + 3 * g);

    // The three buttons share the width of the widest caption, but are at least b wide. They are
    // placed from the right edge leftwards.
    int button_width = b;
    for (CButtonDef* button : {&save_button, &save_copy_button, &cancel_button})
        button_width = std::max(button_width, FitCtrlToText(button, m, TRUE));
    const int button_y = height - m - h;
    const int cancel_x = width - m - button_width;
    cancel_button.MoveWindow(cancel_x, button_y, button_width, h, TRUE);
    save_copy_button.MoveWindow(cancel_x - g - button_width, button_y, button_width, h, TRUE);
    save_button.MoveWindow(cancel_x - 2 * (g + button_width), button_y, button_width, h, TRUE);
}

}  // namespace LVCTRL
