// The batch dialog's list of input files: a grid of cells, each a thumbnail with the file
// name under it, a vertical scroll bar, selection by pointer and keyboard, type-ahead by
// name, a context menu (lossless rotation, remove, show in the file manager) and the sort
// orders. Files come from the dialog's add commands and from drops; thumbnails are made
// on the list's own thread for the rows in view only, and released when rows leave it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch/ui/thumb_items.h"
#include "batch/ui/thumb_maker.h"
#include "ui/controls/scroll_bar.h"
#include "ui/framework/d2d_window.h"

namespace LVCTRL {

// Notifications to the parent (WM_NOTIFY, sent).
inline constexpr UINT FTLN_CONTENTCHANGED = 0x7F;
inline constexpr UINT FTLN_SELCHANGED = 0x80;
// Sent to the parent while paths are added: lParam points at one byte that receives the
// accepted input types (bit 0 JPEG, 1 TIFF, 2 HEIF, 3 PNG, 4 BMP, 5 camera raw; 0: all).
inline constexpr UINT WM_LV_BATCH_QUERYFLAG = 0x422;

class CFileThumbList : public CD2DBaseWnd {
public:
    static constexpr UINT_PTR kTypeAheadTimer = 100;
    static constexpr size_t kAddOnUiThread = 100;  // more files are added under a progress dialog
    enum : UINT { kMenuRotateLeft = 1, kMenuRotateRight = 2, kMenuRemove = 3, kMenuShow = 4 };

    // Items, order and every item field; taken by the UI thread, the adding task (per
    // file) and the thumbnail thread (per copy), and by the batch start while it reads.
    mutable std::recursive_mutex items_lock;
    CThumbItems items;
    int thumb_size_index = 0;  // 0 small, 1 medium, 2 large; the owner calls UpdateLayout after a change
    // Files the last add left out, "path: reason" each.
    std::vector<std::wstring> left_out;
    bool added_under_progress = false;  // the last add ran under the progress dialog

    CFileThumbList();
    ~CFileThumbList() override;

    // Window "FileThumbList", a tab stop.
    virtual BOOL Create(const RECT& rect, CWnd* parent, UINT id);

    void UpdateLayout();
    void EnsureVisible(int index);

    // The index of the file, -1 when refused (the reason in left_out). Items lock held.
    int AddFile(const std::wstring& path);
    // The number added; more than kAddOnUiThread under the progress dialog, with Stop.
    int AddFiles(const std::vector<std::wstring>& paths);
    // The folder's files of the types; asks once whether sub-folders count. -1 for no folder.
    int AddFolder(const std::wstring& folder, UINT typeMask);
    // Dropped files and folders (the dialog's initial files too): the question about
    // sub-folders is asked at most once.
    void AddPaths(const std::vector<std::wstring>& paths);
    void OnDropFiles(std::vector<std::wstring>* paths) override;

    void Sort(int key, bool ascending);
    void SelectAll(bool select);
    void RemoveSelected();
    void RemoveAll();
    void RemoveMarked();
    void OnFileProcessed(const std::wstring& path);
    // Turns the selected files (not raw ones) on disk a quarter turn under the progress
    // dialog, with Stop; those that fail are listed there. The number turned.
    int RotateSelected(bool right);

    void SetHighQualityPreview(bool on);
    // Asks the thread to go through the rows in view again.
    void RefreshPreviews();

    // What the window shows, for the owner's status and the tests (UI thread).
    int ItemCount() const;
    int SelectedCount() const;
    int FirstInView() const { return first_in_view_; }
    int LastInView() const { return last_in_view_; }
    int ThumbnailsHeld() const;
    int Columns() const { return columns_; }
    bool ScrollBarShown() const { return bar_shown_; }
    int ScrollPosition() const { return bar_.position; }
    // The cell of a display index in client pixels (empty when not in view).
    RECT CellRect(int index) const;

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void DestroyChildren() override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
    void GetToolTipText(UINT id) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnVScroll(UINT code, UINT pos, CWnd* bar) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnTimer(UINT_PTR id) override;
    void OnSetFocus(CWnd* old_focus) override;
    void OnKillFocus(CWnd* new_focus) override;

private:
    struct Request {
        int index;
        unsigned generation;
    };
    void Notify(UINT code);
    void UpdateVisibleItems();
    void ScrollTo(int position);
    int HitTest(CPoint point) const;
    bool AskIncludeSubfolders(const std::wstring& folder);
    void AfterAdding(int added);
    int AddFilesUnderProgress(const std::vector<std::wstring>& paths);
    void ShowContextMenu(int hit, CPoint point);
    void ReleaseOutOfView(int first, int last);
    // Thumbnails.
    unsigned NextGeneration() { return ++generation_; }
    void Post(int index, unsigned generation);
    void ThreadBody();
    void TakeResults();

    CNoArrowScrollBar bar_;
    int label_h_ = 0, pad_ = 0, spacing_ = 0, thumb_ = 0, cell_w_ = 0, cell_h_ = 0;
    int sizes_[3] = {};
    int area_[4] = {};  // left, top, right, bottom
    int columns_ = 0, rows_ = 0, content_h_ = 0;
    bool bar_shown_ = false;
    std::atomic<int> first_in_view_{-1}, last_in_view_{-1};
    std::wstring type_ahead_;
    int type_ahead_start_ = -1;
    bool focused_ = false;
    std::vector<CTextLayoutCache> labels_;

    std::atomic<unsigned> generation_{0};
    std::atomic<bool> high_quality_{false};
    std::atomic<int> large_side_{0};
    std::thread thread_;
    std::mutex queue_lock_;  // guards what follows
    std::condition_variable queue_ready_;
    std::deque<Request> requests_;
    std::vector<THUMB_RESULT> results_;
    bool quit_ = false;
    bool results_posted_ = false;
    HWND hwnd_for_thread_ = nullptr;
};

}  // namespace LVCTRL
