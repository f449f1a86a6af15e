// The batch dialog: the controls each mode and format enable, the template's example and
// history, what enables Start, the window state in batch.xml, a preset that brings back
// TIFF ZIP 16-bit Adobe RGB set through the format dialog, and Start converting the
// listed files under the progress dialog.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <filesystem>

#include "batch/ui/batch_file_format_dlg.h"
#include "batch/ui/batch_process_dlg.h"
#include "browser/dialogs/multi_task_progress_dialog.h"
#include "imagefile/file_formats.h"
#include "imagefile/image_file.h"
#include "imagefile/image_writer.h"
#include "imagefile/tests/image_file_fixture.h"
#include "imageprocess/profile_lists.h"
#include "platform/window/screen_capture.h"
#include "ui/controls/tests/modal_script.h"
#include "utils/tests/temp_folder.h"

namespace {

using namespace ctest;
using LVCTRL::CBatchProcessDlg;

// Writes the given number of 48 x 32 JPEG files into "in" and returns their paths in order. A
// failed save fails the test but its path is still returned.
std::vector<std::wstring> MakePhotos(const TempFolder& folder, int count) {
    std::filesystem::create_directories(folder.Path("in"));
    CImageDataInfo image;
    fixture::MakePattern(image, 48, 32, 3, 1);
    ImageFile::SAVE_OPTIONS options;
    options.container = ImageFile::GUID_ContainerFormatJpeg;
    std::vector<std::wstring> paths;
    for (int i = 0; i < count; ++i) {
        const std::wstring path = folder.WidePath("in/photo" + std::to_string(i) + ".jpg");
        EXPECT_EQ(fixture::Save(image, path, options), 0);
        paths.push_back(path);
    }
    return paths;
}

// Runs the dialog with the files and hands it to the check, then cancels it.
void WithDialog(CBatchProcessDlg& dialog, const std::vector<std::wstring>* files,
                const std::function<void(CBatchProcessDlg&)>& check) {
    // The script has to exist before RunModal, which returns only once the dialog is closed. An
    // ASSERT that fails in the check leaves only the check, so Cancel is still clicked.
    ModalScript script({On<CBatchProcessDlg>([&](CBatchProcessDlg& d) {
        check(d);
        Click(d.cancel);
    })});
    dialog.RunModal(files);
}

// As in Win32, setting the selection from code sends no notification, so CBN_SELCHANGE is sent by
// hand to make the parent react as it does to a user's choice.
void Select(LVCTRL::CComboBoxDef& combo, int index) {
    combo.SetCurSel(index);
    combo.GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(combo.GetDlgCtrlID(), CBN_SELCHANGE),
                                   reinterpret_cast<LPARAM>(combo.m_hWnd));
}

class BatchDialog : public ::testing::Test {
protected:
    fixture::LibraryTemp library_temp;
    TempFolder folder;
};

TEST_F(BatchDialog, EachModeAndFormatEnablesItsControls) {
    CBatchProcessDlg dialog(nullptr);
    WithDialog(dialog, nullptr, [](CBatchProcessDlg& d) {
        // Rename mode turns the format controls off, and only edit mode turns the edits on.
        // Metadata follows the format, on for JPEG and TIFF and off for PNG and BMP, except in
        // rename mode, where it is on even with PNG selected.
        const struct {
            LVCTRL::CButtonDef* mode;
            int format;  // index: 0 JPEG, 1 TIFF, 2 PNG, 3 BMP
            bool format_on, edits_on, metadata_on;
        } cases[] = {
            {&d.mode_edit, 0, true, true, true},     {&d.mode_convert, 0, true, false, true},
            {&d.mode_convert, 2, true, false, false}, {&d.mode_edit, 3, true, true, false},
            {&d.mode_rename, 2, false, false, true},  {&d.mode_convert, 1, true, false, true},
        };
        // The cases share one dialog, so their order counts: the last one, after rename mode,
        // checks that the format controls come back on.
        for (const auto& c : cases) {
            Select(d.format_combo, c.format);
            Click(*c.mode);
            // The last digit of the trace is the format index, the digits before it are the mode
            // button's id.
            SCOPED_TRACE(c.mode->GetDlgCtrlID() * 10 + c.format);
            EXPECT_EQ(bool(d.format_combo.IsWindowEnabled()), c.format_on);
            EXPECT_EQ(bool(d.format_options.IsWindowEnabled()), c.format_on);
            EXPECT_EQ(bool(d.rotate_check.IsWindowEnabled()), c.edits_on);
            EXPECT_EQ(bool(d.resize_check.IsWindowEnabled()), c.edits_on);
            EXPECT_EQ(bool(d.metadata_check.IsWindowEnabled()), c.metadata_on);
        }
    });
}

TEST_F(BatchDialog, TemplateExampleHistoryAndWhatEnablesStart) {
    const auto photos = MakePhotos(folder, 2);
    CBatchProcessDlg dialog(nullptr);
    WithDialog(dialog, &photos, [&](CBatchProcessDlg& d) {
        EXPECT_EQ(d.list.ItemCount(), 2);
        const struct {
            const wchar_t* text;
            const wchar_t* example;
            bool number_on;
        } cases[] = {
            {L"IMG_#", L"IMG_1.jpg", true},
            {L"*_x", L"OLDNAME_x.jpg", false},
            {L"a/b", nullptr, false},
        };
        for (const auto& c : cases) {
            auto* line = static_cast<QComboBox*>(d.template_combo.GetWidget())->lineEdit();
            // With the old text selected, typing replaces it; otherwise each template would be
            // added to the one before.
            line->selectAll();
            QTest::keyClicks(line, QString::fromStdWString(c.text));
            EXPECT_EQ(d.params->output.filename, c.text);
            // In the example "#" becomes 1 and "*" becomes OLDNAME, so "*_x" shows OLDNAME_x.jpg.
            // The number field is on only for the template with "#".
            if (c.example) EXPECT_EQ(d.example.GetWindowText(), c.example);
            else EXPECT_EQ(d.example.GetWindowText().rfind(L"Illegal characters: ", 0), 0u);
            EXPECT_EQ(bool(d.number_edit.IsWindowEnabled()), c.number_on);
            // An output folder is needed as well.
            d.folder_edit.SetWindowText(L"");
            EXPECT_FALSE(d.start.IsWindowEnabled());
            QTest::keyClicks(d.folder_edit.GetWidget(), "/x");
            // With a folder typed, the template alone decides: Start is on for the first two cases
            // and stays off for "a/b".
            EXPECT_EQ(bool(d.start.IsWindowEnabled()), c.example != nullptr);
        }
        // The history keeps 20, newest first, without duplicates.
        for (int i = 0; i < 25; ++i) {
            // i % 22 gives t0 to t21 and then t0, t1 and t2 again: 22 different templates for 20
            // places, with t2 added last and so expected first.
            d.params->output.filename = L"t" + std::to_wstring(i % 22);
            d.AddTemplateToHistory();
        }
        EXPECT_EQ(d.template_combo.GetCount(), 20);
        std::wstring first;
        d.template_combo.GetLBText(0, first);
        EXPECT_EQ(first, L"t2");
        d.list.RemoveAll();
        EXPECT_FALSE(d.start.IsWindowEnabled());
        EXPECT_FALSE(d.remove_all.IsWindowEnabled());
    });
    // The dialog was closed with Cancel, yet the history stays in its params.
    EXPECT_EQ(dialog.params->output.filename_list.size(), 20u);
    // The same dialog again without files: the list keeps what it held, the history too,
    // and the thumbnail thread works again.
    dialog.list.AddFiles(photos);
    WithDialog(dialog, nullptr, [&](CBatchProcessDlg& d) {
        EXPECT_EQ(d.template_combo.GetCount(), 20);
        EXPECT_EQ(d.list.ItemCount(), 2);
        // Thumbnails arrive from another thread, so the test polls for them. The limit of 200
        // rounds makes a thread that does not run fail the check below instead of hanging the
        // test.
        for (int i = 0; i < 200 && d.list.ThumbnailsHeld() < 2; ++i) SettleUi(20);
        EXPECT_EQ(d.list.ThumbnailsHeld(), 2);
    });
}

TEST_F(BatchDialog, WindowStateRoundTripsAndIsClamped) {
    CBatchProcessDlg dialog(nullptr);
    TiXmlElement settings("batch_settings");
    TiXmlElement wnd("wnd_info");
    // Out of range on purpose: x is -70000 and must load as -65535, width 100000 must load as
    // 65535, while y and height are in range and stay as they are.
    for (const auto& [name, value] : {std::pair{"maximized", "0"}, {"x", "-70000"}, {"y", "12"}, {"width", "100000"},
                                      {"height", "700"}}) {
        TiXmlElement e(name);
        e.InsertEndChild(TiXmlText(value));
        wnd.InsertEndChild(e);
    }
    // TinyXML inserts a copy, so wnd has to be filled before this; values added later would not
    // reach settings.
    settings.InsertEndChild(wnd);
    ASSERT_TRUE(dialog.LoadSettings(&settings));
    EXPECT_EQ(dialog.saved_left, -65535);
    EXPECT_EQ(dialog.saved_width, 65535);
    EXPECT_EQ(dialog.saved_height, 700);
    TiXmlElement out("batch_settings");
    dialog.SaveSettings(&out);
    CBatchProcessDlg again(nullptr);
    ASSERT_TRUE(again.LoadSettings(&out));
    EXPECT_EQ(again.saved_width, 65535);
    EXPECT_EQ(again.saved_top, 12);
    // Without an element the load reports failure and also clears the width it held, from 65535 to
    // 0.
    EXPECT_FALSE(again.LoadSettings(nullptr));
    EXPECT_EQ(again.saved_width, 0);
}

TEST_F(BatchDialog, APresetBringsBackTheFormatOptions) {
    // The format dialog is searched for Adobe RGB (1998) by name below, so the built-in profiles
    // are listed first.
    ImageProcess::ColorProfile::BuildBuiltinProfileList();
    std::filesystem::create_directories(folder.Path("presets"));
    CBatchProcessDlg dialog(nullptr);
    dialog.presets_manager.folder = folder.WidePath("presets");
    WithDialog(dialog, nullptr, [&](CBatchProcessDlg& d) {
        Select(d.format_combo, 1);  // TIFF
        // Set up before the click on the format button, because that click opens the dialog and
        // comes back only after the script has closed it.
        ModalScript format({On<LVCTRL::CBatchFileFormatDlg>([](LVCTRL::CBatchFileFormatDlg& f) {
            EXPECT_FALSE(f.quality_slider.IsWindowVisible());
            if (const char* dir = getenv("LUMIVUE_SHOT_DIR")) {
                SettleUi(300);
                SaveScreenArea(f.GetFrameWidget(), std::string(dir) + "/batch_format_tiff.png");
            }
            Select(f.compression_list, 2);
            Select(f.bit_depth_list, 1);
            // The profile is looked up by name, so the test does not depend on its place in the
            // list. If it is not there nothing is selected, and the color_space check after the
            // dialog fails.
            for (int i = 0; i < f.color_space_list.GetCount(); ++i) {
                std::wstring name;
                f.color_space_list.GetLBText(i, name);
                if (name == L"Adobe RGB (1998)") Select(f.color_space_list, i);
            }
            Click(f.ok_button);
        })});
        Click(d.format_options);
        EXPECT_EQ(d.params->output.format.compression, 2);
        EXPECT_TRUE(d.params->output.format.bit16);
        EXPECT_EQ(d.params->output.format.color_space, L"Adobe RGB (1998)");
        // Answers the name prompt that the click on the new preset button opens.
        ModalScript name({TypeName(L"tiff16")});
        Click(d.preset_new);
        // The custom item at index 0 and the new preset at index 1.
        EXPECT_EQ(d.preset_combo.GetCount(), 2);
    });
    // A new dialog object (as after a restart) reads the preset file and applies it.
    CBatchProcessDlg restarted(nullptr);
    restarted.presets_manager.folder = folder.WidePath("presets");
    ASSERT_EQ(ScanPresetFolder(restarted.presets_manager.presets.get(), restarted.presets_manager.folder.c_str(),
                               restarted.presets_manager.extension.c_str()),
              1);
    WithDialog(restarted, nullptr, [&](CBatchProcessDlg& d) {
        // The new dialog starts with type 1, so the TIFF values below can only come from the
        // preset. The combo's index counts from 0 and file_type from 1, which is why TIFF is index
        // 1 there and 2 here.
        EXPECT_EQ(d.params->output.format.file_type, 1);
        Select(d.preset_combo, 1);
        EXPECT_EQ(d.params->output.format.file_type, 2);
        EXPECT_EQ(d.params->output.format.compression, 2);
        EXPECT_TRUE(d.params->output.format.bit16);
        EXPECT_EQ(d.params->output.format.color_space, L"Adobe RGB (1998)");
        // Applying a preset changes many settings, but that must not count as a change by the
        // user, which would select the custom item.
        EXPECT_EQ(d.preset_combo.GetCurSel(), 1);
        // A change by the user selects the custom item again.
        Click(d.show_folder);
        EXPECT_EQ(d.preset_combo.GetCurSel(), 0);
    });
}

TEST_F(BatchDialog, StartConvertsTheListedFiles) {
    const auto photos = MakePhotos(folder, 3);
    std::filesystem::create_directories(folder.Path("out"));
    CBatchProcessDlg dialog(nullptr);
    // The params are set before the dialog runs, so Start is expected to be on without any typing.
    dialog.params->mode = 0;
    dialog.params->output.folder = folder.WidePath("out");
    dialog.params->output.filename = L"out_#";
    dialog.params->show_folder_after_batch = false;
    dialog.params->remove_processed = true;
    WithDialog(dialog, &photos, [&](CBatchProcessDlg& d) {
        ASSERT_TRUE(d.start.IsWindowEnabled());
        // The script does nothing to the progress dialog, which has to close by itself when the
        // run ends; the click on Start returns after that.
        ModalScript progress({On<LVCTRL::CMultiTaskProgressDlg>([](LVCTRL::CMultiTaskProgressDlg&) {})});
        Click(d.start);
        EXPECT_EQ(d.list.ItemCount(), 0) << "processed files leave the list";
    });
    // "#" counts from 1 here, so three photos give out_1.jpg to out_3.jpg, each still 48 wide
    // because conversion does not resize.
    for (int i = 1; i <= 3; ++i) {
        ImageFile::IMAGE_FILE_DATA record;
        const std::wstring out = folder.WidePath("out/out_" + std::to_string(i) + ".jpg");
        EXPECT_EQ(ImageFile::IMAGE_FILE_DATA::ReadImageInfo(record, out.c_str()), 0);
        EXPECT_EQ(record.width, 48);
    }
}

TEST_F(BatchDialog, Screenshot) {
    const char* dir = getenv("LUMIVUE_SHOT_DIR");
    // Makes a picture for people to look at and checks nothing, so it is skipped unless a folder
    // for it is given.
    if (!dir) GTEST_SKIP() << "LUMIVUE_SHOT_DIR not set";
    const auto photos = MakePhotos(folder, 12);
    CBatchProcessDlg dialog(nullptr);
    WithDialog(dialog, &photos, [&](CBatchProcessDlg& d) {
        SettleUi(1000);
        d.list.SelectAll(true);  // the status line changes after it was drawn
        SettleUi(500);
        SaveScreenArea(d.GetFrameWidget(), std::string(dir) + "/batch_dialog.png");
    });
}

}  // namespace
