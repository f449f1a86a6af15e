// The three settings of the image-file library, written once by the application
// at start-up before any file operation and only read afterwards.
#pragma once

#include <string>

namespace ImageFile {

class IFConfigs;

// Kept only when the folder exists, is readable and writable and its path has at
// most 259 characters; otherwise the setting becomes empty.
void SetTempFolder(const wchar_t* folder);
const std::wstring& GetTempFolder();
// The same folder as the UTF-8 path the file operations take; empty when none is set.
std::string GetTempFolderUtf8();
// The temporary folder; throws the text "no temp folder" when none is set.
const std::wstring& RequireTempFolder();

// The Software tag text of saved files, cut to at most 99 bytes (whole characters);
// empty means no Software tag.
void SetSoftwareText(const char* text);
const std::string& GetSoftwareText();

// The camera configuration read by the raw bridge; not owned, may be null.
void SetCameraConfigs(const IFConfigs* configs);
const IFConfigs* GetCameraConfigs();

}  // namespace ImageFile
