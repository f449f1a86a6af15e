// Metadata edits, tag copies and tag queries as ExifTool argument lists.
#include "imagefile/metadata_writer.h"

#include <rapidjson/document.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <vector>

#include "imagefile/capture_time.h"
#include "imagefile/exiftool.h"
#include "imagefile/exiftool_protocol.h"
#include "imagefile/image_file.h"
#include "imagefile/library_settings.h"
#include "imagefile/metadata_edit.h"
#include "platform/shell/fs_path.h"
#include "utils/file_replace.h"
#include "utils/text_functions.h"

namespace ImageFile {

namespace {

constexpr unsigned kExcludeCopyright = 4;
constexpr unsigned kExcludeLocation = 8;

// One tag a field is written to: its ExifTool argument ("#[CSTR]-GROUP:TAG=", the value
// follows); for IPTC, the most bytes IPTC allows (per item of a list); whether it is an
// XMP text with language alternatives, of which a new text replaces only the default one
// (a removal removes all).
struct FieldTag {
    const char* argument;
    size_t iptcLimit;
    bool languages;
};

// The tags of each text field, in the order of the edit set.
const std::vector<FieldTag> kFieldTags[MODIFY_ITEM_COUNT] = {
    {},
    {{"#[CSTR]-EXIF:XPAuthor=", 0, false}, {"#[CSTR]-EXIF:Artist=", 0, false},
     {"#[CSTR]-IPTC:By-line=", 32, false}, {"#[CSTR]-XMP-dc:Creator=", 0, false}},
    {{"#[CSTR]-EXIF:Copyright=", 0, false}, {"#[CSTR]-IPTC:CopyrightNotice=", 128, false},
     {"#[CSTR]-XMP-dc:Rights=", 0, true}},
    {{"#[CSTR]-EXIF:XPTitle=", 0, false}, {"#[CSTR]-EXIF:DocumentName=", 0, false},
     {"#[CSTR]-IPTC:ObjectName=", 64, false}, {"#[CSTR]-XMP-dc:Title=", 0, true}},
    {{"#[CSTR]-IPTC:Headline=", 256, false}, {"#[CSTR]-XMP-photoshop:Headline=", 0, false}},
    {{"#[CSTR]-EXIF:XPSubject=", 0, false}, {"#[CSTR]-EXIF:ImageDescription=", 0, false},
     {"#[CSTR]-IPTC:Caption-Abstract=", 2000, false}, {"#[CSTR]-XMP-dc:Description=", 0, true}},
    {{"#[CSTR]-IPTC:Country-PrimaryLocationName=", 64, false}, {"#[CSTR]-XMP-photoshop:Country=", 0, false}},
    {{"#[CSTR]-IPTC:Province-State=", 32, false}, {"#[CSTR]-XMP-photoshop:State=", 0, false}},
    {{"#[CSTR]-IPTC:City=", 32, false}, {"#[CSTR]-XMP-photoshop:City=", 0, false}},
    {{"#[CSTR]-IPTC:Sub-location=", 32, false}, {"#[CSTR]-XMP-iptcCore:Location=", 0, false}},
    {{"#[CSTR]-EXIF:XPKeywords=", 0, false}, {"#[CSTR]-IPTC:Keywords=", 64, false},
     {"#[CSTR]-XMP-dc:Subject=", 0, false}},
    {{"#[CSTR]-EXIF:XPComment=", 0, false}, {"#[CSTR]-EXIF:UserComment=", 0, false}},
};

// The IPTC and XMP tags that the exclusion bits remove.
const char* const kLocationTags[] = {"IPTC:City", "IPTC:Sub-location", "IPTC:Province-State",
                                     "IPTC:Country-PrimaryLocationName", "XMP-photoshop:City",
                                     "XMP-iptcCore:Location", "XMP-photoshop:State", "XMP-photoshop:Country"};
const char* const kCopyrightTags[] = {"IPTC:By-line", "IPTC:CopyrightNotice", "XMP-dc:Creator", "XMP-dc:Rights"};

std::string Utf8(const wchar_t* text) {
    std::string out;
    WideToUtf8(text, out);
    return out;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool Run(const std::vector<std::string>& args, std::string* answer) {
    std::vector<const char*> pointers;
    pointers.reserve(args.size());
    for (const std::string& a : args) pointers.push_back(a.c_str());
    return ExecuteExifTool(static_cast<int>(pointers.size()), pointers.data(), answer);
}

// "GROUP:TAG" of an argument "[#[CSTR]]-GROUP:TAG=...".
std::string TagOf(const std::string& argument) {
    const size_t dash = argument.find('-');
    return argument.substr(dash + 1, argument.find('=') - dash - 1);
}

// The key ExifTool's JSON gives the tag with -G0: its family-0 group ("XMP-dc" is "XMP").
std::string Family(const std::string& tag) { return tag.substr(0, tag.find_first_of("-:")); }
std::string JsonKey(const std::string& tag) { return Family(tag) + tag.substr(tag.find(':')); }

// The text cut to at most `limit` bytes at a character boundary (and not between the
// two characters of a line break).
std::string CutUtf8(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    if (end > 0 && text[end - 1] == '\r') --end;
    return text.substr(0, end);
}

// An IPTC value within the IPTC limit: each ", "-separated item of a list, else the whole.
std::string IptcValue(const std::string& text, size_t limit, bool list, bool& cut) {
    std::string out;
    size_t begin = 0;
    for (;;) {
        const size_t end = list ? text.find(", ", begin) : std::string::npos;
        const std::string item = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        const std::string kept = CutUtf8(item, limit);
        cut = cut || kept.size() != item.size();
        out += kept;
        if (end == std::string::npos) return out;
        out += ", ";
        begin = end + 2;
    }
}

// The tags an edit is written to with a value (a removal is not checked), and how it
// was changed on the way.
struct WrittenItem {
    int index;
    std::vector<std::string> tags;  // "GROUP:TAG"
    bool iptcCut = false;
    bool iptcZoneAdded = false;
};

// The capture-time arguments of a changed capture time.
std::vector<std::string> CaptureTimeArguments(const METADATA_CAPTIME& time, const CapTimeModify& change) {
    const SYSTEMTIME& t = time.local;
    char date[32], clock[32];
    std::snprintf(date, sizeof(date), "%.4d:%.2d:%.2d", t.wYear, t.wMonth, t.wDay);
    std::snprintf(clock, sizeof(clock), "%.2d:%.2d:%.2d", t.wHour, t.wMinute, t.wSecond);
    std::string zone;
    if (time.hasZone) FormatTimeZone(zone, time.zone);
    std::string xmp;
    FormatCaptureTime(xmp, time);

    std::vector<std::string> args;
    args.push_back(std::string("-EXIF:DateTimeOriginal=") + date + " " + clock);
    if (time.hasZone) args.push_back("-EXIF:OffsetTimeOriginal=" + zone);
    if ((change.flags & CAPTIME_CHANGE_TIME) && change.setTime) args.push_back("-EXIF:SubSecTimeOriginal=");
    args.push_back("-XMP-photoshop:DateCreated=" + xmp);
    args.push_back(std::string("-IPTC:DateCreated=") + date);
    args.push_back(std::string("-IPTC:TimeCreated=") + clock + zone);
    return args;
}

// The same wall-clock time, and the same zone where both have one.
bool SameClock(const METADATA_CAPTIME& a, const METADATA_CAPTIME& b) {
    const SYSTEMTIME& x = a.local;
    const SYSTEMTIME& y = b.local;
    return x.wYear == y.wYear && x.wMonth == y.wMonth && x.wDay == y.wDay && x.wHour == y.wHour &&
           x.wMinute == y.wMinute && x.wSecond == y.wSecond && x.wMilliseconds == y.wMilliseconds &&
           (!a.hasZone || !b.hasZone || a.zone == b.zone);
}

// The creation dates (EXIF CreateDate, XMP xmp:CreateDate) that hold the capture time
// `before`: the camera wrote the moment of capture into both, and a correction of the
// one is a correction of the other. Their arguments with the corrected time `after`;
// none when ExifTool cannot read them.
std::vector<std::string> CreateDateArguments(const std::string& target, const METADATA_CAPTIME& before,
                                             const METADATA_CAPTIME& after, const CapTimeModify& change) {
    const std::vector<std::string> query = {"-j", "-G1", "-EXIF:CreateDate", "-EXIF:SubSecTimeDigitized",
                                            "-EXIF:OffsetTimeDigitized", "-XMP-xmp:CreateDate", target};
    std::string json;
    rapidjson::Document doc;
    if (!Run(query, &json) || doc.Parse(json.c_str()).HasParseError() || !doc.IsObject()) return {};
    const auto text = [&doc](const char* name) -> std::string {
        const auto it = doc.FindMember(name);
        if (it == doc.MemberEnd()) return {};
        if (it->value.IsString()) return it->value.GetString();
        // ExifTool gives a sub-second text of digits alone as a number.
        if (it->value.IsInt64()) return std::to_string(it->value.GetInt64());
        return {};
    };
    const SYSTEMTIME& t = after.local;
    char clock[48];
    std::snprintf(clock, sizeof(clock), "%.4d:%.2d:%.2d %.2d:%.2d:%.2d", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    std::vector<std::string> args;
    METADATA_CAPTIME exif{};
    const std::string exifDate = text("ExifIFD:CreateDate");
    if (ParseCaptureTimeParts(exif, exifDate.c_str(), text("ExifIFD:SubSecTimeDigitized").c_str(),
                              text("ExifIFD:OffsetTimeDigitized").c_str()) &&
        SameClock(exif, before)) {
        args.push_back(std::string("-EXIF:CreateDate=") + clock);
        if (after.hasZone && exif.hasZone) {
            std::string zone;
            FormatTimeZone(zone, after.zone);
            args.push_back("-EXIF:OffsetTimeDigitized=" + zone);
        }
        if ((change.flags & CAPTIME_CHANGE_TIME) && change.setTime) args.push_back("-EXIF:SubSecTimeDigitized=");
    }
    METADATA_CAPTIME xmp{};
    if (ParseCaptureTime(xmp, text("XMP-xmp:CreateDate").c_str()) && SameClock(xmp, before)) {
        std::string value;
        FormatCaptureTime(value, after);
        args.push_back("-XMP-xmp:CreateDate=" + value);
    }
    return args;
}

bool IsWritten(const MetadataModifyItems& items, int index, unsigned exclusions) {
    if ((exclusions & kExcludeLocation) && index >= MODIFY_COUNTRY && index <= MODIFY_LOCATION) return false;
    if ((exclusions & kExcludeCopyright) && (index == MODIFY_CREATORS || index == MODIFY_COPYRIGHT)) return false;
    return items[index] && items[index]->IsActive();
}

// The first call. IPTC is re-encoded as UTF-8 (its values read in their old encoding and
// written back) before UTF-8 texts go into it; the tags of the exclusions are removed.
// Everything else stays as it is. Empty when there is nothing to do.
std::vector<std::string> PrepareArguments(bool text_edit, bool iptc_text, unsigned exclusions,
                                          const std::string& target) {
    std::vector<std::string> args = {"-overwrite_original"};
    std::vector<std::string> removed;
    if (text_edit && (exclusions & kExcludeLocation))
        removed.insert(removed.end(), std::begin(kLocationTags), std::end(kLocationTags));
    if (text_edit && (exclusions & kExcludeCopyright))
        removed.insert(removed.end(), std::begin(kCopyrightTags), std::end(kCopyrightTags));
    if (iptc_text) {
        // -m: values written back as they were, also those longer than IPTC's limits,
        // which ExifTool would otherwise cut.
        args.insert(args.end(), {"-m", "-tagsFromFile", "@", "-IPTC:all"});
        for (const std::string& tag : removed)
            if (Family(tag) == "IPTC") args.push_back("--" + tag);
        args.push_back("-CodedCharacterSet=UTF8");
    }
    for (const std::string& tag : removed) args.push_back("-" + tag + "=");
    if (args.size() == 1) return {};
    args.push_back(target);
    return args;
}

// Reads back which of the written tags the file holds now and notes, per edit, the
// groups its format could not take, cuts and added zones. False when ExifTool fails.
bool CheckWrittenTags(const std::vector<WrittenItem>& written, const std::string& target,
                      METADATA_WRITE_REPORT& report) {
    std::vector<std::string> args = {"-j", "-a", "-G0"};
    for (const WrittenItem& item : written)
        for (const std::string& tag : item.tags) args.push_back("-" + tag);
    if (args.size() == 3) return true;
    args.push_back(target);
    std::string json;
    if (!Run(args, &json)) return false;
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    if (!doc.IsObject()) return false;

    for (const WrittenItem& item : written) {
        std::set<std::string> tried, held;
        for (const std::string& tag : item.tags) {
            tried.insert(Family(tag));
            if (doc.HasMember(JsonKey(tag).c_str())) held.insert(Family(tag));
        }
        auto note = [&](METADATA_WRITE_NOTE n) { report.notes.push_back({item.index, n}); };
        if (held.empty()) {
            note(WRITE_NOTE_NOT_WRITTEN);
            continue;
        }
        const std::pair<const char*, METADATA_WRITE_NOTE> families[] = {
            {"EXIF", WRITE_NOTE_NO_EXIF}, {"IPTC", WRITE_NOTE_NO_IPTC}, {"XMP", WRITE_NOTE_NO_XMP}};
        for (const auto& [family, missing] : families)
            if (tried.count(family) && !held.count(family)) note(missing);
        if (held.count("IPTC") && item.iptcCut) note(WRITE_NOTE_IPTC_CUT);
        if (held.count("IPTC") && item.iptcZoneAdded) note(WRITE_NOTE_IPTC_ZONE_ADDED);
    }
    return true;
}

}  // namespace

bool IsToolFile(const std::string& path, int access_mode) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           access(path.c_str(), access_mode) == 0;
}

const char* GetWriteNoteTextKey(METADATA_WRITE_NOTE note) {
    switch (note) {
        case WRITE_NOTE_NOT_WRITTEN:
            return "IDS_MSG_METADATA_FIELD_NOT_WRITTEN";
        case WRITE_NOTE_NO_EXIF:
            return "IDS_MSG_METADATA_FIELD_NO_EXIF";
        case WRITE_NOTE_NO_IPTC:
            return "IDS_MSG_METADATA_FIELD_NO_IPTC";
        case WRITE_NOTE_NO_XMP:
            return "IDS_MSG_METADATA_FIELD_NO_XMP";
        case WRITE_NOTE_IPTC_CUT:
            return "IDS_MSG_METADATA_FIELD_IPTC_CUT";
        case WRITE_NOTE_IPTC_ZONE_ADDED:
            return "IDS_MSG_METADATA_FIELD_IPTC_ZONE_ADDED";
    }
    return "IDS_MSG_UNKNOWN_ERROR";
}

int IMAGE_FILE_DATA::WriteMetadataModifications(const IMAGE_FILE_DATA& record,
                                                const MetadataModifyItems& items, unsigned exclusions,
                                                bool useTempCopy,
                                                const std::function<void(int, int)>& progress,
                                                METADATA_WRITE_REPORT* report) {
    METADATA_WRITE_REPORT notes;
    if (report) report->notes.clear();
    const std::string file = Utf8(record.path.c_str());
    if (!IsToolFile(file, R_OK | W_OK)) return ERR_FILE_ACCESS;
    bool any_active = false;
    for (const MetadataModifyItem* item : items) any_active = any_active || (item && item->IsActive());
    if (!any_active) return ERR_NONE;

    // Every caller works on a copy, so the file changes only once every call has
    // succeeded: never half-written, and with its owner, group, mode and links kept.
    const int total = useTempCopy ? 6 : 4;
    int step = 0;
    auto progressed = [&] {
        ++step;
        if (progress) progress(step, total);
    };
    FileReplacement replacement;
    if (!replacement.Begin(file, GetTempFolderUtf8(), kExifToolTempSuffix))
        return ERR_COMPONENT_NOT_CREATED;
    if (useTempCopy) progressed();
    const std::string& target = replacement.WorkingPath();  // absolute

    std::vector<WrittenItem> written;
    const std::vector<std::string> kSecondOptions = {"-overwrite_original", "-sep", ", "};
    std::vector<std::string> second = kSecondOptions;
    if (items[MODIFY_CAPTIME] && items[MODIFY_CAPTIME]->IsActive()) {
        const CapTimeModify& change = static_cast<const MetadataModifyCapTime*>(items[MODIFY_CAPTIME])->change;
        METADATA_CAPTIME before{};
        if (!GetCaptureTime(before, record)) return ERR_READ_METADATA;
        METADATA_CAPTIME time = before;
        if (!ApplyCapTimeModify(time, change)) return ERR_COMPONENT_NOT_CREATED;
        WrittenItem item{MODIFY_CAPTIME, {"EXIF:DateTimeOriginal", "XMP-photoshop:DateCreated", "IPTC:DateCreated"}};
        item.iptcZoneAdded = !time.hasZone;
        written.push_back(item);
        for (std::string& arg : CaptureTimeArguments(time, change)) second.push_back(std::move(arg));
        for (std::string& arg : CreateDateArguments(target, before, time, change)) second.push_back(std::move(arg));
    }
    progressed();

    bool iptc_text = false;
    for (int index = MODIFY_CREATORS; index < MODIFY_ITEM_COUNT; ++index) {
        if (!IsWritten(items, index, exclusions)) continue;
        const std::string text = Utf8(static_cast<const MetadataModifyString*>(items[index])->GetValueText());
        WrittenItem item{index, {}};
        for (const FieldTag& tag : kFieldTags[index]) {
            std::string value = text;
            if (tag.iptcLimit) value = IptcValue(text, tag.iptcLimit, items[index]->GetKind() != 0, item.iptcCut);
            std::string argument = tag.argument;
            if (tag.languages && !text.empty()) argument.insert(argument.size() - 1, "-x-default");
            second.push_back(argument + EscapeCString(value));
            if (!text.empty()) item.tags.push_back(TagOf(tag.argument));
            iptc_text = iptc_text || (tag.iptcLimit && !text.empty());
        }
        if (!item.tags.empty()) written.push_back(item);
    }
    // A call without a tag would only read the file, and ExifTool would report none
    // written: the first has nothing to rebuild or remove, the second nothing to write
    // when the exclusions took every edit.
    const bool write_second = second.size() > kSecondOptions.size();
    second.push_back(target);
    const std::vector<std::string> prepare = PrepareArguments(HasActiveTextEdit(items), iptc_text, exclusions, target);
    if (!prepare.empty() && !RunExifToolWrite(prepare)) return ERR_WRITE_METADATA;
    progressed();
    if (write_second && !RunExifToolWrite(second)) return ERR_WRITE_METADATA;
    if (!CheckWrittenTags(written, target, notes)) return ERR_WRITE_METADATA;
    progressed();

    if (!replacement.Commit()) return ERR_FILE_ACCESS;
    if (useTempCopy) progressed();
    if (report) *report = std::move(notes);
    return ERR_NONE;
}

// ExifTool's count lines say what became of the file; an error may come after a warning,
// where the driver's check does not look, or without an "Error:" at all (a -tagsFromFile
// source that is not there).
bool RunExifToolWrite(const std::vector<std::string>& args) {
    std::string answer;
    if (!Run(args, &answer)) return false;
    if (answer.find("weren't updated due to errors") != std::string::npos) return false;
    for (size_t line = 0; line != std::string::npos;) {
        if (IsErrorAnswer(answer.substr(line, 6))) return false;
        line = answer.find('\n', line);
        if (line != std::string::npos) ++line;
    }
    return answer.find("1 image files updated") != std::string::npos ||
           answer.find("1 image files unchanged") != std::string::npos;
}

bool CopyTagsWithExifTool(const wchar_t* source, const wchar_t* target, const char* const* tagArgs,
                          int count) {
    if (!source || !*source || !target || !*target) return false;
    // Paths go to ExifTool absolute: a relative one would be resolved in the tool's own
    // current folder, and one starting with '-' or naming "@" would be taken for an option.
    const std::string from = platform::AbsolutePath(Utf8(source)), to = platform::AbsolutePath(Utf8(target));
    if (!IsToolFile(from, R_OK) || !IsToolFile(to, R_OK | W_OK)) return false;

    std::vector<std::string> args = {"-overwrite_original", "-tagsFromFile", from};
    if (tagArgs) {
        for (int i = 0; i < count; ++i)
            if (tagArgs[i] && *tagArgs[i]) args.push_back(tagArgs[i]);
    } else {
        args.push_back("-all");
    }
    args.push_back(to);

    // Only a backup that this call made is ours to remove or restore; a file of that
    // name that was there before belongs to the user.
    const std::string backup = to + "_original";
    const bool backup_existed = FileExists(backup);
    std::string answer;
    Run(args, &answer);
    const bool made_backup = !backup_existed && FileExists(backup);
    if (answer.size() >= 21 && answer.find("1 image files updated") != std::string::npos) {
        if (made_backup) unlink(backup.c_str());
        return true;
    }
    if (made_backup) {
        unlink(to.c_str());
        rename(backup.c_str(), to.c_str());
    }
    return false;
}

bool QueryTagsJson(const wchar_t* path, const char* const* tags, int count, std::string& json) {
    if (!path || !*path || !tags) return false;
    const std::string file = platform::AbsolutePath(Utf8(path));
    if (!IsToolFile(file, R_OK)) return false;
    std::vector<std::string> args = {"-S", "-j", "-sep", ", "};
    for (int i = 0; i < count; ++i)
        if (tags[i] && *tags[i]) args.push_back(std::string("-") + tags[i]);
    if (args.size() == 4) return false;
    args.push_back(file);
    return Run(args, &json);
}

}  // namespace ImageFile
