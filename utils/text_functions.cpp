/*
 * Converts text between wide strings and UTF-8, splits and replaces strings, and creates, copies
 * and deletes files. The file helpers take wide paths, turn them into UTF-8 bytes through
 * PathToUtf8 and work on those with POSIX calls. MakeRandomFileName and CopyFileChunked are thin
 * fronts for namesakes that also take a callback, which supplies the numbers or watches the
 * chunks. DeleteFolderTree settles what the path itself is, then hands an open descriptor to the
 * recursive EmptyFolder. No state is kept between calls.
 */
#include "utils/text_functions.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/text_bytes.h"
#include "utils/atomic_file.h"
#include "utils/text_functions_detail.h"

namespace {

// Drops the result of WideToUtf8: a null path simply gives an empty string, so callers that must
// tell null apart test for it first.
std::string PathToUtf8(const wchar_t* path) {
    std::string out;
    WideToUtf8(path, out);
    return out;
}

// stat follows symbolic links, so a link to a folder counts as a folder; DeleteFolderTree uses
// this to learn where a link leads.
bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Empties the open folder dirFd, depth first, never following a symbolic link.
void EmptyFolder(int dirFd) {
    // closedir also closes the descriptor given to fdopendir, so the listing gets a duplicate and
    // dirFd stays usable for the calls below.
    int listFd = dup(dirFd);
    if (listFd < 0) return;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return;
    }
    // The names are collected before anything is deleted, so the folder does not change under
    // readdir, and the listing is closed before the recursion opens further descriptors.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    closedir(dir);

    for (const std::string& name : names) {
        struct stat st;
        // Without following links, a link to a folder is not S_ISDIR and lands in the plain
        // unlinkat branch, which removes the link alone.
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW repeats the link test at the moment of opening: if the entry became a
            // link after fstatat, the open fails and its target is not emptied.
            int sub = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                EmptyFolder(sub);
                close(sub);
            }
            // Fails while the subfolder still holds an entry that could not be deleted; the loop
            // then goes on with the next name.
            unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(dirFd, name.c_str(), 0);
        }
    }
}

}  // namespace

int WideToUtf8(const wchar_t* source, std::string& out) {
    out.clear();
    if (!source) return -1;
    platform::AppendBytesFromWide(out, source, wcslen(source));
    return static_cast<int>(out.size()) + 1;
}

int Utf8ToWide(const char* source, std::wstring& out) {
    out.clear();
    if (!source) return -1;
    platform::AppendWideFromBytes(out, source, strlen(source));
    return static_cast<int>(out.size()) + 1;
}

std::wstring DisplayText(const std::wstring& text) {
    std::wstring shown = text;
    // One character replaces one character, so length and positions stay the same. The original
    // byte is lost, so the result must not be used as a path.
    for (wchar_t& c : shown)
        if (platform::IsEscapedByte(static_cast<char32_t>(c))) c = static_cast<wchar_t>(platform::kReplacementCharacter);
    return shown;
}

int WideToOem(const wchar_t* source, std::string& out) { return WideToUtf8(source, out); }

int AnsiToWide(const char* source, std::wstring& out) { return Utf8ToWide(source, out); }

int ReplaceAllA(std::string& text, const char* find, const char* replacement) {
    // An empty find would match at every position and the loop below would not end.
    if (text.empty() || !find || !replacement || !*find) return 0;
    // Copies, because find or replacement may point into text, whose buffer changes with each
    // replace.
    const std::string what(find), with(replacement);
    int count = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos)) {
        text.replace(pos, what.size(), with);
        // Steps over the inserted text: replacing "a" by "aa" in "aba" gives "aabaa" and a count
        // of 2, without matching its own insertions.
        pos += with.size();
        ++count;
    }
    return count;
}

int SplitStringAtDash(std::vector<std::string>& list, const char* text) {
    list.clear();
    if (!text) return 0;
    std::string piece;
    for (const char* p = text;; ++p) {
        // The terminator closes a piece just as a dash does, so the last one is not lost: "a--b-"
        // gives "a" and "b".
        if (*p == '-' || *p == '\0') {
            if (!piece.empty()) list.push_back(std::move(piece));
            // A moved-from string has no guaranteed content, so it is emptied before the next
            // piece.
            piece.clear();
            if (*p == '\0') break;
        } else {
            piece += *p;
        }
    }
    return static_cast<int>(list.size());
}

int SplitString(std::vector<std::wstring>& list, const wchar_t* text, const wchar_t* separator) {
    list.clear();
    if (!text) return 0;
    const std::wstring whole(text);
    const std::wstring sep(separator ? separator : L"");
    if (sep.empty()) {
        if (!whole.empty()) list.push_back(whole);
        return static_cast<int>(list.size());
    }
    size_t start = 0;
    // start may equal the size when the text ends in a separator; the search then finds nothing
    // and no piece is added. "a;;b" cut at ";" takes starts 0, 2 and 3 and gives "a" and "b".
    while (start <= whole.size()) {
        size_t next = whole.find(sep, start);
        size_t end = next == std::wstring::npos ? whole.size() : next;
        if (end > start) list.push_back(whole.substr(start, end - start));
        if (next == std::wstring::npos) break;
        start = next + sep.size();
    }
    return static_cast<int>(list.size());
}

namespace text_functions_detail {

bool DrawFromSystem(unsigned& number) {
    uint16_t bits = 0;
    ssize_t got;
    do {
        got = getrandom(&bits, sizeof(bits), 0);
    } while (got < 0 && errno == EINTR);
    // Keeping the low 15 of 16 random bits makes each number from 0 to 32767 equally likely.
    number = bits & 0x7FFFu;
    return got == static_cast<ssize_t>(sizeof(bits));
}

bool MakeRandomFileName(std::wstring& path, const wchar_t* folder, const wchar_t* suffix,
                        const std::function<bool(unsigned&)>& draw) {
    if (!folder || !*folder || !IsDirectory(PathToUtf8(folder))) return false;
    std::wstring base(folder);
    if (base.back() != L'/') base += L'/';
    // Enough draws to find one of a few free names among 32768; a folder that holds
    // (nearly) all of them gives up instead of spinning.
    for (int attempt = 0; attempt < kRandomNameAttempts; ++attempt) {
        unsigned number = 0;
        if (!draw(number)) return false;
        std::wstring candidate = base + std::to_wstring(number);
        if (suffix) candidate += suffix;
        // Created exclusively: a name another thread or process took in the meantime,
        // or a planted link, is never handed out.
        const int fd = open(PathToUtf8(candidate.c_str()).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Only the descriptor is closed; the empty file stays behind to hold the name, and
        // removing it is up to the caller.
        if (fd >= 0) {
            close(fd);
            path = std::move(candidate);
            return true;
        }
        // Only a taken name is worth another draw; an error such as a missing write permission
        // would come back for the other numbers too.
        if (errno != EEXIST) return false;
    }
    return false;
}

bool CopyFileChunked(const wchar_t* source, const wchar_t* target, bool overwrite,
                     const std::function<void(size_t)>& onChunk) {
    if (!source || !target) return false;
    const std::string from = PathToUtf8(source), to = PathToUtf8(target);
    if (from.empty() || to.empty() || access(from.c_str(), R_OK) != 0) return false;
    struct stat st;
    // lstat also sees a link whose target is missing, so such a link counts as an existing target.
    if (!overwrite && lstat(to.c_str(), &st) == 0) return false;

    FILE* in = fopen(from.c_str(), "rb");
    if (!in) return false;
    // fopen can open a folder for reading on Linux, so folders are refused here. From here on st
    // describes the source, not the target.
    bool ok = fstat(fileno(in), &st) == 0 && !S_ISDIR(st.st_mode);
    AtomicFileWriter out;
    ok = ok && out.Open(to);
    if (ok) {
        // The buffer is no larger than the file needs: 1000 bytes get a 1000-byte buffer, 40 MiB
        // are read as 16, 16 and 8 MiB.
        size_t chunk = st.st_size < static_cast<off_t>(kCopyChunkSize) ? static_cast<size_t>(st.st_size)
                                                                       : kCopyChunkSize;
        // Files that report no length (pipes, /proc) are still read to their end.
        if (chunk == 0) chunk = 64 * 1024;
        std::vector<char> buffer(chunk);
        for (;;) {
            size_t got = fread(buffer.data(), 1, chunk, in);
            if (got > 0) {
                if (onChunk) onChunk(got);
                if (!out.Write(buffer.data(), got)) {
                    ok = false;
                    break;
                }
            }
            // A short read means end of file or an error, and ferror tells which. A file that
            // fills its last chunk exactly takes one more read of 0 bytes, which is not reported
            // to onChunk.
            if (got < chunk) {
                ok = !ferror(in);
                break;
            }
        }
    }
    fclose(in);
    // After any failure Commit is not reached.
    return ok && out.Commit(overwrite);
}

}  // namespace text_functions_detail

bool MakeRandomFileName(std::wstring& path, const wchar_t* folder, const wchar_t* suffix) {
    return text_functions_detail::MakeRandomFileName(path, folder, suffix, text_functions_detail::DrawFromSystem);
}

bool CopyFileChunked(const wchar_t* source, const wchar_t* target, bool overwrite) {
    return text_functions_detail::CopyFileChunked(source, target, overwrite, nullptr);
}

void DeleteFolderTree(const wchar_t* folder, bool removeFolder) {
    if (!folder || !*folder) return;
    const std::string path = PathToUtf8(folder);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISLNK(st.st_mode)) {
        // A link to a file, or to nothing, is left alone.
        if (!IsDirectory(path)) return;
        if (removeFolder) {
            unlink(path.c_str());
            return;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        return;
    }
    // With removeFolder the path was no link a moment ago, so O_NOFOLLOW refuses one put there
    // since. Without it a link to a folder is allowed and must be followed to empty that folder.
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (removeFolder ? O_NOFOLLOW : 0);
    int fd = open(path.c_str(), flags);
    if (fd < 0) return;
    EmptyFolder(fd);
    close(fd);
    if (removeFolder) rmdir(path.c_str());
}
