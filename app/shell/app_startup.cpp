// Start-up and exit of the image-file library; see app_startup.h.
#include "app/shell/app_startup.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "imagefile/exiftool.h"
#include "imagefile/library_settings.h"
#include "utils/replace_journal.h"
#include "utils/text_functions.h"

namespace LVCTRL {

// Recovery gets the old journal before its path becomes the one in force. EmptyWorkFolders later
// reads that path through GetJournalPath to learn which files to spare, so it must run after this.
ReplacementRecovery StartSaveJournal(const AppFolders& folders) {
    std::string journal, temp;
    WideToUtf8(folders.journalFile, journal);
    WideToUtf8(folders.tempFolder, temp);
    const ReplacementRecovery counts = RecoverReplacements(journal, temp);
    replace_journal::SetJournalPath(journal);
    return counts;
}

void EmptyWorkFolders(const AppFolders& folders) {
    std::set<std::string> kept;
    replace_journal::ForEachAbandonedRecord(replace_journal::GetJournalPath(), [&](const replace_journal::Record& r) {
        kept.insert(r.path);
        // The companion is a suffix added to the recorded path: "/t/a.jpg" with the companion
        // ".bak" also spares "/t/a.jpg.bak".
        if (!r.companion.empty()) kept.insert(r.path + r.companion);
        return false;  // stays recorded for the next start
    });
    for (const std::wstring* folder : {&folders.tempFolder, &folders.cacheFolder}) {
        std::string root;
        WideToUtf8(*folder, root);
        std::error_code error;
        // Because an error code is passed, a folder that is missing or cannot be opened gives an
        // empty range, and the loop moves on to the next folder instead of throwing.
        for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
            const std::string path = entry.path().string();
            if (kept.count(path)) continue;
            std::error_code ignored;
            // is_directory follows links, so a link to a folder needs the second test. It takes
            // the remove branch, where the link goes and the folder it points to stays.
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
                std::wstring wide;
                Utf8ToWide(path, wide);
                DeleteFolderTree(wide.c_str(), true);
            } else {
                std::filesystem::remove(entry.path(), ignored);
            }
        }
    }
}

void InitImageFileLibrary(const AppFolders& folders, const ImageFile::IFConfigs* cameraConfigs,
                          const std::wstring& commandLine) {
    std::string software;
    WideToOem(kAppDisplayName, software);
    ImageFile::SetSoftwareText(software.c_str());
    ImageFile::SetTempFolder(folders.tempFolder.c_str());  // kept only when usable
    ImageFile::SetCameraConfigs(cameraConfigs);
    if (commandLine.find(L'|') == std::wstring::npos) ImageFile::ExifTool::Start();
}

void ExitImageFileLibrary() { ImageFile::ExifTool::Shutdown(); }

}  // namespace LVCTRL
