// What the application's start-up and exit do for the image-file library: its three
// settings and the ExifTool driver; and for every save of a user's file: the journal of
// working copies and backups.
#pragma once

#include <string>

#include "app/settings/app_paths.h"
#include "utils/file_replace.h"

namespace ImageFile {
class IFConfigs;
}

namespace LVCTRL {

// Right after the folders are set up, before the temporary folder is emptied (the
// backups wait there): puts back each file whose rewrite a crash or kill cut short,
// deletes the working copies and backups it left beside photos and in the temporary
// folder, then records every later one in the journal (folders.journalFile). Backups of
// files that are not there now (a drive not attached) stay recorded for a later start;
// emptying the temporary folder must spare them (they are counted in `kept`).
ReplacementRecovery StartSaveJournal(const AppFolders& folders);

// Right after StartSaveJournal, in a first instance only (and at exit after a completed
// start): deletes everything inside the temporary and cache folders, depth first, except
// the files the journal still records (the only copy of a photo whose rewrite could not
// be put back yet). The folders themselves stay; what cannot be deleted is skipped.
void EmptyWorkFolders(const AppFolders& folders);

// Before any file operation, in this order: the library's software text (the
// application's name), its temporary folder (the application's, when it exists and is
// readable and writable; else none) and its camera configuration (not owned, may be
// null); then starts the ExifTool driver unless `commandLine` holds a '|'.
void InitImageFileLibrary(const AppFolders& folders, const ImageFile::IFConfigs* cameraConfigs,
                          const std::wstring& commandLine);

// At exit: ends the ExifTool driver and its tool.
void ExitImageFileLibrary();

}  // namespace LVCTRL
