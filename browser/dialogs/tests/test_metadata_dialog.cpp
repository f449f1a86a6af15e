// The metadata dialog over real JPEGs with the real ExifTool: what it shows for one and
// for several files, and what Save writes: only the edited fields, a capture-time shift
// by the wall clock, failures listed with Retry for them alone, and after Close a later
// Save for the files not written yet.
#include <gtest/gtest.h>

#include <QDateTimeEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <filesystem>

#include "browser/dialogs/metadata_dialog.h"
#include "browser/dialogs/multi_task_progress_dialog.h"
#include "imagefile/metadata_history.h"
#include "imagefile/tests/metadata_writer_fixture.h"
#include "ui/controls/tests/modal_script.h"
#include "ui/framework/file_helpers.h"
#include "utils/dictionary.h"

namespace {

using namespace ctest;
using namespace metawriter_test;
using LVCTRL::CDateTimeModifyDlg;
using LVCTRL::CMetadataDlg;
using LVCTRL::CMultiTaskProgressDlg;

std::wstring Text(const wchar_t* key) { return localization::dictionary::LookupText(key); }

class MetadataDialog : public MetadataWriter {
protected:
    // Three JPEGs taken at one moment, with two creators and one copyright among them.
    void MakeThree() {
        const char* creators[] = {"-Artist=Ann", "-Artist=Bob", "-Artist=Ann"};
        for (int i = 0; i < 3; ++i) {
            paths_.push_back(MakeImage(std::string(1, static_cast<char>('a' + i)) + ".jpg"));
            ASSERT_TRUE(RunTool({"-overwrite_original", creators[i], "-Copyright=Old",
                                 "-DateTimeOriginal=2023:03:26 01:15:00", paths_.back().c_str()}));
        }
        records_.resize(3);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(records_[i], Wide(paths_[i]).c_str()), 0);
    }
    static void TypeInto(CWnd& edit, const char* text) {
        static_cast<QPlainTextEdit*>(edit.GetWidget())->setPlainText(QString::fromUtf8(text));  // as the user would
    }
    // The capture-time dialog: a shift of +01:30, OK.
    static Step ShiftByNinetyMinutes() {
        return On<CDateTimeModifyDlg>([](CDateTimeModifyDlg& d) {
            Click(d.shift_check);
            static_cast<QDateTimeEdit*>(d.shift_picker.GetWidget())->setTime(QTime(1, 30));
            Click(d.ok_button);
        });
    }
    // The progress dialog until its task has ended: it closes by itself, or stays with
    // what the files' formats could not hold, which `notes` receives, and is closed.
    static Step ProgressEnds(std::vector<std::wstring>* notes = nullptr) {
        return On<CMultiTaskProgressDlg>([notes](CMultiTaskProgressDlg& p) {
            QTRY_VERIFY_WITH_TIMEOUT(!p.IsWindowVisible() || p.stop_button.GetWindowText() == Text(L"IDS_CLOSE"), 30000);
            if (!p.IsWindowVisible()) return;
            if (notes) *notes = p.ListedMessages();
            Click(p.stop_button);
        });
    }
    std::filesystem::file_time_type Stamp(int i) { return std::filesystem::last_write_time(paths_[i]); }

    std::vector<std::string> paths_;
    std::vector<IMAGE_FILE_DATA> records_;
};

TEST_F(MetadataDialog, OneFileShowsItsValuesUnderThePlainTitle) {
    MakeThree();
    records_.resize(1);
    CMetadataDlg dialog(true);
    dialog.SetFiles(&records_);
    ModalScript script({On<CMetadataDlg>([](CMetadataDlg& d) {
        EXPECT_EQ(d.GetWindowText(), Text(L"IDS_METADATA"));
        EXPECT_EQ(d.edits[0].GetWindowText(), L"Ann");
        EXPECT_EQ(d.edits[1].GetWindowText(), L"Old");
        EXPECT_EQ(d.edits[LVCTRL::kFieldCaptureTime].GetWindowText(), L"2023-03-26 01:15:00");
        EXPECT_FALSE(d.save_button.IsWindowEnabled());
        // Typing the old text back leaves nothing to save.
        TypeInto(d.edits[1], "New");
        EXPECT_TRUE(d.save_button.IsWindowEnabled());
        TypeInto(d.edits[1], "Old");
        EXPECT_FALSE(d.save_button.IsWindowEnabled());
        // The description page shows on its tab.
        EXPECT_TRUE(d.shot_page.IsWindowVisible());
        EXPECT_FALSE(d.desc_page.IsWindowVisible());
        Click(d.cancel_button);
    })});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(MetadataDialog, ThreeFilesSaveACopyrightAndAShiftLeavingMixedCreatorsAlone) {
    MakeThree();
    CMetadataDlg dialog(true);
    dialog.SetFiles(&records_);
    std::vector<std::wstring> notes;
    ModalScript script({On<CMetadataDlg>([](CMetadataDlg& d) {
                            EXPECT_EQ(d.GetWindowText(), Text(L"IDS_METADATA") + L" (3)");
                            EXPECT_EQ(d.edits[0].GetWindowText(), Text(L"IDS_FIELD_HINT_MIXED"));
                            EXPECT_EQ(d.edits[1].GetWindowText(), L"Old");
                            TypeInto(d.edits[1], "Studio 2023");
                            Click(d.shot_page.capture_button);
                            // Zone-less: the wall clock moves by exactly the minutes.
                            EXPECT_EQ(d.edits[LVCTRL::kFieldCaptureTime].GetWindowText(), L"2023-03-26 02:45:00");
                            Click(d.save_button);
                        }),
                        ShiftByNinetyMinutes(), ProgressEnds(&notes)});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // What a file could not take as asked is reported, not dropped: IPTC needs a zone the
    // zone-less photos do not have.
    std::vector<std::wstring> expected;
    for (const std::string& path : paths_)
        expected.push_back(Wide(path) + L": " + LVCTRL::MetadataFieldTitles()[MODIFY_CAPTIME] + L": " +
                           Text(L"IDS_MSG_METADATA_FIELD_IPTC_ZONE_ADDED"));
    EXPECT_EQ(notes, expected);
    const char* creators[] = {"Ann", "Bob", "Ann"};
    for (int i = 0; i < 3; ++i) {
        const rapidjson::Document tags = ReadBack(paths_[i]);
        EXPECT_EQ(Tag(tags, "IFD0:Copyright"), "Studio 2023") << i;
        EXPECT_EQ(Tag(tags, "IFD0:Artist"), creators[i]) << i;
        EXPECT_EQ(Tag(tags, "ExifIFD:DateTimeOriginal"), "2023:03:26 02:45:00") << i;
    }
    EXPECT_EQ(ImageFile::g_MetadataModsHistory.GetItems(MODIFY_COPYRIGHT).front(), L"Studio 2023");
    EXPECT_TRUE(dialog.unwritten.empty());
}

TEST_F(MetadataDialog, AFileThatCannotBeWrittenIsListedAndRetryWritesOnlyIt) {
    MakeThree();
    const std::string away = paths_[1] + ".away";
    std::filesystem::file_time_type stamps[3];
    std::vector<std::wstring> listed;
    CMetadataDlg dialog(true);
    dialog.SetFiles(&records_);
    ModalScript script(
        {On<CMetadataDlg>([&](CMetadataDlg& d) {
             TypeInto(d.edits[1], "Studio 2023");
             std::filesystem::rename(paths_[1], away);
             Click(d.save_button);
         }),
         On<CMultiTaskProgressDlg>([&](CMultiTaskProgressDlg& p) {
             QTRY_VERIFY_WITH_TIMEOUT(p.retry_button.IsWindowVisible(), 20000);
             // The run has ended: the last file named, its bar full as the count's.
             const auto* upper = static_cast<QProgressBar*>(p.upper_bar.GetWidget());
             EXPECT_EQ(upper->value(), upper->maximum());
             EXPECT_EQ(static_cast<QLabel*>(p.name_label.GetWidget())->text().toStdWString(), Wide(paths_[2]));
             listed = p.ListedMessages();
             std::filesystem::rename(away, paths_[1]);
             stamps[0] = Stamp(0);
             stamps[2] = Stamp(2);
             Click(p.retry_button);
         }),
         ProgressEnds()});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(listed, std::vector<std::wstring>{Wide(paths_[1]) + L": " + GetFileErrorText(ERR_FILE_ACCESS, false)});
    EXPECT_EQ(Tag(ReadBack(paths_[1]), "IFD0:Copyright"), "Studio 2023");
    // The retry wrote the one file left.
    EXPECT_EQ(Stamp(0), stamps[0]);
    EXPECT_EQ(Stamp(2), stamps[2]);
}

TEST_F(MetadataDialog, AfterCloseALaterSaveWritesOnlyTheFilesNotWrittenYet) {
    MakeThree();
    const std::string away = paths_[1] + ".away";
    std::filesystem::file_time_type stamps[3];
    std::wstring title_after_close;
    CMetadataDlg dialog(true);
    dialog.SetFiles(&records_);
    ModalScript script(
        {On<CMetadataDlg>([&](CMetadataDlg& d) {
             TypeInto(d.edits[1], "Studio 2023");
             Click(d.shot_page.capture_button);
             std::filesystem::rename(paths_[1], away);
             Click(d.save_button);
             // Closed after the failure: the dialog stays, counting the file left.
             title_after_close = d.GetWindowText();
             stamps[0] = Stamp(0);
             stamps[2] = Stamp(2);
             Click(d.save_button);
         }),
         ShiftByNinetyMinutes(),
         On<CMultiTaskProgressDlg>([&](CMultiTaskProgressDlg& p) {
             QTRY_VERIFY_WITH_TIMEOUT(p.retry_button.IsWindowVisible(), 20000);
             std::filesystem::rename(away, paths_[1]);
             Click(p.stop_button);
         }),
         ProgressEnds()});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(title_after_close,
              localization::dictionary::LookupFormat(L"IDS_METADATA_UNWRITTEN_TITLE", {Text(L"IDS_METADATA"), 1, 3}));
    EXPECT_EQ(Stamp(0), stamps[0]);
    EXPECT_EQ(Stamp(2), stamps[2]);
    // Each file shifted once.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Tag(ReadBack(paths_[i]), "ExifIFD:DateTimeOriginal"), "2023:03:26 02:45:00") << i;
}

}  // namespace
