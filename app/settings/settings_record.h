// What settings.xml keeps between runs: launch bookkeeping, the main window's place, the
// save options, panel layout, the on-image tools' options, preset-browser state and a
// few folders. One plain record with the defaults of a first start; the windows and
// tools copy their values from it when they are made and back before it is written.
// Every value in it is within its range (the reader clamps), so a tool never sees a
// size a damaged file gave.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "ui/controls/resize_params.h"
#include "ui/controls/save_options.h"

namespace LVCTRL {

// Launch, share and window keys.
struct BaseSettings {
    uint64_t launchTime = 0;      // this launch, local time as a file time (written)
    uint64_t prevLaunchTime = 0;  // the one before, as read
    int launchCount = 0;          // as read, then one more for this launch
    bool productShared = false;
    int shareLastShow = 0;  // launch count when the share prompt was last shown
    RECT mainWndRect{};     // the normal window's place on screen; empty: not saved
    bool maximized = true;
};

// One brush's settings (size and flow 1..100, feather 0..100, opacity 1..100).
struct BrushSettings {
    int size = 20;
    int feather = 100;
    int flow = 100;
    int opacity = 100;
    bool autoMask = false;
};

struct LiquifyBrushSettings {
    int size = 20;      // 1..100
    int density = 50;   // 0..100
    int pressure = 50;  // 1..100
    int rate = 50;      // 0..100
};

struct CropRatio {
    float a = 0, b = 0;
};

struct ToolOptions {
    // croper: user ratios, newest first, short side first, at most kMaxCustomRatios; the
    // chosen ratio: 0 free, 1 the image's own, 2 the ratio `ratio` of one of the lists.
    static constexpr size_t kMaxCustomRatios = 10;
    std::vector<CropRatio> customRatios;
    int cropRatioMode = 1;
    CropRatio ratio;

    bool straightenAutoCrop = true;
    int redeyeDarken = 100;  // 1..100
    int blemishSize = 50;    // 1..100
    int blemishOpacity = 100;
    bool cloneAligned = true;
    bool cloneHeal = false;
    BrushSettings clone{30, 20, 100, 100, false};  // size 1..100, feather 0..100, opacity 0..100
    bool lensConstrainScale = false;
    int liquifyMode = 0;  // 0 forward warp .. 5 reconstruct
    std::array<LiquifyBrushSettings, 3> liquify;  // push, lens, reconstruct
    BrushSettings maskBrush;                      // the paint brush
    BrushSettings maskEraser;                     // its opacity is not stored
    bool gradientRadial = false;
    bool gradientUseMid = false;
    int gradientOpacity[3] = {100, 50, 0};  // start, middle, end; 0..100
    bool quickSelectContiguous = true;
    int quickSelectCompare = 0;  // 0 luminance and colour, 1 luminance, 2 colour
    int quickSelectSize = 10;    // 1..20
    int quickSelectTolerance = 20;
};

struct RecentPreset {
    bool official = true;
    std::wstring folder;
    std::wstring name;
};

// Sub-panels whose expanded state is kept, in the order of their keys.
inline constexpr const char* kSubPanelKeys[] = {
    "global_navigator", "global_basic",        "global_levels",     "global_curves",
    "global_color",     "global_splittone",    "global_details",    "global_effects",
    "global_colorcorrect", "regional_navigator"};
inline constexpr size_t kSubPanelCount = sizeof(kSubPanelKeys) / sizeof(kSubPanelKeys[0]);

struct EditorSettings {
    // Watermark and frame keys (their folders are kept only while they exist).
    std::wstring lastWatermarkImageFolder;
    std::wstring lastFrameImageFolder;
    int shadowSliders[4] = {100, 20, 20, 450};  // opacity 0..100, offset 0..200, radius 0..200,
                                                // angle -1800..1800

    double featherRadius = 1.0;  // 0.1 .. 1000
    std::wstring lastOpenPath;   // the Pictures folder, else the desktop
    RESIZE_PARAMS resizeParams;
    bool resizeParamsConfirmed = false;  // the resize dialog was confirmed (now or in a past run)
    SAVE_OPTIONS saveOptions;
    std::string saveColorSpace;  // the output colour space's name (UTF-8); empty: sRGB
    bool saveDontAskOverwrite = false;
    int displayMode = 0;  // 0 single view, 1 left and right, 2 top and bottom
    std::array<DWORD, 9> colorPresets = {0xFFC0C0C0, 0xFF404040, 0xFFFF0000, 0xFFFF8000, 0xFFFFFF00,
                                         0xFF00FF00, 0xFF00FFFF, 0xFF0000FF, 0xFFFF00FF};
    bool panelDocked[4] = {true, true, true, true};  // top, bottom, left, right
    int bottomPanelHeight = 120;                     // 120 .. 200, 96-DPI pixels
    int rightPanelWidth = 300;                       // 300 .. 381
    bool showHelpAtStartup = true;
    std::array<bool, kSubPanelCount> subPanelExpanded = {true, true, false, false, false,
                                                        false, false, false, false, true};
    std::vector<std::wstring> browserFolders;
    ToolOptions tools;
    int presetPreviewSize = 3;  // 1 large, 2 medium, 3 small
    std::wstring presetLastUserFolder, presetImportFolder, presetExportFolder;
    std::wstring presetOpenFolder;  // the folder the preset panel showed at quit; empty: the list
    std::vector<RecentPreset> recentPresets;
};

struct AppSettings {
    BaseSettings base;
    EditorSettings editor;
};

}  // namespace LVCTRL
