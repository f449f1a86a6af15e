// The preset panel of the global step's left panel: the list of preset folders (the
// official ones first, then the user's), or the thumbnails of one open folder in a grid of
// one to three columns under a header with a folder and a preview-size chooser. Each
// thumbnail is the open photo rendered with that preset alone, made on the panel's
// preview thread; until it is ready the unedited photo stands in its place. A click opens
// a folder, a double click applies a preset, a right click opens the command menu.
// UI thread only (the preview thread reaches the window by posting).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/presets/global_preset_manager.h"
#include "editor/presets/preset_preview_thread.h"
#include "imageprocess/image_buffer.h"
#include "ui/controls/label.h"
#include "ui/controls/menu_combo.h"
#include "ui/controls/split_line.h"
#include "ui/controls/subpanel.h"
#include "ui/framework/text_layout_cache.h"

class CMenu;
class IEditorHost;

namespace LVCTRL {
class CScrollWnd;
}

class CPresetPanel : public LVCTRL::CSubPanel {
public:
    static constexpr UINT kFolderComboId = 1000;
    static constexpr UINT kSizeComboId = 1001;
    static constexpr UINT_PTR kDblClkTimer = 100;
    static constexpr int kPreviewSourceWidth = 300;

    LVCTRL::CLabel folderLabel;
    LVCTRL::CMenuComboBox folderCombo;
    LVCTRL::CLabel sizeLabel;
    LVCTRL::CMenuComboBox sizeCombo;
    LVCTRL::CSplitLine headerLine;
    LVCTRL::CScrollWnd* scrollHost = nullptr;

    int folderRowHeight = 31;
    int columns = 1;
    int cellWidth = 3, rowHeight = 1, inset = 1, thumbWidth = 1, thumbHeight = 1;
    int headerHeight = 30;
    int kind = 1;            // of the open folder: 1 official, 0 user
    std::wstring folderName;  // empty: the folder list
    const void* hotItem = nullptr;  // the folder or preset under the pointer
    int suppressDblClk = 0;
    int fillingCombo = 0;
    GlobalPresetManager* manager;
    IEditorHost* host;

    // The editor settings the panel keeps and the application stores.
    int previewSizeSetting = 1;
    std::wstring lastUserFolder, lastImportFolder, lastExportFolder;

    // The thumbnails' source.
    double scale = 1.0;
    int sourceImageNumber = -1;  // 0: the built-in sample
    int sourceWidth = 0, sourceHeight = 0;
    CImageDataInfo sampleImage;    // 300 x 200, 8-bit BGR
    CImageDataInfo previewSource;  // at most 300 pixels wide
    CImageDataInfo scaledSources[4];  // by columns - 1
    // The unedited photo at the thumbnail size, by columns - 1: premultiplied BGRA.
    std::vector<uint8_t> placeholders[4];
    int placeholderWidth[4] = {}, placeholderHeight[4] = {};
    const void* developBlock = nullptr;
    // Called as a folder opens, before its thumbnails are laid out: the owner hands over
    // a photo it held back while only the folder list showed. May be empty.
    std::function<void()> sourceWanted;

    CPresetPanel(GlobalPresetManager* manager, IEditorHost* host);
    ~CPresetPanel() override;

    void OpenFolder(int folder_kind, const std::wstring& name, const std::wstring& select_name);
    // The photo whose thumbnails are shown (number 0 or an invalid image: the sample).
    void SetPreviewSource(int image_number, const CImageDataInfo* image, const void* develop_block);
    void SetPreviewSize(int n);
    void ScrollToPreset(const std::wstring& name);
    void GoBack();
    GlobalPresetFolder* FolderAt(int x, int y);
    GlobalPreset* PresetAt(int x, int y);
    // The open folder (null in the list view).
    GlobalPresetFolder* OpenedFolder();
    // The selected presets of the open folder, in its order.
    std::vector<GlobalPreset*> SelectedPresets();
    // Stops the preview thread's work before presets, files or sources change.
    void PausePreview() { preview_.Pause(); }
    // The command menu of a right click at a client point (the whole command, 9 steps of
    // the menu handler): what the user chose is carried out.
    void OnContextCommand(CPoint point);

    int CalcHeight(ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

protected:
    // Shows the menu at a screen point and returns the command chosen (0: none). Tests
    // stand in for the user here.
    virtual UINT TrackMenu(CMenu& menu, POINT screen);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnXButtonUp(UINT flags, UINT button, CPoint point) override;
    void OnTimer(UINT_PTR id) override;

private:
    void LayoutItems(const std::wstring& select_name);
    void FillFolderCombo();
    void RebuildScaledSource();
    void DrawFolderList(platform::paint::D2DRenderTarget* dc, int cx, const RECT* update, ThemeFontSet* fs,
                        const ThemeColorTable* colors);
    void DrawPresets(platform::paint::D2DRenderTarget* dc, int cx, const RECT* update, ThemeFontSet* fs,
                     const ThemeColorTable* colors);
    void OnRedrawPreset(GlobalPreset* preset);
    void EnsureRectVisible(const RECT& rect);
    void ReleaseFolderThumbnails(int folder_kind, const std::wstring& name);
    void ApplyPreset(GlobalPreset* preset);
    // Renders one thumbnail on the preview thread.
    bool RenderThumbnail(const PRESET_PREVIEW_REQUEST& request, std::vector<uint8_t>& bgra, int& width, int& height);
    // The folder rows in display order.
    std::vector<GlobalPresetFolder*> FolderRows();

    // The menu and its commands.
    UINT ShowContextMenu(CPoint point, int selected, std::wstring& target_folder);
    void RunFolderViewCommand(UINT id, const std::wstring& target_folder);
    void RunFolderListCommand(UINT id, GlobalPresetFolder* folder);
    void RunRecentPreset(UINT id);
    void RenamePreset(GlobalPreset* preset);
    void RenameFolder(GlobalPresetFolder* folder);
    void UpdatePreset(GlobalPreset* preset);
    void DeleteSelected();
    void CopyOrMoveSelected(const std::wstring& target_folder);
    void ExportSelected();
    void ExportFolder(GlobalPresetFolder* folder);
    void ImportInto(GlobalPresetFolder* folder, bool reopen_list);
    bool ChooseExportFolder(std::wstring& chosen);

    std::vector<std::wstring> recent_menu_folders_;
    std::vector<std::wstring> target_menu_folders_;
    LVCTRL::CTextLayoutCache name_layout_;
    // The window the preview thread posts to (read on that thread).
    std::atomic<HWND> post_target_{nullptr};
    // Last: it ends (joins) before the sources and presets it reads go away.
    CPresetPreviewThread preview_;
};
