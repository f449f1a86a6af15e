/*
 * Carries the dialog's edit set into its files and keeps the history of entered text.
 * WriteMetadataIntoFiles turns the dialog's unwritten indices into record pointers and hands them,
 * with the edit set, to WriteMetadataTask, which runs on the progress dialog's thread. The task
 * replaces the list with the records it could not write, so another run takes up just those, and
 * the remainder is turned back into indices at the end. The writer's callback has no user data, so
 * it finds the dialog through one process-wide atomic pointer.
 */
#include "browser/dialogs/metadata_write_task.h"

#include <tinyxml.h>

#include <atomic>
#include <memory>

#include "browser/dialogs/metadata_dialog.h"
#include "browser/dialogs/multi_task_progress_dialog.h"
#include "imagefile/metadata_history.h"
#include "imagefile/metadata_writer.h"
#include "ui/controls/dialog_controls.h"
#include "ui/framework/file_helpers.h"
#include "utils/xml_file.h"

namespace LVCTRL {

namespace {

std::wstring& HistoryPath() {
    static std::wstring path;
    return path;
}

// The dialog of the write that runs, for the writer's progress callback.
std::atomic<CMultiTaskProgressDlg*> g_running{nullptr};

// Widens character by character, which is right for plain ASCII keys only; a null key gives an
// empty string.
std::wstring WideKey(const char* key) { return key ? std::wstring(key, key + std::char_traits<char>::length(key)) : L""; }

}  // namespace

void SetMetadataHistoryPath(const std::wstring& path) { HistoryPath() = path; }

void RecordMetadataHistory(const ImageFile::MetadataModifyItems& items) {
    // The cast to MetadataModifyString holds only while every slot from MODIFY_CREATORS on is of
    // that type; a new slot of another type must stand before it.
    for (int slot = ImageFile::MODIFY_CREATORS; slot < ImageFile::MODIFY_ITEM_COUNT; ++slot) {
        const auto* item = static_cast<const ImageFile::MetadataModifyString*>(items[slot]);
        if (item->IsActive()) ImageFile::g_MetadataModsHistory.AddItem(slot, item->GetValueText());
    }
    if (HistoryPath().empty()) return;
    const std::unique_ptr<TiXmlElement> root(ImageFile::g_MetadataModsHistory.ToXml());
    SaveXmlToFile(root.get(), HistoryPath().c_str());
}

void MetadataWriteProgressCallback(int done, int total) {
    CMultiTaskProgressDlg* dialog = g_running.load();
    if (!dialog || !dialog->m_hWnd) return;
    dialog->SetStepItemProgress(done, total);
}

unsigned WriteMetadataTask(MULTITASK_PARAM* param) {
    auto* write = static_cast<METADATA_WRITE_PARAM*>(param->user_data);
    CMultiTaskProgressDlg* dialog = param->dlg;
    std::vector<const ImageFile::IMAGE_FILE_DATA*> left;
    const int n = static_cast<int>(write->files.size());
    for (int i = 0; i < n; ++i) {
        const ImageFile::IMAGE_FILE_DATA* record = write->files[i];
        // Stop is looked at between files only, so a write that has begun runs to its end.
        if (dialog->IsStopRequested()) {
            // A stopped run names what it did not write.
            for (int j = i; j < n; ++j) {
                dialog->AddMessage(write->files[j]->path + L": " + DictText(L"IDS_MSG_METADATA_NOT_WRITTEN_STOPPED"));
                left.push_back(write->files[j]);
            }
            break;
        }
        // The file being written is named while its write moves the upper bar.
        dialog->SetTaskProgress(i + 1, n, 1, record->path);
        ImageFile::METADATA_WRITE_REPORT report;
        const int err = ImageFile::IMAGE_FILE_DATA::WriteMetadataModifications(*record, *write->items, 0, true,
                                                                              MetadataWriteProgressCallback, &report);
        // With one step per file this fills the upper bar whether the write succeeded or failed,
        // even if the writer reported no progress.
        dialog->AdvanceStep();
        if (err != 0) {
            dialog->AddMessage(record->path + L": " + GetFileErrorText(err, false));
            left.push_back(record);
            continue;
        }
        for (const ImageFile::METADATA_WRITE_NOTE_ITEM& note : report.notes) {
            const std::wstring title = MetadataFieldTitles()[note.index];
            dialog->AddMessage(record->path + L": " + title + L": " +
                               DictText(WideKey(ImageFile::GetWriteNoteTextKey(note.note)).c_str()));
        }
    }
    write->files = std::move(left);
    return 0;
}

bool WriteMetadataIntoFiles(CMetadataDlg& dialog) {
    if (!dialog.files) return true;
    METADATA_WRITE_PARAM write;
    write.items = &dialog.result;
    for (size_t index : dialog.unwritten) write.files.push_back(&(*dialog.files)[index]);
    if (write.files.empty()) return true;
    CMultiTaskProgressDlg progress(1, 1, 1, nullptr);
    g_running = &progress;
    for (;;) {
        // A retry passes the same struct, already cut down by the task: if 2 of 5 files failed,
        // the next run counts 1/2 and 2/2.
        const int result = progress.RunTask(DictText(L"IDS_METADATA"), WriteMetadataTask, &write);
        if (result != CMultiTaskProgressDlg::kRetry) break;
    }
    // RunTask has joined the thread by now, so no callback can still be using the local dialog.
    g_running = nullptr;
    // What is left: the files whose write failed or did not run.
    std::vector<size_t> left;
    // The pointers lead into the dialog's own vector, so the subtraction gives back the index;
    // that vector must not be resized during the runs.
    for (const ImageFile::IMAGE_FILE_DATA* record : write.files)
        left.push_back(static_cast<size_t>(record - dialog.files->data()));
    dialog.unwritten = std::move(left);
    return dialog.unwritten.empty();
}

}  // namespace LVCTRL
