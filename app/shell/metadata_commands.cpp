// The metadata commands: View > Metadata edits the open photo's metadata, which its next
// save writes; the edit-metadata command writes the edits into a list of files.
#include <memory>

#include "app/shell/editor_app.h"
#include "app/shell/main_wnd.h"
#include "browser/dialogs/metadata_dialog.h"
#include "browser/dialogs/metadata_presets.h"
#include "browser/dialogs/metadata_write_task.h"
#include "browser/dialogs/photo_collect_dialog.h"
#include "ui/framework/file_dialogs.h"
#include "utils/dictionary.h"
#include "ui/framework/message_box.h"

namespace LVCTRL {

struct CZNLumivueApp::ImageMetadata {
    std::vector<ImageFile::IMAGE_FILE_DATA> file;  // the open photo's record as opened
    std::unique_ptr<CMetadataDlg> dialog;          // its edits, kept between openings
};

void CZNLumivueApp::PrepareMetadataEditing() {
    CMetadataEditPresetsManager& presets = GetMetadataEditPresetsManager();
    if (presets.folder != folders.metaPresetsFolder) presets.LoadPresets(folders.metaPresetsFolder);
    SetMetadataHistoryPath(folders.metadataHistoryPath);
}

void CZNLumivueApp::EditImageMetadataCommand() {
    if (!document->IsOpen()) return;
    PrepareMetadataEditing();
    if (!image_metadata) image_metadata = std::make_shared<ImageMetadata>();
    ImageMetadata& m = *image_metadata;
    // Another photo than the one the edits were made for starts afresh.
    if (!m.dialog || m.file.empty() || m.file[0].path != document->file.path) {
        m.file.assign(1, document->file);
        m.dialog = std::make_unique<CMetadataDlg>(false, main_window.get());
        m.dialog->SetFiles(&m.file);
        for (auto* item : document->metadata_edits) item->Reset();
    }
    if (m.dialog->DoModal() != IDOK || !m.dialog->has_changes) return;
    ImageFile::AssignMetadataModifyItems(document->metadata_edits, m.dialog->result);
    MarkModified();
}

void CZNLumivueApp::EditMetadataCommand(const std::vector<std::wstring>& paths) {
    PrepareMetadataEditing();
    // Folders stand for the photos in them that can hold metadata.
    std::vector<std::wstring> files;
    if (!CollectPhotosWithProgress(paths, FORMAT_MASK_JPEG | FORMAT_MASK_TIFF | FORMAT_MASK_HEIF | FORMAT_MASK_CAMERARAW,
                                   localization::dictionary::LookupText(L"IDS_METADATA"), main_window.get(), files) ||
        files.empty())
        return;
    std::vector<ImageFile::IMAGE_FILE_DATA> records;
    FILE_INFO_REQUEST request;
    request.names = &files;
    request.records = &records;
    if (!RunOnWorker(WM_LV_WORKER_READ_FILE_INFO, 0, &request, static_cast<int>(files.size()), kRequestWaitMs)) return;
    // The files that could not be read are named; the rest are edited.
    if (!request.error.empty()) ShowMessageBox(request.error.c_str(), MB_OK | MB_ICONWARNING, nullptr);
    if (records.empty()) return;
    CMetadataDlg dialog(true, main_window.get());
    dialog.SetFiles(&records);
    dialog.DoModal();
}

}  // namespace LVCTRL
