/*
 * Keeps the cells of one shown folder together with the selection, the anchor, the hover cell, the
 * editor's file and the visited folders, and tells its owner about changes. OpenFolder clears,
 * lists, builds, records history and then notifies; Refresh lists again but carries existing cells
 * over. AddItem, RemoveItem and RenameItem change single cells without reading the whole folder.
 * Cell 0 is the up-level cell while a folder is shown, so searches and counts start at 1. Indexes
 * shift with insertions and removals, so the anchor, the hover index and the counters must be
 * corrected along with items_.
 */
#include "browser/folder_list_model.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "browser/folder_listing.h"
#include "imagefile/file_formats.h"
#include "platform/shell/natural_compare.h"
#include "ui/framework/file_dialogs.h"
#include "utils/dictionary.h"
#include "utils/shell_functions.h"
#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

constexpr UINT kAllImageFormats = 255;

// The desktop may be missing (no desktop environment, a fresh account): then the home
// folder, and when even that is gone the file system root, so the strip always has one.
std::wstring FindStartFolder() {
    for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_PROFILE})
        if (const wchar_t* path = GetShellFolderPath(csidl)) return path;
    return L"/";
}

// Absolute paths without trailing slashes; empty for a relative path.
std::wstring NormalizedFolder(const std::wstring& path) {
    // The computer root is a marker without a leading slash, so it has to pass before the test for
    // absolute paths.
    if (path == kComputerFolder) return path;
    if (path.empty() || path[0] != L'/') return {};
    // Trailing slashes go: "/a//" becomes "/a" and "///" becomes "/". Doubled slashes and ".."
    // inside the path stay, so two spellings of one folder compare as different.
    std::wstring folder = path;
    while (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
    return folder;
}

}  // namespace

// The counter is shared by the cells of every model and is raised before it is returned, so the
// first serial is 1 and 0 is not handed out.
uint64_t LISTITEM::NextItemSerial() {
    static uint64_t next = 0;  // UI thread only
    return ++next;
}

CFolderPhotoListModel::CFolderPhotoListModel(Events* events)
    : events_(events), lister_(EnumFolderContents), start_folder_(FindStartFolder()) {
    // The same list goes to the lister and to ListedKind, so full listings and single changes work
    // with the same extensions.
    FillExtensionList(extensions_, kAllImageFormats);
}

void CFolderPhotoListModel::Notify(UINT code) {
    if (events_) events_->Notify(code);
}

bool CFolderPhotoListModel::OpenFolder(const std::wstring& path_in) {
    const std::wstring path = NormalizedFolder(path_in);
    if (path.empty()) return false;
    // Names are case-sensitive: only the very same path is the folder already shown.
    if (path == current_folder_) return true;
    const bool root = path == kComputerFolder;
    // Both values are read before ClearItems, which destroys the cells and sets the anchor to -1.
    // RecordHistory stores them with the folder being left.
    const std::ptrdiff_t left_anchor = anchor_index_;
    const int left_selected = anchor_index_ >= 1 ? items_[static_cast<size_t>(anchor_index_)]->selected : 0;
    ClearItems();
    std::vector<std::wstring> folders, files;
    // A failed listing does not stop the switch: the folder becomes current with whatever was
    // read, the error is kept for StatusText, and the result is still true.
    list_error_ = lister_(path, root ? FOLDER_LIST_COMPUTER : FOLDER_LIST_FOLDER, extensions_, folders, files);
    current_folder_ = path;
    BuildItems(folders, files);
    anchor_index_ = 0;
    if (events_) events_->FolderListed();
    // Needs current_folder_ set already, because a new history entry takes its path from there.
    RecordHistory(left_anchor, left_selected);
    folder_count_ = static_cast<std::ptrdiff_t>(folders.size());
    file_count_ = static_cast<std::ptrdiff_t>(files.size());
    // The editor's file may have been set while another folder was shown; its cell can be matched
    // now that the new cells exist.
    FindCurrentFileItem();
    Notify(FPLN_ITEMSCHANGED);
    Notify(FPLN_FOLDERCHANGED);
    Notify(FPLN_HOTCHANGED);
    Notify(FPLN_SELCHANGED);
    return true;
}

// Appends in the order given, folders before files, and does not sort. InsertPosition relies on
// that grouping. Counters and anchor are left to the caller.
void CFolderPhotoListModel::BuildItems(const std::vector<std::wstring>& folders, const std::vector<std::wstring>& files) {
    // The up-level cell stays when the items are built again for the same folder.
    items_.resize(std::min<size_t>(items_.size(), 1));
    items_.reserve(folders.size() + files.size() + 1);
    if (items_.empty()) {
        auto up = std::make_unique<LISTITEM>();
        up->kind = 1;
        up->up_level = 1;
        up->name = kUpLevelName;
        up->display_text = localization::dictionary::LookupText(L"IDS_FOLDERBROWSER_TEXT_UPLEVEL");
        items_.push_back(std::move(up));
    }
    for (const std::wstring& name : folders) {
        auto item = std::make_unique<LISTITEM>();
        item->kind = 1;
        item->name = name;
        item->display_text = DisplayText(name);
        items_.push_back(std::move(item));
    }
    for (const std::wstring& name : files) {
        auto item = std::make_unique<LISTITEM>();
        item->raw = ImageFile::IsRawFileName(name.c_str()) ? 1 : 0;
        item->name = name;
        item->display_text = DisplayText(name);
        items_.push_back(std::move(item));
    }
}

// The newest entry is at 0, so going back raises the position. With C, B, A at position 0, going
// back shows B at 1; opening D from there erases C and puts D in front, which gives D, B, A at
// position 0.
void CFolderPhotoListModel::RecordHistory(std::ptrdiff_t left_anchor, int left_selected) {
    if (history_position_ >= 0) {
        // This must run before the position changes, while it still points at the folder being
        // left. GoBack and GoForward restore the anchor saved here.
        HISTORY_ITEM& left = history_[static_cast<size_t>(history_position_)];
        left.anchor_index = left_anchor;
        left.anchor_selected = left_selected;
    }
    if (moving_back_) {
        ++history_position_;
    } else if (moving_forward_) {
        --history_position_;
    } else {
        if (history_position_ > 0) history_.erase(history_.begin(), history_.begin() + history_position_);
        history_position_ = 0;
        history_.insert(history_.begin(), HISTORY_ITEM{current_folder_, -1, 0});
    }
}

// The owner is told first, while the cells still exist. current_file_item_ points into the cells
// and has to go with them; the remembered file name and folder stay, so the next listing can find
// the file again.
void CFolderPhotoListModel::ClearItems() {
    if (events_) events_->ItemsClearing();
    items_.clear();
    hover_index_ = -1;
    anchor_index_ = -1;
    current_file_item_ = nullptr;
    folder_count_ = file_count_ = 0;
    selected_folder_count_ = selected_file_count_ = 0;
    current_folder_.clear();
    list_error_ = 0;
}

void CFolderPhotoListModel::Reset() {
    ClearItems();
    history_.clear();
    // With -1, RecordHistory knows that there is no entry to update for a folder being left.
    history_position_ = -1;
}

void CFolderPhotoListModel::GoBack() {
    if (history_position_ < 0 || history_position_ + 1 >= static_cast<std::ptrdiff_t>(history_.size())) return;
    // A copy, so the saved anchor holds while OpenFolder works on history_.
    const HISTORY_ITEM entry = history_[static_cast<size_t>(history_position_ + 1)];
    // Makes RecordHistory step the position instead of adding an entry. It must be cleared
    // afterwards, or the next plain OpenFolder would step as well.
    moving_back_ = true;
    OpenFolder(entry.folder);
    // An entry without a saved anchor holds -1, which ScrollToItem refuses, so the anchor stays on
    // the up-level cell where OpenFolder put it.
    ScrollToItem(entry.anchor_index, entry.anchor_selected != 0);
    moving_back_ = false;
}

void CFolderPhotoListModel::GoForward() {
    // Position 0 is the newest entry and -1 means no history, so neither has anything ahead of it.
    if (history_position_ <= 0) return;
    const HISTORY_ITEM entry = history_[static_cast<size_t>(history_position_ - 1)];
    moving_forward_ = true;
    OpenFolder(entry.folder);
    ScrollToItem(entry.anchor_index, entry.anchor_selected != 0);
    moving_forward_ = false;
}

void CFolderPhotoListModel::GoUp() {
    if (current_folder_.empty()) return;
    if (current_folder_ == kComputerFolder) {
        OpenFolder(start_folder_);
        return;
    }
    // The parent by the text of the path, so a folder reached through a link goes back to
    // the folder that holds the link.
    const std::wstring left = current_folder_;
    std::wstring parent, name;
    if (left == L"/") {
        parent = kComputerFolder;
        // Cells at the computer root are named by absolute path, so the cell to look for there is
        // "/" itself.
        name = left;
    } else {
        const size_t slash = left.rfind(L'/');
        // "/home/u" splits into "/home" and "u". In "/home" the slash is at 0 and the text before
        // it is empty, so the parent has to be given as "/".
        parent = slash == 0 ? L"/" : left.substr(0, slash);
        name = left.substr(slash + 1);
    }
    OpenFolder(parent);
    std::ptrdiff_t found = -1;
    for (size_t i = 1; i < items_.size() && found < 0; ++i)
        if (items_[i]->name == name) found = static_cast<std::ptrdiff_t>(i);
    // A folder that its parent's listing leaves out, such as one whose name starts with a dot, is
    // not found; the index is then -1 and the anchor stays on cell 0.
    ScrollToItem(found, true);
}

// Sends no notification and leaves the anchor alone; the callers do both as they need.
void CFolderPhotoListModel::ClearSelection() {
    selected_folder_count_ = selected_file_count_ = 0;
    for (auto& item : items_) item->selected = 0;
}

void CFolderPhotoListModel::SelectItem(std::ptrdiff_t index, bool toggle, bool range) {
    const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(items_.size());
    if (range) {
        ClearSelection();
        if (index < 0) index = size - 1;
        // The anchor may lie on either side: anchor 5 and index 2 select 2 to 5. With the anchor
        // at 0, index 3 selects 1 to 3, since the loop skips the up-level cell.
        const std::ptrdiff_t low = std::min(anchor_index_, index), high = std::max(anchor_index_, index);
        for (std::ptrdiff_t i = 1; i < size; ++i) {
            if (i < low || i > high) continue;
            LISTITEM& item = *items_[static_cast<size_t>(i)];
            item.selected = 1;
            ++(item.kind ? selected_folder_count_ : selected_file_count_);
        }
    } else if (toggle) {
        // The up-level cell cannot be toggled; such a call changes nothing but still ends in the
        // notification below.
        if (index > 0 && index < size) {
            LISTITEM& item = *items_[static_cast<size_t>(index)];
            item.selected = !item.selected;
            (item.kind ? selected_folder_count_ : selected_file_count_) += item.selected ? 1 : -1;
            anchor_index_ = index;
        }
    } else if (index != 0) {
        ClearSelection();
        // An index outside the items, such as a negative one, leaves nothing selected and sends
        // the anchor to the up-level cell. Index 0 does not reach this branch and keeps the
        // selection.
        if (index > 0 && index < size) {
            LISTITEM& item = *items_[static_cast<size_t>(index)];
            item.selected = 1;
            ++(item.kind ? selected_folder_count_ : selected_file_count_);
            anchor_index_ = index;
        } else {
            anchor_index_ = 0;
        }
    }
    Notify(FPLN_SELCHANGED);
}

bool CFolderPhotoListModel::ScrollToItem(std::ptrdiff_t index, bool select) {
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(items_.size())) return false;
    if (events_) events_->ScrollTo(index);
    if (select) SelectItem(index, false, false);
    return true;
}

void CFolderPhotoListModel::SelectFile(const std::wstring& path) {
    current_file_item_ = nullptr;
    std::string native;
    struct stat st{};
    const size_t slash = path.rfind(L'/');
    if (slash != std::wstring::npos && WideToUtf8(path, native) >= 0 && stat(native.c_str(), &st) == 0 &&
        !S_ISDIR(st.st_mode)) {
        // Name and folder are remembered even when another folder is shown, so a later OpenFolder
        // can mark the cell. "/a.jpg" gives the folder "/" and the name "a.jpg".
        current_file_name_ = path.substr(slash + 1);
        current_file_folder_ = slash == 0 ? L"/" : path.substr(0, slash);
        FindCurrentFileItem();
    }
}

void CFolderPhotoListModel::FindCurrentFileItem() {
    current_file_item_ = nullptr;
    if (current_file_folder_.empty() || current_file_folder_ != current_folder_) return;
    for (size_t i = 1; i < items_.size(); ++i)
        if (items_[i]->name == current_file_name_) {
            // The search ends at the first cell of that name; if it is a folder, there is no
            // current file cell.
            if (items_[i]->kind == 0) current_file_item_ = items_[i].get();
            return;
        }
}

std::ptrdiff_t CFolderPhotoListModel::FindItem(const std::wstring& name) const {
    for (size_t i = 1; i < items_.size(); ++i)
        if (items_[i]->name == name) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// Folders go before the first file or the first name sorting after theirs; files before
// the first file sorting after theirs; otherwise at the end.
std::ptrdiff_t CFolderPhotoListModel::InsertPosition(const LISTITEM& item) const {
    // With folders a, c at 1, 2 and files b.jpg, d.jpg at 3, 4, a new folder z goes to 3, before
    // the first file, and a new file c.jpg goes to 4. Names that compare equal go after the
    // existing one.
    for (size_t i = 1; i < items_.size(); ++i) {
        const LISTITEM& other = *items_[i];
        const bool after = platform::NaturalCompare(other.name, item.name) > 0;
        if (item.kind ? (other.kind == 0 || after) : (other.kind == 0 && after)) return static_cast<std::ptrdiff_t>(i);
    }
    return static_cast<std::ptrdiff_t>(items_.size());
}

bool CFolderPhotoListModel::InsertItem(std::unique_ptr<LISTITEM> item) {
    if (!item || item->name.empty() || items_.empty()) return false;
    const std::ptrdiff_t position = InsertPosition(*item);
    // Cells from position on move up by one: with position 3, an anchor at 3 becomes 4 and an
    // anchor at 2 stays.
    if (anchor_index_ >= position) ++anchor_index_;
    if (hover_index_ >= position) ++hover_index_;
    // kind has to be read before the insertion, which moves item away and leaves it null.
    ++(item->kind ? folder_count_ : file_count_);
    items_.insert(items_.begin() + position, std::move(item));
    Notify(FPLN_ITEMSCHANGED);
    return true;
}

bool CFolderPhotoListModel::AddItem(const std::wstring& name) {
    // The computer root is refused because its cells are absolute paths and not names inside a
    // folder. The search keeps a repeated change notice from listing a name twice.
    if (current_folder_.empty() || current_folder_ == kComputerFolder || FindItem(name) >= 0) return false;
    const int kind = ListedKind(current_folder_, name, extensions_);
    if (kind < 0) return false;
    auto item = std::make_unique<LISTITEM>();
    item->kind = kind;
    item->raw = kind == 0 && ImageFile::IsRawFileName(name.c_str()) ? 1 : 0;
    item->name = name;
    item->display_text = DisplayText(name);
    return InsertItem(std::move(item));
}

void CFolderPhotoListModel::RemoveItem(const std::wstring& name) {
    const std::ptrdiff_t index = FindItem(name);
    if (index < 0) return;
    const LISTITEM& item = *items_[static_cast<size_t>(index)];
    // Removing the anchor cell sends the anchor to the up-level cell; an anchor further on moves
    // down with its cell, from 5 to 4 when cell 2 goes.
    if (anchor_index_ == index) anchor_index_ = 0;
    else if (anchor_index_ > index) --anchor_index_;
    // A hover index left past the items would point the window at a cell that is gone.
    if (hover_index_ == index) hover_index_ = -1;
    else if (hover_index_ > index) --hover_index_;
    // The remembered name goes along with the pointer, or a later listing would mark a new file of
    // that name as the editor's.
    if (current_file_item_ == &item) {
        current_file_item_ = nullptr;
        current_file_name_.clear();
        current_file_folder_.clear();
    }
    // Copied out now because the erase below destroys the cell that item refers to.
    const bool selected = item.selected != 0;
    const int kind = item.kind;
    --(kind ? folder_count_ : file_count_);
    if (selected) --(kind ? selected_folder_count_ : selected_file_count_);
    items_.erase(items_.begin() + index);
    Notify(FPLN_ITEMSCHANGED);
    if (selected) Notify(FPLN_SELCHANGED);
}

void CFolderPhotoListModel::RenameItem(const std::wstring& old_name, const std::wstring& new_name) {
    if (old_name.empty() || new_name.empty() || current_folder_.empty() || current_folder_ == kComputerFolder) return;
    const bool wanted = ListedKind(current_folder_, new_name, extensions_) >= 0;
    // A rename over an existing name replaced that file: its cell goes, or the name would
    // be listed twice.
    if (new_name != old_name && FindItem(old_name) >= 0) RemoveItem(new_name);
    // Looked up after the removal above, which may have shifted the cells. When the old name was
    // not listed, as with a hidden temporary file renamed over a photo, the photo's cell stays and
    // AddItem declines the duplicate.
    const std::ptrdiff_t index = FindItem(old_name);
    if (index < 0) {
        if (wanted) AddItem(new_name);
        return;
    }
    if (!wanted) {
        RemoveItem(old_name);
        return;
    }
    // The anchor is remembered by name, since taking the cell out and putting it back shifts
    // indexes. If the renamed cell is the anchor, its new name is used.
    const std::wstring anchor_name =
        anchor_index_ == index ? new_name
        : anchor_index_ >= 1 && anchor_index_ < static_cast<std::ptrdiff_t>(items_.size())
            ? items_[static_cast<size_t>(anchor_index_)]->name
            : std::wstring();
    // The cell leaves the list before InsertPosition runs, so it is not compared with itself.
    // Moving the pointer keeps the cell's address, serial, thumbnail and selection, so
    // current_file_item_ stays valid.
    std::unique_ptr<LISTITEM> item = std::move(items_[static_cast<size_t>(index)]);
    items_.erase(items_.begin() + index);
    item->name = new_name;
    item->display_text = DisplayText(new_name);
    if (item->kind == 0) item->raw = ImageFile::IsRawFileName(new_name.c_str()) ? 1 : 0;
    const bool selected = item->selected != 0;
    const bool current = current_file_item_ == item.get();
    const std::ptrdiff_t position = InsertPosition(*item);
    items_.insert(items_.begin() + position, std::move(item));
    hover_index_ = -1;
    // This selects the renamed cell alone, so other selected cells lose their selection. It also
    // moves the anchor, which is why the anchor is restored after it.
    if (selected) ScrollToItem(position, true);
    const std::ptrdiff_t anchor = anchor_name.empty() ? -1 : FindItem(anchor_name);
    anchor_index_ = anchor < 0 ? 0 : anchor;
    if (current) current_file_name_ = new_name;
    Notify(FPLN_ITEMSCHANGED);
}

void CFolderPhotoListModel::Refresh() {
    if (current_folder_.empty() || items_.empty()) return;
    std::vector<std::wstring> folders, files;
    const bool root = current_folder_ == kComputerFolder;
    list_error_ = lister_(current_folder_, root ? FOLDER_LIST_COMPUTER : FOLDER_LIST_FOLDER, extensions_,
                                     folders, files);
    const std::wstring anchor_name = anchor_index_ >= 1 ? items_[static_cast<size_t>(anchor_index_)]->name : std::wstring();
    // Cells that are still there keep their selection, thumbnail and serial.
    std::map<std::pair<int, std::wstring>, std::unique_ptr<LISTITEM>> kept;
    for (size_t i = 1; i < items_.size(); ++i) {
        const int kind = items_[i]->kind;
        std::wstring name = items_[i]->name;
        // The kind is part of the key, so a file replaced by a folder of the same name gets a new
        // cell. The moved-out slots are null until the resize below drops them.
        kept[{kind, std::move(name)}] = std::move(items_[i]);
    }
    items_.resize(1);
    BuildItems(folders, files);
    // Counted afresh, because selected cells may have disappeared while others bring their
    // selection back.
    selected_folder_count_ = selected_file_count_ = 0;
    for (size_t i = 1; i < items_.size(); ++i) {
        auto found = kept.find({items_[i]->kind, items_[i]->name});
        // The old cell replaces the one just built, which brings back its serial and thumbnail.
        // Cells still in the map afterwards are destroyed with it.
        if (found != kept.end()) items_[i] = std::move(found->second);
        if (items_[i]->selected) ++(items_[i]->kind ? selected_folder_count_ : selected_file_count_);
    }
    folder_count_ = static_cast<std::ptrdiff_t>(folders.size());
    file_count_ = static_cast<std::ptrdiff_t>(files.size());
    hover_index_ = -1;
    const std::ptrdiff_t anchor = anchor_name.empty() ? -1 : FindItem(anchor_name);
    anchor_index_ = anchor < 0 ? 0 : anchor;
    // The old pointer may refer to a cell that is no longer listed, so it is renewed before the
    // owner is notified.
    FindCurrentFileItem();
    Notify(FPLN_ITEMSCHANGED);
    Notify(FPLN_SELCHANGED);
}

void CFolderPhotoListModel::DeselectAll(bool up_level) {
    ClearSelection();
    // Without up_level the anchor stays, so a later range selection still starts from it.
    if (up_level) anchor_index_ = 0;
    Notify(FPLN_SELCHANGED);
}

void CFolderPhotoListModel::SetAnchor(std::ptrdiff_t index) {
    if (index >= 0 && index < static_cast<std::ptrdiff_t>(items_.size())) anchor_index_ = index;
}

void CFolderPhotoListModel::SetHoverIndex(std::ptrdiff_t index) {
    hover_index_ = index >= 0 && index < static_cast<std::ptrdiff_t>(items_.size()) ? index : -1;
}

// Indexes may shift between a request and its answer, while a serial stays with its cell. The
// up-level cell is not searched.
std::ptrdiff_t CFolderPhotoListModel::FindBySerial(uint64_t serial) const {
    for (size_t i = 1; i < items_.size(); ++i)
        if (items_[i]->serial == serial) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

std::wstring CFolderPhotoListModel::GetFocusedItemText() const {
    if (anchor_index_ < 1 || anchor_index_ >= static_cast<std::ptrdiff_t>(items_.size())) return {};
    return items_[static_cast<size_t>(anchor_index_)]->display_text;
}

std::wstring CFolderPhotoListModel::StatusText() const {
    if (list_error_ == 0) return {};
    // A timeout means that the folder is still being read, so it gets its own text and not the
    // failure message.
    if (list_error_ == ETIMEDOUT) return localization::dictionary::LookupText(L"IDS_FOLDERBROWSER_MSG_READING");
    char buffer[256];
    std::wstring reason;
    // The returned pointer is used and not buffer, because the GNU strerror_r may return a fixed
    // string and leave buffer untouched.
    Utf8ToWide(strerror_r(list_error_, buffer, sizeof buffer), reason);
    return localization::dictionary::LookupFormat(L"IDS_FOLDERBROWSER_MSG_LIST_FAILED", {reason});
}

}  // namespace LVCTRL
