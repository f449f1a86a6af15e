// The batch input list's files without its window: one record per file, read when the
// file is added, and the order and selection the list shows them in. Paths are exact
// (two names that differ in letter case are two files); names order naturally.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "imagefile/capture_time.h"

namespace LVCTRL {

// One file of the list: only what the list shows and the batch start reads.
struct THUMB_ITEM {
    unsigned id = 0;      // insertion order; breaks every tie of the sort orders
    std::wstring path;    // as the file system reports it
    std::wstring name;    // with the extension
    std::wstring ext;     // from the last '.', the dot included; empty without one
    uint64_t size = 0;    // bytes
    int width = 0, height = 0;  // as shown (after orientation)
    bool raw = false;
    ImageFile::METADATA_CAPTIME capture{};
    bool selected = false;
    bool remove_mark = false;
    // The thumbnail: premultiplied BGRA, its longer side the large size; empty until made.
    std::vector<uint8_t> thumb;
    int thumb_width = 0, thumb_height = 0;
    bool thumb_high_quality = false;
};

// Sort keys.
enum : int { THUMB_SORT_NONE = 0, THUMB_SORT_NAME = 1, THUMB_SORT_DATE = 2, THUMB_SORT_SIZE = 3, THUMB_SORT_TYPE = 4 };

// -1 or 1, never 0: by the key, then by insertion order.
int CompareThumbItems(const THUMB_ITEM& a, const THUMB_ITEM& b, int key);

// Why a file was left out of the list.
enum class ThumbItemRefusal { kNone, kListed, kNotRegular, kUnreadable, kNotImage };

// Reads the record of a file to add: opened as a regular file (a FIFO or a device is
// refused without blocking), then its image information and capture time. Null with
// `why` set when refused.
std::unique_ptr<THUMB_ITEM> ReadThumbItem(const std::wstring& path, ThumbItemRefusal& why);

class CThumbItems {
public:
    std::vector<std::unique_ptr<THUMB_ITEM>> order;  // display order
    int selected_count = 0;
    int anchor = -1, focus = -1;
    int sort_key = THUMB_SORT_NONE;
    bool ascending = false;

    int Count() const { return static_cast<int>(order.size()); }
    bool Contains(const std::wstring& path) const { return paths_.count(path) != 0; }
    // Inserts at its sorted place (at the end without a sort key); the index, or -1 for
    // a path already listed. The first item becomes focus and anchor.
    int Insert(std::unique_ptr<THUMB_ITEM> item);
    // True when the order changed (a new key sorts, a new direction reverses); the
    // selection is then cleared with focus and anchor on the first item.
    bool Sort(int key, bool ascending);
    void SelectAll(bool select);
    // Exactly anchor..index selected; focus on index; the anchor stays.
    void SelectRange(int index);
    // index alone selected, focus and anchor on it.
    void SelectOnly(int index);
    void Toggle(int index);
    // Removes the marked items; the focus moves back by the removed items before it and
    // is then the only selection. The number removed.
    int RemoveMarked();
    // Marks the selected items and removes them.
    int RemoveSelected();
    void RemoveAll();
    // Marks the item with exactly this path; false when none has it.
    bool MarkPath(const std::wstring& path);
    // The first item after start whose name begins with text (letter case ignored),
    // else the first from 0 up to start; -1 when none, text empty or start outside.
    int FindByPrefix(const std::wstring& text, int start) const;

private:
    std::set<std::wstring> paths_;
    unsigned next_id_ = 0;
};

}  // namespace LVCTRL
