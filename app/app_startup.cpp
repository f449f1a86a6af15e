// Start-up and exit of the image-file library; see app_startup.h.
#include "app/app_startup.h"

#include "imagefile/exiftool.h"
#include "imagefile/library_settings.h"
#include "utils/replace_journal.h"
#include "utils/text_functions.h"

namespace LVCTRL {

// The recovery is handed both paths and runs before SetJournalPath is called, so this call sets
// the journal only once the recovery is over. The counts returned are the recovery's.
ReplacementRecovery StartSaveJournal(const AppFolders& folders) {
    std::string journal, temp;
    WideToUtf8(folders.journalFile, journal);
    WideToUtf8(folders.tempFolder, temp);
    const ReplacementRecovery counts = RecoverReplacements(journal, temp);
    replace_journal::SetJournalPath(journal);
    return counts;
}

void InitImageFileLibrary(const AppFolders& folders, const ImageFile::IFConfigs* cameraConfigs,
                          const std::wstring& commandLine) {
    std::string software;
    WideToOem(kAppDisplayName, software);
    ImageFile::SetSoftwareText(software.c_str());
    ImageFile::SetTempFolder(folders.tempFolder.c_str());  // kept only when usable
    ImageFile::SetCameraConfigs(cameraConfigs);
    // One '|' anywhere in the command line is enough to skip the start.
    if (commandLine.find(L'|') == std::wstring::npos) ImageFile::ExifTool::Start();
}

// Runs without asking whether InitImageFileLibrary started the driver or skipped it.
void ExitImageFileLibrary() { ImageFile::ExifTool::Shutdown(); }

}  // namespace LVCTRL
