// Metadata edits, tag copies and tag queries as ExifTool argument lists.
#include "imagefile/metadata_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imagefile/capture_time.h"
#include "imagefile/exiftool.h"
#include "imagefile/exiftool_protocol.h"
#include "imagefile/image_file.h"
#include "imagefile/metadata_edit.h"
#include "utils/text_functions.h"

namespace ImageFile {

namespace {

constexpr unsigned kExcludeCopyright = 4;
constexpr unsigned kExcludeLocation = 8;

// The ExifTool arguments of each text field, in the order of the edit set.
const std::vector<const char*> kFieldArguments[MODIFY_ITEM_COUNT] = {
    {},
    {"#[CSTR]-EXIF:XPAuthor=", "#[CSTR]-EXIF:Artist=", "#[CSTR]-IPTC:By-line=", "#[CSTR]-XMP-dc:Creator="},
    {"#[CSTR]-EXIF:Copyright=", "#[CSTR]-IPTC:CopyrightNotice=", "#[CSTR]-XMP-dc:Rights="},
    {"#[CSTR]-EXIF:XPTitle=", "#[CSTR]-EXIF:DocumentName=", "#[CSTR]-IPTC:ObjectName=", "#[CSTR]-XMP-dc:Title="},
    {"#[CSTR]-IPTC:Headline=", "#[CSTR]-XMP-photoshop:Headline="},
    {"#[CSTR]-EXIF:XPSubject=", "#[CSTR]-EXIF:ImageDescription=", "#[CSTR]-IPTC:Caption-Abstract=",
     "#[CSTR]-XMP-dc:Description="},
    {"#[CSTR]-IPTC:Country-PrimaryLocationName=", "#[CSTR]-XMP-photoshop:Country="},
    {"#[CSTR]-IPTC:Province-State=", "#[CSTR]-XMP-photoshop:State="},
    {"#[CSTR]-IPTC:City=", "#[CSTR]-XMP-photoshop:City="},
    {"#[CSTR]-IPTC:Sub-location=", "#[CSTR]-XMP-iptcCore:Location="},
    {"#[CSTR]-EXIF:XPKeywords=", "#[CSTR]-IPTC:Keywords=", "#[CSTR]-XMP-dc:Subject="},
    {"#[CSTR]-EXIF:XPComment=", "#[CSTR]-EXIF:UserComment="},
};

// Tags copied back from the file itself when IPTC and XMP are rebuilt.
const char* const kKeptTags[] = {"-IPTC:ObjectName", "-IPTC:Keywords", "-IPTC:Headline",
                                 "-IPTC:Caption-Abstract", "-XMP-dc:Title", "-XMP-dc:Subject",
                                 "-XMP-photoshop:Headline", "-XMP-dc:Description"};
const char* const kKeptLocationTags[] = {"-IPTC:City", "-IPTC:Sub-location", "-IPTC:Province-State",
                                         "-IPTC:Country-PrimaryLocationName", "-XMP-photoshop:City",
                                         "-XMP-iptcCore:Location", "-XMP-photoshop:State",
                                         "-XMP-photoshop:Country"};
const char* const kKeptCopyrightTags[] = {"-IPTC:By-line", "-IPTC:CopyrightNotice", "-XMP-dc:Creator",
                                          "-XMP-dc:Rights"};

std::string Utf8(const wchar_t* text) {
    std::string out;
    WideToUtf8(text, out);
    return out;
}

// Paths go to ExifTool absolute: a relative one would be resolved in the tool's own
// current folder, and one starting with '-' or naming "@" would be taken for an option.
std::string PathArgument(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string cwd(PATH_MAX, '\0');
    if (!getcwd(cwd.data(), cwd.size())) return "./" + path;
    cwd.resize(std::strlen(cwd.c_str()));
    return (cwd == "/" ? cwd : cwd + "/") + path;
}

bool IsFile(const std::string& path, int access_mode) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           access(path.c_str(), access_mode) == 0;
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

// A write went through only when ExifTool reports no error anywhere in its answer: a
// warning printed first hides an "Error:" line from the driver's check.
bool RunWrite(const std::vector<std::string>& args) {
    std::string answer;
    if (!Run(args, &answer)) return false;
    if (answer.find("weren't updated due to errors") != std::string::npos) return false;
    for (size_t line = 0; line != std::string::npos;) {
        if (IsErrorAnswer(answer.substr(line, 6))) return false;
        line = answer.find('\n', line);
        if (line != std::string::npos) ++line;
    }
    return true;
}

// A private copy of a file beside it, with the same extension, that replaces the file
// by a rename, or disappears.
class WorkingCopy {
public:
    ~WorkingCopy() {
        if (!path_.empty()) {
            unlink(path_.c_str());
            unlink((path_ + "_exiftool_tmp").c_str());  // left when the tool was stopped mid-write
        }
    }

    bool Create(const std::string& file) {
        char* real = realpath(file.c_str(), nullptr);
        if (!real) return false;
        original_ = real;
        free(real);
        struct stat st;
        if (stat(original_.c_str(), &st) != 0) return false;
        mode_ = st.st_mode & 07777;

        const size_t slash = original_.rfind('/');
        const std::string name = original_.substr(slash + 1);
        const size_t dot = name.rfind('.');
        const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
        std::string pattern = original_.substr(0, slash + 1) + ".lumivue-XXXXXX" + extension;
        const int fd = mkostemps(pattern.data(), static_cast<int>(extension.size()), O_CLOEXEC);
        if (fd < 0) return false;
        path_ = pattern;
        const bool copied = CopyInto(fd);
        return close(fd) == 0 && copied;
    }

    const std::string& path() const { return path_; }

    bool ReplaceOriginal() {
        const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool flushed = fsync(fd) == 0;
        close(fd);
        if (!flushed || chmod(path_.c_str(), mode_) != 0 || rename(path_.c_str(), original_.c_str()) != 0)
            return false;
        path_.clear();
        return true;
    }

private:
    bool CopyInto(int out) {
        const int in = open(original_.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) return false;
        std::vector<char> buffer(1 << 20);
        bool ok = true;
        for (;;) {
            const ssize_t n = read(in, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            for (ssize_t done = 0; ok && done < n;) {
                const ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
                if (w < 0 && errno == EINTR) continue;
                ok = w > 0;
                done += w > 0 ? w : 0;
            }
            if (!ok) break;
        }
        close(in);
        return ok;
    }

    std::string original_;
    std::string path_;
    mode_t mode_ = 0600;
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

bool IsWritten(const MetadataModifyItems& items, int index, unsigned exclusions) {
    if ((exclusions & kExcludeLocation) && index >= MODIFY_COUNTRY && index <= MODIFY_LOCATION) return false;
    if ((exclusions & kExcludeCopyright) && (index == MODIFY_CREATORS || index == MODIFY_COPYRIGHT)) return false;
    return items[index] && items[index]->IsActive();
}

}  // namespace

int IMAGE_FILE_DATA::WriteMetadataModifications(const IMAGE_FILE_DATA& record,
                                                const MetadataModifyItems& items, unsigned exclusions,
                                                bool useTempCopy,
                                                const std::function<void(int, int)>& progress) {
    const std::string file = Utf8(record.path.c_str());
    if (!IsFile(file, R_OK | W_OK)) return ERR_FILE_ACCESS;
    bool any_active = false;
    for (const MetadataModifyItem* item : items) any_active = any_active || (item && item->IsActive());
    if (!any_active) return ERR_NONE;

    // Every caller works on a copy beside the file, so the file changes only by one
    // rename once every call has succeeded: never half-written, never truncated.
    const int total = useTempCopy ? 6 : 4;
    int step = 0;
    auto report = [&] {
        ++step;
        if (progress) progress(step, total);
    };
    WorkingCopy copy;
    if (!copy.Create(file)) return ERR_COMPONENT_NOT_CREATED;
    if (useTempCopy) report();
    const std::string target = PathArgument(copy.path());

    std::vector<std::string> second = {"-overwrite_original", "-sep", ", "};
    if (items[MODIFY_CAPTIME] && items[MODIFY_CAPTIME]->IsActive()) {
        const CapTimeModify& change = static_cast<const MetadataModifyCapTime*>(items[MODIFY_CAPTIME])->change;
        METADATA_CAPTIME time{};
        if (!GetCaptureTime(time, record)) return ERR_READ_METADATA;
        if (!ApplyCapTimeModify(time, change)) return ERR_COMPONENT_NOT_CREATED;
        for (std::string& arg : CaptureTimeArguments(time, change)) second.push_back(std::move(arg));
    }
    report();

    std::vector<std::string> first = {"-overwrite_original"};
    if (HasActiveTextEdit(items)) {
        first.insert(first.end(), {"-IPTC:all=", "-CodedCharacterSet=UTF8", "-XMP:all=", "-tagsFromFile", "@"});
        first.insert(first.end(), std::begin(kKeptTags), std::end(kKeptTags));
        if (!(exclusions & kExcludeLocation))
            first.insert(first.end(), std::begin(kKeptLocationTags), std::end(kKeptLocationTags));
        if (!(exclusions & kExcludeCopyright))
            first.insert(first.end(), std::begin(kKeptCopyrightTags), std::end(kKeptCopyrightTags));
    }
    first.push_back(target);
    if (!RunWrite(first)) return ERR_WRITE_METADATA;
    report();

    for (int index = MODIFY_CREATORS; index < MODIFY_ITEM_COUNT; ++index) {
        if (!IsWritten(items, index, exclusions)) continue;
        const std::string value =
            EscapeCString(Utf8(static_cast<const MetadataModifyString*>(items[index])->GetValueText()));
        for (const char* arg : kFieldArguments[index]) second.push_back(arg + value);
    }
    second.push_back(target);
    if (!RunWrite(second)) return ERR_WRITE_METADATA;
    report();

    if (!copy.ReplaceOriginal()) return ERR_FILE_ACCESS;
    if (useTempCopy) report();
    return ERR_NONE;
}

bool CopyTagsWithExifTool(const wchar_t* source, const wchar_t* target, const char* const* tagArgs,
                          int count) {
    if (!source || !target) return false;
    const std::string from = Utf8(source), to = Utf8(target);
    if (!IsFile(from, R_OK) || !IsFile(to, R_OK | W_OK)) return false;

    std::vector<std::string> args = {"-overwrite_original", "-tagsFromFile", PathArgument(from)};
    if (tagArgs) {
        for (int i = 0; i < count; ++i)
            if (tagArgs[i] && *tagArgs[i]) args.push_back(tagArgs[i]);
    } else {
        args.push_back("-all");
    }
    args.push_back(PathArgument(to));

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
    if (!path || !tags) return false;
    const std::string file = Utf8(path);
    if (!FileExists(file)) return false;
    std::vector<std::string> args = {"-S", "-j", "-sep", ", "};
    for (int i = 0; i < count; ++i)
        if (tags[i] && *tags[i]) args.push_back(std::string("-") + tags[i]);
    if (args.size() == 4) return false;
    args.push_back(PathArgument(file));
    return Run(args, &json);
}

}  // namespace ImageFile
