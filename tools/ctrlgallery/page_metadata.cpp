// The "metadata" page: buttons that open the batch metadata edit dialog and the
// capture-time dialog as the batch dialog will, with the result in the status line. Its
// screenshots also show the metadata dialog for one and for three files (both pages),
// the capture-time dialog, the preset creation dialog and the batch edit dialog.
#include <string>
#include <vector>

#include <QTimer>

#include "browser/dialogs/metadata_dialog.h"
#include "browser/dialogs/metadata_edit_dialog.h"
#include "browser/dialogs/multi_task_progress_dialog.h"
#include "browser/dialogs/preset_create_dialog.h"
#include "platform/window/screen_capture.h"
#include "tools/ctrlgallery/gallery.h"
#include "ui/controls/buttons.h"
#include "ui/controls/label.h"
#include "utils/text_format.h"

namespace {

using LVCTRL::CLabel;

constexpr int kWidth = 520;  // 96-DPI pixels

// A write of three files whose second failed, as the progress dialog lists it.
unsigned FailedWriteTask(LVCTRL::MULTITASK_PARAM* param) {
    // Goes straight to the final state and adds one failure message, without touching a file.
    param->dlg->SetTaskProgress(3, 3, 1, L"/photos/crane.jpg");
    param->dlg->AddMessage(L"/photos/pier.jpg: The file cannot be written.");
    return 0;
}

// A photo's record as the metadata reader leaves it, without a file.
ImageFile::IMAGE_FILE_DATA Photo(const wchar_t* path, const wchar_t* creator, const wchar_t* when) {
    ImageFile::IMAGE_FILE_DATA record;
    record.path = path;
    auto& maps = record.displayTexts;
    // The two arguments go to keys 315 and 36867; all other texts are the same for every record.
    // They are stored as the dialog shows them, already formatted.
    maps.tags[315] = creator;
    maps.tags[33432] = L"\u00A9 2023 Studio North";
    maps.tags[36867] = when;
    maps.tags[271] = L"Camera Maker";
    maps.tags[272] = L"Model 7";
    maps.tags[33434] = L"1/250";
    maps.tags[33437] = L"5.6";
    maps.tags[34855] = L"200";
    maps.tags[37385] = L"16";
    maps.iptc["City"] = L"Berlin";
    maps.iptc["Keywords"] = L"harbour, evening";
    return record;
}

class MetadataPage : public CGalleryPage {
public:
    MetadataPage() {
        // Fills the set with items that the page then owns until its destructor deletes them.
        ImageFile::CreateMetadataModifyItems(batch_edits_);
        one_.push_back(Photo(L"/photos/harbour.jpg", L"Ann Example", L"2023:03:26 01:15:00"));
        // The copy puts the single photo first in the longer list. The three records differ in
        // time, and the second also in creator, while the remaining fields agree, so the dialog
        // meets both shared and differing values.
        three_ = one_;
        three_.push_back(Photo(L"/photos/pier.jpg", L"Bob Example", L"2023:03:26 01:17:40"));
        three_.push_back(Photo(L"/photos/crane.jpg", L"Ann Example", L"2023:03:26 01:20:02"));
    }
    ~MetadataPage() override { ImageFile::DeleteMetadataModifyItems(batch_edits_); }

    // Layout runs here without placing anything, so the height can be asked for before any window
    // exists.
    SIZE PreferredSize(ThemeFontSet* fs) override { return SIZE{fs->ScaleX(kWidth), Layout(fs, false)}; }

    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        if (!CGalleryPage::CreateChildren(fs, colors)) return FALSE;
        const RECT outside{-100, 0, 0, fs->metrics[3]};
        UINT id = 3000;
        // The ids just count up; OnCommand tells the buttons apart by address, not by id.
        for (Opener& o : openers_) {
            if (!o.button.Create(o.text, outside, this, id++)) return FALSE;
            Name(&o.button, o.name);
        }
        if (!status_.Create(L"Batch metadata: nothing changed", SS_ENDELLIPSIS | SS_CENTERIMAGE, outside, this, 0xFFFF))
            return FALSE;
        Name(&status_, "status");
        return TRUE;
    }

    void LayoutChildren(int cx, int cy, ThemeFontSet* fs) override {
        CGalleryPage::LayoutChildren(cx, cy, fs);
        if (status_.m_hWnd) Layout(fs, true);
    }

    // Pictures each dialog in turn with data prepared beforehand. The shot stands to the left of
    // && ok, so a failure is remembered yet the later dialogs are still taken; only a failed
    // Create in the page loop returns at once.
    bool SaveScreenshots(const std::string& prefix, const std::string& suffix) override {
        bool ok = true;
        for (int page = 0; page < 2; ++page) {
            // Each pass makes a new dialog, and the files are set before its window is created.
            LVCTRL::CMetadataDlg three(true);
            three.SetFiles(&three_);
            if (!three.Create(1000, nullptr)) return false;
            three.ShowPage(page);
            ok = ShootDialog(three, prefix + (page ? "metadata_3_description" : "metadata_3_shot") + suffix) && ok;
        }
        LVCTRL::CMetadataDlg one(true);
        one.SetFiles(&one_);
        ok = one.Create(1000, nullptr) && ShootDialog(one, prefix + "metadata_1" + suffix) && ok;

        LVCTRL::CDateTimeModifyDlg capture;
        capture.title_arg = L"Capture time";
        ImageFile::ParseCaptureTime(capture.reference, "2023-03-26 01:15:00");
        // The change is filled in before Create, so the dialog opens with it.
        capture.committed.flags = ImageFile::CAPTIME_CHANGE_TIME;
        capture.committed.shift = 90;
        ok = capture.Create(1000, nullptr) && ShootDialog(capture, prefix + "capture_time" + suffix) && ok;

        // These items belong to this function. No return stands between here and the delete, and
        // both dialogs that use them are pictured before it.
        ImageFile::MetadataModifyItems items{};
        ImageFile::CreateMetadataModifyItems(items);
        FillExampleEdits(items);
        LVCTRL::CMetaPresetCreateDlg create(items);
        ok = create.Create(1000, nullptr) && ShootDialog(create, prefix + "preset_create" + suffix) && ok;
        LVCTRL::CMetadataEditDlg batch(nullptr);
        ImageFile::AssignMetadataModifyItems(batch.result, items);
        ok = batch.Create(1000, nullptr) && ShootDialog(batch, prefix + "batch_metadata" + suffix) && ok;
        ImageFile::DeleteMetadataModifyItems(items);

        // The progress dialog stays open with its failure: pictured, then closed.
        LVCTRL::CMultiTaskProgressDlg progress(1, 1, 1, nullptr);
        bool shot = false;
        // Armed before RunTask, because the callback has to run while that call keeps the dialog
        // open. It captures locals by reference, and EndDialog lets RunTask return, after which
        // shot is read.
        QTimer::singleShot(800, [&] {
            SettleUi(200);
            shot = SaveScreenArea(progress.GetFrameWidget(), prefix + "progress_failures" + suffix);
            progress.EndDialog(IDCANCEL);
        });
        progress.RunTask(L"Metadata", FailedWriteTask, nullptr);
        return ok && shot;
    }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        CWnd* from = CWnd::FromHandle(reinterpret_cast<HWND>(lParam));
        if (from == &openers_[0].button) {
            LVCTRL::CMetadataEditDlg dialog(this);
            // The dialog starts from the edits kept so far, and only OK writes its result back;
            // after a cancel the count below still describes the old set.
            ImageFile::AssignMetadataModifyItems(dialog.result, batch_edits_);
            if (dialog.DoModal() == IDOK) ImageFile::AssignMetadataModifyItems(batch_edits_, dialog.result);
            int active = 0;
            for (const auto* item : batch_edits_) active += item->IsActive() ? 1 : 0;
            Status(localization::FormatText(L"Batch metadata: %d fields changed", {active}));
        } else if (from == &openers_[1].button) {
            LVCTRL::CDateTimeModifyDlg dialog;
            dialog.title_arg = L"Capture time";
            ImageFile::ParseCaptureTime(dialog.reference, "2023-03-26 01:15:00");
            dialog.committed = capture_;
            // Works like the batch edits: the kept change seeds the dialog and is replaced only on
            // OK, and the summary is shown either way.
            if (dialog.DoModal() == IDOK) capture_ = dialog.committed;
            std::wstring summary;
            LVCTRL::FormatCapTimeModifySummary(capture_, summary);
            Status(L"Capture time: " + summary);
        } else {
            return CGalleryPage::OnCommand(wParam, lParam);
        }
        return TRUE;
    }

private:
    // Filled by position in openers_. The order there matters, since OnCommand takes index 0 for
    // the batch dialog and index 1 for the capture time.
    struct Opener {
        const wchar_t* text;
        const char* name;
        LVCTRL::CPushButton button;
    };

    static void FillExampleEdits(ImageFile::MetadataModifyItems& items) {
        auto text = [&items](int slot, const wchar_t* value) {
            // The cast is unchecked, so the slot passed in must be one that holds a string item.
            auto* item = static_cast<ImageFile::MetadataModifyString*>(items[slot]);
            item->value->SetText(value);
            // An empty text marks the field for deletion instead of for a new value; the item is
            // enabled in both cases.
            item->deleteField = item->value->text.empty();
            item->enabled = true;
        };
        text(ImageFile::MODIFY_COPYRIGHT, L"\u00A9 2023 Studio North");
        text(ImageFile::MODIFY_CITY, L"Berlin");
        text(ImageFile::MODIFY_COMMENT, L"");
        // This slot holds a different item type, with a change record instead of a text, so the
        // lambda cannot fill it.
        auto* time = static_cast<ImageFile::MetadataModifyCapTime*>(items[ImageFile::MODIFY_CAPTIME]);
        time->change.flags = ImageFile::CAPTIME_CHANGE_TIME;
        time->change.shift = 90;
        time->enabled = true;
    }

    void Status(const std::wstring& text) { status_.SetWindowText(text); }

    // Measures and places with the same arithmetic, so the preferred height cannot drift from the
    // real layout. With place false no window is touched; x then stays meaningless, but the
    // returned height depends on y alone.
    int Layout(ThemeFontSet* fs, bool place) {
        const int m = fs->ScaleX(8), gap = fs->metrics[4], row_h = fs->metrics[3], width = fs->ScaleX(kWidth);
        const int button_h = fs->ScaleY(24);
        int x = m, y = fs->ScaleY(8);
        for (Opener& o : openers_) {
            // The width of 20 is provisional: FitToText sets the real one and returns it, which
            // moves x on to the next button.
            if (place) o.button.MoveWindow(x, y, fs->ScaleX(20), button_h, TRUE);
            x += (place ? o.button.FitToText(fs, TRUE, fs->ScaleX(60), 0xFFFF) : 0) + 2 * gap;
        }
        y += button_h + 2 * gap;
        if (place) status_.MoveWindow(m, y, width - 2 * m, row_h, TRUE);
        return y + row_h + fs->ScaleY(8);
    }

    std::vector<ImageFile::IMAGE_FILE_DATA> one_, three_;
    ImageFile::MetadataModifyItems batch_edits_{};
    ImageFile::CapTimeModify capture_;
    Opener openers_[2] = {{L"Batch metadata\u2026", "open.batch_metadata", {}},
                          {L"Capture time\u2026", "open.capture_time", {}}};
    CLabel status_;
};

}  // namespace

std::unique_ptr<CGalleryPage> MakeMetadataPage() { return std::make_unique<MetadataPage>(); }
