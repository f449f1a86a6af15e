/*
 * Helpers between the window code, which uses wide paths, and the file system, which takes native
 * byte paths: whole-file reading and writing, PNG encoding, folder scanning and folder creation.
 * Each path is converted by Native just before a system call, and names read from a folder go back
 * through Wide. Failures come back as false or as empty text, without a reason. The folder
 * functions build on each other: the parent form calls the path form, which trims its input for
 * the recursive tree form.
 */
#include "ui/framework/file_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QWidget>
#include <cwctype>

#include "imagefile/image_file.h"
#include "platform/paint/gdiplus.h"
#include "platform/window/controls.h"
#include "platform/window/native_path.h"
#include "utils/atomic_file.h"
#include "utils/dictionary.h"

namespace {

std::string Native(const std::wstring& path) {
    const QByteArray bytes = platform::window::NativePathFromWide(path);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::wstring Wide(const char* name) { return platform::window::WideFromNativePath(QByteArray(name)); }

bool IsFolder(const std::wstring& path) {
    struct stat st{};
    return stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::wstring GetFileErrorText(int code, bool reading) {
    const char* key = ImageFile::GetErrorTextKey(code, reading);
    if (!key) return L"";
    // Widens the key character by character, which is right for plain ASCII keys.
    const std::wstring wide_key(key, key + std::strlen(key));
    const wchar_t* text = localization::dictionary::LookupText(wide_key.c_str());
    return text ? text : L"";
}

// Empty data is refused, so this cannot create an empty file.
bool WriteFileMapped(const void* data, uint32_t size, const wchar_t* path) {
    if (!data || size == 0 || !path) return false;
    return WriteFileAtomically(Native(path), data, size);
}

// The size must equal the file's length exactly; otherwise the call fails before a byte is read. A
// failure during reading can leave the buffer partly filled.
bool ReadWholeFile(void* buffer, int32_t size, const wchar_t* path) {
    if (!buffer || size < 0 || !path) return false;
    const int fd = open(Native(path).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == size;
    // One read may deliver less than asked: a 100-byte file can arrive as 60 and then 40 bytes. A
    // result of 0 before the end means the file has become shorter, and counts as failure. With
    // size 0 the loop is not entered and an empty file succeeds.
    for (int32_t done = 0; ok && done < size;) {
        const ssize_t n = read(fd, static_cast<char*>(buffer) + done, static_cast<size_t>(size - done));
        if (n <= 0) ok = false;
        else done += static_cast<int32_t>(n);
    }
    close(fd);
    return ok;
}

// Takes only images with one byte per channel and 3 or 4 channels. The output is cleared first, so
// a refused image leaves it empty.
bool EncodeImageAsPng(const CImageDataInfo& image, std::vector<uint8_t>& png) {
    png.clear();
    if (!image.IsValid(true) || image.bytes_per_channel != 1 || (image.channels != 3 && image.channels != 4))
        return false;
    // Wraps the image's own pixels without a copy, so the image must keep them until the encoding
    // is done.
    Gdiplus::Bitmap bitmap(image.width, image.height, image.stride,
                           image.channels == 3 ? Gdiplus::PixelFormat24bppRGB : Gdiplus::PixelFormat32bppARGB,
                           image.GetPixels());
    return bitmap.GetLastStatus() == Gdiplus::Ok && bitmap.EncodePng(png) == Gdiplus::Ok && !png.empty();
}

// The image is encoded completely in memory before the file is touched, so an encoding failure
// leaves an existing file as it was.
bool SaveImageAsPng(const CImageDataInfo& image, const wchar_t* path) {
    std::vector<uint8_t> png;
    return path && EncodeImageAsPng(image, png) && WriteFileAtomically(Native(path), png.data(), png.size());
}

// An edit control keeps its input method, and the walk does not go below it.
void DisableImeForWndTree(CWnd* wnd, bool with_descendants) {
    if (!wnd || !wnd->m_hWnd || dynamic_cast<CEdit*>(wnd)) return;
    wnd->GetWidget()->setAttribute(Qt::WA_InputMethodEnabled, false);
    if (!with_descendants) return;
    for (CWnd* child : wnd->GetChildren()) DisableImeForWndTree(child, true);
}

// The folder must end in a slash, because names are appended to it directly. Results are added to
// found without clearing it. Extensions must be lower case with the dot; an empty list accepts
// every regular file that is not hidden.
void ScanFolder(const std::wstring& folder, const std::vector<std::wstring>& extensions,
                std::vector<std::wstring>& found, bool with_subfolders) {
    if (folder.empty() || folder.back() != L'/') return;
    const std::string native = Native(folder);
    // Subfolders are gathered and visited after closedir, so only one folder is open at a time
    // however deep the tree is. A folder's own files therefore come before those of its
    // subfolders.
    std::vector<std::wstring> subfolders;
    if (DIR* dir = opendir(native.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.empty() || name[0] == '.') continue;  // hidden, and "." and ".."
            struct stat st{};
            const std::string full = native + name;
            if (lstat(full.c_str(), &st) != 0) continue;
            // Linked folders are not walked into (they can loop); linked files count.
            if (S_ISDIR(st.st_mode)) {
                subfolders.push_back(folder + Wide(name.c_str()) + L"/");
                continue;
            }
            // Replaces the link's own record with that of its target. A dangling link fails here,
            // and a link to a folder is dropped by the regular-file test below.
            if (S_ISLNK(st.st_mode) && stat(full.c_str(), &st) != 0) continue;
            // Only files that hold bytes: opening a FIFO, socket or device could block
            // or have effects.
            if (!S_ISREG(st.st_mode)) continue;
            const std::wstring wide = Wide(name.c_str());
            if (!extensions.empty()) {
                // The last dot counts: "a.b.JPG" is compared as ".jpg". With a list given, a name
                // without a dot is left out.
                const size_t dot = wide.rfind(L'.');
                if (dot == std::wstring::npos) continue;
                std::wstring ext = wide.substr(dot);
                for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
                if (std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) continue;
            }
            found.push_back(folder + wide);
        }
        closedir(dir);
    }
    if (!with_subfolders) return;
    for (const std::wstring& sub : subfolders) ScanFolder(sub, extensions, found, true);
}

// Makes missing parents first. For "/a/b/c" with only "/a" present, the calls go down to "/a",
// which ends the recursion, and then "/a/b" and "/a/b/c" are made in turn. A slash at position 0
// also ends it, as the root needs no making.
bool CreateFolderTree(const std::wstring& path_in) {
    if (IsFolder(path_in)) return true;
    std::wstring path = path_in;
    while (path.size() > 1 && path.back() == L'/') path.pop_back();
    const size_t slash = path.rfind(L'/');
    if (slash != std::wstring::npos && slash > 0 && !CreateFolderTree(path.substr(0, slash))) return false;
    // The result is ignored because the check below decides: a folder that another process made in
    // the meantime counts as success. The process's umask reduces the mode.
    mkdir(Native(path).c_str(), 0777);
    return IsFolder(path);
}

bool CreateFolderPath(const wchar_t* path) {
    if (!path || !*path) return false;
    std::wstring p = path;
    if (p == L"/") return IsFolder(p);
    if (p.size() < 2) return false;
    while (p.size() > 1 && p.back() == L'/') p.pop_back();
    return CreateFolderTree(p);
}

bool CreateParentFolder(const wchar_t* path) {
    if (!path) return false;
    const std::wstring p = path;
    if (p.size() <= 1) return false;
    const size_t slash = p.rfind(L'/');
    if (slash == std::wstring::npos) return CreateFolderPath(p.c_str());
    // For "/x.png" the slash is at 0 and the parent is the root itself, which an empty substring
    // would not name. The temporary string lives until the call has returned.
    return CreateFolderPath(slash == 0 ? L"/" : p.substr(0, slash).c_str());
}

// Keeps ASCII letters and digits only; accented letters, spaces and punctuation go, so "Été
// 2024_a" becomes "t2024a".
void KeepAlphanumeric(std::wstring& text) {
    std::erase_if(text, [](wchar_t c) {
        return !((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'));
    });
}
