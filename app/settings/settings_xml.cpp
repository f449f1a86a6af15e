// settings.xml; see settings_xml.h.
#include "app/settings/settings_xml.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <climits>
#include <cstring>

#include "app/settings/settings_values.h"
#include "app/settings/tool_options_xml.h"
#include "platform/imaging/container_format.h"
#include "platform/window/monitors.h"
#include "ui/framework/system_texts.h"
#include "utils/number_text.h"
#include "utils/text_functions.h"
#include "utils/xml_file.h"

namespace LVCTRL {

using namespace settings_values;
using namespace platform::imaging;

namespace {

// Carries the settings record to and from an XML tree, and that tree to and from its file. At
// start-up ReadSettingsFile first fills the record with defaults and then lays the file's keys
// over them, so a missing or unusable file simply leaves the defaults standing. Writing goes the
// other way: BuildSettingsDocument makes a whole new tree from the record and WriteSettingsFile
// hands it to the saver. Key names and value words must agree between the two directions, which is
// why several are kept in tables used by both.
constexpr uint64_t kThirtyDays = 25920000000000ull;  // in 100-ns units
// Window positions and sizes beyond any screen are no place to restore.
constexpr long long kMaxCoordinate = 1 << 20;

// Indexed by displayMode when writing. ReadEditorSettings compares with its own copies of the last
// two words, so a change here has to be made there too.
constexpr const char* kDisplayModes[] = {"simple", "lbra", "ubda"};
// Same order as panelDocked: top, bottom, left, right.
constexpr const char* kDockKeys[] = {"top_panel_dock", "bottom_panel_dock", "left_panel_dock", "right_panel_dock"};
constexpr const char* kShadowKeys[] = {"shadow_opacity", "shadow_offset", "shadow_radius", "shadow_angle"};
// Lowest and highest value for the key at the same index in kShadowKeys, which is also the index
// into shadowSliders.
constexpr int kShadowRanges[4][2] = {{0, 100}, {0, 200}, {0, 200}, {-1800, 1800}};

// Pairs the word stored under save_format with the container it stands for; searched by name when
// reading and by GUID when writing.
struct Container {
    const char* name;
    GUID guid;
};
constexpr Container kContainers[] = {{"jpeg", GUID_ContainerFormatJpeg},
                                     {"tiff", GUID_ContainerFormatTiff},
                                     {"png", GUID_ContainerFormatPng},
                                     {"bmp", GUID_ContainerFormatBmp}};

// An empty path counts as not existing, and so does a plain file. stat follows symbolic links, so
// a link to a folder is accepted.
bool FolderExists(const std::wstring& path) {
    std::string utf8;
    WideToUtf8(path, utf8);
    struct stat st;
    return !utf8.empty() && stat(utf8.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The child's text as a folder, taken only when that folder exists.
void ReadFolder(const TiXmlElement* parent, const char* name, std::wstring& folder) {
    std::wstring text;
    if (ReadWideText(parent, name, text) && FolderExists(text)) folder = text;
}

// Returns false when the attribute is missing and then leaves value untouched, which lets the
// caller preset a fallback. The range goes to ReadInteger; nothing is clamped here as ReadInt
// does.
bool ReadAttribute(const TiXmlElement* e, const char* name, long long min, long long max, long long& value) {
    const char* text = e->Attribute(name);
    return text && ReadInteger(text, value, min, max);
}

// Every early return leaves mainWndRect as it was, which at start-up is the default place set by
// ReadSettingsFile.
void ReadWindowRect(const TiXmlElement* e, BaseSettings& base) {
    if (!e) return;
    // Taken before the rectangle is checked, so the state survives even when the saved place is
    // rejected. Text other than "0" leaves the flag as it is.
    if (const char* maximized = e->Attribute("maximized"); maximized && std::strcmp(maximized, "0") == 0)
        base.maximized = false;
    long long x = 0, y = 0, width = 0, height = 0;
    // The results for x and y are not checked: a missing position means 0, while a missing width
    // or height below gives up the whole rectangle.
    ReadAttribute(e, "x", -kMaxCoordinate, kMaxCoordinate, x);
    ReadAttribute(e, "y", -kMaxCoordinate, kMaxCoordinate, y);
    if (!ReadAttribute(e, "width", 1, kMaxCoordinate, width) || !ReadAttribute(e, "height", 1, kMaxCoordinate, height))
        return;
    // The sums stay within 2 * 2^20 = 2097152, so the narrowing to LONG loses nothing.
    RECT rect{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + width), static_cast<LONG>(y + height)};
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &info)) return;
    const RECT& work = info.rcWork;
    // The size is cut to the work area before anything is moved. Otherwise a window wider than the
    // screen could not have both edges brought inside by shifting.
    rect.right = rect.left + std::min(rect.right - rect.left, work.right - work.left);
    rect.bottom = rect.top + std::min(rect.bottom - rect.top, work.bottom - work.top);
    // Right and bottom are exclusive edges, so a rectangle that merely shares a border with the
    // work area counts as outside.
    if (rect.left >= work.right || rect.right <= work.left || rect.top >= work.bottom || rect.bottom <= work.top)
        return;  // off every screen: the default place stays
    // Moves two opposite edges together, which keeps the size. With a work area of 0..1920, a
    // window at 1500..2300 is shifted by -380 to 1120..1920.
    auto shift = [](LONG& a, LONG& b, LONG by) { a += by, b += by; };
    if (rect.left < work.left) shift(rect.left, rect.right, work.left - rect.left);
    // Cannot undo the shift before it: the width already fits, so once the left edge lies on the
    // border the right edge is inside.
    if (rect.right > work.right) shift(rect.left, rect.right, work.right - rect.right);
    if (rect.top < work.top) shift(rect.top, rect.bottom, work.top - rect.top);
    if (rect.bottom > work.bottom) shift(rect.top, rect.bottom, work.bottom - rect.bottom);
    base.mainWndRect = rect;
}

void ReadSaveOptions(const TiXmlElement* root, EditorSettings& editor) {
    SAVE_OPTIONS& options = editor.saveOptions;
    std::string text;
    // A format word found in no table row leaves the container in force.
    if (ChildText(root, "save_format", text))
        for (const Container& c : kContainers)
            if (strcasecmp(text.c_str(), c.name) == 0) options.container = c.guid;
    options.quality = 100;  // missing: the best, not the record's default
    ReadInt(root, "save_quality", 1, 100, options.quality);
    // Text that is neither "none" nor "lzw" means 2, zip. A missing key keeps the value in force.
    if (ChildText(root, "save_compression", text))
        options.compression = strcasecmp(text.c_str(), "none") == 0 ? 0 : strcasecmp(text.c_str(), "lzw") == 0 ? 1 : 2;
    // The writer leaves this key out for an empty name, so a missing key has to clear the old name
    // for the two to agree.
    editor.saveColorSpace.clear();
    ChildText(root, "save_color_space", editor.saveColorSpace);
    int depth = 8;
    ReadInt(root, "save_bit_depth", 8, 16, depth);
    // Only a clamped value of exactly 16 selects 16 bits: "12" gives 8 bits, "32" is clamped to 16
    // and gives 16, and a missing key gives 8.
    options.bits16 = depth == 16;
    // An element without text empties these.
    if (root->FirstChildElement("save_filename_prefix") && !ReadWideText(root, "save_filename_prefix", options.prefix))
        options.prefix.clear();
    // Without this a suffix the user had emptied would come back as the default one that
    // ResetEditorSettings put there.
    if (root->FirstChildElement("save_filename_suffix") && !ReadWideText(root, "save_filename_suffix", options.suffix))
        options.suffix.clear();
    if (root->FirstChildElement("save_remove_metadata")) {
        // Starts from the flags in force, so text that is not a number changes nothing.
        int removal = static_cast<int>(options.removalFlags);
        if (!ChildText(root, "save_remove_metadata", text)) removal = 0;  // no text: nothing removed
        ReadInt(root, "save_remove_metadata", 0, 255, removal);
        options.removalFlags = static_cast<uint32_t>(removal);
    }
    ReadFlag(root, "save_remove_all_metadata", options.removeAll);
}

void WriteSaveOptions(const EditorSettings& editor, TiXmlElement* root) {
    const SAVE_OPTIONS& options = editor.saveOptions;
    // Written when the container is in no table row, so the file holds a word the reader knows.
    const char* format = "jpeg";
    for (const Container& c : kContainers)
        if (options.container == c.guid) format = c.name;
    WriteText(root, "save_format", format);
    WriteInt(root, "save_quality", options.quality);
    // The inverse of the reader's choice: 0 is "none", 1 is "lzw", and other values become "zip".
    WriteText(root, "save_compression", options.compression == 0 ? "none" : options.compression == 1 ? "lzw" : "zip");
    if (!editor.saveColorSpace.empty()) WriteText(root, "save_color_space", editor.saveColorSpace);
    WriteText(root, "save_bit_depth", options.bits16 ? "16" : "8");
    WriteWideText(root, "save_filename_prefix", options.prefix);
    WriteWideText(root, "save_filename_suffix", options.suffix);
    WriteInt(root, "save_remove_metadata", static_cast<int>(options.removalFlags));
    WriteFlag(root, "save_remove_all_metadata", options.removeAll);
}

}  // namespace

// With a null root nothing changes, including the time and window place ReadSettingsFile has just
// set. With a root, the counters and the shared flag are zeroed first, so a missing key means 0
// and not a left-over value.
void ReadBaseSettings(const TiXmlElement* root, BaseSettings& base) {
    if (!root) return;
    std::string text;
    long long time = 0;
    // This is the time the previous run stored as its own launchTime; see BuildSettingsDocument.
    if (ChildText(root, "prev_launch_time", text) && ReadInteger(text, time, 0))
        base.prevLaunchTime = static_cast<uint64_t>(time);
    base.launchCount = 0;
    // The upper limit stops one short of INT_MAX because ReadSettingsFile adds this launch to the
    // count.
    ReadInt(root, "start_times", 0, INT_MAX - 1, base.launchCount);
    base.productShared = false;
    ReadFlag(root, "product_shared", base.productShared);
    base.shareLastShow = 0;
    ReadInt(root, "product_share_last_show", 0, INT_MAX, base.shareLastShow);
    ReadWindowRect(root->FirstChildElement("mainwnd_rect"), base);
}

void ResetEditorSettings(EditorSettings& editor, const std::wstring& picturesFolder,
                         const std::wstring& desktopFolder, const std::wstring& defaultSuffix) {
    // Assigning a fresh record also empties the folder and recent-preset lists. ReadEditorSettings
    // appends to them, so reading over an old record would double their entries.
    editor = EditorSettings();
    // The desktop folder is the last resort and is taken without a check that it exists.
    editor.lastOpenPath = FolderExists(picturesFolder) ? picturesFolder : desktopFolder;
    editor.saveOptions.suffix = defaultSuffix;
}

// Expects a record prepared by ResetEditorSettings, since most keys leave their value alone when
// missing. The order matters in one place: last_open_path is read before the browser folders,
// which fall back on it.
void ReadEditorSettings(const TiXmlElement* root, EditorSettings& editor) {
    if (!root) return;
    ReadFolder(root, "last_wm_image_folder", editor.lastWatermarkImageFolder);
    ReadFolder(root, "last_frame_image_folder", editor.lastFrameImageFolder);
    if (const TiXmlElement* sliders = root->FirstChildElement("last_wm_sliders"))
        for (int i = 0; i < 4; ++i)
            ReadInt(sliders, kShadowKeys[i], kShadowRanges[i][0], kShadowRanges[i][1], editor.shadowSliders[i]);
    ReadNumber(root, "feather_radius", 0.1, 1000, editor.featherRadius);
    ReadFolder(root, "last_open_path", editor.lastOpenPath);
    // The confirmed flag follows the result of the read, so parameters that could not be read
    // count as never confirmed. Without the element the flag keeps its value.
    if (const TiXmlElement* resize = root->FirstChildElement("resize_params"))
        editor.resizeParamsConfirmed = ReadResizeParams(editor.resizeParams, resize) != FALSE;
    ReadSaveOptions(root, editor);
    ReadFlag(root, "save_dont_ask_overwrite", editor.saveDontAskOverwrite);
    std::string text;
    if (ChildText(root, "display_mode", text)) editor.displayMode = text == "lbra" ? 1 : text == "ubda" ? 2 : 0;
    if (const TiXmlElement* presets = root->FirstChildElement("colordlg_presets")) {
        size_t i = 0;
        // Colours are matched by position. The index moves on for each element whatever
        // ReadColorElement makes of it, so later colours keep their slots; extra elements are
        // ignored and missing ones leave the defaults.
        for (const TiXmlElement* c = presets->FirstChildElement("color"); c && i < editor.colorPresets.size();
             c = c->NextSiblingElement("color"))
            ReadColorElement(editor.colorPresets[i++], c);
    }
    for (int i = 0; i < 4; ++i) ReadFlag(root, kDockKeys[i], editor.panelDocked[i]);
    ReadInt(root, "bottom_panel_height", 120, 200, editor.bottomPanelHeight);
    ReadInt(root, "right_panel_width", 300, 381, editor.rightPanelWidth);
    ReadFlag(root, "show_help_startup", editor.showHelpAtStartup);
    if (const TiXmlElement* expanded = root->FirstChildElement("subpanel_expanded"))
        for (size_t i = 0; i < kSubPanelCount; ++i) ReadFlag(expanded, kSubPanelKeys[i], editor.subPanelExpanded[i]);
    // These folders are taken without checking that they exist, unlike those read by ReadFolder,
    // so one on an unmounted disk stays in the list.
    if (const TiXmlElement* folders = root->FirstChildElement("browser_folders"))
        for (const TiXmlElement* f = folders->FirstChildElement("folder"); f; f = f->NextSiblingElement("folder"))
            if (GetElementText(text, f)) Utf8ToWide(text, editor.browserFolders.emplace_back());
    // The browser starts with the last open folder when the file names none. An empty path is not
    // added as an entry.
    if (editor.browserFolders.empty() && !editor.lastOpenPath.empty())
        editor.browserFolders.push_back(editor.lastOpenPath);
    ReadToolOptions(root->FirstChildElement("tool_options"), editor.tools);
    if (ChildText(root, "globalpreset_preview_size", text))
        editor.presetPreviewSize = text == "medium" ? 2 : text == "large" ? 1 : 3;
    ReadFolder(root, "globalpreset_last_userfolder", editor.presetLastUserFolder);
    ReadFolder(root, "globalpreset_import_folder", editor.presetImportFolder);
    ReadFolder(root, "globalpreset_export_folder", editor.presetExportFolder);
    ReadFolder(root, "globalpreset_open_folder", editor.presetOpenFolder);
    if (const TiXmlElement* recent = root->FirstChildElement("globalpreset_recentpresets")) {
        for (const TiXmlElement* item = recent->FirstChildElement("item"); item; item = item->NextSiblingElement("item")) {
            RecentPreset preset;
            // An entry needs text for both folder and name and is skipped otherwise. A missing
            // official key leaves the record's default, true.
            if (!ReadWideText(item, "folder", preset.folder) || !ReadWideText(item, "name", preset.name)) continue;
            ReadFlag(item, "official", preset.official);
            editor.recentPresets.push_back(std::move(preset));
        }
    }
}

// Children linked into the tree belong to it, so freeing the returned root frees the whole
// document. The record is not changed, and ranges are not checked again except where a value
// serves as an index.
std::unique_ptr<TiXmlElement> BuildSettingsDocument(const AppSettings& settings, const std::wstring& product,
                                                    const std::wstring& version) {
    auto root = std::make_unique<TiXmlElement>("settings");
    const BaseSettings& base = settings.base;
    WriteWideText(root.get(), "product", product);
    WriteWideText(root.get(), "version", version);
    // This launch's time goes out under the "previous" key, because it will be the previous one
    // when the next run reads it. The prevLaunchTime read in this run is not written.
    WriteText(root.get(), "prev_launch_time", std::to_string(base.launchTime));
    WriteInt(root.get(), "start_times", base.launchCount);
    WriteFlag(root.get(), "product_shared", base.productShared);
    WriteInt(root.get(), "product_share_last_show", base.shareLastShow);
    const RECT& r = base.mainWndRect;
    // An empty rectangle leaves out the whole element, the maximized state with it, and the next
    // start uses its defaults.
    if (r.right > r.left && r.bottom > r.top) {
        TiXmlElement* rect = AddChild(root.get(), "mainwnd_rect");
        rect->SetAttribute("x", r.left);
        rect->SetAttribute("y", r.top);
        // Stored as sizes, not edges: left 480 and right 1440 are written as x 480 and width 960,
        // which ReadWindowRect adds up again.
        rect->SetAttribute("width", r.right - r.left);
        rect->SetAttribute("height", r.bottom - r.top);
        rect->SetAttribute("maximized", base.maximized ? 1 : 0);
    }

    const EditorSettings& editor = settings.editor;
    TiXmlElement* e = root.get();
    if (FolderExists(editor.lastWatermarkImageFolder))
        WriteWideText(e, "last_wm_image_folder", editor.lastWatermarkImageFolder);
    if (FolderExists(editor.lastFrameImageFolder))
        WriteWideText(e, "last_frame_image_folder", editor.lastFrameImageFolder);
    TiXmlElement* sliders = AddChild(e, "last_wm_sliders");
    for (int i = 0; i < 4; ++i) WriteInt(sliders, kShadowKeys[i], editor.shadowSliders[i]);
    e->LinkEndChild(NewFloatElement(editor.featherRadius, "feather_radius"));
    // Written without a check. The reader drops it if the folder is gone by then.
    WriteWideText(e, "last_open_path", editor.lastOpenPath);
    // Parameters never confirmed stay out, so the first resize proposes the photo's own size.
    auto resize = std::make_unique<TiXmlElement>("resize_params");
    // The tree takes ownership only when the element is linked; in the other case the unique_ptr
    // frees it.
    if (editor.resizeParamsConfirmed && WriteResizeParams(editor.resizeParams, resize.get()))
        e->LinkEndChild(resize.release());
    WriteSaveOptions(editor, e);
    WriteFlag(e, "save_dont_ask_overwrite", editor.saveDontAskOverwrite);
    // The clamp keeps a stray mode from indexing past the table.
    WriteText(e, "display_mode", kDisplayModes[std::clamp(editor.displayMode, 0, 2)]);
    TiXmlElement* presets = AddChild(e, "colordlg_presets");
    for (DWORD color : editor.colorPresets) presets->LinkEndChild(WriteColorElement(color, "color", true));
    for (int i = 0; i < 4; ++i) WriteFlag(e, kDockKeys[i], editor.panelDocked[i]);
    WriteInt(e, "bottom_panel_height", editor.bottomPanelHeight);
    WriteInt(e, "right_panel_width", editor.rightPanelWidth);
    WriteFlag(e, "show_help_startup", editor.showHelpAtStartup);
    TiXmlElement* expanded = AddChild(e, "subpanel_expanded");
    for (size_t i = 0; i < kSubPanelCount; ++i) WriteFlag(expanded, kSubPanelKeys[i], editor.subPanelExpanded[i]);
    // Left out when empty, which makes the next read fall back on the last open folder.
    if (!editor.browserFolders.empty()) {
        TiXmlElement* folders = AddChild(e, "browser_folders");
        for (const std::wstring& folder : editor.browserFolders) WriteWideText(folders, "folder", folder);
    }
    WriteToolOptions(editor.tools, AddChild(e, "tool_options"));
    WriteText(e, "globalpreset_preview_size",
              editor.presetPreviewSize == 1 ? "large" : editor.presetPreviewSize == 2 ? "medium" : "small");
    if (!editor.presetLastUserFolder.empty())
        WriteWideText(e, "globalpreset_last_userfolder", editor.presetLastUserFolder);
    if (!editor.presetImportFolder.empty()) WriteWideText(e, "globalpreset_import_folder", editor.presetImportFolder);
    if (!editor.presetExportFolder.empty()) WriteWideText(e, "globalpreset_export_folder", editor.presetExportFolder);
    if (!editor.presetOpenFolder.empty()) WriteWideText(e, "globalpreset_open_folder", editor.presetOpenFolder);
    TiXmlElement* recent = AddChild(e, "globalpreset_recentpresets");
    // Written in list order and appended in the same order on reading, so the sequence survives a
    // round trip.
    for (const RecentPreset& preset : editor.recentPresets) {
        TiXmlElement* item = AddChild(recent, "item");
        WriteFlag(item, "official", preset.official);
        WriteWideText(item, "folder", preset.folder);
        WriteWideText(item, "name", preset.name);
    }
    return root;
}

// The order of steps is what makes defaults work: launch values and window place first, then the
// file, then the editor reset, and the editor keys last.
SettingsFileState ReadSettingsFile(const std::wstring& path, AppSettings& settings, uint64_t now,
                                   const std::wstring& picturesFolder, const std::wstring& desktopFolder,
                                   const std::wstring& defaultSuffix) {
    BaseSettings& base = settings.base;
    MONITORINFOEXW primary{};
    primary.cbSize = sizeof(primary);
    GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary);
    const LONG w = primary.rcMonitor.right - primary.rcMonitor.left, h = primary.rcMonitor.bottom - primary.rcMonitor.top;
    // On a 1920 x 1080 screen this gives 480, 270, 1440, 810. If the monitor query failed, the
    // zeroed structure gives an empty rectangle, which is not saved.
    base.mainWndRect = {w / 4, h / 4, w - w / 4, h - h / 4};
    base.launchTime = now;
    base.prevLaunchTime = now >= kThirtyDays ? now - kThirtyDays : 0;

    std::unique_ptr<TiXmlElement> root(LoadXmlFileEx(path.c_str(), true));
    // The second attempt runs only after the first has failed, whether the file is plain, damaged
    // or absent.
    if (!root) root.reset(LoadXmlFileEx(path.c_str(), false));
    SettingsFileState state = root ? SettingsFileState::READ : SettingsFileState::MISSING;
    std::string utf8;
    WideToUtf8(path, utf8);
    struct stat st;
    // lstat tells a damaged file from an absent one. It does not follow links, so a link whose
    // target is gone also counts as present, and the rename moves the link itself.
    if (!root && lstat(utf8.c_str(), &st) == 0) {
        // Keep what could not be read for a look, out of the way of the next write.
        state = SettingsFileState::DAMAGED;
        std::rename(utf8.c_str(), (utf8 + ".damaged").c_str());
    }
    ReadBaseSettings(root.get(), base);
    // The limit is applied again before adding, since with no document the count did not pass
    // through the reader. A first start ends up with 1.
    base.launchCount = std::min(base.launchCount, INT_MAX - 1) + 1;
    ResetEditorSettings(settings.editor, picturesFolder, desktopFolder, defaultSuffix);
    // On a low screen the navigator starts folded, leaving room for the adjustments.
    if (primary.rcWork.bottom - primary.rcWork.top <= 900) settings.editor.subPanelExpanded[0] = false;
    // Runs after the defaults and the folded navigator above, so a saved panel state wins over
    // both.
    ReadEditorSettings(root.get(), settings.editor);
    return state;
}

bool WriteSettingsFile(const std::wstring& path, const AppSettings& settings, const std::wstring& product,
                       const std::wstring& version) {
    const std::unique_ptr<TiXmlElement> root = BuildSettingsDocument(settings, product, version);
    // The flag asks for the scrambled form, matching the first attempt in ReadSettingsFile. The
    // tree is freed on return whether or not the save succeeded.
    return SaveXmlFileEx(path.c_str(), root.get(), true);
}

}  // namespace LVCTRL
