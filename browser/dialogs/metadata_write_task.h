// Saving from the metadata dialog: the edit history kept in meta_history.xml, and the
// edit set written into the dialog's files by a task under the two-level progress
// dialog, failures listed by file, Retry for them, and what a file's format could not
// hold reported.
#pragma once

#include <string>
#include <vector>

#include "imagefile/image_file.h"
#include "imagefile/metadata_edit.h"

namespace LVCTRL {

class CMetadataDlg;
class CMultiTaskProgressDlg;
struct MULTITASK_PARAM;

// Where RecordMetadataHistory stores the history (the application sets it at start-up;
// empty: not stored).
void SetMetadataHistoryPath(const std::wstring& path);

// The active text values of the set go to the front of their field's history, which is
// then stored.
void RecordMetadataHistory(const ImageFile::MetadataModifyItems& items);

// What the task works through: the set, and the files still to write (the task takes
// out each file it wrote).
struct METADATA_WRITE_PARAM {
    const ImageFile::MetadataModifyItems* items = nullptr;
    std::vector<const ImageFile::IMAGE_FILE_DATA*> files;
};

// The task procedure: writes each listed file in order, a line per failure ("path:
// reason") and per edit its format could not hold; when stopped, a line per file left.
unsigned WriteMetadataTask(MULTITASK_PARAM* param);
// The writer's progress on the running dialog; nothing when none runs.
void MetadataWriteProgressCallback(int done, int total);

// Writes the dialog's result set into the files it has not written yet, under the
// progress dialog, as often as the user asks for a retry; the dialog's unwritten list
// then holds what is left. True when every file was written.
bool WriteMetadataIntoFiles(CMetadataDlg& dialog);

}  // namespace LVCTRL
