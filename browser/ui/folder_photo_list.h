// The folder strip: one folder as a row of square cells (the up-level cell, the
// sub-folders, the photos) under a slim scroll bar, with thumbnails decoded off the UI
// thread and the folder followed live. Mouse only: hover shows a cell's command buttons,
// clicks select (Ctrl toggles, Shift extends), a double click opens, the right button asks
// the parent for a context menu, the side buttons walk the history. Everything is reported
// to the parent with WM_NOTIFY (control id 1005); the strip runs no item command itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "browser/folder_list_model.h"
#include "browser/thumbnail_thread.h"
#include "ui/controls/scroll_bar.h"
#include "ui/framework/dpi_images.h"
#include "utils/folder_monitor.h"

class CMenu;

namespace LVCTRL {

// Posted to the strip window when the thumbnail thread or the folder monitor left
// something in its inbox.
constexpr UINT WM_LV_FOLDERCHANGE = 0x413;
constexpr UINT WM_LV_THUMBNAILREADY = 0x414;
// Posted when a folder that was slow to answer has been read.
constexpr UINT WM_LV_FOLDERREAD = 0x415;
// Posted when the slow search for the nearest parent of a folder that went has ended.
constexpr UINT WM_LV_PARENTFOUND = 0x417;

struct NMFPLCONTEXTMENU {
    NMHDR hdr;
    CMenu* menu;
    int root;                   // the strip shows the computer root
    int selected_files;
    int raw_files;              // raw files among the counted items
    int selected_folders;
    std::map<std::wstring, int>* extensions;  // lower-case extension -> counted items
};

struct NMFPLITEMCOMMAND {
    NMHDR hdr;
    uint16_t id;
    std::vector<std::wstring> names;  // inside the current folder
};

class CFolderPhotoList : public CD2DBaseWnd, private CFolderPhotoListModel::Events {
public:
    static constexpr UINT kControlId = 1005;
    static constexpr UINT kScrollBarId = 1000;
    static constexpr UINT_PTR kVisibleTimer = 100;   // thumbnails of the cells in view, 500 ms after a change
    static constexpr UINT_PTR kSettleTimer = 101;    // high-quality drawing, 200 ms after a change
    static constexpr UINT_PTR kModifiedTimer = 102;  // modified files, once they held still 300 ms
    // Bytes of thumbnails kept; beyond it those farthest from the view go (and come back
    // when scrolled into view).
    static constexpr size_t kThumbnailBudget = size_t(64) << 20;

    struct COMMAND_ITEM {
        uint16_t id = 0;
        std::wstring tooltip;
        CDpiAwareImage* image = nullptr;
        CDpiAwareImage* hot_image = nullptr;
        int left_side = 0;
        int for_files = 0;
        int for_raw = 0;
        int for_folders = 0;
        int fifth_flag = 0;
    };

    CFolderPhotoList();
    ~CFolderPhotoList() override;

    BOOL Create(CWnd* parent, const RECT& rect, UINT id = kControlId);

    // The decoder of the thumbnail thread (before Create; tests count and block it).
    void SetThumbnailDecoder(ThumbnailDecoder decoder) { decoder_ = std::move(decoder); }
    // How long the window waits for the file system (a folder's listing, the search for the
    // nearest parent of a folder that went) before it says it is still waiting (before Create).
    void SetListLimit(std::chrono::milliseconds limit) { list_limit_ = limit; }

    CFolderPhotoListModel& Model() { return model_; }
    const CFolderPhotoListModel& Model() const { return model_; }
    bool OpenFolder(const std::wstring& path) { return model_.OpenFolder(path); }
    void GoBack() { model_.GoBack(); }
    void GoForward() { model_.GoForward(); }
    void GoUp() { model_.GoUp(); }
    void SelectFile(const std::wstring& path);
    bool ScrollToItem(std::ptrdiff_t index, bool select) { return model_.ScrollToItem(index, select); }
    // The item of that name brought into view and selected alone (false when not listed).
    bool ScrollToName(const std::wstring& name);

    bool AddItemCommand(int left_side, uint16_t id, const wchar_t* tooltip, const wchar_t* icon_name, int for_raw,
                        int for_folders, int fifth_flag);
    const std::vector<COMMAND_ITEM>& Commands() const { return commands_; }

    // After the strip's own rename, trash or rotation: the folder is read again where no
    // change notices come, and the named files' thumbnails are decoded anew.
    void Refresh(const std::vector<std::wstring>& changed_names);
    void RequestVisibleThumbnails();
    void RefreshThumbnail(const std::wstring& name);

    // What the status line says besides the counts: that the file system is slow to say
    // where to go for a folder that went, why the folder could not be listed, or that
    // changes are not followed. Empty when all is well.
    std::wstring Notice() const;
    std::ptrdiff_t HitTest(CPoint point) const;
    // The cell's rectangle in client coordinates.
    RECT CellRect(std::ptrdiff_t index) const;
    std::ptrdiff_t FirstVisible() const;
    int ScrollPosition() const { return scroll_pos_; }
    int Pitch() const { return pitch_; }
    int CellHeight() const { return cell_h_; }
    int ContentWidth() const { return content_width_; }
    int LabelFontIndex() const { return label_font_; }
    int HotCommand() const { return hot_command_; }
    bool Settled() const { return settled_ != 0; }
    bool Watching() const {
        return watch_error_ == 0 && !model_.CurrentFolder().empty() && model_.CurrentFolder() != kComputerFolder;
    }
    size_t ThumbnailBytes() const { return thumbnail_bytes_; }
    uint64_t Paints() const { return paints_; }
    // When the last folder change began, and when its first full screen of cells, then of
    // their thumbnails, was painted (steady clock; a default time point until then).
    struct FolderPaintTimes {
        std::chrono::steady_clock::time_point change, cells, thumbnails;
    };
    const FolderPaintTimes& PaintTimes() const { return paint_times_; }
    CThumbnailThread* ThumbnailThread() { return thumbs_.get(); }
    CNoArrowScrollBar& ScrollBar() { return scroll_bar_; }

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void DestroyChildren() override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnHScroll(UINT code, UINT pos, CWnd* scroll_bar) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnMouseHWheel(UINT flags, short delta, CPoint point) override;
    void OnTimer(UINT_PTR id) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnXButtonUp(UINT flags, UINT button, CPoint point) override;

private:
    // What the threads leave for the UI thread; shared with them, so it outlives the strip.
    struct Inbox {
        std::mutex lock;
        std::vector<std::unique_ptr<THUMBNAIL_RESULT>> results;
        std::vector<std::unique_ptr<GS_FILE::FOLDER_CHANGE>> changes;
        HWND hwnd = nullptr;
        bool result_posted = false;
        bool change_posted = false;
        // The slow parent searches' answers: each folder that went and its nearest parent.
        std::vector<std::pair<std::wstring, std::wstring>> found_parents;
    };

    // CFolderPhotoListModel::Events
    void Notify(UINT code) override;
    void ItemsClearing() override;
    void FolderListed() override;
    void RequestFolderThumbnails();
    void Watch();
    void ScrollTo(std::ptrdiff_t index) override;

    void SendNotify(UINT code);
    void Relayout();
    void Changed();  // a scroll or layout step: fast drawing, timers restarted
    void ScrollBy(int pixels);
    void UpdateHover(CPoint point);
    int CommandHit(CPoint point) const;
    bool CommandApplies(const COMMAND_ITEM& command, const LISTITEM& item) const;
    void TakeResults();
    void TakeChanges();
    void OnFolderChange(const GS_FILE::FOLDER_CHANGE& change);
    void SeekParent();
    void TakeFoundParents();
    void ShowParent(const std::wstring& parent);
    void StoreThumbnail(LISTITEM& item, std::shared_ptr<const THUMBNAIL_IMAGE> image, const FILE_STAMP& stamp);
    void KeepWithinBudget();
    static int OnMonitorChange(GS_FILE::FOLDER_CHANGE* change, void* user_data);
    THUMBNAIL_REQUEST_ITEM RequestEntry(const LISTITEM& item) const;
    void DrawCell(platform::paint::D2DRenderTarget* dc, std::ptrdiff_t index, int cx, ThemeFontSet* fs,
                  const ThemeColorTable* colors);
    void NotePaintTimes(const RECT& update);

    CFolderPhotoListModel model_;
    CNoArrowScrollBar scroll_bar_;
    ThumbnailDecoder decoder_ = DecodeThumbnail;
    std::chrono::milliseconds list_limit_{200};
    std::unique_ptr<CThumbnailThread> thumbs_;
    std::unique_ptr<GS_FILE::FolderMonitor> monitor_;
    std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
    std::vector<COMMAND_ITEM> commands_;
    std::set<std::wstring> modified_;  // names to decode again once they hold still
    int watch_error_ = 0;              // errno of a failed or lost watch; -1: the monitor never started
    std::wstring lost_folder_;  // the folder that went while shown, until another is listed
    std::wstring seeking_from_;  // the folder that went while its parent is still sought

    int gap_ = 2, cell_h_ = 1, pitch_ = 3, inset_ = 0, content_width_ = 0, half_ = 0, cx_ = 0, cy_ = 0;
    double view_centre_ = 0;
    int scroll_pos_ = 0;
    int suppress_ = 0;
    int settled_ = 1;
    int label_font_ = 2;
    int hot_command_ = -1;
    long long wheel_rest_ = 0;  // wheel units x pixels per notch not yet scrolled
    size_t thumbnail_bytes_ = 0;
    uint64_t paints_ = 0;
    FolderPaintTimes paint_times_;
    std::map<uint64_t, CTextLayoutCache> labels_;  // by item serial, for the cells drawn
};

}  // namespace LVCTRL
