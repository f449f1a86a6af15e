// The file-information tokens of text watermarks ("{(FILE)}", "{(Y)}", "{(ISO)}", ...):
// the 36 values of one photo and their expansion. Values are outside text (metadata,
// file names): they are cleaned when filled (control characters dropped, long values
// cut) and expanded in one pass, never scanned again for tokens.
#pragma once

#include <string>

#include "imagefile/capture_time.h"
#include "imagefile/metadata_edit.h"
#include "platform/base/win_types.h"

namespace ImageFile {
struct IMAGE_FILE_DATA;
}

namespace WatermarkFrame {

constexpr int FILE_INFO_COUNT = 36;
// Longest value kept (characters); longer metadata texts are cut.
constexpr size_t kMaxFileInfoValue = 256;

struct FILE_INFO {
    std::wstring values[FILE_INFO_COUNT];
};

// The token of each value in table order; value 6 has a second token, "{(CREATOR)}".
extern const wchar_t* const kFileInfoTokens[FILE_INFO_COUNT];

// Name (without its last extension) and the name of the folder holding it; both empty
// for a path without '/' or ending with '/'.
void WFSplitFileNameAndFolder(std::wstring& name, std::wstring& folder, const std::wstring& path);
// Values 0-3 from the input and output paths; empty outputs get their placeholders.
void WFFileInfoSetFileNames(FILE_INFO& info, const std::wstring& input_path, const std::wstring* output_path);
// Values 11-28 from a date: the numbers by their formats, the month and weekday names and
// the AM/PM mark through the C library in the LC_TIME locale. `valid` false leaves them
// empty (they then read as the empty placeholder).
void WFFormatFileInfoDateTime(FILE_INFO& info, const SYSTEMTIME& date, bool valid);
// Values 29-31 from an offset in minutes east of UTC.
void WFFormatFileInfoTimeZone(FILE_INFO& info, int minutes);
// All 36 values from a record, the output path (may be null) and the pending edits (may be
// null); empty values become "<" + the text of IDS_WATERMARKEPANEL_EMPTY + ">".
void WFFillFileInfo(FILE_INFO& info, const ImageFile::IMAGE_FILE_DATA& record, const std::wstring* output_path,
                    const ImageFile::MetadataModifyItems* edits);
// Replaces every token in `text` by its value, left to right in one pass; a value is
// never scanned for tokens itself.
void WFExpandFileInfoTokens(std::wstring& text, const FILE_INFO& info);

}  // namespace WatermarkFrame
