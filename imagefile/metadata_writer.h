// Requests of the rest of the system turned into ExifTool argument lists: applying a
// metadata edit set to a file (IMAGE_FILE_DATA::WriteMetadataModifications, declared
// with the record), copying tags between files and querying tags as JSON.
#pragma once

#include <string>

namespace ImageFile {

// Copies tags from `source` into `target` in place: `tagArgs` are ExifTool's own tag
// arguments ("-TAG" copies, "--TAG" excludes; null or empty entries skipped), or
// "-all" when `tagArgs` is null. True when ExifTool reports one file updated.
bool CopyTagsWithExifTool(const wchar_t* source, const wchar_t* target, const char* const* tagArgs,
                          int count);

// ExifTool's JSON object of the file for the named tags (without the leading "-";
// null or empty names skipped); list values arrive as one text joined with ", ".
// False without running anything when the file is missing or no name is left.
bool QueryTagsJson(const wchar_t* path, const char* const* tags, int count, std::string& json);

}  // namespace ImageFile
