// The save-options dialog driven by choosing and typing: the controls each format
// enables, quality from the edit and the slider, sizes with keep aspect and the units'
// round trips, Save only while the size is the image's, the example name, the refused
// affixes, and the colour options it returns.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <cstring>

#include "imageprocess/profile_lists.h"
#include "platform/imaging/container_format.h"
#include "ui/controls/save_options_dialog.h"
#include "ui/controls/tests/modal_script.h"
#include "utils/dictionary.h"

namespace {

using namespace ctest;
using LVCTRL::CComboBoxDef;
using LVCTRL::CEditDef;
using LVCTRL::CSaveOptionsDlgEx;
namespace cp = ImageProcess::ColorProfile;

// Describes an image by format, pixel size and resolution; unit 8 is per inch and 4 per
// centimetre. Quality, compression, metadata and colour fields keep the type's defaults, such as
// the quality of 98 expected below.
SAVE_OPTIONS Record(const GUID& container, int width = 6000, int height = 4000, double resolution = 300,
                    uint32_t unit = 8) {
    SAVE_OPTIONS o;
    o.container = container;
    o.width = width;
    o.height = height;
    o.resolution = resolution;
    o.unit = unit;
    return o;
}

// Gives back the code the dialog ended with, which tells Save, Save as copy and Cancel apart. The
// script must be set up before DoModal, since that blocks until `act` has ended the dialog.
INT_PTR RunDialog(CSaveOptionsDlgEx& dialog, const std::function<void(CSaveOptionsDlgEx&)>& act) {
    ModalScript script({On<CSaveOptionsDlgEx>(act)});
    return dialog.DoModal();
}

// The keys arrive one at a time, so the dialog reacts to each partial text: "75" is first seen as
// 7. An empty text needs the Delete key, because typing nothing would leave the selected text in
// place.
void Type(CEditDef& edit, const QString& text) {
    auto* line = static_cast<QLineEdit*>(edit.GetWidget());
    edit.SetFocus();
    line->selectAll();
    if (text.isEmpty()) QTest::keyClick(line, Qt::Key_Delete);
    else QTest::keyClicks(line, text);
}

void Pick(CComboBoxDef& list, int index) { static_cast<QComboBox*>(list.GetWidget())->setCurrentIndex(index); }

// Enabled state of the quality slider and edit, compression, colour space, bit depth,
// and the four metadata boxes.
std::vector<bool> Enabled(CSaveOptionsDlgEx& d) {
    std::vector<bool> enabled;
    // The order here is the order of every expected list below, so a control may only be added or
    // moved together with all of them. The element type is spelled out because the controls are of
    // different classes.
    for (CWnd* w : std::initializer_list<CWnd*>{&d.quality_slider, &d.quality_edit, &d.compression_list,
                                                &d.color_space_list, &d.bit_depth_list, &d.remove_camera_check,
                                                &d.remove_copyright_check, &d.remove_location_check,
                                                &d.remove_all_check})
        enabled.push_back(w->IsWindowEnabled());
    return enabled;
}

// Walks one open dialog through the formats, so each step also shows that the controls switched
// off by the previous format come back.
TEST(SaveOptionsDialog, EachFormatEnablesItsControls) {
    using platform::imaging::GUID_ContainerFormatBmp;
    CSaveOptionsDlgEx dialog(nullptr);
    SAVE_OPTIONS record = Record(GUID_ContainerFormatBmp);
    // Set from the start to show the single metadata boxes disabled under it as soon as a format
    // with metadata is picked.
    record.removeAll = true;
    dialog.SetSaveOptions(record);
    RunDialog(dialog, [](CSaveOptionsDlgEx& d) {
        const std::vector<bool> bmp{false, false, false, false, false, false, false, false, false};
        EXPECT_EQ(Enabled(d), bmp);
        Pick(d.format_list, 2);  // PNG: colour space and bit depth
        EXPECT_EQ(Enabled(d), (std::vector<bool>{false, false, false, true, true, false, false, false, false}));
        Pick(d.format_list, 0);  // JPEG: quality and metadata, the single boxes off under "remove all"
        EXPECT_EQ(Enabled(d), (std::vector<bool>{true, true, false, true, false, false, false, false, true}));
        EXPECT_TRUE(d.quality_slider.IsWindowVisible());
        EXPECT_FALSE(d.compression_list.IsWindowVisible());
        // Clears "remove all", which gives the four single boxes back; the list of enabled
        // controls must otherwise stay the same.
        Click(d.remove_all_check);
        EXPECT_EQ(Enabled(d), (std::vector<bool>{true, true, false, true, false, true, true, true, true}));
        Pick(d.format_list, 1);  // TIFF: compression instead of quality
        EXPECT_EQ(Enabled(d), (std::vector<bool>{false, false, true, true, true, true, true, true, true}));
        EXPECT_FALSE(d.quality_slider.IsWindowVisible());
        EXPECT_TRUE(d.compression_list.IsWindowVisible());
        Click(d.remove_location_check);
        Click(d.cancel_button);
    });
    // The choices are written into the options as they are made, and Cancel does not undo them. A
    // caller therefore has to look at the result of DoModal before using the options.
    EXPECT_EQ(dialog.options.container, platform::imaging::GUID_ContainerFormatTiff);
    EXPECT_FALSE(dialog.options.removeAll);
    // Only the location box was clicked, and its bit is 8.
    EXPECT_EQ(dialog.options.removalFlags, 8u);
}

TEST(SaveOptionsDialog, QualityFromTheEditAndTheSlider) {
    CSaveOptionsDlgEx dialog(nullptr);
    dialog.SetSaveOptions(Record(platform::imaging::GUID_ContainerFormatJpeg));
    RunDialog(dialog, [](CSaveOptionsDlgEx& d) {
        // The record did not set a quality, so this is its default, shown in both controls.
        EXPECT_EQ(d.quality_edit.GetWindowText(), L"98");
        EXPECT_EQ(d.quality_slider.GetPos(), 98);
        // Pasted whole: a number out of range, or none, is ignored.
        for (const wchar_t* ignored : {L"0", L"101", L""}) {
            // Set in one go, not typed: the keys of "101" would pass through 1 and 10, which are
            // valid and would change the quality on the way.
            d.quality_edit.SetWindowText(ignored);
            EXPECT_EQ(d.options.quality, 98) << ignored;
            EXPECT_EQ(d.quality_slider.GetPos(), 98) << ignored;
        }
        Type(d.quality_edit, "75");
        EXPECT_EQ(d.options.quality, 75);
        EXPECT_EQ(d.quality_slider.GetPos(), 75);
        d.quality_slider.SetFocus();
        // One key press moves the slider by one step, and the edit has to follow it just as the
        // slider followed the edit.
        QTest::keyClick(d.quality_slider.GetWidget(), Qt::Key_Right);
        EXPECT_EQ(d.options.quality, 76);
        EXPECT_EQ(d.quality_edit.GetWindowText(), L"76");
        Click(d.cancel_button);
    });
    // Quality and compression out of range are clamped when the record comes in.
    SAVE_OPTIONS odd = Record(GUID{1, 2, 3, {4}});
    // Zero and negative values are treated differently: 0 is raised to the lowest quality, 1,
    // while -4 below becomes 100. Compression 7 is cut to the highest value, 2.
    odd.quality = 0;
    odd.compression = 7;
    dialog.SetSaveOptions(odd);
    EXPECT_EQ(dialog.options.container, platform::imaging::GUID_ContainerFormatJpeg);
    EXPECT_EQ(dialog.options.quality, 1);
    EXPECT_EQ(dialog.options.compression, 2);
    odd.quality = -4;
    dialog.SetSaveOptions(odd);
    EXPECT_EQ(dialog.options.quality, 100);
}

// Save is possible only while the chosen size equals the image's. When it does not, the button is
// disabled and Save as copy becomes the default button, which also decides what Enter does.
TEST(SaveOptionsDialog, SizesKeepTheAspectAndSaveNeedsTheImageSize) {
    CSaveOptionsDlgEx dialog(nullptr);
    dialog.SetSaveOptions(Record(platform::imaging::GUID_ContainerFormatJpeg));
    const INT_PTR result = RunDialog(dialog, [](CSaveOptionsDlgEx& d) {
        EXPECT_TRUE(d.save_button.IsWindowEnabled());
        // The low word of the result holds the button's identifier; the high word only carries a
        // flag.
        EXPECT_EQ(LOWORD(d.GetDefID()), CSaveOptionsDlgEx::kSaveId);
        // The height follows the width in the image's proportion: 3000 * 4000 / 6000 = 2000.
        Type(d.width_edit, "3000");
        EXPECT_EQ(d.height_edit.GetWindowText(), L"2000");
        EXPECT_EQ(d.options.height, 2000);
        EXPECT_FALSE(d.save_button.IsWindowEnabled());
        EXPECT_EQ(LOWORD(d.GetDefID()), CSaveOptionsDlgEx::kSaveAsCopyId);
        // The caption of the group names the image's size first and the chosen size second.
        const std::wstring group = d.size_group.GetWindowText();
        EXPECT_EQ(group, localization::dictionary::LookupFormat(L"IDS_SAVEOPTIONSDLG_GROUP_SIZING",
                                                                {L"[6000\u00D74000]", L"[3000\u00D72000]"}));
        // Without keep aspect the height stays; with it again the size goes back.
        Click(d.keep_aspect_check);
        Type(d.width_edit, "1000");
        EXPECT_EQ(d.options.height, 2000);
        // Switching the aspect back on does not fit the height to the width of 1000; both sides
        // return to the image's size, and with that Save is available again.
        Click(d.keep_aspect_check);
        EXPECT_EQ(d.width_edit.GetWindowText(), L"6000");
        EXPECT_EQ(d.height_edit.GetWindowText(), L"4000");
        EXPECT_TRUE(d.save_button.IsWindowEnabled());
        // Sizes beyond 65000 pixels or not numbers, pasted, leave the size as it was.
        for (const wchar_t* ignored : {L"70000", L"-5", L"12abc"}) {
            // Set whole for the same reason as the quality: typed digit by digit, 70000 would pass
            // through 7000, a valid width.
            d.width_edit.SetWindowText(ignored);
            EXPECT_EQ(d.options.width, 6000) << ignored;
        }
        // Puts a valid number back in the field before Enter is pressed.
        d.width_edit.SetWindowText(L"6000");
        // Enter saves while Save is possible.
        QTest::keyClick(d.quality_edit.GetWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(result, CSaveOptionsDlgEx::kSaveId);
}

// With a physical unit the print size is what stays when the resolution changes, and the pixels
// are worked out anew. With pixels as the unit it is the other way round.
TEST(SaveOptionsDialog, CentimetresInchesAndTheResolutionRoundTrip) {
    CSaveOptionsDlgEx dialog(nullptr);
    dialog.SetSaveOptions(Record(platform::imaging::GUID_ContainerFormatJpeg, 6000, 4000, 300, 8));
    // Stands for a caller that adds a border: the dialog shows the size this function returns,
    // while the options keep the size without the frame.
    dialog.output_size_function = [](SIZE* out, int width, int height) {
        *out = SIZE{width + 100, height + 100};  // a frame of 50 pixels
        return out;
    };
    const INT_PTR result = RunDialog(dialog, [](CSaveOptionsDlgEx& d) {
        Pick(d.size_unit_list, 2);
        EXPECT_EQ(d.width_edit.GetWindowText(), L"50.8");  // 6000 / 300 inches
        // An edit with this style takes digits only. It has to be off for centimetres, which need
        // a decimal point, and on again for pixels.
        EXPECT_FALSE(d.width_edit.GetStyle() & ES_NUMBER);
        Click(d.keep_aspect_check);  // off
        Type(d.width_edit, "2.54");
        // 2.54 cm are one inch, which is 300 pixels at 300 per inch. With the aspect off, the
        // height stays at 4000.
        EXPECT_EQ(d.options.width, 300);
        EXPECT_EQ(d.options.height, 4000);
        // The frame is included: 300 + 100 = 400 pixels, and 400 / 300 * 2.54 = 3.387 cm.
        EXPECT_EQ(d.output_size.GetWindowText(), L"400\u00D74100 pixels / 3.387\u00D734.713 cm");
        // The number stays, per centimetre now: the same 2.54 cm are 762 pixels.
        Pick(d.resolution_unit_list, 1);
        EXPECT_EQ(d.resolution_edit.GetWindowText(), L"300");
        EXPECT_EQ(d.width_edit.GetWindowText(), L"2.54");
        EXPECT_EQ(d.options.width, 762);
        // 4000 pixels at 300 per inch are 33.867 cm, and at 300 per centimetre that makes 10160
        // pixels.
        EXPECT_EQ(d.options.height, 10160);  // its print size stays as well
        // Changing the size unit converts the number shown, 2.54 cm to 1 inch and then to 762
        // pixels, and does not touch the size itself.
        Pick(d.size_unit_list, 1);
        EXPECT_EQ(d.width_edit.GetWindowText(), L"1");
        Pick(d.size_unit_list, 0);
        EXPECT_EQ(d.width_edit.GetWindowText(), L"762");
        EXPECT_TRUE(d.width_edit.GetStyle() & ES_NUMBER);
        // In pixels a new resolution keeps the pixels.
        Type(d.resolution_edit, "150");
        EXPECT_EQ(d.options.width, 762);
        EXPECT_EQ(d.options.resolution, 150);
        // In pixels the text has no second part; the frame still adds 100 to each side.
        EXPECT_EQ(d.output_size.GetWindowText(), L"862\u00D710260 pixels");
        // The size differs from the image's, so Enter takes Save as copy.
        QTest::keyClick(d.resolution_edit.GetWidget(), Qt::Key_Return);  // Save as copy
    });
    EXPECT_EQ(result, CSaveOptionsDlgEx::kSaveAsCopyId);
    // List entry 1 of the resolution units is stored as 4, per centimetre.
    EXPECT_EQ(dialog.options.unit, 4u);
}

// The example is rebuilt while the user types: each affix is joined to the name by a hyphen, which
// disappears with the affix, and the extension follows the format.
TEST(SaveOptionsDialog, ExampleNameAndRefusedAffixes) {
    CSaveOptionsDlgEx dialog(nullptr);
    dialog.SetSaveOptions(Record(platform::imaging::GUID_ContainerFormatJpeg));
    const std::wstring f = localization::dictionary::LookupText(L"IDS_SAVEOPTIONSDLG_FILENAME");
    std::vector<std::wstring> examples, messages;
    const INT_PTR result = RunDialog(dialog, [&](CSaveOptionsDlgEx& d) {
        examples.push_back(d.example.GetWindowText());
        Pick(d.format_list, 2);
        Type(d.prefix_edit, "a");
        Type(d.suffix_edit, "b");
        examples.push_back(d.example.GetWindowText());
        Type(d.prefix_edit, "x:y");
        {
            ModalScript box({Answer(box, IDOK)});
            // A colon cannot stand in a file name, so the click brings up a message instead of
            // closing the dialog, and the focus goes to the edit at fault.
            Click(d.save_button);
            messages = box.messages;
        }
        EXPECT_TRUE(d.IsWindowVisible());
        EXPECT_EQ(CWnd::GetFocus(), &d.prefix_edit);
        Type(d.prefix_edit, "");
        // The same check applies to the suffix and to the other button; the prefix is emptied
        // first so that only the suffix can be refused.
        Type(d.suffix_edit, "|");
        {
            ModalScript box({Answer(box, IDOK)});
            Click(d.save_copy_button);
            messages.insert(messages.end(), box.messages.begin(), box.messages.end());
        }
        EXPECT_EQ(CWnd::GetFocus(), &d.suffix_edit);
        Type(d.suffix_edit, "");
        examples.push_back(d.example.GetWindowText());
        Click(d.save_copy_button);
    });
    EXPECT_EQ(result, CSaveOptionsDlgEx::kSaveAsCopyId);
    // The last example has lost both affixes but keeps the extension of the PNG picked earlier.
    EXPECT_EQ(examples, (std::vector<std::wstring>{L"[" + f + L"].jpg", L"a-[" + f + L"]-b.png", L"[" + f + L"].png"}));
    const std::wstring chars = L"\\ / : * ? \" < > |";
    EXPECT_EQ(messages, (std::vector<std::wstring>{
                            localization::dictionary::LookupFormat(L"IDS_MSG_ILLEGAL_CHARS", {L"Prefix", chars}),
                            localization::dictionary::LookupFormat(L"IDS_MSG_ILLEGAL_CHARS", {L"Suffix", chars})}));
}

TEST(SaveOptionsDialog, ColourOptions) {
    // The cases below hold pointers to entries of this list, so it must be filled before the table
    // is made. It is built only when nothing has filled it yet.
    if (cp::GetBuiltinProfileList().empty()) cp::BuildBuiltinProfileList();
    const cp::ProfileList& builtin = cp::GetBuiltinProfileList();
    // The profile depends on the depth and the name the dialog starts with: 16 bits without a name
    // preselect entry 3, and a name is found regardless of case. Changing to JPEG afterwards drops
    // the 16 bits but keeps the profile.
    struct Case {
        bool hide;
        bool bits16;
        std::string name;  // preselected
        int pick_format;   // -1: none
        const cp::Profile* profile;
        bool bits16_out;
    } cases[] = {
        {false, false, "", -1, builtin[0].get(), false},
        {false, true, "", 2, builtin[3].get(), true},  // 16-bit PNG: ProPhoto
        {false, true, "", 0, builtin[3].get(), false},  // JPEG takes no 16 bits
        {false, false, "ADOBE rgb (1998)", -1, cp::FindProfileByName(builtin, L"Adobe RGB (1998)"), false},
        {true, true, "Adobe RGB (1998)", 2, builtin[0].get(), false},  // hidden: always sRGB, 8 bits
    };
    for (const Case& c : cases) {
        CSaveOptionsDlgEx dialog(nullptr);
        SAVE_OPTIONS record = Record(platform::imaging::GUID_ContainerFormatPng);
        record.bits16 = c.bits16;
        dialog.SetSaveOptions(record);
        // The preselected name and the hiding of the colour controls are set before the dialog
        // opens, since its controls are created from them.
        dialog.hide_color_options = c.hide;
        dialog.color_space_name = c.name;
        const INT_PTR result = RunDialog(dialog, [&](CSaveOptionsDlgEx& d) {
            // When the colour options are hidden, the list is not created at all, so its window
            // handle stays null.
            EXPECT_EQ(d.color_space_list.m_hWnd == nullptr, c.hide);
            if (c.pick_format >= 0) Pick(d.format_list, c.pick_format);
            Click(d.save_button);
        });
        // The lookup by name may find nothing; without this check, a null here would match a null
        // profile from the dialog and the comparison would pass.
        ASSERT_NE(c.profile, nullptr);
        EXPECT_EQ(result, CSaveOptionsDlgEx::kSaveId);
        EXPECT_EQ(dialog.options.colorProfile, c.profile) << c.name;
        if (c.hide) {
            // The name the caller asked for is overwritten as well, so name and profile agree when
            // the options are hidden.
            EXPECT_EQ(dialog.color_space_name, builtin[0]->Name());
        }
        EXPECT_EQ(dialog.options.bits16, c.bits16_out) << c.name;
    }
    // Choosing another colour space gives its profile and name.
    CSaveOptionsDlgEx dialog(nullptr);
    // TIFF is used because it enables both the colour space and the bit depth list.
    dialog.SetSaveOptions(Record(platform::imaging::GUID_ContainerFormatTiff));
    RunDialog(dialog, [](CSaveOptionsDlgEx& d) {
        Pick(d.color_space_list, 1);
        Pick(d.bit_depth_list, 1);
        Click(d.save_button);
    });
    // The list has the order of the built-in profiles, so entry 1 gives the profile at index 1;
    // entry 1 of the depth list stands for 16 bits.
    EXPECT_EQ(dialog.options.colorProfile, builtin[1].get());
    EXPECT_EQ(dialog.color_space_name, builtin[1]->Name());
    EXPECT_TRUE(dialog.options.bits16);
}

}  // namespace
