/*
 * Shows one folder as a horizontal row of equal cells and turns scrolling, hovering, clicks and
 * menus into calls on the model and notifications to the parent. Worker threads never touch the
 * window object: they leave results, folder changes and found parents in a shared inbox under its
 * lock and post a bare message, and the UI thread swaps the queue out and applies it. The scroll
 * state lives in view_centre_, counted in cells, and LayoutChildren derives the pixel position
 * from it, so the same cell stays in the middle when the height changes. After each layout or
 * scroll two timers run, one to repaint smoothly and one to ask for the thumbnails in view. Entry
 * 0 is kept out of selection, commands, eviction and menus.
 */
#include "browser/ui/folder_photo_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "browser/bounded_call.h"
#include "browser/bounded_listing.h"
#include "browser/folder_listing.h"
#include "imagefile/file_formats.h"
#include "platform/thread/message_queue.h"
#include "platform/window/menu.h"
#include "platform/window/ui_loop.h"
#include "ui/framework/text_layout_cache.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

using platform::paint::D2DBitmap;
using platform::paint::D2DRenderTarget;

D2D1_RECT_F F(int l, int t, int r, int b) { return {float(l), float(t), float(r), float(b)}; }

// The pixels of an image of the window's DPI, as a bitmap of the target; null when the
// set has no 96-DPI variant.
std::shared_ptr<D2DBitmap> ImageBitmap(D2DRenderTarget* dc, CDpiAwareImage* image, int dpi, int* w, int* h) {
    if (!image || !image->HasStep(96)) return nullptr;
    const __DPIAWAREBITMAP* step = image->GetForDpi(dpi);
    if (!step || !step->lock.data) return nullptr;
    std::shared_ptr<D2DBitmap> bitmap;
    if (FAILED(dc->CreateBitmap({step->lock.width, step->lock.height}, step->lock.data, step->lock.stride, false,
                                &bitmap)))
        return nullptr;
    *w = int(step->lock.width);
    *h = int(step->lock.height);
    return bitmap;
}

// Only the last dot counts, and it stays in the result: "Photo.JPG" gives ".jpg", "a.tar.gz" gives
// ".gz", and a name without a dot gives an empty string.
std::wstring LowerExtension(const std::wstring& name) {
    const size_t dot = name.rfind(L'.');
    std::wstring extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
    for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
    return extension;
}

// The nearest folder above folder that exists, "/" at last. Asks the file system.
std::wstring NearestExistingParent(std::wstring folder) {
    std::string native;
    struct stat st{};
    // The path is cut before the first test, so the folder passed in is never an answer itself.
    // "/a/b/c" tries "/a/b", then "/a", and ends at "/" without testing it. A name that cannot be
    // converted to UTF-8 counts as not existing.
    do {
        const size_t slash = folder.rfind(L'/');
        folder = slash == 0 || slash == std::wstring::npos ? L"/" : folder.substr(0, slash);
    } while (folder != L"/" &&
             !(WideToUtf8(folder, native) >= 0 && stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)));
    return folder;
}

}  // namespace

// The model gets the window as the receiver of its events: the methods under "model events" below
// are its calls back.
CFolderPhotoList::CFolderPhotoList() : model_(this) {}

// The threads are ended here too, for a window whose DestroyChildren did not run. Both pointers
// are null when CreateChildren never got that far.
CFolderPhotoList::~CFolderPhotoList() {
    if (thumbs_) thumbs_->Quit();
    monitor_.reset();
}

BOOL CFolderPhotoList::Create(CWnd* parent, const RECT& rect, UINT id) {
    return CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, rect, L"FolderPhotoList", parent, id);
}

BOOL CFolderPhotoList::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(fs, colors)) return FALSE;
    color_index = 20;
    // The bar's rectangle is only a placeholder; LayoutChildren moves it to the bottom edge.
    if (!scroll_bar_.Create(3, {0, 0, 1, 1}, this, kScrollBarId)) return FALSE;
    label_font_ = 2;
    {
        // The handle must be in the inbox before any worker starts: without it the monitor
        // callback discards a change and the thumbnail sink posts no message.
        std::lock_guard<std::mutex> guard(inbox_->lock);
        inbox_->hwnd = m_hWnd;
    }
    // Neither a monitor nor a thumbnail thread that cannot start keeps the strip from
    // showing folders: it says so instead.
    monitor_ = std::make_unique<GS_FILE::FolderMonitor>();
    monitor_->callback = &CFolderPhotoList::OnMonitorChange;
    // A monitor thread left behind on a dead mount keeps the inbox it posts to.
    monitor_->user_data = inbox_.get();
    monitor_->user_data_owner = inbox_;
    // -1 marks a monitor that never started. Watch leaves it alone, so Notice keeps saying that
    // the folder is not watched.
    if (!monitor_->Start()) watch_error_ = -1;
    std::shared_ptr<Inbox> inbox = inbox_;
    // The sink captures the inbox and not this, because a thumbnail thread stuck in a read can
    // outlive the window after Quit gives up on it.
    thumbs_ = std::make_unique<CThumbnailThread>(decoder_, [inbox](std::unique_ptr<THUMBNAIL_RESULT> result) {
        std::lock_guard<std::mutex> guard(inbox->lock);
        inbox->results.push_back(std::move(result));
        // One message serves all results queued until TakeResults runs. The flag records whether
        // the post succeeded, so after a failed post the next result tries again.
        if (!inbox->result_posted && inbox->hwnd)
            inbox->result_posted = ::PostMessage(inbox->hwnd, WM_LV_THUMBNAILREADY, 0, 0) != FALSE;
    });
    thumbs_->Start();
    // A folder on a dead mount shows "Reading folder..." instead of freezing the window.
    model_.SetLister(CBoundedLister([inbox] {
        // Posting under the lock keeps the handle valid: DestroyChildren needs the same lock to
        // clear it.
        std::lock_guard<std::mutex> guard(inbox->lock);
        if (inbox->hwnd) ::PostMessage(inbox->hwnd, WM_LV_FOLDERREAD, 0, 0);
    }, list_limit_));
    model_.Reset();
    return TRUE;
}

void CFolderPhotoList::DestroyChildren() {
    model_.Reset();
    if (thumbs_) thumbs_->Quit();
    monitor_.reset();
    {
        // A worker that outlived its stop finds a null handle from here on and posts nothing to a
        // destroyed window.
        std::lock_guard<std::mutex> guard(inbox_->lock);
        inbox_->hwnd = nullptr;
        inbox_->results.clear();
        inbox_->changes.clear();
        inbox_->found_parents.clear();
    }
    seeking_from_.clear();
    labels_.clear();
    CD2DBaseWnd::DestroyChildren();
}

// Takes ownership of the change at once, so the early returns free it as well. Returns 1 when the
// change was queued and 0 when it was dropped.
int CFolderPhotoList::OnMonitorChange(GS_FILE::FOLDER_CHANGE* change, void* user_data) {
    std::unique_ptr<GS_FILE::FOLDER_CHANGE> owned(change);
    if (!user_data) return 0;
    Inbox& inbox = *static_cast<Inbox*>(user_data);
    std::lock_guard<std::mutex> guard(inbox.lock);
    if (!inbox.hwnd) return 0;
    inbox.changes.push_back(std::move(owned));
    if (!inbox.change_posted) inbox.change_posted = ::PostMessage(inbox.hwnd, WM_LV_FOLDERCHANGE, 0, 0) != FALSE;
    return 1;
}

// The four messages carry no data, they only say that the inbox or the lister has something. A
// message that comes after its queue was already emptied finds nothing to do.
LRESULT CFolderPhotoList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LV_THUMBNAILREADY) {
        TakeResults();
        return 0;
    }
    if (message == WM_LV_FOLDERCHANGE) {
        TakeChanges();
        return 0;
    }
    if (message == WM_LV_PARENTFOUND) {
        TakeFoundParents();
        return 0;
    }
    if (message == WM_LV_FOLDERREAD) {
        // The slow folder has been read: its cells come in now.
        if (model_.ListError() == ETIMEDOUT) {
            // Reading again can time out once more. The watch is then put off until a later
            // message, for the reason given in FolderListed.
            model_.Refresh();
            RequestFolderThumbnails();
            if (model_.ListError() != ETIMEDOUT) Watch();
        }
        return 0;
    }
    return CD2DBaseWnd::WindowProc(message, wParam, lParam);
}

// ---- model events ----

void CFolderPhotoList::SendNotify(UINT code) {
    // The parent's handler runs before this returns, so callers must have their state consistent
    // before they notify.
    CWnd* parent = GetParent();
    if (!parent || !m_hWnd) return;
    NMHDR hdr{m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID()), code};
    parent->SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

void CFolderPhotoList::Notify(UINT code) {
    if (code == FPLN_ITEMSCHANGED || code == FPLN_SELCHANGED) {
        // Another number of cells changes the content width and the scroll range, so the layout is
        // redone; a changed selection only needs a repaint.
        if (code == FPLN_ITEMSCHANGED) Relayout();
        if (m_hWnd) Invalidate(FALSE);
    }
    SendNotify(code);
}

// Drops everything tied to the cells that are about to go: queued decodes, the watch, pending
// modified names, cached labels, the hot command and the scroll position.
void CFolderPhotoList::ItemsClearing() {
    // The first time starts a new measurement; the two zero times mean "not reached yet" and are
    // filled in by NotePaintTimes.
    paint_times_ = {std::chrono::steady_clock::now(), {}, {}};
    // Results still on their way are dropped by their folder and serial: no wait.
    if (thumbs_) thumbs_->Clear();
    if (monitor_ && !monitor_->folder.empty()) {
        // The stop is posted, not waited for, so changes of the old folder can still arrive
        // afterwards. The folder name is cleared right away.
        if (monitor_->thread->thread_id)
            platform::PostThreadMessage(monitor_->thread->thread_id, GS_FILE::WM_LV_FOLDERMONITOR_STOP, 0, 0);
        monitor_->folder.clear();
    }
    modified_.clear();
    if (m_hWnd) KillTimer(kModifiedTimer);
    thumbnail_bytes_ = 0;
    labels_.clear();
    hot_command_ = -1;
    // This is the centre at which the row starts at its left end: with half_ 400 and pitch_ 200 it
    // is 2.0, and 2.0 * 200 - 400 gives scroll position 0.
    view_centre_ = pitch_ > 0 ? double(half_) / pitch_ : 0;
    scroll_pos_ = 0;
}

// Asks for every file of the folder, in list order. Cells that come into view are moved ahead
// later by RequestVisibleThumbnails.
void CFolderPhotoList::RequestFolderThumbnails() {
    std::vector<THUMBNAIL_REQUEST_ITEM> entries;
    for (const auto& item : model_.Items())
        if (item->kind == 0) entries.push_back(RequestEntry(*item));
    if (thumbs_) thumbs_->Request(model_.CurrentFolder(), std::move(entries));
}

void CFolderPhotoList::FolderListed() {
    RequestFolderThumbnails();
    lost_folder_.clear();
    // A folder still being read is watched once it answered: asking a silent mount
    // whether it is a folder would hold the window.
    if (model_.ListError() != ETIMEDOUT) Watch();
    Relayout();
}

void CFolderPhotoList::Watch() {
    const std::wstring& folder = model_.CurrentFolder();
    if (watch_error_ == -1) return;  // the monitor never started
    // 0 means watched, or a folder that needs no watch. ENOENT stands for any refusal by the
    // monitor; Notice only tests for a value other than 0.
    watch_error_ = 0;
    if (monitor_ && folder != kComputerFolder && !monitor_->MonitorFolder(folder.c_str())) watch_error_ = ENOENT;
}

void CFolderPhotoList::ScrollTo(std::ptrdiff_t index) {
    if (cx_ < content_width_) {
        // Half a cell is added to aim at the middle of the cell: index 10 gives 10.5.
        // LayoutChildren clamps this near both ends of the row. When all cells fit there is
        // nothing to scroll.
        view_centre_ = double(index) + 0.5;
        Relayout();
    }
}

// The stamp is only worth sending together with a held picture. With the empty stamp an unchanged
// file is decoded too, which a cell without a picture needs.
THUMBNAIL_REQUEST_ITEM CFolderPhotoList::RequestEntry(const LISTITEM& item) const {
    return {item.serial, item.name, item.thumbnail ? item.thumbnail_stamp : FILE_STAMP{}};
}

void CFolderPhotoList::SelectFile(const std::wstring& path) {
    model_.SelectFile(path);
    if (m_hWnd) Invalidate(FALSE);
}

bool CFolderPhotoList::ScrollToName(const std::wstring& name) {
    const std::ptrdiff_t index = model_.FindItem(name);
    // FindItem gives a negative index for an unknown name; entry 0 is refused as well.
    return index >= 1 && model_.ScrollToItem(index, true);
}

// ---- thumbnails ----

void CFolderPhotoList::TakeResults() {
    std::vector<std::unique_ptr<THUMBNAIL_RESULT>> results;
    {
        std::lock_guard<std::mutex> guard(inbox_->lock);
        // The queue is taken and the flag reset under one lock, so a result that arrives a moment
        // later posts a new message and is not left lying.
        results.swap(inbox_->results);
        inbox_->result_posted = false;
    }
    bool any = false;
    for (auto& result : results) {
        // A null image means the file gave no thumbnail, and the cell keeps what it had. Results
        // of a folder left meanwhile are dropped here, those of a removed cell by the serial
        // lookup below.
        if (!result->image || result->folder != model_.CurrentFolder()) continue;
        const std::ptrdiff_t index = model_.FindBySerial(result->serial);
        if (index < 1) continue;
        LISTITEM& item = *model_.Items()[size_t(index)];
        if (item.kind != 0) continue;
        StoreThumbnail(item, std::move(result->image), result->stamp);
        // Only a stored picture that lies at least partly in view causes a repaint.
        const RECT r = CellRect(index);
        if (r.left < cx_ && r.right > 0) any = true;
    }
    // Runs once after the whole batch, because eviction sorts all cells that hold a picture.
    if (!results.empty()) KeepWithinBudget();
    if (any && m_hWnd) Invalidate(FALSE);
}

// The old picture's size is taken off before the new one's is added, so a replacement is not
// counted twice. A null image evicts the picture and comes with an empty stamp.
void CFolderPhotoList::StoreThumbnail(LISTITEM& item, std::shared_ptr<const THUMBNAIL_IMAGE> image,
                                      const FILE_STAMP& stamp) {
    if (item.thumbnail) thumbnail_bytes_ -= item.thumbnail->Bytes();
    item.thumbnail = std::move(image);
    item.thumbnail_stamp = stamp;
    if (item.thumbnail) thumbnail_bytes_ += item.thumbnail->Bytes();
}

void CFolderPhotoList::KeepWithinBudget() {
    if (thumbnail_bytes_ <= kThumbnailBudget) return;
    // The farthest from the view go first, down to three quarters of the budget.
    const auto& items = model_.Items();
    // Distances are in cells, from the middle of the cell to the middle of the view: with
    // view_centre_ 5.5, cell 2 lies at 3.0. Sorting the pairs downwards puts the farthest first,
    // and the higher index first among equals.
    std::vector<std::pair<double, size_t>> by_distance;
    for (size_t i = 1; i < items.size(); ++i)
        if (items[i]->thumbnail) by_distance.emplace_back(std::fabs(double(i) + 0.5 - view_centre_), i);
    std::sort(by_distance.begin(), by_distance.end(), std::greater<>());
    for (const auto& [distance, i] : by_distance) {
        // Going well below the limit leaves room for the next results, which would otherwise start
        // another sort and eviction each time.
        if (thumbnail_bytes_ <= kThumbnailBudget / 4 * 3) break;
        StoreThumbnail(*items[i], nullptr, {});
    }
}

void CFolderPhotoList::RequestVisibleThumbnails() {
    if (!thumbs_ || pitch_ <= 0) return;
    const auto& items = model_.Items();
    if (items.empty()) return;
    // Cells cut by either edge are included. With scroll_pos_ 250, cx_ 300 and pitch_ 100, first
    // is 2 and last is 550 / 100 = 5, clamped to the last entry.
    const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, scroll_pos_ / pitch_);
    const std::ptrdiff_t last = std::min<std::ptrdiff_t>(std::ptrdiff_t(items.size()) - 1, (scroll_pos_ + cx_) / pitch_);
    std::vector<THUMBNAIL_REQUEST_ITEM> entries;
    for (std::ptrdiff_t i = first; i <= last; ++i)
        if (items[size_t(i)]->kind == 0) entries.push_back(RequestEntry(*items[size_t(i)]));
    // Cells without a thumbnail (evicted ones too) ask with no stamp, so they decode.
    if (!entries.empty()) thumbs_->Priority(model_.CurrentFolder(), std::move(entries));
}

// The cell keeps showing its old picture until a new one arrives. Its stamp goes along, so a file
// that did not change is not decoded again.
void CFolderPhotoList::RefreshThumbnail(const std::wstring& name) {
    const std::ptrdiff_t index = model_.FindItem(name);
    if (index < 1 || !thumbs_) return;
    const LISTITEM& item = *model_.Items()[size_t(index)];
    if (item.kind == 0) thumbs_->Priority(model_.CurrentFolder(), {RequestEntry(item)});
}

void CFolderPhotoList::Refresh(const std::vector<std::wstring>& changed_names) {
    // In a watched folder, added and removed files arrive as notices, so the listing is only read
    // again when there is no watch.
    if (!Watching()) model_.Refresh();
    for (const std::wstring& name : changed_names) RefreshThumbnail(name);
}

// ---- folder changes ----

void CFolderPhotoList::TakeChanges() {
    std::vector<std::unique_ptr<GS_FILE::FOLDER_CHANGE>> changes;
    {
        std::lock_guard<std::mutex> guard(inbox_->lock);
        changes.swap(inbox_->changes);
        inbox_->change_posted = false;
    }
    for (const auto& change : changes) OnFolderChange(*change);
}

void CFolderPhotoList::OnFolderChange(const GS_FILE::FOLDER_CHANGE& change) {
    switch (change.action) {
        case GS_FILE::FOLDER_CHANGE_ADDED: model_.AddItem(change.name); break;
        case GS_FILE::FOLDER_CHANGE_REMOVED: model_.RemoveItem(change.name); break;
        case GS_FILE::FOLDER_CHANGE_MODIFIED:
            // A copy in progress writes many times: decode once it holds still.
            modified_.insert(change.name);
            if (m_hWnd) SetTimer(kModifiedTimer, 300);
            break;
        case GS_FILE::FOLDER_CHANGE_RENAMED: {
            model_.RenameItem(change.old_name, change.name);
            // An atomic save renames a new file over a listed one: its cell shows the new content.
            RefreshThumbnail(change.name);
            break;
        }
        case GS_FILE::FOLDER_CHANGE_WATCH_FAILED:
            // A notice about a folder shown earlier must not mark the present one.
            if (change.name == model_.CurrentFolder()) {
                // An error of 0 would read as "watched" in Notice, so another code takes its
                // place.
                watch_error_ = change.error ? change.error : ENOSPC;
                if (monitor_) monitor_->folder.clear();
                SendNotify(FPLN_ITEMSCHANGED);
            }
            break;
        case GS_FILE::FOLDER_CHANGE_WATCH_LOST: {
            if (change.name != model_.CurrentFolder()) break;
            if (monitor_) monitor_->folder.clear();
            SeekParent();
            break;
        }
        default:
            // The system dropped notices: read the folder again.
            if (change.name.empty()) model_.Refresh();
            break;
    }
}

// The shown folder went (removed, moved, unmounted): the nearest parent that exists is
// shown. Its parents may sit on the same dead mount, so they are asked off the UI thread.
void CFolderPhotoList::SeekParent() {
    // The search can go on after this method has returned, so it works on copies and shared
    // pointers and never on the window object.
    const std::wstring gone = model_.CurrentFolder();
    auto found = std::make_shared<std::wstring>();
    std::shared_ptr<Inbox> inbox = inbox_;
    // True means that the answer came within list_limit_ and can be used at once. Otherwise the
    // second function delivers it later through the inbox.
    const bool ended = RunWithin([gone, found] { *found = NearestExistingParent(gone); }, list_limit_,
                                 [inbox, gone, found] {
                                     std::lock_guard<std::mutex> guard(inbox->lock);
                                     if (!inbox->hwnd) return;
                                     inbox->found_parents.emplace_back(gone, *found);
                                     ::PostMessage(inbox->hwnd, WM_LV_PARENTFOUND, 0, 0);
                                 });
    if (ended) {
        ShowParent(*found);
        return;
    }
    // Names the answer that is waited for and makes Notice say so. The posted message is handled
    // on this same thread, so it cannot be taken before this is set, even if the search ends right
    // now.
    seeking_from_ = gone;
    SendNotify(FPLN_ITEMSCHANGED);
}

void CFolderPhotoList::TakeFoundParents() {
    std::vector<std::pair<std::wstring, std::wstring>> answers;
    {
        std::lock_guard<std::mutex> guard(inbox_->lock);
        answers.swap(inbox_->found_parents);
    }
    for (const auto& [gone, parent] : answers) {
        // Only the answer for the folder sought last counts, and clearing the field below keeps a
        // second one from acting.
        if (gone.empty() || gone != seeking_from_) continue;
        seeking_from_.clear();
        // Elsewhere by now: the user's choice stands.
        if (gone == model_.CurrentFolder()) ShowParent(parent);
    }
}

void CFolderPhotoList::ShowParent(const std::wstring& parent) {
    // Copied because OpenFolder changes the current folder. lost_folder_ is set after the call
    // since FolderListed clears it, and the notification then lets the parent window fetch the new
    // Notice.
    const std::wstring gone = model_.CurrentFolder();
    model_.OpenFolder(parent);
    lost_folder_ = gone;
    SendNotify(FPLN_ITEMSCHANGED);
}

// The first reason that applies wins: still seeking a parent, then the listing's own status, then
// a lost folder, then a missing watch. An empty string means there is nothing to say.
std::wstring CFolderPhotoList::Notice() const {
    if (!seeking_from_.empty() && seeking_from_ == model_.CurrentFolder())
        return localization::dictionary::LookupText(L"IDS_FOLDERBROWSER_MSG_WAITING");
    if (const std::wstring listed = model_.StatusText(); !listed.empty()) return listed;
    if (!lost_folder_.empty())
        return localization::dictionary::LookupFormat(L"IDS_FOLDERBROWSER_MSG_FOLDER_GONE", {DisplayText(lost_folder_)});
    const std::wstring& folder = model_.CurrentFolder();
    if (folder.empty() || folder == kComputerFolder || watch_error_ == 0) return {};
    return localization::dictionary::LookupText(L"IDS_FOLDERBROWSER_MSG_NOT_WATCHED");
}

// ---- layout and scrolling ----

void CFolderPhotoList::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CD2DBaseWnd::LayoutChildren(cx, cy, fs);
    cx_ = cx;
    cy_ = cy;
    const int bar = fs->ScaleY(12);
    // The gap is always even, because DrawCell splits it into two lines of equal width: 2 pixels
    // at 96 DPI, 4 at 192.
    gap_ = 2 * std::max(1, int(std::lrint(fs->dpi_x / 96.0)));
    // A squeezed panel still has cells of one pixel, never a pitch of nothing.
    cell_h_ = std::max(1, cy - bar);
    // Cells are square, with the gap to their right. A strip 120 high with a bar of 12 and a gap
    // of 2 has cells of 108, a pitch of 110 and an inset of 4 (4.32 rounded).
    pitch_ = cell_h_ + gap_;
    inset_ = int(std::lrint(cell_h_ * 0.04));
    content_width_ = pitch_ * int(model_.Items().size());
    half_ = cx / 2;
    if (scroll_bar_.m_hWnd) scroll_bar_.MoveWindow(0, cy - bar, cx, bar, TRUE);
    // Setting the range and position makes the bar report back. OnHScroll must ignore that, or it
    // would overwrite view_centre_ while the layout is half done.
    ++suppress_;
    scroll_bar_.SetScrollRange(0, std::max(1, content_width_), std::max(1, std::min(cx, content_width_)));
    // Keeps the view within the row. With cx 800, pitch_ 200 and ten cells, the centre may lie
    // between 2.0 and 8.0. A wish for 9.5 becomes 8.0, and the position 8 * 200 - 400 = 1200 shows
    // exactly the last 800 pixels.
    if (content_width_ > cx)
        view_centre_ = std::min(std::max(view_centre_, double(half_) / pitch_), double(content_width_ + half_ - cx) / pitch_);
    else
        view_centre_ = double(half_) / pitch_;
    scroll_pos_ = std::max(0, int(std::lrint(view_centre_ * pitch_)) - half_);
    scroll_bar_.SetScrollPos(scroll_pos_);
    --suppress_;
    const int font = cy < fs->ScaleY(100) ? 4 : cy < fs->ScaleY(180) ? 3 : 2;
    // The cached labels were laid out in the old font, so they go when the strip's height calls
    // for another one.
    if (font != label_font_) {
        label_font_ = font;
        labels_.clear();
    }
    Changed();
}

// Runs the layout again at the present size, for changes that do not come from resizing, such as
// another number of cells or a new centre.
void CFolderPhotoList::Relayout() {
    if (!m_hWnd) return;
    if (ThemeFontSet* fs = ContextInUse()->font_set) LayoutChildren(cx_, cy_, fs);
    Invalidate(FALSE);
}

// Until the row has been still for 200 ms it is painted in the quick, rough way. Thumbnails are
// asked for after 500 ms, so cells that only pass by during a scroll are not requested. Each call
// restarts both timers.
void CFolderPhotoList::Changed() {
    settled_ = 0;
    if (!m_hWnd) return;
    SetTimer(kSettleTimer, 200);
    SetTimer(kVisibleTimer, 500);
}

void CFolderPhotoList::OnHScroll(UINT code, UINT, CWnd*) {
    if (code == SB_ENDSCROLL || suppress_) return;
    scroll_pos_ = scroll_bar_.position;
    // The reverse of the step in LayoutChildren: position 1200 with half_ 400 and pitch_ 200 gives
    // 8.0 again. Without this the next layout would jump back to the old place.
    view_centre_ = double(half_ + scroll_pos_) / pitch_;
    Invalidate(FALSE);
    Changed();
}

void CFolderPhotoList::ScrollBy(int pixels) {
    if (pixels == 0) return;
    // The bar clamps the position and reports it back through WM_HSCROLL.
    scroll_bar_.SetScrollPos(scroll_pos_ + pixels);
    // The cells move under a resting cursor without any mouse message, so the hover is worked out
    // again from where the cursor is.
    POINT cursor = ::GetCursorPos();
    ScreenToClient(&cursor);
    UpdateHover(CPoint(cursor.x, cursor.y));
    Changed();
}

BOOL CFolderPhotoList::OnMouseWheel(UINT, short delta, CPoint) {
    // Touchpads send small steps: they add up, so eight steps of 15 move as one notch.
    wheel_rest_ -= static_cast<long long>(delta) * (cx_ / 4);
    const long long pixels = wheel_rest_ / WHEEL_DELTA;
    wheel_rest_ -= pixels * WHEEL_DELTA;
    ScrollBy(static_cast<int>(pixels));
    return TRUE;
}

void CFolderPhotoList::OnMouseHWheel(UINT flags, short delta, CPoint point) {
    // A positive horizontal delta means to the right, while a positive vertical one moves the row
    // left, so the sign is turned.
    OnMouseWheel(flags, static_cast<short>(-delta), point);
}

BOOL CFolderPhotoList::PreTranslateMessage(MSG* msg) {
    if (CD2DBaseWnd::PreTranslateMessage(msg)) return TRUE;
    if (msg->message == WM_MOUSEWHEEL || msg->message == WM_MOUSEHWHEEL) {
        // Wheel messages are sent to this window whichever window they were addressed to.
        // Returning TRUE stops the normal dispatch, so they are not handled twice.
        SendMessage(msg->message, msg->wParam, msg->lParam);
        return TRUE;
    }
    return FALSE;
}

void CFolderPhotoList::OnTimer(UINT_PTR id) {
    if (id == kSettleTimer) {
        // The timers repeat by themselves; each is stopped on its first tick and started again by
        // the next change.
        KillTimer(id);
        settled_ = 1;
        Invalidate(FALSE);
        UpdateWindow();
    } else if (id == kVisibleTimer) {
        KillTimer(id);
        RequestVisibleThumbnails();
    } else if (id == kModifiedTimer) {
        KillTimer(id);
        std::set<std::wstring> names;
        // The names are taken out first, so nothing called in the loop can alter the set being
        // walked.
        names.swap(modified_);
        for (const std::wstring& name : names) {
            // A name not listed yet (written before it was seen) is added now.
            if (model_.FindItem(name) < 0) model_.AddItem(name);
            RefreshThumbnail(name);
        }
    } else {
        CD2DBaseWnd::OnTimer(id);
    }
}

// ---- hit tests and mouse ----

std::ptrdiff_t CFolderPhotoList::HitTest(CPoint point) const {
    if (content_width_ <= 0 || pitch_ <= 0 || point.x < 0 || point.x >= content_width_ || point.x >= cx_ ||
        point.y < 0 || point.y >= cy_)
        return -1;
    // The gap counts as part of the cell to its left. With scroll_pos_ 250 and pitch_ 110, x = 100
    // hits cell 350 / 110 = 3.
    const std::ptrdiff_t index = (point.x + scroll_pos_) / pitch_;
    return index < std::ptrdiff_t(model_.Items().size()) ? index : -1;
}

// In client coordinates, with the gap included in the width; left is negative for a cell that is
// scrolled partly or fully out on that side.
RECT CFolderPhotoList::CellRect(std::ptrdiff_t index) const {
    const int x = int(index) * pitch_ - scroll_pos_;
    return {x, 0, x + pitch_, cell_h_};
}

std::ptrdiff_t CFolderPhotoList::FirstVisible() const {
    return pitch_ > 0 && !model_.Items().empty() ? scroll_pos_ / pitch_ : -1;
}

// A raw file needs both the file flag and the raw flag; for a folder only the folder flag counts.
bool CFolderPhotoList::CommandApplies(const COMMAND_ITEM& command, const LISTITEM& item) const {
    if (item.kind) return command.for_folders != 0;
    return command.for_files != 0 && (!item.raw || command.for_raw != 0);
}

// Walks the commands exactly as DrawCell places them, and the two must stay in step. Left slots
// grow to the right, right slots to the left. In a cell of 108 with inset 4 and slots of 16, the
// first right slot spans 88 to 104 and the next 72 to 88.
int CFolderPhotoList::CommandHit(CPoint point) const {
    const std::ptrdiff_t hover = model_.HoverIndex();
    if (hover <= 0 || model_.CurrentFolder() == kComputerFolder) return -1;
    const ThemeFontSet* fs = const_cast<CFolderPhotoList*>(this)->ContextInUse()->font_set;
    const int b = fs ? fs->ScaleX(16) : 16;
    const RECT cell = CellRect(hover);
    CRect left(cell.left + inset_, inset_, cell.left + inset_ + b, inset_ + b);
    CRect right = left;
    right.OffsetRect(cell_h_ - 2 * inset_ - b, 0);
    const LISTITEM& item = *model_.Items()[size_t(hover)];
    for (size_t i = 0; i < commands_.size(); ++i) {
        const COMMAND_ITEM& command = commands_[i];
        if (!CommandApplies(command, item)) continue;
        CRect& r = command.left_side ? left : right;
        const bool hit = command.image && r.PtInRect(point);
        // A command without an image still uses up its slot but cannot be hit, just as in
        // DrawCell.
        r.OffsetRect(command.left_side ? b : -b, 0);
        if (hit) return int(i);
    }
    return -1;
}

void CFolderPhotoList::UpdateHover(CPoint point) {
    const std::ptrdiff_t old = model_.HoverIndex();
    const std::ptrdiff_t now = HitTest(point);
    if (now != old) {
        // The model must know the new cell before CommandHit runs below, because that reads the
        // hover index from it. The hot command belonged to the old cell and is reset.
        model_.SetHoverIndex(now);
        hot_command_ = -1;
        Invalidate(FALSE);
        SendNotify(FPLN_HOTCHANGED);
    }
    const int hot = now > 0 ? CommandHit(point) : -1;
    if (hot != hot_command_) {
        hot_command_ = hot;
        Invalidate(FALSE);
    }
}

void CFolderPhotoList::OnMouseMove(UINT flags, CPoint point) {
    CD2DBaseWnd::OnMouseMove(flags, point);
    UpdateHover(point);
}

void CFolderPhotoList::OnMouseLeave() {
    CD2DBaseWnd::OnMouseLeave();
    // A part of a wheel step left over from this visit must not add to the next one.
    wheel_rest_ = 0;
    if (model_.HoverIndex() >= 0) {
        model_.SetHoverIndex(-1);
        hot_command_ = -1;
        Invalidate(FALSE);
        SendNotify(FPLN_HOTCHANGED);
    }
}

void CFolderPhotoList::OnLButtonDown(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonDown(flags, point);
    SetFocus();
    if (model_.Items().empty()) return;
    const std::ptrdiff_t index = HitTest(point);
    if (index > 0) {
        // Brings hot_command_ up to date with the place of the press, in case no move came before
        // it.
        UpdateHover(point);
        if (hot_command_ >= 0) {
            // A click on a command acts on this one file or folder, even when several are
            // selected, and leaves the selection as it is.
            NMFPLITEMCOMMAND command{{m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID()), FPLN_ITEMCOMMAND},
                                     commands_[size_t(hot_command_)].id,
                                     {model_.Items()[size_t(index)]->name}};
            GetParent()->SendMessage(WM_NOTIFY, command.hdr.idFrom, reinterpret_cast<LPARAM>(&command));
            return;
        }
        // Shift wins over Ctrl: with both held, a range is selected and nothing is toggled.
        const bool range = (flags & MK_SHIFT) != 0;
        model_.SelectItem(index, !range && (flags & MK_CONTROL) != 0, range);
        return;
    }
    // Reached for entry 0 and for a press beyond the cells, where the index is -1; the model is
    // told which of the two it was.
    model_.DeselectAll(index == 0);
}

void CFolderPhotoList::OnLButtonDblClk(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonDblClk(flags, point);
    const std::ptrdiff_t index = HitTest(point);
    if (index < 0) return;
    const LISTITEM& item = *model_.Items()[size_t(index)];
    if (item.up_level) {
        model_.GoUp();
    } else if (item.kind) {
        // The name is copied because OpenFolder replaces the list that item refers into. Entries
        // of kComputerFolder are opened by their name as it is; elsewhere the name is joined to
        // the current folder.
        const std::wstring name = item.name;
        model_.OpenFolder(model_.CurrentFolder() == kComputerFolder ? name : PathInFolder(model_.CurrentFolder(), name));
    } else {
        SendNotify(FPLN_OPENITEM);
    }
}

void CFolderPhotoList::OnRButtonDown(UINT flags, CPoint point) {
    CD2DBaseWnd::OnRButtonDown(flags, point);
    const std::ptrdiff_t index = HitTest(point);
    if (index <= 0) return;
    const auto& items = model_.Items();
    // A right click on a selected cell keeps the whole selection, so the menu works on all of it.
    // Elsewhere the clicked cell becomes the only one selected.
    if (items[size_t(index)]->selected) model_.SetAnchor(index);
    else model_.SelectItem(index, false, false);
    CMenu menu;
    menu.CreatePopupMenu();
    std::map<std::wstring, int> extensions;
    NMFPLCONTEXTMENU info{{m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID()), FPLN_CONTEXTMENU},
                          &menu,
                          model_.CurrentFolder() == kComputerFolder ? 1 : 0,
                          int(model_.SelectedFileCount()),
                          0,
                          int(model_.SelectedFolderCount()),
                          &extensions};
    std::vector<std::wstring> names;
    const bool several = model_.SelectedFileCount() + model_.SelectedFolderCount() > 1;
    for (size_t i = 1; i < items.size(); ++i) {
        const LISTITEM& item = *items[i];
        // With more than one entry selected the menu covers the selection, otherwise just the
        // clicked cell.
        if (several ? !item.selected : std::ptrdiff_t(i) != index) continue;
        // Counts the entries per lower-case extension, folders included: two JPEG files and a
        // folder "trip" give ".jpg" 2 and an empty key 1.
        ++extensions[LowerExtension(item.name)];
        if (item.raw) ++info.raw_files;
        names.push_back(item.name);
    }
    // The parent fills the menu during this call. The structure points at local objects, so
    // nothing in it may be kept afterwards. A menu left empty is not shown.
    GetParent()->SendMessage(WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    if (menu.GetMenuItemCount() <= 0) return;
    POINT screen = point;
    ClientToScreen(&screen);
    // TPM_RETURNCMD makes the call return the chosen id; 0 means that the menu was dismissed.
    const UINT chosen = static_cast<UINT>(
        menu.TrackPopupMenu(TPM_BOTTOMALIGN | TPM_VERPOSANIMATION | TPM_RETURNCMD, screen.x, screen.y, GetParent()));
    if (chosen == 0) return;
    // Uses the names gathered before the menu opened, since the list may have changed while it was
    // up.
    NMFPLITEMCOMMAND command{{m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID()), FPLN_ITEMCOMMAND},
                             static_cast<uint16_t>(chosen), names};
    GetParent()->SendMessage(WM_NOTIFY, command.hdr.idFrom, reinterpret_cast<LPARAM>(&command));
}

void CFolderPhotoList::OnXButtonUp(UINT flags, UINT button, CPoint point) {
    if (button == XBUTTON1) model_.GoBack();
    else if (button == XBUTTON2) model_.GoForward();
    else CD2DBaseWnd::OnXButtonUp(flags, button, point);
}

// Refuses a missing tooltip, an id already in use, and an icon of which only the normal or only
// the hot image was found. The order of the calls sets the order of the slots, counted from the
// cell's edge inwards.
bool CFolderPhotoList::AddItemCommand(int left_side, uint16_t id, const wchar_t* tooltip, const wchar_t* icon_name,
                                      int for_raw, int for_folders, int fifth_flag) {
    if (!tooltip) return false;
    for (const COMMAND_ITEM& c : commands_)
        if (c.id == id) return false;
    COMMAND_ITEM command;
    command.id = id;
    command.tooltip = tooltip;
    if (icon_name && *icon_name) {
        command.image = GetIconImage(icon_name);
        command.hot_image = GetIconImage((std::wstring(icon_name) + L"_hot").c_str());
    }
    if ((command.image == nullptr) != (command.hot_image == nullptr)) return false;
    command.left_side = left_side;
    command.for_files = 1;
    command.for_raw = for_raw;
    command.for_folders = for_folders;
    command.fifth_flag = fifth_flag;
    commands_.push_back(command);
    return true;
}

// ---- drawing ----

void CFolderPhotoList::OnRender(D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* fs,
                                const ThemeColorTable* colors) {
    ++paints_;
    CD2DBaseWnd::OnRender(dc, cx, cy, update, fs, colors);
    const auto& items = model_.Items();
    if (items.empty() || pitch_ <= 0) return;
    dc->SetTextAntialiasMode(settled_ ? D2D1_TEXT_ANTIALIAS_MODE_DEFAULT : D2D1_TEXT_ANTIALIAS_MODE_ALIASED);
    // Starts at the first cell that is at least partly in view and stops at the right edge of the
    // update area; cells wholly to the left of that area are skipped.
    for (std::ptrdiff_t i = scroll_pos_ / pitch_; i < std::ptrdiff_t(items.size()); ++i) {
        const int x = int(i) * pitch_ - scroll_pos_;
        if (x >= update->right) break;
        if (x + pitch_ > update->left) DrawCell(dc, i, cx, fs, colors);
    }
    // Shadows: along the top, and at a side where more cells lie.
    const int t = fs->ScaleY(2), e = fs->ScaleX(4);
    // Draws one-pixel lines that fade away from the edge: four steps have opacities 0.5, 0.375,
    // 0.25 and 0.125. With flip the darkest line lies at the far side, for the right edge.
    auto shade = [&](D2D1_RECT_F r, bool vertical, bool flip) {
        const int steps = vertical ? int(r.bottom - r.top) : int(r.right - r.left);
        for (int s = 0; s < steps; ++s) {
            D2D1_COLOR_F c{0, 0, 0, 0.5f * float(steps - s) / float(steps)};
            brush->SetColor(c);
            const int k = flip ? steps - 1 - s : s;
            dc->FillRectangle(vertical ? D2D1_RECT_F{r.left, r.top + k, r.right, r.top + k + 1}
                                       : D2D1_RECT_F{r.left + k, r.top, r.left + k + 1, r.bottom},
                              *brush);
        }
    };
    shade(F(0, 0, cx, t), true, false);
    if (scroll_pos_ > 0) shade(F(0, 0, e, cy), false, false);
    if (scroll_pos_ + cx < content_width_) shade(F(cx - e, 0, cx, cy), false, true);
    NotePaintTimes(*update);
}

// Records when the view was first painted in full and when each file in view first had its
// thumbnail. Once the second time is set nothing changes until ItemsClearing. A visible file that
// yields no thumbnail keeps it unset.
void CFolderPhotoList::NotePaintTimes(const RECT& update) {
    if (paint_times_.thumbnails != std::chrono::steady_clock::time_point{} || model_.ListError() == ETIMEDOUT) return;
    // Only a paint of every cell in view counts.
    const int right = std::min(cx_, content_width_ - scroll_pos_);
    if (update.left > 0 || update.right < right) return;
    const auto now = std::chrono::steady_clock::now();
    if (paint_times_.cells == std::chrono::steady_clock::time_point{}) paint_times_.cells = now;
    const auto& items = model_.Items();
    // One pixel is taken off so that a cell starting exactly at the edge is not counted: 799 / 200
    // = 3, where 800 / 200 would give 4.
    const std::ptrdiff_t last = std::min<std::ptrdiff_t>(std::ptrdiff_t(items.size()) - 1, (scroll_pos_ + right - 1) / pitch_);
    for (std::ptrdiff_t i = scroll_pos_ / pitch_; i <= last; ++i)
        if (items[size_t(i)]->kind == 0 && !items[size_t(i)]->thumbnail) return;
    paint_times_.thumbnails = now;
}

void CFolderPhotoList::DrawCell(D2DRenderTarget* dc, std::ptrdiff_t index, int cx, ThemeFontSet* fs,
                                const ThemeColorTable* colors) {
    const LISTITEM& item = *model_.Items()[size_t(index)];
    const RECT cell = CellRect(index);
    const int x = cell.left;
    const bool hover = index == model_.HoverIndex();
    const bool root = model_.CurrentFolder() == kComputerFolder;
    if (item.selected) {
        brush->SetColor(colors->data[22]);
        dc->FillRectangle(F(x, 0, x + pitch_, cell_h_), *brush);
    }
    // Separator in the gap.
    const int sx = x + cell_h_;
    // A separator partly outside the left edge is still drawn. It reaches down to cy_, past the
    // cell itself.
    if (sx > -gap_ && sx < cx) {
        brush->SetColor(colors->data[31]);
        dc->FillRectangle(F(sx, 0, sx + gap_ / 2, cy_), *brush);
        brush->SetColor(colors->data[29]);
        dc->FillRectangle(F(sx + gap_ / 2, 0, sx + gap_, cy_), *brush);
    }
    const int b = fs->ScaleX(16);
    // The label takes the bottom of the cell and the picture the rest. For a cell of 108 with
    // inset 4 and a label of 16, the content spans 4 to 104, the label 88 to 104 and the picture 4
    // to 84.
    RECT content{x + inset_, inset_, x + cell_h_ - inset_, cell_h_ - inset_};
    const int label_h = fs->ScaleY(16);
    RECT label{content.left, content.bottom - label_h, content.right, content.bottom};
    RECT picture{content.left, content.top, content.right, label.top - inset_};
    std::wstring text = item.display_text;
    const int dpi = int(fs->dpi_x);
    if (hover && !item.up_level && !root) {
        int left = content.left, right = content.right - b;
        bool any = false;
        for (size_t i = 0; i < commands_.size(); ++i) {
            const COMMAND_ITEM& command = commands_[i];
            if (!CommandApplies(command, item)) continue;
            int& at = command.left_side ? left : right;
            if (command.image) {
                const bool hot = int(i) == hot_command_;
                int w = 0, h = 0;
                if (auto bitmap = ImageBitmap(dc, hot ? command.hot_image : command.image, dpi, &w, &h)) {
                    const D2D1_RECT_F box = F(at, content.top, at + b, content.top + b);
                    dc->DrawBitmap(*bitmap, &box);
                }
                // While the cursor is on a command, its tooltip takes the place of the file name
                // in the label.
                if (hot) text = command.tooltip;
                any = true;
            }
            at += command.left_side ? b : -b;
        }
        // The picture makes room for the icons only when at least one applies: its top moves from
        // 4 to 4 + 16 + 4 = 24.
        if (any) picture.top = inset_ + b + inset_;
    }
    // Label.
    const D2D1_RECT_F label_box = F(label.left, label.top, label.right, label.bottom);
    const D2D1_COLOR_F text_color = colors->data[item.selected || hover ? 42 : 41];
    // The label cache is keyed by serial, not by index, so it stays with its cell when others are
    // added or removed.
    DrawShadowedTextColor(&labels_[item.serial], dc, text.c_str(), label_font_,
                          DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX, &label_box, &text_color,
                          fs, colors);
    // Picture.
    if (picture.bottom <= picture.top || picture.right <= picture.left) return;
    std::shared_ptr<D2DBitmap> bitmap;
    int w = 0, h = 0;
    bool thumbnail = false;
    if (item.up_level) {
        bitmap = ImageBitmap(dc, GetSkinImage(L"photolist_uplevel"), dpi, &w, &h);
    } else if (item.kind) {
        bitmap = ImageBitmap(dc, GetSkinImage(root ? L"photolist_drive" : L"photolist_folder"), dpi, &w, &h);
    } else if (item.thumbnail) {
        if (SUCCEEDED(dc->CreateBitmap({uint32_t(item.thumbnail->width), uint32_t(item.thumbnail->height)},
                                       item.thumbnail->bgra.data(), uint32_t(item.thumbnail->width) * 4, true, &bitmap))) {
            w = item.thumbnail->width;
            h = item.thumbnail->height;
            thumbnail = true;
        }
    }
    // Stands in for a file without a thumbnail and for any image above that could not be made.
    if (!bitmap) bitmap = ImageBitmap(dc, GetSkinImage(L"photolist_file"), dpi, &w, &h);
    if (!bitmap || w <= 0 || h <= 0) return;
    const double pw = picture.right - picture.left, ph = picture.bottom - picture.top;
    // The smaller ratio fits the whole picture in and keeps its proportions. 256 x 192 in 100 x 80
    // gives 0.390625, so 100 x 75, moved down by 2. Small pictures are enlarged the same way, and
    // a very narrow one keeps at least one pixel.
    const double s = std::min(pw / w, ph / h);
    const int dw = std::max(1, int(std::lrint(s * w))), dh = std::max(1, int(std::lrint(s * h)));
    const int dx = picture.left + int(pw - dw) / 2, dy = picture.top + int(ph - dh) / 2;
    const D2D1_RECT_F dest = F(dx, dy, dx + dw, dy + dh);
    dc->DrawBitmap(*bitmap, &dest, 1.0f,
                   settled_ ? D2D1_BITMAP_INTERPOLATION_MODE_LINEAR : D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
    if (thumbnail) {
        const float d = float(std::max(1, int(std::lrint(fs->dpi_x / 96.0))));
        brush->SetColor(colors->data[0]);
        // The stroke is centred on its rectangle, so moving it out by d / 2 puts the frame just
        // around the picture without covering it. The current file gets a second ring, at 1.5 d,
        // directly outside the first.
        dc->DrawRectangle({dest.left - d / 2, dest.top - d / 2, dest.right + d / 2, dest.bottom + d / 2}, *brush, d);
        if (&item == model_.CurrentFileItem()) {
            brush->SetColor(colors->data[1]);
            dc->DrawRectangle({dest.left - d * 1.5f, dest.top - d * 1.5f, dest.right + d * 1.5f, dest.bottom + d * 1.5f},
                              *brush, d);
        }
    }
}

}  // namespace LVCTRL
