/*
 * Keeps numbered stroke states on disk, each an image dump plus a map dump. Save writes both files
 * and then updates stored_, the list that Load consults before it opens anything; Load reads both
 * files into buffers of its own and touches the caller's image and map once both have proved good.
 * SetFolder drops the former states, and the private folder is made at the next save. There is no
 * locking here, so the caller must guard the image and map it passes in.
 */
#include "imageview/tools/liquify_strokes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/base/file_io.h"
#include "platform/shell/fs_path.h"
#include "platform/shell/xdg.h"
#include "utils/file_write_ops.h"

namespace LVCTRL::IMGWND_TOOL {

namespace {

constexpr char kPrefix[] = "liquify_stroke_";

bool IsWritableFolder(const std::string& folder) {
    struct stat st{};
    // Making an entry in a folder needs both write and search permission, hence W_OK and X_OK
    // together.
    return !folder.empty() && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           access(folder.c_str(), W_OK | X_OK) == 0;
}

// Opens a stroke file of ours for reading and checks that it holds exactly `bytes`.
StrokeFileError OpenExact(const std::string& path, uint64_t bytes, int* fd) {
    struct stat st{};
    *fd = platform::OpenRegularFile(path, O_RDONLY | O_NOFOLLOW, &st);
    if (*fd < 0) return StrokeFileError::Missing;
    // On a wrong size the descriptor is closed here while *fd keeps its number, so callers may use
    // fd only after None.
    if (uint64_t(st.st_size) != bytes) {
        close(*fd);
        return StrokeFileError::Size;
    }
    return StrokeFileError::None;
}

// read may deliver less than asked, so it is repeated from where it stopped, in pieces of at most
// 1 GiB. An interrupted call is tried again; a file that ends early (n == 0) counts as failure.
bool ReadAll(int fd, void* data, uint64_t size) {
    auto* p = static_cast<uint8_t*>(data);
    for (uint64_t done = 0; done < size;) {
        const ssize_t n = read(fd, p + done, size_t(std::min<uint64_t>(size - done, uint64_t(1) << 30)));
        if (n > 0) done += uint64_t(n);
        else if (!(n < 0 && errno == EINTR)) return false;
    }
    return true;
}

// The bytes a dump of the image takes; 0 when it has no pixels.
uint64_t ImageBytes(const CImageDataInfo& image) {
    if (!image.GetPixels() || image.stride <= 0 || image.height <= 0) return 0;
    // Widened before multiplying: a stride of 320000 and a height of 60000 make 19.2 billion
    // bytes, too many for an int.
    return uint64_t(image.stride) * uint64_t(image.height);
}

}  // namespace

StrokeFileError ReadLiquifyMapFile(const std::string& path, int pw, int ph, std::vector<LiquifyCell>& cells) {
    if (pw <= 0 || ph <= 0) return StrokeFileError::Geometry;
    // The cap that follows also bounds the byte count 8 * count to 2^43, well inside 64 bits.
    const uint64_t count = uint64_t(pw) * uint64_t(ph);
    // A map beyond what the address space can hold cannot be ours.
    if (count > (uint64_t(1) << 40)) return StrokeFileError::Geometry;
    int fd = -1;
    if (const StrokeFileError e = OpenExact(path, 8 * count, &fd); e != StrokeFileError::None) return e;
    std::vector<LiquifyCell> read_cells;
    try {
        read_cells.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        close(fd);
        return StrokeFileError::Memory;
    }
    static_assert(sizeof(LiquifyCell) == 8, "a cell is two 32-bit floats");
    const bool ok = ReadAll(fd, read_cells.data(), 8 * count);
    close(fd);
    if (!ok) return StrokeFileError::Read;
    // Every valid map value is a blend of cell positions, so it stays on the map; far-off
    // or non-numeric values would only reach the sampling as garbage.
    const float max_x = float(pw), max_y = float(ph);
    // Written as "not inside" because comparisons with NaN are false, so a NaN is refused too.
    // With pw = 100, x may run from -1 to 100.
    for (const LiquifyCell& c : read_cells)
        if (!(c.x >= -1.0f && c.x <= max_x && c.y >= -1.0f && c.y <= max_y)) return StrokeFileError::BadValue;
    cells.swap(read_cells);
    return StrokeFileError::None;
}

StrokeFileError ReadLiquifyImageFile(const std::string& path, uint64_t bytes, std::vector<uint8_t>& pixels) {
    if (bytes == 0 || bytes > (uint64_t(1) << 40)) return StrokeFileError::Geometry;
    int fd = -1;
    if (const StrokeFileError e = OpenExact(path, bytes, &fd); e != StrokeFileError::None) return e;
    std::vector<uint8_t> read_pixels;
    try {
        read_pixels.resize(size_t(bytes));
    } catch (const std::bad_alloc&) {
        close(fd);
        return StrokeFileError::Memory;
    }
    const bool ok = ReadAll(fd, read_pixels.data(), bytes);
    close(fd);
    if (!ok) return StrokeFileError::Read;
    pixels.swap(read_pixels);
    return StrokeFileError::None;
}

LiquifyStrokeFiles::~LiquifyStrokeFiles() {
    DeleteAll();
    // rmdir removes an empty folder only, so the files go first; a foreign file inside would keep
    // the folder in place.
    if (!private_.empty()) rmdir(private_.c_str());
}

void LiquifyStrokeFiles::SetFolder(const char* folder) {
    const std::string given = folder ? folder : "";
    // Trailing slashes are cut so that "/a/b/" and "/a/b" compare equal to base_ below; a lone "/"
    // stays.
    std::string base = given;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (!IsWritableFolder(base)) {
        base = platform::XdgCacheHome() + "/ZN Lumivue";
        platform::CreateFolderTree(base);
    }
    if (base == base_ && !private_.empty()) {
        DeleteAll();
        return;
    }
    // Must come before private_ is cleared, since DeleteAll finds the files through it.
    DeleteAll();
    if (!private_.empty()) rmdir(private_.c_str());
    private_.clear();
    base_ = base;
}

bool LiquifyStrokeFiles::EnsurePrivateFolder() {
    if (!private_.empty()) return true;
    if (base_.empty()) SetFolder(nullptr);
    // mkdtemp replaces the X's in place, so it needs this writable string. private_ is set after
    // success only, so a failed attempt is repeated at the next save.
    std::string name = base_ + "/liquify-XXXXXX";
    if (!mkdtemp(name.data())) return false;  // mode 0700
    private_ = name;
    return true;
}

std::string LiquifyStrokeFiles::PathOf(int number, bool map) const {
    return private_ + "/" + kPrefix + std::to_string(number) + (map ? ".map" : ".img");
}

void LiquifyStrokeFiles::DeleteNumber(int number) const {
    for (bool map : {false, true}) unlink(PathOf(number, map).c_str());
}

void LiquifyStrokeFiles::DeleteAll() {
    // Emptied first, so Load answers NotStored even if the folder cannot be opened below.
    stored_.clear();
    if (private_.empty()) return;
    DIR* dir = opendir(private_.c_str());
    if (!dir) return;
    const int dfd = dirfd(dir);
    while (const dirent* e = readdir(dir)) {
        if (std::strncmp(e->d_name, kPrefix, sizeof(kPrefix) - 1) != 0) continue;
        struct stat st{};
        // A symbolic link is removed itself, not what it points to; folders are left alone.
        if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) unlinkat(dfd, e->d_name, 0);
    }
    closedir(dir);
}

bool LiquifyStrokeFiles::WriteFile(const std::string& path, const void* data, uint64_t size) const {
    unlink(path.c_str());
    const int fd = fileops::CreateExclusive(path, 0600);
    if (fd < 0) return false;
    bool ok = true;
    const auto* p = static_cast<const uint8_t*>(data);
    for (uint64_t done = 0; ok && done < size;) {
        const size_t chunk = size_t(std::min<uint64_t>(size - done, uint64_t(1) << 30));
        ok = fileops::WriteAll(fd, p + done, chunk);
        done += chunk;
    }
    // Some file systems report a failed write only at close, so its result counts as well.
    if (close(fd) != 0) ok = false;
    if (!ok) unlink(path.c_str());
    return ok;
}

bool LiquifyStrokeFiles::Save(int number, const CImageDataInfo& image, const LiquifyMap& map) {
    const uint64_t bytes = ImageBytes(image);
    if (bytes == 0 || map.Empty() || !EnsurePrivateFolder()) return false;
    if (!WriteFile(PathOf(number, false), image.GetPixels(), bytes) ||
        !WriteFile(PathOf(number, true), map.cells.data(), 8 * uint64_t(map.cells.size()))) {
        DeleteNumber(number);
        // The old files of this number may be overwritten or gone by now, so a stored number has
        // to leave the list too.
        stored_.erase(std::remove(stored_.begin(), stored_.end(), number), stored_.end());
        return false;
    }
    if (std::find(stored_.begin(), stored_.end(), number) != stored_.end()) return true;
    // With {0, 1} stored, saving 2 deletes the files of 0 and leaves {1, 2}. Saving 1 again after
    // an undo to 0 returned above with {0, 1} unchanged.
    if (stored_.size() < 2) {
        stored_.push_back(number);
    } else if (stored_.back() < number) {
        DeleteNumber(stored_.front());
        stored_.erase(stored_.begin());
        stored_.push_back(number);
    }
    return true;
}

StrokeFileError LiquifyStrokeFiles::Load(int number, CImageDataInfo& image, LiquifyMap& map) const {
    if (std::find(stored_.begin(), stored_.end(), number) == stored_.end()) return StrokeFileError::NotStored;
    const uint64_t bytes = ImageBytes(image);
    if (bytes == 0 || map.Empty()) return StrokeFileError::Geometry;
    std::vector<uint8_t> pixels;
    std::vector<LiquifyCell> cells;
    if (const StrokeFileError e = ReadLiquifyImageFile(PathOf(number, false), bytes, pixels); e != StrokeFileError::None)
        return e;
    if (const StrokeFileError e = ReadLiquifyMapFile(PathOf(number, true), map.pw, map.ph, cells);
        e != StrokeFileError::None)
        return e;
    // Nothing can fail from here on, so image and map change together.
    std::memcpy(image.GetPixels(), pixels.data(), size_t(bytes));
    map.cells.swap(cells);
    // The loaded pixels already show the loaded map, so no cell is left waiting for a render.
    std::fill(map.changed.begin(), map.changed.end(), uint8_t(0));
    map.ClearDirty();
    return StrokeFileError::None;
}

}  // namespace LVCTRL::IMGWND_TOOL
