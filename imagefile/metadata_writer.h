// Requests of the rest of the system turned into ExifTool argument lists: applying a
// metadata edit set to a file (IMAGE_FILE_DATA::WriteMetadataModifications, declared
// with the record), copying tags between files and querying tags as JSON.
#pragma once

#include <string>
#include <vector>

namespace ImageFile {

// How one edit came out where the file could not take it as asked. Only what went
// wrong is noted: an edit with no note was written in full to every tag it names.
enum METADATA_WRITE_NOTE : int {
    WRITE_NOTE_NOT_WRITTEN = 1,      // the file's format holds none of the field's tags
    WRITE_NOTE_NO_EXIF = 2,          // written, but not to EXIF: the format holds none
    WRITE_NOTE_NO_IPTC = 3,          // written, but not to IPTC: the format holds none
    WRITE_NOTE_NO_XMP = 4,           // written, but not to XMP: the format holds none
    WRITE_NOTE_IPTC_CUT = 5,         // the IPTC copy is cut to the length IPTC allows
    WRITE_NOTE_IPTC_ZONE_ADDED = 6,  // IPTC needs a time zone: the system's was added to
                                     // IPTC TimeCreated, the capture time has none
};

struct METADATA_WRITE_NOTE_ITEM {
    int index;  // slot of the edit set (METADATA_MODIFY_INDEX)
    METADATA_WRITE_NOTE note;

    bool operator==(const METADATA_WRITE_NOTE_ITEM& o) const { return index == o.index && note == o.note; }
};

// What WriteMetadataModifications could not write as asked, in slot order; empty when
// every edit was written in full (and after any failure).
struct METADATA_WRITE_REPORT {
    std::vector<METADATA_WRITE_NOTE_ITEM> notes;
};

// The dictionary key of a note's text.
const char* GetWriteNoteTextKey(METADATA_WRITE_NOTE note);

// The suffix of the file ExifTool writes beside a file it rewrites, before it renames
// it over that file.
constexpr char kExifToolTempSuffix[] = "_exiftool_tmp";

// True when `path` (UTF-8) names a regular file this process may access with
// `access_mode` (access(2) bits). ExifTool is given no other file: it would wait on a
// FIFO, read a device for ever and run through a folder.
bool IsToolFile(const std::string& path, int access_mode);

// Runs one ExifTool write of one file (`args`, the file last). True when ExifTool reports
// the file written, or left as it was because nothing in it had to change, and no error
// anywhere in its answer.
bool RunExifToolWrite(const std::vector<std::string>& args);

// Copies tags from `source` into `target` in place: `tagArgs` are ExifTool's own tag
// arguments ("-TAG" copies, "--TAG" excludes; null or empty entries skipped), or
// "-all" when `tagArgs` is null. True when ExifTool reports one file updated.
bool CopyTagsWithExifTool(const wchar_t* source, const wchar_t* target, const char* const* tagArgs,
                          int count);

// ExifTool's JSON object of the file for the named tags (without the leading "-";
// null or empty names skipped); list values arrive as one text joined with ", ".
// False without running anything when the file is missing or not a regular file
// (IsToolFile), or no name is left.
bool QueryTagsJson(const wchar_t* path, const char* const* tags, int count, std::string& json);

}  // namespace ImageFile
