// What the folder strip shows and where it has been: the cells of one folder (the
// up-level cell, the sub-folders, the photos), the selection, the editor's current file,
// and navigation with its back/forward history. No window: the strip window owns one,
// draws its items and turns its events into WM_NOTIFY messages. UI thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/folder_items.h"

namespace LVCTRL {

class CFolderPhotoListModel {
public:
    // What the owner does at the model's steps; every handler is optional.
    class Events {
    public:
        virtual ~Events() = default;
        // A notification code (FPLN_...) for the parent.
        virtual void Notify(UINT /*code*/) {}
        // The items are about to go: stop the folder watch and the thumbnail work.
        virtual void ItemsClearing() {}
        // A folder was listed: request its thumbnails, watch it, lay the cells out.
        virtual void FolderListed() {}
        // Bring the cell at index into view.
        virtual void ScrollTo(std::ptrdiff_t /*index*/) {}
    };

    // What reads a folder: EnumFolderContents, or one that gives up after a while (ETIMEDOUT:
    // the folder is still being read; the owner calls Refresh when it has been).
    using Lister = std::function<int(const std::wstring& path, int type, const std::vector<std::wstring>& extensions,
                                     std::vector<std::wstring>& folders, std::vector<std::wstring>& files)>;

    // The start folder is the user's desktop folder, else the home folder, else "/".
    explicit CFolderPhotoListModel(Events* events = nullptr);
    void SetLister(Lister lister) { lister_ = std::move(lister); }

    // Shows an absolute folder path (trailing slashes dropped) or kComputerFolder. False,
    // with nothing changed, for a relative path. The same path again changes nothing; a
    // name that differs only in letter case is another folder. A folder that cannot be
    // listed shows the up-level cell alone, with the reason in ListError/StatusText.
    bool OpenFolder(const std::wstring& path);
    // Empties the strip (no folder, no items); the history stays.
    void ClearItems();
    // Empties the strip and the history, as the window does when it goes.
    void Reset();

    void GoBack();
    void GoForward();
    // To the textual parent of the current folder ("/" goes to the computer root, the root
    // to the start folder), with the folder just left selected.
    void GoUp();

    // Plain: only index selected (none for a negative index), the anchor moves there; index
    // 0 changes nothing. toggle (index > 0): flips one item, the anchor moves. range:
    // anchor to index (negative: the last item) selected, the anchor stays. Always sends
    // FPLN_SELCHANGED.
    void SelectItem(std::ptrdiff_t index, bool toggle, bool range);
    // False for an index outside the items; else asks the owner to show it, selecting it alone
    // with select.
    bool ScrollToItem(std::ptrdiff_t index, bool select);
    // Marks the editor's file (an existing non-folder path) without navigating.
    void SelectFile(const std::wstring& path);
    // Single changes of the shown folder, as the folder monitor reports them; names are
    // compared exactly. AddItem lists name when the listing rule would (false otherwise or
    // when it is listed already); RemoveItem drops it; RenameItem moves an item to its new
    // name's sorted place, adds it when only the new name is listed, drops it when only the
    // old one was. InsertItem puts a new item at its sorted place (false for an empty name).
    bool AddItem(const std::wstring& name);
    void RemoveItem(const std::wstring& name);
    void RenameItem(const std::wstring& old_name, const std::wstring& new_name);
    bool InsertItem(std::unique_ptr<LISTITEM> item);
    // Reads the shown folder again (the system dropped change notices, or gives none):
    // cells still there keep selection, thumbnail and serial; the anchor stays on its name.
    void Refresh();
    // Nothing selected; with up_level (a click on the up-level cell) the anchor goes to 0.
    // Sends FPLN_SELCHANGED.
    void DeselectAll(bool up_level);
    // The anchor moves to index (a right click on a selected cell), the selection stays.
    void SetAnchor(std::ptrdiff_t index);
    // The cell under the pointer (-1: none; an index outside the items is none).
    void SetHoverIndex(std::ptrdiff_t index);
    // The index of the item with that serial; -1 when it is gone.
    std::ptrdiff_t FindBySerial(uint64_t serial) const;
    // The item of that name at index 1 or more; -1 when none.
    std::ptrdiff_t FindItem(const std::wstring& name) const;
    // The anchor item's display text; empty when the anchor is below 1.
    std::wstring GetFocusedItemText() const;

    const std::wstring& CurrentFolder() const { return current_folder_; }
    const std::wstring& StartFolder() const { return start_folder_; }
    const std::vector<std::unique_ptr<LISTITEM>>& Items() const { return items_; }
    const std::vector<HISTORY_ITEM>& History() const { return history_; }
    std::ptrdiff_t HistoryPosition() const { return history_position_; }
    std::ptrdiff_t AnchorIndex() const { return anchor_index_; }
    std::ptrdiff_t HoverIndex() const { return hover_index_; }
    // Counts never include the up-level cell.
    std::ptrdiff_t FolderCount() const { return folder_count_; }
    std::ptrdiff_t FileCount() const { return file_count_; }
    std::ptrdiff_t SelectedFolderCount() const { return selected_folder_count_; }
    std::ptrdiff_t SelectedFileCount() const { return selected_file_count_; }
    const LISTITEM* CurrentFileItem() const { return current_file_item_; }
    // The errno that kept the current folder from being listed (0 when it was listed), and
    // the text the window shows for it (empty when listed).
    int ListError() const { return list_error_; }
    std::wstring StatusText() const;

private:
    void BuildItems(const std::vector<std::wstring>& folders, const std::vector<std::wstring>& files);
    void RecordHistory(std::ptrdiff_t left_anchor, int left_selected);
    void FindCurrentFileItem();
    void ClearSelection();
    std::ptrdiff_t InsertPosition(const LISTITEM& item) const;
    void Notify(UINT code);

    Events* events_;
    Lister lister_;
    std::wstring start_folder_;
    std::vector<std::wstring> extensions_;
    std::wstring current_folder_;
    std::vector<std::unique_ptr<LISTITEM>> items_;
    std::vector<HISTORY_ITEM> history_;  // newest at 0
    std::ptrdiff_t history_position_ = -1;
    bool moving_back_ = false;
    bool moving_forward_ = false;
    std::ptrdiff_t hover_index_ = -1;
    std::ptrdiff_t anchor_index_ = -1;
    std::ptrdiff_t folder_count_ = 0;
    std::ptrdiff_t file_count_ = 0;
    std::ptrdiff_t selected_folder_count_ = 0;
    std::ptrdiff_t selected_file_count_ = 0;
    std::wstring current_file_name_;
    std::wstring current_file_folder_;
    const LISTITEM* current_file_item_ = nullptr;
    int list_error_ = 0;
};

}  // namespace LVCTRL
