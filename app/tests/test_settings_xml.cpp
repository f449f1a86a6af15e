/*
 * Checks that the application's settings survive being written to an XML file and read back, and
 * that odd, missing or broken files still give usable values. A fixture supplies a temporary
 * folder, a simulated monitor and a fixed clock, so the results do not depend on the machine or
 * the time of the run. Round-trip tests start from a record with non-default values, write it,
 * read it again and compare the two key by key. Table-driven tests feed hand-written XML or
 * damaged bytes to the same reader and compare single values, window edges or the whole printed
 * document. A read counts as a launch and moves the launch bookkeeping on, so tests that compare
 * two outputs first take that step back.
 */
#include "app/settings/settings_xml.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/imaging/container_format.h"
#include "platform/window/monitors.h"
#include "utils/tests/temp_folder.h"
#include "utils/xml_file.h"

namespace {

using LVCTRL::AppSettings;
using LVCTRL::SettingsFileState;
using namespace platform::imaging;

// Passed to each read as the current time. A fixed value lets tests expect exact launch times, and
// two reads in one test see the same moment.
constexpr uint64_t kNow = 133500000000000000ull;
// Thirty days in units of 100 nanoseconds: 30 * 86,400 seconds * 10,000,000 = 25,920,000,000,000.
// The reader is expected to place the previous launch this far before kNow when the file gives no
// usable time.
constexpr uint64_t kThirtyDays = 25920000000000ull;

// One 1920 x 1080 monitor whose work area leaves 40 pixels for a panel at the bottom.
class Settings : public ::testing::Test {
protected:
    // The default window place, the fitting of a saved window and the starting state of the first
    // sub panel depend on the monitor, so a known one is set before the test body runs. A test may
    // replace it, as the low screen test does.
    void SetUp() override {
        platform::window::SetSimulatedMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, L"one", {}, true}});
    }
    // The simulated list outlives the fixture object, so it is emptied here to keep one test's
    // monitor from reaching the next.
    void TearDown() override { platform::window::SetSimulatedMonitors({}); }

    // Pictures and Desktop are only paths here: neither folder exists unless a test creates it,
    // which lets a test choose the fallback the reader finds. The last argument is the file name
    // suffix expected when the file holds none.
    SettingsFileState Read(const std::string& name, AppSettings& settings) {
        return LVCTRL::ReadSettingsFile(folder_.WidePath(name), settings, kNow, folder_.WidePath("Pictures"),
                                        folder_.WidePath("Desktop"), L"edited");
    }
    // Uses the same name and version strings as Printed, so the written file and the printed
    // document describe the same content.
    bool Write(const std::string& name, const AppSettings& settings) {
        return LVCTRL::WriteSettingsFile(folder_.WidePath(name), settings, L"ZN Lumivue", L"5.10.5");
    }
    // The settings read from a plain document whose root holds `keys`.
    AppSettings ReadKeys(const std::string& keys) {
        // Plain text is enough, since the reader takes unscrambled files too. Empty `keys` gives a
        // root without children, which is how the tables test a missing key.
        folder_.WriteFile("settings.xml", "<settings>" + keys + "</settings>");
        AppSettings settings;
        // An EXPECT and not an ASSERT, because a fatal check can only be used in a function that
        // returns void.
        EXPECT_EQ(Read("settings.xml", settings), SettingsFileState::READ);
        return settings;
    }

    // GoogleTest builds a new fixture object for each test and each table row, so files left by
    // one case are not seen by the next.
    TempFolder folder_;
};

// Prints the document the writer would build, without going through a file or the scrambling.
// Tests use it to compare two records as readable text, which shows the differing key when they do
// not match.
std::string Printed(const AppSettings& settings) {
    return PrintXmlDocument(LVCTRL::BuildSettingsDocument(settings, L"ZN Lumivue", L"5.10.5").get());
}

// A state in which every key differs from its default.
AppSettings EveryKeySet(const TempFolder& folder) {
    // The folders must exist before the record is read back, because the reader drops a remembered
    // folder that is not there, as the MissingFolderIgnored row shows. The first name holds a
    // space and a two-byte UTF-8 letter to test the conversion of paths.
    std::filesystem::create_directories(folder.Path("wm \xC3\xA9"));
    std::filesystem::create_directories(folder.Path("frames"));
    std::filesystem::create_directories(folder.Path("open"));
    std::filesystem::create_directories(folder.Path("user presets"));
    AppSettings s;
    // Comes back as prevLaunchTime after a read, while launchTime itself is set to the time of the
    // reading launch.
    s.base.launchTime = kNow;
    s.base.launchCount = 41;
    s.base.productShared = true;
    s.base.shareLastShow = 16;
    // Lies wholly inside the 1920 x 1040 work area, so the reader has no cause to move or shrink
    // it. A place that reached past an edge would come back changed and break the round trip.
    s.base.mainWndRect = {100, 50, 1300, 850};
    s.base.maximized = false;
    LVCTRL::EditorSettings& e = s.editor;
    e.lastWatermarkImageFolder = folder.WidePath("wm \xC3\xA9");
    e.lastFrameImageFolder = folder.WidePath("frames");
    // Values must stay inside the limits the reader applies, or they would come back clamped: the
    // offset of 5 is below 200, and the angle of -900 is below 1800 and shows that negative angles
    // are kept.
    e.shadowSliders[0] = 60, e.shadowSliders[1] = 5, e.shadowSliders[2] = 7, e.shadowSliders[3] = -900;
    // The fractions in this record (12.5, 118.25, 16.5, 12.125) are exact in binary, so the
    // comparisons with == cannot fail through rounding in the text.
    e.featherRadius = 12.5;
    e.lastOpenPath = folder.WidePath("open");
    e.resizeParamsConfirmed = true;
    e.resizeParams.mode = 0;
    e.resizeParams.unit = 2;
    e.resizeParams.set_resolution = true;
    e.resizeParams.resolution = 118.25;
    e.resizeParams.resolution_unit = 4;
    e.resizeParams.value = 16.5;
    e.resizeParams.height = 12.125;
    e.resizeParams.keep_aspect = false;
    e.resizeParams.dont_enlarge = true;
    // Must differ from the default container like the other values, and must be one the file has a
    // name for, since the format is stored as text.
    e.saveOptions.container = GUID_ContainerFormatTiff;
    e.saveOptions.quality = 85;
    e.saveOptions.compression = 1;
    e.saveColorSpace = "Adobe RGB (1998)";
    e.saveOptions.bits16 = true;
    e.saveOptions.prefix = L"pre";
    // Letters outside ASCII check that wide text is converted to the file's encoding and back
    // without loss.
    e.saveOptions.suffix = L"\u00e9dit\u00e9";
    // Two separate bits, 10 in total, which lies inside the range 0 to 255 that the reader keeps.
    e.saveOptions.removalFlags = 2 | 8;
    e.saveOptions.removeAll = true;
    e.saveDontAskOverwrite = true;
    e.displayMode = 2;
    // Each slot gets its own value, so a shifted or swapped slot is noticed: slot 4 holds
    // 0x80123454. The top bit is set, so the number is larger than a signed 32-bit integer can
    // hold and must be read as unsigned.
    for (size_t i = 0; i < e.colorPresets.size(); ++i) e.colorPresets[i] = 0x80123450u + static_cast<DWORD>(i);
    for (bool& docked : e.panelDocked) docked = false;
    // Inside the kept range of 120 to 200; the width on the next line likewise lies between 300
    // and 381.
    e.bottomPanelHeight = 180;
    e.rightPanelWidth = 350;
    e.showHelpAtStartup = false;
    // Each entry is the opposite of its default. A new sub panel or a changed default has to be
    // followed here, or EveryKeyRoundTrips reports the panel by its key.
    e.subPanelExpanded = {false, false, true, true, true, true, true, true, true, false};
    // The first folder does not exist and must still come back, unlike last_open_path, which is
    // ignored when missing. The second holds a lone surrogate, which ordinary UTF-8 cannot carry,
    // so the file needs its own way of writing it.
    e.browserFolders = {L"/gone/on a card", L"/home/\xDCFF raw"};  // a name that is not UTF-8
    LVCTRL::ToolOptions& t = e.tools;
    // Each pair has the smaller number first, because the reader turns 3:1 into 1:3 and a pair the
    // other way round would not compare equal. The 1.5 checks that fractions are kept.
    t.customRatios = {{4, 5}, {1.5f, 2}, {2, 7}};  // newest first
    t.cropRatioMode = 2;
    t.ratio = {16, 9};
    t.straightenAutoCrop = false;
    t.redeyeDarken = 70;
    t.blemishSize = 33, t.blemishOpacity = 44;
    t.cloneAligned = false, t.cloneHeal = true;
    t.clone = {55, 66, 100, 77, false};
    t.lensConstrainScale = true;
    t.liquifyMode = 4;
    // The tens digit tells the brush and the units digit the field, so a value that lands in the
    // wrong brush or field cannot match by chance.
    t.liquify[0] = {11, 12, 13, 14};
    t.liquify[1] = {21, 22, 23, 24};
    t.liquify[2] = {31, 32, 33, 34};
    t.maskBrush = {40, 30, 20, 10, true};
    t.maskEraser = {45, 35, 25, 100, true};
    t.gradientRadial = true, t.gradientUseMid = true;
    t.gradientOpacity[0] = 90, t.gradientOpacity[1] = 40, t.gradientOpacity[2] = 5;
    t.quickSelectContiguous = false;
    t.quickSelectCompare = 2;
    // Has to stay at 20 or below, the upper limit for this size.
    t.quickSelectSize = 17;
    t.quickSelectTolerance = 60;
    e.presetPreviewSize = 1;
    e.presetLastUserFolder = e.presetImportFolder = e.presetExportFolder = folder.WidePath("user presets");
    e.presetOpenFolder = folder.WidePath("user presets");
    // The two entries differ in the official flag, the folder and the name, and the comparison
    // goes by position, so a swapped order or a lost flag shows up.
    e.recentPresets = {{false, L"Portraits", L"Warm"}, {true, L"Landscape", L"Blue hour"}};
    return s;
}

// Every key settings.xml keeps (the launch bookkeeping aside), each with whether the two
// records hold the same value in it.
std::vector<std::pair<std::string, bool>> CompareStoredKeys(const AppSettings& one, const AppSettings& other) {
    std::vector<std::pair<std::string, bool>> keys;
    // Appends to `keys` by reference, so the list follows the order of the calls. The names only
    // serve the failure messages; some are XML keys and others are descriptions.
    const auto key = [&keys](std::string name, bool same) { keys.emplace_back(std::move(name), same); };
    const LVCTRL::BaseSettings &a = one.base, &b = other.base;
    key("product_shared", a.productShared == b.productShared);
    key("product_share_last_show", a.shareLastShow == b.shareLastShow);
    // RECT has no comparison operator of its own, so the four edges are compared one by one.
    key("mainwnd_rect", a.mainWndRect.left == b.mainWndRect.left && a.mainWndRect.top == b.mainWndRect.top &&
                            a.mainWndRect.right == b.mainWndRect.right && a.mainWndRect.bottom == b.mainWndRect.bottom);
    key("maximized", a.maximized == b.maximized);

    const LVCTRL::EditorSettings &x = one.editor, &y = other.editor;
    key("last_wm_image_folder", x.lastWatermarkImageFolder == y.lastWatermarkImageFolder);
    key("last_frame_image_folder", x.lastFrameImageFolder == y.lastFrameImageFolder);
    // The index in the name is the position in shadowSliders: 0 is the opacity, 1 the offset, 2
    // the radius and 3 the angle, as the rows of kClampCases show.
    for (int i = 0; i < 4; ++i) key("last_wm_sliders " + std::to_string(i), x.shadowSliders[i] == y.shadowSliders[i]);
    key("feather_radius", x.featherRadius == y.featherRadius);
    key("last_open_path", x.lastOpenPath == y.lastOpenPath);
    key("resize_params confirmed", x.resizeParamsConfirmed == y.resizeParamsConfirmed);
    const RESIZE_PARAMS &r = x.resizeParams, &q = y.resizeParams;
    key("resize mode", r.mode == q.mode);
    key("resize unit", r.unit == q.unit);
    key("resize set_resolution", r.set_resolution == q.set_resolution);
    key("resize resolution", r.resolution == q.resolution);
    key("resize res_unit", r.resolution_unit == q.resolution_unit);
    key("resize value", r.value == q.value);
    key("resize height", r.height == q.height);
    key("resize keep_aspect", r.keep_aspect == q.keep_aspect);
    key("resize dont_enlarge", r.dont_enlarge == q.dont_enlarge);
    const SAVE_OPTIONS &o = x.saveOptions, &p = y.saveOptions;
    key("save_format", o.container == p.container);
    key("save_quality", o.quality == p.quality);
    key("save_compression", o.compression == p.compression);
    key("save_bit_depth", o.bits16 == p.bits16);
    key("save_filename_prefix", o.prefix == p.prefix);
    key("save_filename_suffix", o.suffix == p.suffix);
    key("save_remove_metadata", o.removalFlags == p.removalFlags);
    key("save_remove_all_metadata", o.removeAll == p.removeAll);
    key("save_color_space", x.saveColorSpace == y.saveColorSpace);
    key("save_dont_ask_overwrite", x.saveDontAskOverwrite == y.saveDontAskOverwrite);
    key("display_mode", x.displayMode == y.displayMode);
    for (size_t i = 0; i < x.colorPresets.size(); ++i)
        key("colordlg_presets " + std::to_string(i), x.colorPresets[i] == y.colorPresets[i]);
    for (int i = 0; i < 4; ++i) key("panel dock " + std::to_string(i), x.panelDocked[i] == y.panelDocked[i]);
    key("bottom_panel_height", x.bottomPanelHeight == y.bottomPanelHeight);
    key("right_panel_width", x.rightPanelWidth == y.rightPanelWidth);
    key("show_help_startup", x.showHelpAtStartup == y.showHelpAtStartup);
    // Takes the names from the table of keys itself, so kSubPanelKeys and subPanelExpanded must
    // keep the same order.
    for (size_t i = 0; i < LVCTRL::kSubPanelCount; ++i)
        key(LVCTRL::kSubPanelKeys[i], x.subPanelExpanded[i] == y.subPanelExpanded[i]);
    key("browser_folders", x.browserFolders == y.browserFolders);
    key("globalpreset_preview_size", x.presetPreviewSize == y.presetPreviewSize);
    key("globalpreset_last_userfolder", x.presetLastUserFolder == y.presetLastUserFolder);
    key("globalpreset_import_folder", x.presetImportFolder == y.presetImportFolder);
    key("globalpreset_export_folder", x.presetExportFolder == y.presetExportFolder);
    key("globalpreset_open_folder", x.presetOpenFolder == y.presetOpenFolder);
    const auto same_recent = [](const LVCTRL::RecentPreset& m, const LVCTRL::RecentPreset& n) {
        return m.official == n.official && m.folder == n.folder && m.name == n.name;
    };
    // The sizes are compared first because std::equal with three iterators reads as many items
    // from the second list as the first one has. With a shorter second list it would run past the
    // end; && stops before that.
    key("globalpreset_recentpresets", x.recentPresets.size() == y.recentPresets.size() &&
                                          std::equal(x.recentPresets.begin(), x.recentPresets.end(),
                                                     y.recentPresets.begin(), same_recent));

    const LVCTRL::ToolOptions &t = x.tools, &u = y.tools;
    // The size test again has to come before std::equal, for the same reason as with the recent
    // presets.
    key("custom_ratios", t.customRatios.size() == u.customRatios.size() &&
                             std::equal(t.customRatios.begin(), t.customRatios.end(), u.customRatios.begin(),
                                        [](const auto& m, const auto& n) { return m.a == n.a && m.b == n.b; }));
    key("crop ratio mode", t.cropRatioMode == u.cropRatioMode);
    key("crop ratio", t.ratio.a == u.ratio.a && t.ratio.b == u.ratio.b);
    key("auto_crop", t.straightenAutoCrop == u.straightenAutoCrop);
    key("darken", t.redeyeDarken == u.redeyeDarken);
    key("blemish size", t.blemishSize == u.blemishSize);
    key("blemish opacity", t.blemishOpacity == u.blemishOpacity);
    key("clone aligned", t.cloneAligned == u.cloneAligned);
    key("clone heal", t.cloneHeal == u.cloneHeal);
    key("clone size", t.clone.size == u.clone.size);
    key("clone feather", t.clone.feather == u.clone.feather);
    key("clone opacity", t.clone.opacity == u.clone.opacity);
    key("constrain_scale", t.lensConstrainScale == u.lensConstrainScale);
    key("liquify tool", t.liquifyMode == u.liquifyMode);
    for (size_t i = 0; i < t.liquify.size(); ++i) {
        const std::string brush = "liquify brush " + std::to_string(i);
        key(brush + " size", t.liquify[i].size == u.liquify[i].size);
        key(brush + " density", t.liquify[i].density == u.liquify[i].density);
        key(brush + " pressure", t.liquify[i].pressure == u.liquify[i].pressure);
        key(brush + " rate", t.liquify[i].rate == u.liquify[i].rate);
    }
    // The tuples hold pointers, so the brush records are not copied. Only the fields stored for
    // both the brush and the eraser are compared in the loop.
    for (const auto& [name, m, n] : {std::tuple{"brush", &t.maskBrush, &u.maskBrush},
                                     std::tuple{"eraser", &t.maskEraser, &u.maskEraser}}) {
        key(std::string(name) + " size", m->size == n->size);
        key(std::string(name) + " feather", m->feather == n->feather);
        key(std::string(name) + " flow", m->flow == n->flow);
        key(std::string(name) + " auto_mask", m->autoMask == n->autoMask);
    }
    // Kept outside the loop because the file stores an opacity for the brush but not for the
    // eraser.
    key("brush opacity", t.maskBrush.opacity == u.maskBrush.opacity);
    key("gradient mode", t.gradientRadial == u.gradientRadial);
    key("gradient use_mid", t.gradientUseMid == u.gradientUseMid);
    for (int i = 0; i < 3; ++i) key("gradient opacity " + std::to_string(i), t.gradientOpacity[i] == u.gradientOpacity[i]);
    key("contiguous", t.quickSelectContiguous == u.quickSelectContiguous);
    key("compare_mode", t.quickSelectCompare == u.quickSelectCompare);
    key("quickselect size", t.quickSelectSize == u.quickSelectSize);
    key("tolerance", t.quickSelectTolerance == u.quickSelectTolerance);
    return keys;
}

// Every key written with a value other than its default comes back as written, and the
// launch bookkeeping moves on by one launch.
TEST_F(Settings, EveryKeyRoundTrips) {
    // First proves that the record differs from a default AppSettings in each listed key. Without
    // this, a key that is never written or read would still seem to come back right, because the
    // reader would supply the same default.
    const AppSettings state = EveryKeySet(folder_);
    for (const auto& [name, same] : CompareStoredKeys(state, AppSettings()))
        EXPECT_FALSE(same) << name << " is at its default in the test's record";
    ASSERT_TRUE(Write("settings.xml", state));
    AppSettings read;
    ASSERT_EQ(Read("settings.xml", read), SettingsFileState::READ);
    // EXPECT lets the loop go on after a mismatch, so one run names each key that was lost.
    for (const auto& [name, same] : CompareStoredKeys(read, state)) EXPECT_TRUE(same) << name;
    // The time of the launch that wrote the file becomes the previous launch for the one that
    // reads it, and the count goes from 41 to 42.
    EXPECT_EQ(read.base.prevLaunchTime, state.base.launchTime);
    EXPECT_EQ(read.base.launchCount, state.base.launchCount + 1);
    // Not kept in the file: the clone's flow and auto mask, the eraser's opacity, and the
    // save options the dialog takes from each photo (resolution, unit, size, profile).
    const AppSettings defaults;
    EXPECT_EQ(read.editor.tools.clone.flow, defaults.editor.tools.clone.flow);
    EXPECT_EQ(read.editor.tools.clone.autoMask, defaults.editor.tools.clone.autoMask);
    EXPECT_EQ(read.editor.tools.maskEraser.opacity, defaults.editor.tools.maskEraser.opacity);
    const SAVE_OPTIONS& o = read.editor.saveOptions;
    EXPECT_EQ(o.resolution, defaults.editor.saveOptions.resolution);
    EXPECT_EQ(o.unit, defaults.editor.saveOptions.unit);
    EXPECT_EQ(o.width, defaults.editor.saveOptions.width);
    EXPECT_EQ(o.height, defaults.editor.saveOptions.height);
    // A record that was read back carries no profile pointer, so there is nothing here for the
    // test to release.
    EXPECT_EQ(o.colorProfile, nullptr);
}

TEST_F(Settings, WriteReadWriteGivesTheSameBytes) {
    const AppSettings state = EveryKeySet(folder_);
    ASSERT_TRUE(Write("settings.xml", state));
    const std::string first = folder_.ReadFile("settings.xml");
    // The length of 4 is given explicitly because the marker ends in a zero byte, which a string
    // built from the bare literal would drop.
    EXPECT_EQ(first.compare(0, 4, std::string("enc\0", 4)), 0);  // written scrambled

    AppSettings read;
    ASSERT_EQ(Read("settings.xml", read), SettingsFileState::READ);
    EXPECT_EQ(read.base.prevLaunchTime, kNow);
    EXPECT_EQ(read.base.launchCount, 42);  // this launch counted
    // Takes back the launch counted by the read, 42 to 41; otherwise the second file would differ
    // in that key. The launch time needs no such step, because the read used the same kNow that
    // the record was written with.
    read.base.launchCount = 41;
    ASSERT_TRUE(Write("settings.xml", read));
    // Compares inside EXPECT_TRUE so that a failure does not dump the scrambled bytes. The printed
    // documents on the next line then show where the two differ.
    EXPECT_TRUE(folder_.ReadFile("settings.xml") == first);
    EXPECT_EQ(Printed(read), Printed(state));

    // The custom ratios come back in their list order; the rest a sample of the record.
    ASSERT_EQ(read.editor.tools.customRatios.size(), 3u);
    // Index 1 is safe to use because the list was just asserted to hold three ratios.
    EXPECT_EQ(read.editor.tools.customRatios[1].a, 1.5f);
    EXPECT_EQ(read.editor.tools.customRatios[2].b, 7.0f);
    EXPECT_EQ(read.editor.browserFolders[1], L"/home/\xDCFF raw");
    EXPECT_EQ(read.editor.saveOptions.suffix, L"\u00e9dit\u00e9");
    EXPECT_EQ(read.editor.saveOptions.container, GUID_ContainerFormatTiff);
    EXPECT_EQ(read.editor.colorPresets[4], 0x80123454u);
    EXPECT_FALSE(read.base.maximized);
}

// Follows one file through two launches: the count of 7 becomes 8 on the first read, is written as
// 8, and becomes 9 on the second read. Keys that the text leaves out must take their defaults.
TEST_F(Settings, AHandWrittenPlainFileIsReadAndWrittenBackScrambled) {
    folder_.WriteFile("settings.xml",
                      "<?xml version=\"1.0\"?>\n<settings>\n  <start_times>7</start_times>\n"
                      "  <display_mode>lbra</display_mode>\n  <right_panel_width>320</right_panel_width>\n"
                      "  <tool_options><quickselect_tool><size>12</size></quickselect_tool></tool_options>\n"
                      "</settings>\n");
    AppSettings settings;
    ASSERT_EQ(Read("settings.xml", settings), SettingsFileState::READ);
    EXPECT_EQ(settings.base.launchCount, 8);
    EXPECT_EQ(settings.base.prevLaunchTime, kNow - kThirtyDays);  // not in the file
    // The name is matched with its case: `lbra` gives 1, while the row with `LBRA` in kClampCases
    // gives 0.
    EXPECT_EQ(settings.editor.displayMode, 1);
    EXPECT_EQ(settings.editor.rightPanelWidth, 320);
    EXPECT_EQ(settings.editor.tools.quickSelectSize, 12);
    // The file has no suffix key, so the text that Read passes in is used.
    EXPECT_EQ(settings.editor.saveOptions.suffix, L"edited");
    ASSERT_TRUE(Write("settings.xml", settings));
    EXPECT_EQ(folder_.ReadFile("settings.xml").compare(0, 4, std::string("enc\0", 4)), 0);
    AppSettings again;
    ASSERT_EQ(Read("settings.xml", again), SettingsFileState::READ);
    EXPECT_EQ(again.base.launchCount, 9);
}

// Fixes the complete first-start state: a count of 1, a previous launch thirty days ago, a centred
// window and the fallback folder.
TEST_F(Settings, NoFileGivesTheDefaultsOfAFirstStart) {
    std::filesystem::create_directories(folder_.Path("Desktop"));  // no Pictures folder
    AppSettings settings;
    ASSERT_EQ(Read("settings.xml", settings), SettingsFileState::MISSING);
    EXPECT_EQ(settings.base.launchCount, 1);
    EXPECT_EQ(settings.base.launchTime, kNow);
    EXPECT_EQ(settings.base.prevLaunchTime, kNow - kThirtyDays);
    // The default window is the middle half of the whole monitor, not of the work area: 1920 / 4 =
    // 480 on the left and 1080 * 3 / 4 = 810 at the bottom. The work area's height of 1040 would
    // give 780.
    EXPECT_EQ(settings.base.mainWndRect.left, 480);
    EXPECT_EQ(settings.base.mainWndRect.bottom, 810);
    // Pictures is not there, so the reader falls back to Desktop, the second folder it was given.
    EXPECT_EQ(settings.editor.lastOpenPath, folder_.WidePath("Desktop"));
    EXPECT_EQ(settings.editor.saveOptions.suffix, L"edited");
    EXPECT_EQ(settings.editor.tools.clone.size, 30);
    EXPECT_TRUE(settings.editor.subPanelExpanded[0]);
    // A missing file is not a damaged one, so nothing may be set aside.
    EXPECT_FALSE(std::filesystem::exists(folder_.Path("settings.xml.damaged")));
}

TEST_F(Settings, OnALowScreenTheNavigatorStartsFolded) {
    // Replaces the monitor from SetUp before the read, because the defaults are worked out while
    // reading. No file exists, so the values below are pure defaults.
    platform::window::SetSimulatedMonitors({{{0, 0, 1366, 768}, {0, 0, 1366, 728}, 96, L"low", {}, true}});
    AppSettings settings;
    Read("settings.xml", settings);
    EXPECT_FALSE(settings.editor.subPanelExpanded[0]);
    EXPECT_TRUE(settings.editor.subPanelExpanded[1]);
    // 1366 * 3 / 4 is 1024.5, and the expected edge is rounded up to 1025.
    EXPECT_EQ(settings.base.mainWndRect.right, 1025);  // the middle half of 1366
}

// Each row: the keys of a hand-written file and the value one of them must give.
struct ClampCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    // Placed directly inside the root element by ReadKeys. An empty string tests the value given
    // when the key is missing.
    const char* keys;
    // Returns double so that integers, flags and fractions share one table. A double holds each
    // 32-bit integer exactly, and flags appear as 0 or 1.
    std::function<double(const AppSettings&)> value;
    // Compared with ==, so it must be the exact limit or default and not an approximation.
    double expected;
};

// Numbers outside a range go to the nearest limit: a panel width of 1000 gives 381 and -1 gives
// 300. Text that is not a usable number gives the default instead: `nan`, `2,5` and `1e999` leave
// the feather radius at 1.0. For a whole-number key, 99999999999 goes to the upper limit, but
// `1e9` does not: the reconstruct brush gets 20, although a size of 31 is kept in the round trip.
// Lower limits differ between keys: an opacity of 0 is kept for the clone tool but becomes 1 for
// the blemish tool.
const ClampCase kClampCases[] = {
    {"RightPanelWidthHigh", "<right_panel_width>1000</right_panel_width>",
     [](const AppSettings& s) { return s.editor.rightPanelWidth; }, 381},
    {"RightPanelWidthLow", "<right_panel_width>-1</right_panel_width>",
     [](const AppSettings& s) { return s.editor.rightPanelWidth; }, 300},
    {"BottomPanelHeightLow", "<bottom_panel_height>50</bottom_panel_height>",
     [](const AppSettings& s) { return s.editor.bottomPanelHeight; }, 120},
    {"BottomPanelHeightHigh", "<bottom_panel_height>999</bottom_panel_height>",
     [](const AppSettings& s) { return s.editor.bottomPanelHeight; }, 200},
    {"FeatherRadiusLow", "<feather_radius>0.01</feather_radius>",
     [](const AppSettings& s) { return s.editor.featherRadius; }, 0.1},
    {"FeatherRadiusHigh", "<feather_radius>1e9</feather_radius>",
     [](const AppSettings& s) { return s.editor.featherRadius; }, 1000},
    {"FeatherRadiusNaN", "<feather_radius>nan</feather_radius>",
     [](const AppSettings& s) { return s.editor.featherRadius; }, 1.0},
    {"FeatherRadiusInfinite", "<feather_radius>1e999</feather_radius>",
     [](const AppSettings& s) { return s.editor.featherRadius; }, 1.0},
    {"FeatherRadiusComma", "<feather_radius>2,5</feather_radius>",
     [](const AppSettings& s) { return s.editor.featherRadius; }, 1.0},
    {"SaveQualityMissingIsBest", "", [](const AppSettings& s) { return s.editor.saveOptions.quality; }, 100},
    {"SaveQualityLow", "<save_quality>0</save_quality>",
     [](const AppSettings& s) { return s.editor.saveOptions.quality; }, 1},
    {"SaveQualityHigh", "<save_quality>250</save_quality>",
     [](const AppSettings& s) { return s.editor.saveOptions.quality; }, 100},
    {"BitDepthMissingIs8", "", [](const AppSettings& s) { return s.editor.saveOptions.bits16; }, 0},
    {"BitDepth12Is8", "<save_bit_depth>12</save_bit_depth>",
     [](const AppSettings& s) { return s.editor.saveOptions.bits16; }, 0},
    {"BitDepthHighIs16", "<save_bit_depth>99</save_bit_depth>",
     [](const AppSettings& s) { return s.editor.saveOptions.bits16; }, 1},
    {"RemovalNegative", "<save_remove_metadata>-3</save_remove_metadata>",
     [](const AppSettings& s) { return s.editor.saveOptions.removalFlags; }, 0},
    {"RemovalHigh", "<save_remove_metadata>300</save_remove_metadata>",
     [](const AppSettings& s) { return s.editor.saveOptions.removalFlags; }, 255},
    {"RemovalWithoutText", "<save_remove_metadata/>",
     [](const AppSettings& s) { return s.editor.saveOptions.removalFlags; }, 0},
    {"FormatIgnoresCase", "<save_format>PnG</save_format>",
     [](const AppSettings& s) { return s.editor.saveOptions.container == GUID_ContainerFormatPng; }, 1},
    {"CompressionOtherIsZip", "<save_compression>deflate</save_compression>",
     [](const AppSettings& s) { return s.editor.saveOptions.compression; }, 2},
    {"DisplayModeInCapitals", "<display_mode>LBRA</display_mode>",
     [](const AppSettings& s) { return s.editor.displayMode; }, 0},
    {"StartTimesNegative", "<start_times>-5</start_times>",
     [](const AppSettings& s) { return s.base.launchCount; }, 1},
    {"StartTimesBeyondInt", "<start_times>99999999999</start_times>",
     [](const AppSettings& s) { return s.base.launchCount; }, 2147483647},
    {"ShareLastShowNegative", "<product_share_last_show>-1</product_share_last_show>",
     [](const AppSettings& s) { return s.base.shareLastShow; }, 0},
    {"PrevLaunchTimeNotANumber", "<prev_launch_time>yesterday</prev_launch_time>",
     [](const AppSettings& s) { return s.base.prevLaunchTime == kNow - kThirtyDays; }, 1},
    {"ShadowAngleHigh", "<last_wm_sliders><shadow_angle>2000</shadow_angle></last_wm_sliders>",
     [](const AppSettings& s) { return s.editor.shadowSliders[3]; }, 1800},
    {"ShadowOpacityLow", "<last_wm_sliders><shadow_opacity>-5</shadow_opacity></last_wm_sliders>",
     [](const AppSettings& s) { return s.editor.shadowSliders[0]; }, 0},
    {"ShadowOffsetHigh", "<last_wm_sliders><shadow_offset>300</shadow_offset></last_wm_sliders>",
     [](const AppSettings& s) { return s.editor.shadowSliders[1]; }, 200},
    {"ShadowRadiusLow", "<last_wm_sliders><shadow_radius>-1</shadow_radius></last_wm_sliders>",
     [](const AppSettings& s) { return s.editor.shadowSliders[2]; }, 0},
    {"CloneOpacityHigh", "<tool_options><clone_tool><opacity>500</opacity></clone_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.clone.opacity; }, 100},
    {"BlemishOpacityZero", "<tool_options><blemish_tool><opacity>0</opacity></blemish_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.blemishOpacity; }, 1},
    {"RedeyeDarkenHigh", "<tool_options><redeye_tool><darken>500</darken></redeye_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.redeyeDarken; }, 100},
    {"MaskBrushOpacityZero",
     "<tool_options><mask_brush><brush><opacity>0</opacity></brush></mask_brush></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.maskBrush.opacity; }, 1},
    {"MaskEraserFlowZero", "<tool_options><mask_brush><eraser><flow>0</flow></eraser></mask_brush></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.maskEraser.flow; }, 1},
    {"MaskEraserFeatherNaN",
     "<tool_options><mask_brush><eraser><feather>nan</feather></eraser></mask_brush></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.maskEraser.feather; }, 100},
    {"LiquifyPushPressureZero",
     "<tool_options><liquify_tool><push_brush><pressure>0</pressure></push_brush></liquify_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.liquify[0].pressure; }, 1},
    {"LiquifyReconstructSizeHuge",
     "<tool_options><liquify_tool><reconstruct_brush><size>1e9</size></reconstruct_brush></liquify_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.liquify[2].size; }, 20},
    {"LiquifyLensDensityNegative",
     "<tool_options><liquify_tool><lens_brush><density>-3</density></lens_brush></liquify_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.liquify[1].density; }, 0},
    {"LiquifyPushRateHigh",
     "<tool_options><liquify_tool><push_brush><rate>250</rate></push_brush></liquify_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.liquify[0].rate; }, 100},
    {"LiquifyPushSizeBeyondInt",
     "<tool_options><liquify_tool><push_brush><size>99999999999</size></push_brush></liquify_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.liquify[0].size; }, 100},
    {"LiquifyModeByName", "<tool_options><liquify_tool><tool>twirl</tool></liquify_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.liquifyMode; }, 4},
    {"QuickSelectToleranceHigh",
     "<tool_options><quickselect_tool><tolerance>101</tolerance></quickselect_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.quickSelectTolerance; }, 100},
    {"GradientOpacityStartNegative",
     "<tool_options><gradient_tool><opacity_start>-5</opacity_start></gradient_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.gradientOpacity[0]; }, 0},
    {"CloneSizeHuge", "<tool_options><clone_tool><size>100000</size></clone_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.clone.size; }, 100},
    {"CloneFeatherBeyondInt", "<tool_options><clone_tool><feather>99999999999</feather></clone_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.clone.feather; }, 100},
    {"CloneFeatherNegative", "<tool_options><clone_tool><feather>-4</feather></clone_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.clone.feather; }, 0},
    {"CloneSizeNaN", "<tool_options><clone_tool><size>NaN</size></clone_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.clone.size; }, 30},
    {"CloneOpacityZeroKept", "<tool_options><clone_tool><opacity>0</opacity></clone_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.clone.opacity; }, 0},
    {"CloneAlignedMissingIsOn", "<tool_options><clone_tool/></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.cloneAligned; }, 1},
    {"MaskBrushSizeZero", "<tool_options><mask_brush><brush><size>0</size></brush></mask_brush></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.maskBrush.size; }, 1},
    {"MaskBrushFeatherHuge",
     "<tool_options><mask_brush><brush><feather>500000</feather></brush></mask_brush></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.maskBrush.feather; }, 100},
    {"MaskBrushFlowZero", "<tool_options><mask_brush><brush><flow>0</flow></brush></mask_brush></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.maskBrush.flow; }, 1},
    {"MaskEraserSizeHuge", "<tool_options><mask_brush><eraser><size>9999</size></eraser></mask_brush></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.maskEraser.size; }, 100},
    {"QuickSelectSizeAboveTwenty", "<tool_options><quickselect_tool><size>50</size></quickselect_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.quickSelectSize; }, 20},
    {"QuickSelectSizeZero", "<tool_options><quickselect_tool><size>0</size></quickselect_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.quickSelectSize; }, 1},
    {"QuickSelectCompareLuminance",
     "<tool_options><quickselect_tool><compare_mode>luminance</compare_mode></quickselect_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.quickSelectCompare; }, 1},
    {"LiquifyPushSizeZero",
     "<tool_options><liquify_tool><push_brush><size>0</size></push_brush></liquify_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.liquify[0].size; }, 1},
    {"LiquifyLensDensityHigh",
     "<tool_options><liquify_tool><lens_brush><density>101</density></lens_brush></liquify_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.liquify[1].density; }, 100},
    {"LiquifyReconstructRateNegative",
     "<tool_options><liquify_tool><reconstruct_brush><rate>-1</rate></reconstruct_brush></liquify_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.liquify[2].rate; }, 0},
    {"LiquifyUnknownModeIsForwardWarp", "<tool_options><liquify_tool><tool>melt</tool></liquify_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.liquifyMode; }, 0},
    {"RedeyeDarkenZero", "<tool_options><redeye_tool><darken>0</darken></redeye_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.redeyeDarken; }, 1},
    {"BlemishSizeHigh", "<tool_options><blemish_tool><size>101</size></blemish_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.blemishSize; }, 100},
    {"GradientOpacityHigh", "<tool_options><gradient_tool><opacity_mid>150</opacity_mid></gradient_tool></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.gradientOpacity[1]; }, 100},
    {"CropRatioNegativeKeepsOriginal", "<tool_options><croper><ratio>-4:3</ratio></croper></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.cropRatioMode; }, 1},
    {"CropRatioCustomIsFree", "<tool_options><croper><ratio>custom</ratio></croper></tool_options>",
     [](const AppSettings& s) { return s.editor.tools.cropRatioMode; }, 0},
    {"CropUserRatiosAtMostTen",
     "<tool_options><croper><custom_ratios><ratio>1:2</ratio><ratio>1:3</ratio><ratio>1:4</ratio><ratio>1:5</ratio>"
     "<ratio>1:6</ratio><ratio>1:7</ratio><ratio>1:8</ratio><ratio>1:9</ratio><ratio>1:10</ratio><ratio>1:11</ratio>"
     "<ratio>1:12</ratio><ratio>nan:1</ratio><ratio>3:1</ratio></custom_ratios></croper></tool_options>",
     [](const AppSettings& s) {
         // The eleven ratios 1:2 to 1:12 are one more than the list may hold. The last one read
         // stands first, so 1:12 is at the front, 1:3 at the back, and 1:2 has dropped out.
         const auto& r = s.editor.tools.customRatios;
         // `nan:1` adds nothing, and the repeated 1:3 neither adds an entry nor moves to the
         // front.
         return r.size() == 10 && r.front().b == 12 && r.back().b == 3 ? 1 : 0;  // 3:1 is 1:3 again
     },
     1},
    {"PreviewSizeOther", "<globalpreset_preview_size>huge</globalpreset_preview_size>",
     [](const AppSettings& s) { return s.editor.presetPreviewSize; }, 3},
    {"MissingFolderIgnored", "<last_open_path>/no/such/folder</last_open_path>",
     [](const AppSettings& s) { return s.editor.lastOpenPath.find(L"/no/such") == std::wstring::npos; }, 1},
    {"RecentPresetWithoutNameSkipped",
     "<globalpreset_recentpresets><item><folder>a</folder></item><item><folder>b</folder><name>c</name></item>"
     "</globalpreset_recentpresets>",
     [](const AppSettings& s) {
         // The item without a name is left out. The one that remains says nothing about being
         // official, and is then taken as official.
         return s.editor.recentPresets.size() == 1 && s.editor.recentPresets[0].official ? 1 : 0;
     },
     1},
};

// Adds only the parameter interface, because Settings already derives from ::testing::Test;
// TestWithParam would bring in a second copy of that base.
class SettingsClamp : public Settings, public ::testing::WithParamInterface<ClampCase> {};

// Runs one row: writes its keys to a file, reads them through the full reader and picks out one
// value. The other values in the record are not looked at.
TEST_P(SettingsClamp, ValueIsBroughtIntoItsRange) {
    EXPECT_EQ(GetParam().value(ReadKeys(GetParam().keys)), GetParam().expected);
}

// The generator turns the row's name into the test's name, so a failure names the row instead of a
// number.
INSTANTIATE_TEST_SUITE_P(Keys, SettingsClamp, ::testing::ValuesIn(kClampCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The saved window place against the one 1920 x 1040 work area.
struct PlaceCase {
    const char* name;
    // The complete mainwnd_rect element, so a row can leave out attributes such as the size or the
    // maximized flag.
    const char* element;
    // Holds edges, while the element holds a position and a size: x 10 with width 800 gives a
    // right edge of 810.
    RECT expected;
    // Expected true when the element has no maximized attribute. A stored 0 is still respected
    // when the place itself is thrown away.
    bool maximized;
};

// A window that sticks out is moved before it is shrunk: x 1500 with width 800 ends at 2300, so
// the left edge becomes 1920 - 800 = 1120, and y -100 becomes 0. One larger than the work area is
// cut to 1920 x 1040. Without a size, or with no part on the monitor, the default place of 480,
// 270, 1440, 810 is used. In the last row x + width is 4,294,966,000, too large for a signed
// 32-bit integer, so the reader must not let the sum wrap into a place that looks valid.
const PlaceCase kPlaceCases[] = {
    {"Inside", "<mainwnd_rect x=\"10\" y=\"20\" width=\"800\" height=\"600\" maximized=\"0\"/>", {10, 20, 810, 620}, false},
    {"PartlyRightMovedIn", "<mainwnd_rect x=\"1500\" y=\"-100\" width=\"800\" height=\"600\"/>", {1120, 0, 1920, 600}, true},
    {"LargerThanTheWorkArea", "<mainwnd_rect x=\"0\" y=\"0\" width=\"5000\" height=\"3000\"/>", {0, 0, 1920, 1040}, true},
    {"OnAMonitorNoLongerThere", "<mainwnd_rect x=\"4000\" y=\"0\" width=\"800\" height=\"600\" maximized=\"0\"/>",
     {480, 270, 1440, 810}, false},
    {"NoSize", "<mainwnd_rect x=\"10\" y=\"10\"/>", {480, 270, 1440, 810}, true},
    {"HugeCoordinates", "<mainwnd_rect x=\"2147483000\" y=\"0\" width=\"2147483000\" height=\"600\"/>",
     {480, 270, 1440, 810}, true},
};

class SettingsPlace : public Settings, public ::testing::WithParamInterface<PlaceCase> {};

// Checks the edges one at a time, so a failure tells which of them is off.
TEST_P(SettingsPlace, WindowIsFittedToTheNearestWorkArea) {
    const AppSettings s = ReadKeys(GetParam().element);
    const RECT& r = s.base.mainWndRect;
    const RECT& e = GetParam().expected;
    EXPECT_EQ(r.left, e.left);
    EXPECT_EQ(r.top, e.top);
    EXPECT_EQ(r.right, e.right);
    EXPECT_EQ(r.bottom, e.bottom);
    EXPECT_EQ(s.base.maximized, GetParam().maximized);
}

INSTANTIATE_TEST_SUITE_P(Places, SettingsPlace, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Files that hold no readable document: every default, the file kept aside as it was and
// never overwritten by the next write.
struct DamagedCase {
    const char* name;
    // Creates the broken file at the given path. It returns void, which lets a row use ASSERT
    // checks inside its lambda.
    std::function<void(const std::string& path)> make;
};

// Produces the bytes of a scrambled file from chosen text, so that rows can damage content the
// writer itself would never produce.
std::string Scrambled(const std::string& text) {
    std::vector<uint8_t> out;
    // The + 1 includes the terminating zero of the string in the scrambled data.
    ScrambleData(text.data(), text.size() + 1, out);
    return std::string(out.begin(), out.end());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the reader opens it. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The rows cover different stages at which reading can fail: no content, data cut short in either
// form, bytes that are no document, extreme size or depth, and text that is not valid UTF-8, both
// plain and scrambled.
const DamagedCase kDamagedCases[] = {
    {"Empty", [](const std::string& p) { WriteBytes(p, ""); }},
    {"TruncatedScrambled",
     [](const std::string& p) {
         // The text is complete XML before scrambling, so the cut through the scrambled bytes is
         // the only damage. The start is still that of a scrambled file.
         const std::string whole = Scrambled("<settings><right_panel_width>350</right_panel_width></settings>");
         WriteBytes(p, whole.substr(0, whole.size() / 2));
     }},
    {"TruncatedPlain", [](const std::string& p) { WriteBytes(p, "<settings><right_panel_width>350</right_pa"); }},
    {"Garbage",
     [](const std::string& p) {
         std::string bytes;
         // Gives the same bytes on each run: the cast keeps the low eight bits, so i = 1 gives
         // 7919 >> 3 = 989, stored as 0xDD. The largest product is about 32 million and does not
         // overflow an int.
         for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 7919) >> 3));
         WriteBytes(p, bytes);
     }},
    {"TwoHundredMegabytes",
     [](const std::string& p) {
         const int fd = open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
         // A failed ASSERT here leaves only the lambda, not the test that called it.
         ASSERT_GE(fd, 0);
         ASSERT_EQ(write(fd, "<settings>", 10), 10);
         // Extends the file from 10 bytes to 209,715,200. The added part reads as zero bytes, so
         // the file starts like a settings document but never becomes one.
         ASSERT_EQ(ftruncate(fd, 200ll << 20), 0);  // sparse: no disk needed
         close(fd);
     }},
    {"DeepNesting",
     [](const std::string& p) {
         std::string text = "<settings>";
         // Opens 100,000 elements, one inside the other, and closes none. A parser that calls
         // itself for each level could run out of stack here, so the case checks that the reader
         // returns at all.
         for (int i = 0; i < 100000; ++i) text += "<a>";
         WriteBytes(p, text);
     }},
    {"InvalidUtf8", [](const std::string& p) { WriteBytes(p, "<settings><last_open_path>\xC3\x28</last_open_path></settings>"); }},
    {"ScrambledInvalidUtf8",
     [](const std::string& p) { WriteBytes(p, Scrambled("<settings><version>\xFF\xFE</version></settings>")); }},
};

class SettingsDamaged : public Settings, public ::testing::WithParamInterface<DamagedCase> {};

// Follows a damaged file through a whole session: the read reports it and gives defaults, the next
// write creates a new settings.xml, the old bytes stay in the .damaged file, and a later read
// succeeds.
TEST_P(SettingsDamaged, DefaultsAndTheFileIsKeptAside) {
    const std::string path = folder_.Path("settings.xml");
    GetParam().make(path);
    // Size and first bytes are taken before the read, because the read moves the file to another
    // name.
    const uintmax_t size = std::filesystem::file_size(path);
    // Sixty-four bytes together with the size are enough to recognise the file without holding 200
    // megabytes for the comparison. For the empty file this is an empty string.
    const std::string head = folder_.ReadFile("settings.xml").substr(0, 64);
    AppSettings settings;
    EXPECT_EQ(Read("settings.xml", settings), SettingsFileState::DAMAGED);
    EXPECT_EQ(settings.base.launchCount, 1);
    // Some rows contain a readable width of 350 before the break, and it must not be used: a
    // damaged file gives pure defaults, not a partial result.
    EXPECT_EQ(settings.editor.rightPanelWidth, 300);
    // Compares the result with that of a start without a file, so the two sets of defaults cannot
    // drift apart.
    EXPECT_EQ(Printed(settings), [&] {
        AppSettings fresh;
        // settings.xml is already gone, so the read below finds no file. The set-aside file is
        // hidden under another name meanwhile, so it cannot influence that read. The rename throws
        // if the damaged file was not kept.
        std::filesystem::rename(path + ".damaged", path + ".aside");
        Read("settings.xml", fresh);
        // Puts the name back, since the checks after the write look for the .damaged file.
        std::filesystem::rename(path + ".aside", path + ".damaged");
        return Printed(fresh);
    }());
    // The write has to leave the set-aside file alone, which the size and the first bytes then
    // confirm.
    ASSERT_TRUE(Write("settings.xml", settings));
    EXPECT_EQ(std::filesystem::file_size(path + ".damaged"), size);
    EXPECT_EQ(folder_.ReadFile("settings.xml.damaged").substr(0, 64), head);
    AppSettings again;
    // The .damaged file still lies next to the new one and must not disturb an ordinary read.
    EXPECT_EQ(Read("settings.xml", again), SettingsFileState::READ);
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsDamaged, ::testing::ValuesIn(kDamagedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Numbers keep their '.' for a user whose language writes a decimal comma.
TEST_F(Settings, ReadAndWrittenTheSameUnderACommaLocale) {
    const AppSettings state = EveryKeySet(folder_);
    // Printed before the locale changes, so it holds the text written with a decimal point and
    // serves as the reference.
    const std::string expected = Printed(state);
    // setlocale returns null when the locale is not installed. Stopping then is better than going
    // on, since the rest would pass without testing a decimal comma.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/setup.sh generates de_DE.UTF-8";
    ASSERT_TRUE(Write("settings.xml", state));
    AppSettings read;
    // The result is stored and checked later, because a fatal check at this point would leave the
    // function with the comma locale still set.
    const SettingsFileState result = Read("settings.xml", read);
    // Takes back the launch counted by the read, so the printed text can equal the reference.
    read.base.launchCount -= 1;
    // Has to run while the comma locale is still set, because it tests the printing of numbers as
    // well as the reading.
    const std::string printed = Printed(read);
    // The locale belongs to the whole process, so it is put back before the results are compared
    // and before later tests run.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(result, SettingsFileState::READ);
    // A conversion that followed the locale would stop at the point and read 12 instead of 12.5.
    EXPECT_EQ(read.editor.featherRadius, 12.5);
    EXPECT_EQ(read.editor.tools.customRatios[1].a, 1.5f);
    EXPECT_EQ(printed, expected);
}

}  // namespace
