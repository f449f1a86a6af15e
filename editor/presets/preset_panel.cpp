/*
 * Runs a panel with two views over one preset manager: a list of folders while folderName is
 * empty, and a grid of thumbnails for the folder it names. OpenFolder switches between them;
 * LayoutChildren derives the cell sizes, and LayoutItems stores the rectangles that painting and
 * hit tests read. Painting the grid gathers thumbnail requests and queues them for the preview,
 * whose callback posts a message that leads to a repaint. The requests point into scaledSources,
 * so the preview is paused before those images change.
 */
#include "editor/presets/preset_panel.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "editor/panels/editor_host.h"
#include "editor/presets/preset_sample.h"
#include "editor/presets/preset_thumbnail.h"
#include "imageprocess/resize.h"
#include "platform/window/ui_loop.h"
#include "ui/controls/panel_messages.h"
#include "ui/controls/scroll_wnd.h"
#include "ui/framework/dpi_images.h"
#include "utils/dictionary.h"

namespace {

const wchar_t* Text(const wchar_t* key) { return localization::dictionary::LookupText(key); }

// A null update stands for the whole panel. Rectangles that only share an edge do not intersect,
// as right and bottom are exclusive.
bool Intersects(const RECT& a, const RECT* update) {
    return !update || (a.left < update->right && update->left < a.right && a.top < update->bottom &&
                       update->top < a.bottom);
}

D2D1_RECT_F F(const RECT& r) {
    return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
            static_cast<float>(r.bottom)};
}

// Premultiplied BGRA from an 8-bit BGR image (opaque, so premultiplying changes nothing).
void ToBgra(const CImageDataInfo& image, std::vector<uint8_t>& out) {
    // The fill supplies the alpha byte, which the loop never writes; it overwrites only the three
    // colour bytes of each pixel and skips further channels of the source.
    out.assign(static_cast<size_t>(image.width) * image.height * 4, 0xFF);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = image.GetPixels() + static_cast<int64_t>(y) * image.stride;
        uint8_t* to = out.data() + static_cast<size_t>(y) * image.width * 4;
        for (int x = 0; x < image.width; ++x)
            for (int k = 0; k < 3; ++k) to[4 * x + k] = row[x * image.channels + k];
    }
}

}  // namespace

CPresetPanel::CPresetPanel(GlobalPresetManager* preset_manager, IEditorHost* editor_host)
    : manager(preset_manager),
      host(editor_host),
      preview_(
          [this](const PRESET_PREVIEW_REQUEST& r, std::vector<uint8_t>& px, int& w, int& h) {
              return RenderThumbnail(r, px, w, h);
          },
          [this](GlobalPreset* preset) {
              // The window handle is null until CreateChildren stores it, and until then the
              // notice is dropped. Posting leaves the repaint to the window's own message loop.
              if (HWND target = post_target_.load())
                  ::PostMessage(target, WM_LV_REDRAW_PRESET, 0, reinterpret_cast<LPARAM>(preset));
          }) {
    // The sample stands in as the source whenever no valid photo is given.
    MakePresetSampleImage(sampleImage);
}

CPresetPanel::~CPresetPanel() = default;

// ---- the thumbnails' source ----

bool CPresetPanel::RenderThumbnail(const PRESET_PREVIEW_REQUEST& request, std::vector<uint8_t>& bgra, int& width,
                                   int& height) {
    if (!host || !request.source || !request.source->IsValid(true)) return false;
    // The preset alone on a default record, as Apply would put exactly its groups.
    GlobalAdjustments settings;
    CopySelectedSettings(settings, request.preset->settings, request.preset->groups);
    CImageDataInfo out;
    // ToBgra reads three single bytes a pixel, so a result of another depth or with fewer channels
    // is refused before the conversion.
    if (!host->RenderPresetPreview(*request.source, request.developBlock, request.scale, settings,
                                   request.preset->autoWB, out) ||
        !out.IsValid(true) || out.bytes_per_channel != 1 || out.channels < 3)
        return false;
    ToBgra(out, bgra);
    width = out.width;
    height = out.height;
    return true;
}

// Image number 0, a null image or an invalid one selects the sample, and sourceImageNumber then
// becomes 0. sourceWidth and sourceHeight keep the size of the full image even when previewSource
// is a reduced one, because the layout takes its scale and proportions from them.
void CPresetPanel::SetPreviewSource(int image_number, const CImageDataInfo* image, const void* develop_block) {
    // A repeated number with a valid source returns at once and keeps the earlier image and
    // developBlock.
    if (image_number == sourceImageNumber && previewSource.IsValid(true)) return;
    // Queued requests carry developBlock and pointers to the scaled sources, all of which change
    // below.
    preview_.Pause();
    developBlock = nullptr;
    const bool photo = image_number != 0 && image && image->IsValid(true);
    const CImageDataInfo& from = photo ? *image : sampleImage;
    sourceImageNumber = photo ? image_number : 0;
    sourceWidth = from.width;
    sourceHeight = from.height;
    if (photo) developBlock = develop_block;
    if (from.width > kPreviewSourceWidth) {
        // Keeps the proportions: a 4000 x 3000 image gets three quarters of the preview width as
        // its height. The lower bound keeps a very flat image at one row.
        const int h = std::max(1, static_cast<int>(std::lrint(double(from.height) * kPreviewSourceWidth / from.width)));
        if (!ImageProcess::ResizeImage(from, previewSource, kPreviewSourceWidth, h, ImageProcess::RESIZE_AUTO, nullptr)) previewSource.Empty();
    } else {
        previewSource.CopyFrom(from);
    }
    // With the recorded size at 0 x 0 the early return in RebuildScaledSource cannot apply, so
    // each column count is rebuilt from the new source when it is next laid out.
    for (int c = 0; c < 4; ++c) {
        scaledSources[c].Empty();
        placeholders[c].clear();
        placeholderWidth[c] = placeholderHeight[c] = 0;
    }
    if (m_hWnd) {
        LayoutChildren(client_size[0], client_size[1], ContextInUse()->font_set);
        Invalidate(FALSE);
    }
}

// Makes the reduced source and the placeholder for the current column count. Each count has its
// own slot, so going back to an earlier size at the same panel width costs nothing.
void CPresetPanel::RebuildScaledSource() {
    const int c = columns - 1;
    if (placeholderWidth[c] == thumbWidth && placeholderHeight[c] == thumbHeight) return;
    // The thread may be reading the scaled source of this column count.
    preview_.Pause();
    placeholders[c].clear();
    // Cleared before the work starts: when the resize below fails, the slot stays at 0 x 0 and the
    // next layout tries again.
    placeholderWidth[c] = placeholderHeight[c] = 0;
    if (!previewSource.IsValid(true) ||
        !ImageProcess::ResizeImage(previewSource, scaledSources[c], thumbWidth, thumbHeight, ImageProcess::RESIZE_AUTO, nullptr))
        return;
    // The placeholder is the photo without any adjustment.
    CImageDataInfo shown;
    const GlobalAdjustments neutral;
    if (host && host->RenderPresetPreview(scaledSources[c], developBlock, scale, neutral, 0, shown) &&
        shown.IsValid(true) && shown.bytes_per_channel == 1)
        ToBgra(shown, placeholders[c]);
    else
        placeholders[c].assign(static_cast<size_t>(thumbWidth) * thumbHeight * 4, 0x40);
    // The size is recorded for the plain fallback too, so a failed render is not repeated on each
    // layout but only after the source or the thumbnail size changes.
    placeholderWidth[c] = thumbWidth;
    placeholderHeight[c] = thumbHeight;
}

// n is the number of columns, held within 1 to 3 because the layout divides by it and columns - 1
// indexes the cached sources. The combo is brought into step when the call came from elsewhere.
void CPresetPanel::SetPreviewSize(int n) {
    preview_.Pause();
    n = std::clamp(n, 1, 3);
    if (n == columns) return;
    columns = n;
    previewSizeSetting = n;
    if (sizeCombo.m_hWnd && sizeCombo.selected_index != n - 1) {
        sizeCombo.silent = 1;
        sizeCombo.selected_group = 0;
        sizeCombo.selected_index = n - 1;
        sizeCombo.ApplySelection();
        sizeCombo.silent = 0;
    }
    if (m_hWnd && !folderName.empty()) LayoutChildren(client_size[0], client_size[1], ContextInUse()->font_set);
}

// ---- views ----

std::vector<GlobalPresetFolder*> CPresetPanel::FolderRows() {
    // Official folders come first, and layout, hit test and painting all rely on this one order.
    // The pointers lead into the maps and hold until their entry is erased.
    std::vector<GlobalPresetFolder*> rows;
    for (auto& [key, folder] : manager->officialFolders) rows.push_back(&folder);
    for (auto& [key, folder] : manager->userFolders) rows.push_back(&folder);
    return rows;
}

// Looks the folder up by name each time instead of keeping a pointer, so a folder that has been
// erased gives null and not a stale address. A kind of 1 means official.
GlobalPresetFolder* CPresetPanel::OpenedFolder() {
    return folderName.empty() ? nullptr : manager->GetFolder(kind == 1, folderName);
}

std::vector<GlobalPreset*> CPresetPanel::SelectedPresets() {
    std::vector<GlobalPreset*> out;
    if (GlobalPresetFolder* folder = OpenedFolder())
        for (auto& [key, preset] : folder->presets)
            if (preset.listItem->selected) out.push_back(&preset);
    return out;
}

// An empty name stands for the folder list, which has no thumbnails to release.
void CPresetPanel::ReleaseFolderThumbnails(int folder_kind, const std::wstring& name) {
    if (name.empty()) return;
    if (GlobalPresetFolder* folder = manager->GetFolder(folder_kind == 1, name))
        for (auto& [key, preset] : folder->presets) ReleasePresetThumbnail(preset);
}

// An empty or unknown name shows the folder list; otherwise the named folder opens. With
// select_name the matching row or preset is scrolled into view, and a matching preset becomes the
// only one selected.
void CPresetPanel::OpenFolder(int folder_kind, const std::wstring& name, const std::wstring& select_name) {
    preview_.Pause();
    // Kept for the end of the method, where the thumbnails of the folder just left are released.
    const int previous_kind = kind;
    const std::wstring previous_name = folderName;
    GlobalPresetFolder* folder = name.empty() ? nullptr : manager->GetFolder(folder_kind == 1, name);
    if (folder) {
        kind = folder_kind;
        folderName = folder->name;
    } else {
        folderName.clear();
    }
    // Runs before the height and the items are worked out, so a source set in this call is the one
    // they are measured with.
    if (!folderName.empty() && sourceWanted) sourceWanted();
    const int show = folderName.empty() ? SW_HIDE : SW_SHOW;
    for (CWnd* w : std::initializer_list<CWnd*>{&folderLabel, &folderCombo, &sizeLabel, &sizeCombo, &headerLine})
        if (w->m_hWnd) w->ShowWindow(show);
    // The height goes first, because LayoutItems may scroll to an item that lies below the old
    // bottom edge.
    UpdateHeight();
    LayoutItems(select_name);
    FillFolderCombo();
    if (m_hWnd) {
        // The content under a resting cursor has changed, so a mouse move is replayed to replace
        // hotItem, which may still point to something of the previous view.
        POINT cursor = GetCursorPos();
        ScreenToClient(&cursor);
        OnMouseMove(0, CPoint(cursor.x, cursor.y));
        Invalidate(FALSE);
    }
    // Reopening the same folder keeps its thumbnails; going to another folder or back to the list
    // gives up those of the folder left behind.
    if (previous_kind != kind || !SameIgnoringCase(previous_name, folderName))
        ReleaseFolderThumbnails(previous_kind, previous_name);
    if (folder_kind == 0 && !folderName.empty()) lastUserFolder = folderName;
}

// After the switch the scroll window is moved to the top edge of the parent, since the position
// reached inside a long grid means nothing in the folder list.
void CPresetPanel::GoBack() {
    OpenFolder(1, L"", L"");
    if (scrollHost && GetParent()) {
        RECT parent{};
        GetParent()->GetWindowRect(&parent);
        scrollHost->EnsureVisible(parent.top, parent.top + 1);
    }
}

void CPresetPanel::FillFolderCombo() {
    // A selection made in the combo runs OpenFolder, which calls this again; the flag keeps the
    // list from being rebuilt during its own notification.
    if (fillingCombo || !folderCombo.m_hWnd) return;
    // Group 0 holds the entry for all folders and group 1 the official ones. Both are filled once,
    // while the user folders in group 2 are listed afresh on each call.
    if (folderCombo.groups.empty()) {
        folderCombo.AddString(Text(L"IDS_GLOBALPRESETPANEL_ALL_FOLDERS"), 0, false);
        for (auto& [key, folder] : manager->officialFolders) folderCombo.AddString(folder.name, 1, false);
    }
    // Makes group 2 exist even when no official folder was added, before it is indexed.
    folderCombo.groups.resize(3);
    folderCombo.groups[2].clear();
    for (auto& [key, folder] : manager->userFolders) folderCombo.groups[2].push_back(folder.name);
    folderCombo.BeginUpdate();
    // Group 0, index 0 is the entry for all folders, which is right while the folder list is
    // shown.
    int64_t group = 0, index = 0;
    if (!folderName.empty()) {
        group = kind == 1 ? 1 : 2;
        const auto& names = folderCombo.groups[group];
        index = std::find(names.begin(), names.end(), folderName) - names.begin();
    }
    folderCombo.selected_group = group;
    folderCombo.selected_index = index;
    folderCombo.ApplySelection();
    fillingCombo = 1;
    folderCombo.EndUpdate();
    fillingCombo = 0;
}

// The scroll window takes screen coordinates, so the client rectangle is converted first.
void CPresetPanel::EnsureRectVisible(const RECT& rect) {
    if (!scrollHost || !m_hWnd) return;
    POINT top{0, rect.top}, bottom{0, rect.bottom};
    ClientToScreen(&top);
    ClientToScreen(&bottom);
    scrollHost->EnsureVisible(top.y, bottom.y);
}

void CPresetPanel::ScrollToPreset(const std::wstring& name) {
    if (GlobalPresetFolder* folder = OpenedFolder()) {
        for (auto& [key, preset] : folder->presets)
            if (SameIgnoringCase(key, name)) return EnsureRectVisible(preset.listItem->itemRect);
        return;
    }
    // User folders are searched before official ones, unlike the order on screen, so a user folder
    // wins over an official one of the same name.
    for (const bool official : {false, true})
        for (auto& [key, f] : official ? manager->officialFolders : manager->userFolders)
            if (SameIgnoringCase(key, name)) return EnsureRectVisible(f.rowRect);
}

// ---- layout ----

int CPresetPanel::CalcHeight(ThemeFontSet* fs) {
    const int s = fs->ScaleY(1), m = fs->metrics[5], h = fs->metrics[3];
    int height;
    if (GlobalPresetFolder* folder = OpenedFolder()) {
        // Must stay equal to headerHeight in LayoutChildren, as the rows of the grid start there.
        const int header = fs->ScaleY(2) + 2 * m + h;
        const int count = static_cast<int>(folder->presets.size());
        // Rounds up to whole rows: 7 presets in 3 columns give (7 + 2) / 3 = 3 rows. An empty
        // folder keeps the header without the gap under it.
        height = count == 0 ? header - fs->ScaleY(2) : (count + columns - 1) / columns * rowHeight + header;
    } else {
        // The factor is the folderRowHeight of LayoutChildren, worked out from the same metrics.
        height = static_cast<int>(manager->officialFolders.size() + manager->userFolders.size()) * (3 * s + 2 * m + h);
    }
    return std::max(height, 6);
}

BOOL CPresetPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSubPanel::CreateChildren(fs, colors)) return FALSE;
    post_target_ = m_hWnd;
    // Climbs the parents to the nearest scroll window. There may be none, so users of scrollHost
    // test it for null.
    for (CWnd* w = GetParent(); w; w = w->GetParent())
        if ((scrollHost = dynamic_cast<LVCTRL::CScrollWnd*>(w))) break;
    // The children start left of the visible area and hidden; LayoutChildren gives them their
    // places.
    const RECT away{-100, 0, -10, 10};
    const std::wstring folder_text = std::wstring(Text(L"IDS_FOLDER")) + L":";
    const std::wstring size_text = std::wstring(Text(L"IDS_PREVIEW")) + L":";
    if (!folderLabel.Create(folder_text.c_str(), SS_CENTERIMAGE, away, this, 0xFFFF) ||
        !folderCombo.Create(away, this, kFolderComboId) ||
        !sizeLabel.Create(size_text.c_str(), SS_CENTERIMAGE, away, this, 0xFFFF) ||
        !sizeCombo.Create(away, this, kSizeComboId) || !headerLine.Create(0, this))
        return FALSE;
    for (CWnd* w : std::initializer_list<CWnd*>{&folderLabel, &folderCombo, &sizeLabel, &sizeCombo, &headerLine})
        w->ShowWindow(SW_HIDE);
    // The folder chooser follows the length of the folder's name within its room.
    folderCombo.auto_size = 1;
    sizeCombo.silent = 1;
    // The position in this list plus one is the column count: large is 1, medium 2, small 3.
    for (const wchar_t* key : {L"IDS_LARGE", L"IDS_MEDIUM", L"IDS_SMALL"}) sizeCombo.AddString(Text(key), 0, false);
    sizeCombo.silent = 0;
    // Saved first, because SetPreviewSize writes previewSizeSetting. No layout may run while
    // columns is 0, since LayoutChildren divides by it.
    const int wanted = previewSizeSetting;
    columns = 0;  // so that SetPreviewSize applies the setting
    SetPreviewSize(wanted);
    SetPreviewSource(0, nullptr, nullptr);
    OpenFolder(1, L"", L"");
    return TRUE;
}

void CPresetPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSubPanel::LayoutChildren(cx, cy, fs);
    const int s = fs->ScaleY(1), m = fs->metrics[5], g = fs->metrics[1], h = fs->metrics[3];
    folderRowHeight = 3 * s + 2 * m + h;
    // The header is placed from both ends: the size combo at the right edge with its label beside
    // it, the folder label at the left, and the folder combo in what remains.
    if (sizeCombo.m_hWnd) {
        sizeCombo.MoveWindow(cx - m - 10, m, 10, h, FALSE);
        sizeCombo.AutoSizeToText(fs, FALSE, cx);
        // The combo chose its own width above, so its rectangle is read back before the label is
        // placed against it.
        RECT combo{};
        sizeCombo.GetWindowRect(&combo);
        ScreenToClient(&combo);
        const int size_label_w = sizeLabel.CalcTextWidth(fs, nullptr);
        sizeLabel.MoveWindow(combo.left - g - size_label_w, m, size_label_w, h, FALSE);
        const int folder_label_w = folderLabel.CalcTextWidth(fs, nullptr);
        folderLabel.MoveWindow(m, m, folder_label_w, h, FALSE);
        const int combo_left = m + folder_label_w + g;
        // With the size combo at 300, a gap of 4, a label of 40 and the folder combo starting at
        // 60, 300 - 4 - 40 - 4 - 60 = 192 pixels remain. The floor of 10 covers a very narrow
        // panel.
        const int combo_max = std::max(10, combo.left - g - size_label_w - g - combo_left);
        folderCombo.MoveWindow(combo_left, m, 10, h, FALSE);
        folderCombo.AutoSizeToText(fs, TRUE, combo_max);
        headerLine.LayoutAt(m + h + m);
    }
    const int previous_row = rowHeight;
    // Rounded up so the columns leave no gap at the right: 301 pixels in 3 columns give cells of
    // 101, and the last one runs 2 pixels past the edge. The inset is then 6 and the thumbnail 89
    // wide.
    cellWidth = std::max(3, (cx + columns - 1) / columns);
    inset = std::max(1, cellWidth / 16);
    thumbWidth = cellWidth - 2 * inset;
    const int width = sourceWidth > 0 ? sourceWidth : 1;
    // Measured against the full source width, not the reduced copy: 89 / 4000 = 0.02225, and a
    // height of 3000 gives 66.75, rounded to 67.
    scale = double(thumbWidth) / width;
    thumbHeight = std::max(1, static_cast<int>(std::lrint(sourceHeight * scale)));
    rowHeight = thumbHeight + 3 * inset + h;
    headerHeight = fs->ScaleY(2) + 2 * m + h;
    // Needs the thumbnail size and scale computed just above, and has to run before a paint uses
    // the slot of this column count.
    RebuildScaledSource();
    // Posted and not called, so the panel changes its height only after this layout is finished.
    if (rowHeight != previous_row && m_hWnd) PostMessage(WM_LV_UPDATE_HEIGHT);
    LayoutItems(L"");
}

// Stores the rectangles of the current view. An empty select_name leaves the selection and the
// scroll position alone, which is what a plain relayout needs.
void CPresetPanel::LayoutItems(const std::wstring& select_name) {
    ThemeFontSet* fs = ContextInUse()->font_set;
    if (!fs) return;
    const int W = client_size[0];
    const int s = fs->ScaleY(1), m = fs->metrics[5], g = fs->metrics[1], icon = fs->ScaleX(16);
    if (GlobalPresetFolder* folder = OpenedFolder()) {
        int i = 0;
        GlobalPreset* chosen = nullptr;
        for (auto& [key, preset] : folder->presets) {
            LISTITEM_PRESET& item = *preset.listItem;
            // In 3 columns item 4 lands in column 4 % 3 = 1 and row 4 / 3 = 1.
            const int x = (i % columns) * cellWidth, y = headerHeight + (i / columns) * rowHeight;
            item.itemRect = {x, y, x + cellWidth, y + rowHeight};
            item.imageRect = {x + inset, y + inset, x + inset + thumbWidth, y + inset + thumbHeight};
            // The name gets what the row has left under the thumbnail, 2 * inset + h, over the
            // full cell width.
            item.nameRect = {x, y + inset + thumbHeight, x + cellWidth, y + rowHeight};
            if (!select_name.empty()) {
                item.selected = 0;
                if (!chosen && SameIgnoringCase(key, select_name)) chosen = &preset;
            }
            ++i;
        }
        // Scrolled to after the loop, when the rectangles of all items belong to the new layout.
        if (chosen) {
            chosen->listItem->selected = 1;
            EnsureRectVisible(chosen->listItem->itemRect);
        }
        return;
    }
    int y = 0;
    GlobalPresetFolder* chosen = nullptr;
    for (GlobalPresetFolder* folder : FolderRows()) {
        folder->rowFlag = folder->official;
        folder->rowRect = {0, y, W, y + folderRowHeight};
        folder->highlightRect = {0, y + 2 * s, W, y + folderRowHeight - s};
        // Centres the icon in the highlight, which is 3 * s lower than the row: a row of 43 with s
        // = 1 and an icon of 16 gives (43 - 3 - 16) / 2 = 12 above and below.
        folder->iconPos = {m, y + 2 * s + (folderRowHeight - 3 * s - icon) / 2};
        folder->iconSize = icon;
        folder->nameRect = {m + icon + g, y + 2 * s, W - m, y + folderRowHeight - s};
        // Only user folders can be the target; an official folder of the same name is passed over.
        if (!chosen && !folder->official && !select_name.empty() && SameIgnoringCase(folder->name, select_name))
            chosen = folder;
        y += folderRowHeight;
    }
    if (chosen) EnsureRectVisible(chosen->rowRect);
}

// ---- hit tests ----

GlobalPresetFolder* CPresetPanel::FolderAt(int x, int y) {
    // The row rectangles keep their last values while a folder is open, so the view is tested
    // before them.
    if (x < 0 || y < 0 || x >= client_size[0] || y >= client_size[1] || !folderName.empty()) return nullptr;
    for (GlobalPresetFolder* folder : FolderRows()) {
        const RECT& r = folder->rowRect;
        if (y >= r.top && y < r.bottom) return folder;
    }
    return nullptr;
}

// Points in the header row hit nothing, and neither does the overhang of the last column beyond
// the client area. Null also while the folder list is shown.
GlobalPreset* CPresetPanel::PresetAt(int x, int y) {
    if (x < 0 || y < headerHeight || x >= client_size[0] || y >= client_size[1]) return nullptr;
    if (GlobalPresetFolder* folder = OpenedFolder())
        for (auto& [key, preset] : folder->presets) {
            const RECT& r = preset.listItem->itemRect;
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return &preset;
        }
    return nullptr;
}

// ---- painting ----

void CPresetPanel::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                            ThemeFontSet* fs, const ThemeColorTable* colors) {
    CSubPanel::OnRender(dc, cx, cy, update, fs, colors);
    if (manager->officialFolders.empty() && manager->userFolders.empty()) return;
    if (OpenedFolder())
        DrawPresets(dc, cx, update, fs, colors);
    else
        DrawFolderList(dc, cx, update, fs, colors);
}

void CPresetPanel::DrawFolderList(platform::paint::D2DRenderTarget* dc, int cx, const RECT* update,
                                  ThemeFontSet* fs, const ThemeColorTable* colors) {
    D2D1_COLOR_F hover = colors->data[1];
    hover.a = 0.125f;
    const int s = fs->ScaleY(1);
    const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | DT_LEFT;
    std::shared_ptr<platform::paint::D2DBitmap> icon;
    if (LVCTRL::CDpiAwareImage* image = GetIconImage(L"presetpanel_folder"))
        if (const LVCTRL::__DPIAWAREBITMAP* step = image->GetForDpi(static_cast<int>(fs->dpi_x)); step && step->lock.data)
            dc->CreateBitmap({step->lock.width, step->lock.height}, step->lock.data, step->lock.stride, false, &icon);
    bool first = true, previous_official = false;
    for (GlobalPresetFolder* folder : FolderRows()) {
        if (!Intersects(folder->rowRect, update)) {
            previous_official = folder->official;
            continue;
        }
        if (hotItem == folder) {
            brush->SetColor(hover);
            dc->FillRectangle(F(folder->highlightRect), *brush);
        }
        if (icon) {
            const D2D1_RECT_F box{float(folder->iconPos.x), float(folder->iconPos.y),
                                  float(folder->iconPos.x + folder->iconSize), float(folder->iconPos.y + folder->iconSize)};
            dc->DrawBitmap(*icon, &box);
        }
        const D2D1_COLOR_F text = colors->data[46];
        const D2D1_RECT_F name_box = F(folder->nameRect);
        DrawTextLayoutColor(&name_layout_, dc, folder->name.c_str(), 3, flags, &name_box, &text, fs, FALSE);
        if (!first) {
            D2D1_COLOR_F line = colors->data[1];
            // The line where the user folders begin after the official ones is stronger than the
            // lines between folders of one kind.
            line.a = previous_official && !folder->official ? 0.5f : 0.125f;
            brush->SetColor(line);
            const float top = float(folder->rowRect.top);
            dc->FillRectangle({float(folder->iconPos.x), top, float(cx), top + s}, *brush);
        }
        first = false;
        previous_official = folder->official;
    }
}

void CPresetPanel::DrawPresets(platform::paint::D2DRenderTarget* dc, int cx, const RECT* update, ThemeFontSet* fs,
                               const ThemeColorTable* colors) {
    GlobalPresetFolder* folder = OpenedFolder();
    D2D1_COLOR_F hover = colors->data[1];
    hover.a = 0.125f;
    const int c = columns - 1;
    auto requests = std::make_unique<PresetRequestList>();
    // The template for this paint's requests, with no preset set. It holds the address of a slot
    // in scaledSources, which is why that slot may change only while the preview is paused.
    const PRESET_PREVIEW_REQUEST proto{nullptr, &scaledSources[c], developBlock, scale};
    const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | DT_CENTER;
    const int font = columns + 1;
    GlobalPreset* hovered_drawn = nullptr;
    for (auto& [key, preset] : folder->presets) {
        LISTITEM_PRESET& item = *preset.listItem;
        // Presets outside the update area are neither drawn nor requested, so thumbnails are asked
        // for as they come into view.
        if (!Intersects(item.itemRect, update)) continue;
        if (item.selected) {
            brush->SetColor(colors->data[24]);
            dc->FillRectangle(F(item.itemRect), *brush);
        } else if (hotItem == &preset) {
            brush->SetColor(hover);
            dc->FillRectangle(F(item.itemRect), *brush);
            // Set only for an unselected preset, so a selected one keeps its shortened name while
            // hovered.
            hovered_drawn = &preset;
        }
        const D2D1_RECT_F image{float(item.imageRect.left), float(item.imageRect.top),
                                float(item.imageRect.left + thumbWidth), float(item.imageRect.top + thumbHeight)};
        const auto draw = [&](const uint8_t* pixels, int w, int h) {
            std::shared_ptr<platform::paint::D2DBitmap> bitmap;
            if (SUCCEEDED(dc->CreateBitmap({uint32_t(w), uint32_t(h)}, pixels, uint32_t(w) * 4, true, &bitmap)))
                dc->DrawBitmap(*bitmap, &image);
        };
        // The placeholder is drawn when no thumbnail could be painted, unless it is itself empty
        // because the resize failed.
        if (!PaintPresetThumbnail(preset, sourceImageNumber, placeholderWidth[c], placeholderHeight[c], proto,
                                  *requests, draw) &&
            !placeholders[c].empty())
            draw(placeholders[c].data(), placeholderWidth[c], placeholderHeight[c]);
        const D2D1_COLOR_F text = colors->data[item.selected ? 47 : 46];
        const D2D1_RECT_F name_box{float(item.nameRect.left + inset), float(item.nameRect.top),
                                   float(item.nameRect.right - inset), float(item.nameRect.bottom)};
        DrawTextLayoutColor(&name_layout_, dc, key.c_str(), font, flags, &name_box, &text, fs, FALSE);
    }
    // A single column already gives the name the full width. The wide box is painted after the
    // loop, as later cells would cover it.
    if (columns > 1 && hovered_drawn) {
        // A hovered name cut short is shown whole over its neighbours.
        LISTITEM_PRESET& item = *hovered_drawn->listItem;
        const float needed = MeasureText(fs, hovered_drawn->name.c_str()) + 2 * inset;
        RECT box = item.nameRect;
        const int width = box.right - box.left;
        if (width < needed) {
            // For a cell of 101 at the left edge and a needed width of 131, 15 are added on each
            // side: -15 to 116, which the next lines shift to 0 to 131.
            const int grow = static_cast<int>(std::ceil((needed - width) / 2));
            box.left -= grow;
            box.right += grow;
            if (box.left < 0) box.right -= box.left, box.left = 0;
            if (box.right > cx) box.left -= box.right - cx, box.right = cx;
            box.left = std::max(0, box.left - inset);
            box.right = std::min(cx, box.right + inset);
            // The background colour first hides the neighbours' names, then the translucent hover
            // colour gives the box the look of the hovered cell.
            brush->SetColor(BackgroundColor());
            dc->FillRectangle(F(box), *brush);
            brush->SetColor(hover);
            dc->FillRectangle(F(box), *brush);
            const D2D1_COLOR_F text = colors->data[46];
            const D2D1_RECT_F name_box = F(box);
            DrawTextLayoutColor(&name_layout_, dc, hovered_drawn->name.c_str(), font, flags, &name_box, &text, fs,
                                FALSE);
        }
    }
    // Handed over once per paint, after the loop has gathered the presets in the update area.
    preview_.Queue(std::move(requests));
}

// The pointer comes from a posted message and may outlive its preset, so it is only compared with
// the addresses in the open folder and not followed. No match means nothing to repaint.
void CPresetPanel::OnRedrawPreset(GlobalPreset* preset) {
    if (folderName.empty()) return;
    MSG more{};
    // Further notices waiting in the queue are taken out here and answered with one repaint of the
    // whole panel instead of one for each cell.
    bool burst = false;
    while (::PeekMessage(&more, m_hWnd, WM_LV_REDRAW_PRESET, WM_LV_REDRAW_PRESET, PM_REMOVE)) burst = true;
    if (burst) return Invalidate(FALSE);
    if (GlobalPresetFolder* folder = OpenedFolder())
        for (auto& [key, p] : folder->presets)
            if (&p == preset) return InvalidateRect(&p.listItem->itemRect, FALSE);
}

// ---- input ----

LRESULT CPresetPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LV_REDRAW_PRESET) {
        OnRedrawPreset(reinterpret_cast<GlobalPreset*>(lParam));
        return 0;
    }
    return CSubPanel::WindowProc(message, wParam, lParam);
}

BOOL CPresetPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id == kFolderComboId && HIWORD(wParam) == CBN_SELCHANGE) {
        // Makes FillFolderCombo return at once while OpenFolder runs, so the combo's list is not
        // rebuilt inside its own selection change.
        fillingCombo = 1;
        const std::wstring* text = folderCombo.SelectedString();
        if (folderCombo.selected_group == 0 || !text)
            OpenFolder(1, L"", L"");
        else
            OpenFolder(folderCombo.selected_group == 1 ? 1 : 0, *text, L"");
        fillingCombo = 0;
        return TRUE;
    }
    if (id == kSizeComboId && HIWORD(wParam) == CBN_SELCHANGE) {
        // The combo's text has changed width, so the header is arranged again even when
        // SetPreviewSize finds the same column count and returns early.
        if (ThemeFontSet* fs = ContextInUse()->font_set) LayoutChildren(client_size[0], client_size[1], fs);
        SetPreviewSize(static_cast<int>(sizeCombo.selected_index) + 1);
        return TRUE;
    }
    return CSubPanel::OnCommand(wParam, lParam);
}

void CPresetPanel::OnMouseMove(UINT flags, CPoint point) {
    CSubPanel::OnMouseMove(flags, point);
    // hotItem holds a folder or a preset depending on the view and serves only for comparing
    // addresses. A change repaints everything, because the widened name of a hovered preset can
    // reach over other cells.
    const void* hot = folderName.empty() ? static_cast<const void*>(FolderAt(point.x, point.y))
                                         : static_cast<const void*>(PresetAt(point.x, point.y));
    if (hot != hotItem) {
        hotItem = hot;
        if (m_hWnd) Invalidate(FALSE);
    }
}

void CPresetPanel::OnMouseLeave() {
    CSubPanel::OnMouseLeave();
    hotItem = nullptr;
    Invalidate(FALSE);
}

// Ctrl toggles one preset and wins over Shift, Shift selects a range, and a plain click selects
// the preset alone. A click on empty space clears the selection, with or without these keys, since
// no preset equals the null pointer.
void CPresetPanel::OnLButtonDown(UINT flags, CPoint point) {
    CSubPanel::OnLButtonDown(flags, point);
    GlobalPresetFolder* folder = OpenedFolder();
    if (!folder) return;
    GlobalPreset* p = PresetAt(point.x, point.y);
    if ((flags & MK_CONTROL) && p) {
        p->listItem->selected = !p->listItem->selected;
    } else if ((flags & MK_SHIFT) && p) {
        std::vector<GlobalPreset*> order;
        for (auto& [key, preset] : folder->presets) order.push_back(&preset);
        const size_t at = std::find(order.begin(), order.end(), p) - order.begin();
        size_t from = at, to = at;
        // The range starts at the first selected preset before the click: with 2 and 5 selected, a
        // click on 7 selects 2 to 7.
        const auto before = std::find_if(order.begin(), order.begin() + at,
                                         [](GlobalPreset* q) { return q->listItem->selected != 0; });
        if (before != order.begin() + at) {
            from = before - order.begin();
        } else {
            // With nothing selected before the click, the range runs to the last selected one
            // after it: with only 8 selected, a click on 4 selects 4 to 8. With none at all it is
            // the clicked preset alone.
            for (size_t i = order.size(); i-- > at + 1;)
                if (order[i]->listItem->selected) {
                    to = i;
                    break;
                }
        }
        for (size_t i = from; i <= to; ++i) order[i]->listItem->selected = 1;
    } else {
        for (auto& [key, preset] : folder->presets) preset.listItem->selected = &preset == p;
    }
    Invalidate(FALSE);
    UpdateWindow();
}

void CPresetPanel::OnLButtonUp(UINT flags, CPoint point) {
    CSubPanel::OnLButtonUp(flags, point);
    if (!folderName.empty()) return;
    if (GlobalPresetFolder* folder = FolderAt(point.x, point.y)) OpenFolder(folder->official, folder->name, L"");
    // The second click of a double click must not apply the preset that now lies under it.
    suppressDblClk = 1;
    // The combos come into view where folder rows were, so they too are kept from taking the
    // second click until the timer fires.
    folderCombo.EnableWindow(FALSE);
    sizeCombo.EnableWindow(FALSE);
    SetTimer(kDblClkTimer, GetDoubleClickTime() + 1);
}

void CPresetPanel::OnLButtonDblClk(UINT flags, CPoint point) {
    CSubPanel::OnLButtonDblClk(flags, point);
    if (suppressDblClk || folderName.empty()) return;
    if (GlobalPreset* p = PresetAt(point.x, point.y)) ApplyPreset(p);
}

void CPresetPanel::ApplyPreset(GlobalPreset* preset) {
    // Only a preset the host really applied enters the recent list, under the folder that is open
    // now.
    if (host && host->ApplyGlobalPreset(*preset)) manager->AddRecentPreset(kind == 1, folderName, preset->name);
}

void CPresetPanel::OnRButtonDown(UINT flags, CPoint point) {
    CSubPanel::OnRButtonDown(flags, point);
    GlobalPresetFolder* folder = OpenedFolder();
    if (!folder) return;
    GlobalPreset* p = PresetAt(point.x, point.y);
    // A click inside the selection keeps it, so the menu can act on several presets; a click
    // elsewhere selects that preset alone or clears the selection.
    if (p && p->listItem->selected) return;
    for (auto& [key, preset] : folder->presets) preset.listItem->selected = &preset == p;
    Invalidate(FALSE);
    UpdateWindow();
}

void CPresetPanel::OnRButtonUp(UINT flags, CPoint point) {
    CSubPanel::OnRButtonUp(flags, point);
    OnContextCommand(point);
}

void CPresetPanel::OnXButtonUp(UINT flags, UINT button, CPoint point) {
    // The first extra mouse button goes back to the folder list; in the list itself it is left to
    // the base class.
    if (button == XBUTTON1 && !folderName.empty()) return GoBack();
    CSubPanel::OnXButtonUp(flags, button, point);
}

void CPresetPanel::OnTimer(UINT_PTR id) {
    if (id == kDblClkTimer) {
        // Undoes what the folder click in OnLButtonUp set. The timer repeats by nature, so it is
        // stopped after its first run.
        suppressDblClk = 0;
        folderCombo.EnableWindow(TRUE);
        sizeCombo.EnableWindow(TRUE);
        KillTimer(id);
        return;
    }
    CSubPanel::OnTimer(id);
}
