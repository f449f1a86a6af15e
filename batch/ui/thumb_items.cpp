/*
 * Reads files into list items and keeps the list's order, selection, focus and set of known paths
 * in step. ReadThumbItem builds an item without touching the list; Insert then takes ownership,
 * numbers it and finds its place. Insert and Sort share CompareThumbItems, so a file added later
 * lands where a full sort would put it. Focus and anchor are indices into order, -1 when it is
 * empty, so code that changes order has to mind them as well as selected_count. No lock is taken
 * here; CFileThumbList guards the list with its items_lock.
 */
#include "batch/ui/thumb_items.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cwctype>

#include "imagefile/heif_bridge.h"
#include "imagefile/image_file.h"
#include "imagefile/metadata_texts.h"
#include "platform/base/file_io.h"
#include "platform/base/text_bytes.h"
#include "platform/shell/natural_compare.h"

namespace LVCTRL {
namespace {

// Compares at most length characters of each string; when those agree, the shorter string comes
// first. With length 3, "IMG_01" equals "img", while "im" is less and so no prefix match.
int CompareNoCase(const std::wstring& a, const std::wstring& b, size_t length = std::wstring::npos) {
    const size_t n = std::min({a.size(), b.size(), length});
    for (size_t i = 0; i < n; ++i) {
        const wint_t x = std::towlower(a[i]), y = std::towlower(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    const size_t la = std::min(a.size(), length), lb = std::min(b.size(), length);
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

template <typename T>
int Compare(T a, T b) {
    return a == b ? 0 : (a < b ? -1 : 1);
}

}  // namespace

// Ties, and the key THUMB_SORT_NONE, fall through to the id, so two different items never compare
// equal and the order is always determined.
int CompareThumbItems(const THUMB_ITEM& a, const THUMB_ITEM& b, int key) {
    int c = 0;
    switch (key) {
        case THUMB_SORT_NAME: c = platform::NaturalCompare(a.name, b.name); break;
        case THUMB_SORT_DATE: c = Compare(a.capture.utc, b.capture.utc); break;
        case THUMB_SORT_SIZE: c = Compare(a.size, b.size); break;
        case THUMB_SORT_TYPE: c = CompareNoCase(a.ext, b.ext); break;
        default: break;
    }
    if (c != 0) return c < 0 ? -1 : 1;
    return a.id < b.id ? -1 : 1;
}

std::unique_ptr<THUMB_ITEM> ReadThumbItem(const std::wstring& path, ThumbItemRefusal& why) {
    struct stat info {};
    // Opened only to learn that it is a readable regular file and to get its size; the metadata
    // readers below go by path.
    const int fd = platform::OpenRegularFile(platform::BytesFromWide(path), O_RDONLY, &info);
    if (fd < 0) {
        why = errno == EINVAL ? ThumbItemRefusal::kNotRegular : ThumbItemRefusal::kUnreadable;
        return nullptr;
    }
    ::close(fd);
    auto item = std::make_unique<THUMB_ITEM>();
    item->path = path;
    const size_t slash = path.rfind(L'/');
    item->name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = item->name.rfind(L'.');
    // The extension keeps its dot, and a name that ends in a dot has none: "a.tar.gz" gives ".gz",
    // "photo." gives nothing.
    if (dot != std::wstring::npos && dot + 1 < item->name.size()) item->ext = item->name.substr(dot);
    item->size = static_cast<uint64_t>(info.st_size);

    ImageFile::IMAGE_FILE_DATA record;
    int code = ImageFile::ERR_UNKNOWN;
    // The capture time and the upright size come from the metadata read in-process: many
    // files are added at once, and the one ExifTool child would take them one by one.
    ImageFile::InProcessDisplayTexts inProcess;
    try {
        code = ImageFile::IsHeifFile(path.c_str()) ? ImageFile::IMAGE_FILE_DATA::ReadHeifInfo(record, path.c_str())
                                                   : ImageFile::IMAGE_FILE_DATA::ReadImageInfo(record, path.c_str());
    } catch (...) {  // raw readers without their temporary folder
        code = ImageFile::ERR_UNKNOWN;
    }
    // The capture time is asked for only after a successful read. A file for which that fails is
    // refused as well.
    if (code != ImageFile::ERR_NONE || !ImageFile::GetCaptureTime(item->capture, record)) {
        why = ThumbItemRefusal::kNotImage;
        return nullptr;
    }
    item->width = record.width;
    item->height = record.height;
    item->raw = record.raw;
    why = ThumbItemRefusal::kNone;
    return item;
}

int CThumbItems::Insert(std::unique_ptr<THUMB_ITEM> item) {
    // The set's insert is both the duplicate test and the registration. A refused item is
    // destroyed on return.
    if (!item || !paths_.insert(item->path).second) return -1;
    // The id must be set before the search for a place, which uses it to break ties. As the
    // highest so far, it goes after its equals in ascending order and before them in descending
    // order.
    item->id = next_id_++;
    item->selected = false;
    auto place = order.end();
    if (sort_key != THUMB_SORT_NONE)
        place = std::find_if(order.begin(), order.end(), [&](const std::unique_ptr<THUMB_ITEM>& p) {
            const int c = CompareThumbItems(*item, *p, sort_key);
            return ascending ? c < 0 : c > 0;
        });
    const int index = static_cast<int>(place - order.begin());
    order.insert(place, std::move(item));
    // The first file of an empty list takes focus and anchor without being selected.
    if (anchor < 0) anchor = focus = 0;
    else if (focus >= index) ++focus, anchor += anchor >= index ? 1 : 0;
    return index;
}

// Key and direction are stored even when nothing moves, because Insert follows them for later
// files. True is returned only when the order was rearranged.
bool CThumbItems::Sort(int key, bool up) {
    if (key == THUMB_SORT_NONE) up = true;  // insertion order
    const bool new_key = key != sort_key, new_direction = up != ascending;
    sort_key = key;
    ascending = up;
    if ((!new_key && !new_direction) || order.size() < 2) return false;
    if (new_key) {
        std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
            const int c = CompareThumbItems(*a, *b, key);
            return up ? c < 0 : c > 0;
        });
    } else {
        // Reversing is enough for a mere change of direction, as no two items tie.
        std::reverse(order.begin(), order.end());
    }
    // The old indices now stand for other files, so focus, anchor and selection start over.
    anchor = focus = 0;
    SelectAll(false);
    return true;
}

void CThumbItems::SelectAll(bool select) {
    for (auto& item : order) item->selected = select;
    selected_count = select ? Count() : 0;
}

// Replaces the selection by the span between anchor and index and leaves a valid anchor in place,
// so the span can grow, shrink or flip: from anchor 4, index 7 selects four files, and index 2
// after that selects 2 to 4.
void CThumbItems::SelectRange(int index) {
    if (index < 0 || index >= Count()) return;
    if (anchor < 0 || anchor >= Count()) anchor = index;
    const int low = std::min(anchor, index), high = std::max(anchor, index);
    for (int i = 0; i < Count(); ++i) order[i]->selected = i >= low && i <= high;
    focus = index;
    selected_count = high - low + 1;
}

void CThumbItems::SelectOnly(int index) {
    if (index < 0 || index >= Count()) return;
    SelectAll(false);
    order[index]->selected = true;
    selected_count = 1;
    focus = anchor = index;
}

// The anchor moves here even when the file is deselected, so the next range starts from it.
void CThumbItems::Toggle(int index) {
    if (index < 0 || index >= Count()) return;
    THUMB_ITEM& item = *order[index];
    item.selected = !item.selected;
    selected_count += item.selected ? 1 : -1;
    focus = anchor = index;
}

int CThumbItems::RemoveMarked() {
    int removed_before_focus = 0, removed = 0;
    std::vector<std::unique_ptr<THUMB_ITEM>> kept;
    for (int i = 0; i < Count(); ++i) {
        if (order[i]->remove_mark) {
            // Forgotten here too, or the same file could not be added again.
            paths_.erase(order[i]->path);
            ++removed;
            if (i < focus) ++removed_before_focus;
        } else {
            kept.push_back(std::move(order[i]));
        }
    }
    order = std::move(kept);
    if (order.empty()) {
        focus = anchor = -1;
        selected_count = 0;
    } else {
        // Focus goes to the first kept file at or after the old one. With focus 5 and files 1, 3
        // and 5 removed, two lay before it, so it becomes 3, the former file 6; at the end of the
        // list it falls back to the last file.
        SelectOnly(std::min(std::max(focus - removed_before_focus, 0), Count() - 1));
    }
    return removed;
}

int CThumbItems::RemoveSelected() {
    if (selected_count == 0) return 0;
    // Marks set earlier by MarkPath are kept, so those files go in the same sweep.
    for (auto& item : order) item->remove_mark = item->remove_mark || item->selected;
    return RemoveMarked();
}

void CThumbItems::RemoveAll() {
    order.clear();
    paths_.clear();
    selected_count = 0;
    anchor = focus = -1;
}

// Only marks the file; it stays listed until RemoveMarked runs. Paths are unique, so the first
// match is the only one.
bool CThumbItems::MarkPath(const std::wstring& path) {
    for (auto& item : order)
        if (item->path == path) return item->remove_mark = true;
    return false;
}

// Searches after start, wraps round and tries start itself last, so repeated calls walk through
// all matches. With five files and start 3 the order is 4, 0, 1, 2, 3. A start outside the list
// finds nothing.
int CThumbItems::FindByPrefix(const std::wstring& text, int start) const {
    const int n = Count();
    if (text.empty() || start < 0 || start >= n) return -1;
    const auto matches = [&](int i) { return CompareNoCase(order[i]->name, text, text.size()) == 0; };
    for (int i = start + 1; i < n; ++i)
        if (matches(i)) return i;
    for (int i = 0; i <= start; ++i)
        if (matches(i)) return i;
    return -1;
}

}  // namespace LVCTRL
