// settings.xml: the document form of the settings record (settings_record.h), and the
// file that holds it. The file is written scrambled through the landed atomic writer;
// it is read scrambled first, then as plain XML, so a hand-written plain file is accepted.
#pragma once

#include <tinyxml.h>

#include <memory>
#include <string>

#include "app/settings/settings_record.h"

namespace LVCTRL {

// Reads the launch, share and window keys present in root over the values in force. A
// saved window rectangle is fitted into the work area of the monitor nearest to it, and
// ignored when it does not touch that work area.
void ReadBaseSettings(const TiXmlElement* root, BaseSettings& base);
// Reads the editor keys present in root over the values in force (the defaults of a
// first start, or what ResetEditorSettings set), each on its own: a bad value leaves its
// key alone. Folders are taken only when they exist.
void ReadEditorSettings(const TiXmlElement* root, EditorSettings& editor);
// The whole document, in the order the keys are written.
std::unique_ptr<TiXmlElement> BuildSettingsDocument(const AppSettings& settings, const std::wstring& product,
                                                    const std::wstring& version);

// The editor's values before reading: the record's defaults, the last open folder (the
// pictures folder when it exists, else the desktop) and the save-file suffix.
void ResetEditorSettings(EditorSettings& editor, const std::wstring& picturesFolder,
                         const std::wstring& desktopFolder, const std::wstring& defaultSuffix);

enum class SettingsFileState {
    MISSING,  // no file: every default
    READ,
    DAMAGED,  // present but no document could be read: every default; the file was moved
              // to settings.xml.damaged, so the next write does not destroy it
};

// The start-up read: this launch's time (`now`, a local file time) and the launch 30 days
// before it, the default window place (the middle half of the primary screen), the file's
// keys, then one more launch. Editor values are reset first (ResetEditorSettings; on a
// primary screen whose work area is at most 900 pixels high the navigator starts folded).
SettingsFileState ReadSettingsFile(const std::wstring& path, AppSettings& settings, uint64_t now,
                                   const std::wstring& picturesFolder, const std::wstring& desktopFolder,
                                   const std::wstring& defaultSuffix);
// Writes the document scrambled; the old file is replaced only by a complete new one.
// False when it could not be written (a read-only folder): the settings of this run are lost.
bool WriteSettingsFile(const std::wstring& path, const AppSettings& settings, const std::wstring& product,
                       const std::wstring& version);

}  // namespace LVCTRL
