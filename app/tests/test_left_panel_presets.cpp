// The global step's left page with its preset panel, in one process: what the page holds,
// the panel's remembered choices, the thumbnails following the photo (at once, or after
// a pause in the history), the preview thread's end, and the application's preset
// commands driven through their dialogs.
#include <dirent.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <thread>

#include "app/window/left_panel_global.h"
#include "app/shell/preset_commands.h"
#include "app/settings/settings_record.h"
#include "editor/presets/global_preset_dialog.h"
#include "editor/presets/preset_title_panel.h"
#include "editor/presets/tests/preset_test_files.h"
#include "editor/tests/fake_editor_host.h"
#include "platform/window/timer_clock.h"
#include "platform/window/ui_loop.h"
#include "ui/controls/tests/modal_script.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"

namespace {

using namespace LVCTRL;

// The preset files these tests write by hand share this one document, so they differ only in
// folder and name.
const std::string kBrighter = GlobalDoc("10.0.0.3", R"(<exposure value="0.3"/>)");

// A 16-bit photo of one colour (blue, green, red).
std::shared_ptr<CImageDataInfo> Photo(int width, int height, uint16_t b, uint16_t g, uint16_t r) {
    auto image = std::make_shared<CImageDataInfo>();
    EXPECT_TRUE(image->Create(width, height, 3, 2));
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by stride because a row may be longer than its samples: 600 pixels of
        // three 16-bit channels fill 3600 bytes, and padding may follow.
        auto* row = reinterpret_cast<uint16_t*>(image->GetPixels() + static_cast<int64_t>(y) * image->stride);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = b;
            row[3 * x + 1] = g;
            row[3 * x + 2] = r;
        }
    }
    return image;
}

// Linux lists one entry per thread of the process under /proc/self/task, so counting the entries
// counts the threads. Names starting with a dot are the directory's own links. Gives 0 if the
// directory cannot be opened.
int ThreadCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

// Builds two preset roots on disk, loads them into a manager and offers a parent window for the
// page. The page is given pointers to the host, its history and the manager, so it is declared
// last: members are destroyed in reverse order and the page must go before what it points to.
class LeftPanelPresets : public ::testing::Test {
protected:
    ScratchFolder scratch;
    // The install folder's and the user's preset roots.
    const std::wstring official_root = scratch / L"Presets-installed", user_root = scratch / L"Presets-user";
    // Initialised from the two root paths, so it has to stay declared below them.
    GlobalPresetManager manager{official_root, user_root};
    FakeEditorHost host;
    CD2DBaseWnd top;  // the page's parent: made before it, gone after it
    std::unique_ptr<CLeftPanel_Global> page;

    void SetUp() override {
        MakeFolder(official_root);
        MakeFolder(official_root + L"/Portrait");
        for (const wchar_t* name : {L"Soft", L"Warm", L"Bright", L"Cool"})
            WriteBytes(official_root + L"/Portrait/" + name + L".znlvp", kBrighter);
        MakeFolder(user_root);
        MakeFolder(user_root + L"/Mine");
        WriteBytes(user_root + L"/Mine/a1.znlvp", kBrighter);
        // Loading comes after the files are written; folders made later are not known to the
        // manager until a reload or a command brings them in.
        manager.LoadFolders(true);
        manager.LoadFolders(false);
        ASSERT_TRUE(top.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 297, 900}, L"host", nullptr, 0));
    }
    void TearDown() override {
        // The page goes while its parent window still exists. The handle check on the next line
        // covers a SetUp that failed to create that window.
        page.reset();
        if (top.m_hWnd) top.DestroyWindow();
    }
    // Hands over the settings before the window is created, then sizes, shows and pumps, so
    // messages already queued are handled on return. Reset an earlier page first: make_unique
    // builds the new page before the assignment destroys the old one, and both would share the
    // host and the parent for a moment.
    void CreatePage(const EditorSettings& settings = EditorSettings()) {
        page = std::make_unique<CLeftPanel_Global>(&host, &host.history, &manager);
        page->LoadPresetSettings(settings);
        ASSERT_TRUE(page->Create(&top, 100));
        page->MoveWindow(0, 0, 297, 900, TRUE);
        page->ShowWindow(SW_SHOW);
        platform::window::PumpMessages();
    }
    // Pumps until every thumbnail of the open folder is made for the current source.
    bool ThumbnailsReady() {
        // A thumbnail that never arrives ends in false after 60 seconds instead of a hang. A
        // folder must be open, since OpenedFolder() is used without a check; an empty one counts
        // as ready in the first round.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        CPresetPanel& panel = page->presets;
        while (std::chrono::steady_clock::now() < end) {
            panel.Invalidate(FALSE);
            panel.UpdateWindow();
            platform::window::PumpMessages();
            bool all = true;
            for (auto& [key, preset] : panel.OpenedFolder()->presets) {
                LISTITEM_PRESET& item = *preset.listItem;
                // Read under the item's lock because the preview thread may be filling it at this
                // moment.
                item.lock.LockRead(-1);
                // Both conditions matter: a thumbnail of the previous photo carries the old source
                // number, and one made for another preview size has the wrong width. Once false,
                // the flag stays false for the round, while the lock is still taken and released
                // for the remaining items.
                all = all && item.sourceImageNumber == panel.sourceImageNumber && item.bitmapWidth == panel.thumbWidth;
                item.lock.UnlockRead();
            }
            if (all) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // The colour in the middle of each thumbnail as the panel shows it now.
    std::vector<QColor> ShownThumbnails() {
        CPresetPanel& panel = page->presets;
        // The grab paints the panel first, so the image rectangles read below belong to the
        // picture being sampled. A rectangle from x = 10 to x = 110 is sampled at x = 60, away
        // from its borders. Needs an open folder.
        const QImage shot = panel.GetWidget()->grab().toImage();
        std::vector<QColor> colours;
        for (auto& [key, preset] : panel.OpenedFolder()->presets) {
            const RECT& r = preset.listItem->imageRect;
            colours.push_back(shot.pixelColor((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        }
        return colours;
    }
};

TEST_F(LeftPanelPresets, ThePageHoldsHistogramPresetsUnderTheirTitleBarAndHistory) {
    CreatePage();
    // An assertion, not an expectation, because sections[0] is read next.
    ASSERT_EQ(page->middle_part.accordion.sections.size(), 2u);
    const auto& presets_section = page->middle_part.accordion.sections[0];
    EXPECT_NE(dynamic_cast<CPresetTitlePanel*>(presets_section.get()), nullptr);
    EXPECT_EQ(presets_section->GetWindowText(), localization::dictionary::LookupText(L"IDS_PRESETPANEL_TITLE"));
    EXPECT_TRUE(page->presets.m_hWnd);
    EXPECT_TRUE(page->history.m_hWnd);
    EXPECT_TRUE(page->histogram.m_hWnd);
    // The folder list on the built-in sample until a photo is handed over.
    EXPECT_TRUE(page->presets.folderName.empty());
    EXPECT_EQ(page->presets.sourceImageNumber, 0);
}

TEST_F(LeftPanelPresets, RememberedChoicesComeBackAsTheyWereLeft) {
    // The column count equals the preview size in these rows. The last two rows name folders
    // outside the user's root, one of them a real official folder; both must be dropped on loading
    // and so be stored as empty.
    const struct {
        int preview_size;
        std::wstring last_folder;  // as stored
        int columns;
        std::wstring folder_name;  // as the panel knows it
        std::wstring stored_again;
    } cases[] = {
        {1, user_root + L"/Mine", 1, L"Mine", user_root + L"/Mine"},
        {2, user_root + L"/Mine", 2, L"Mine", user_root + L"/Mine"},
        {3, L"", 3, L"", L""},
        // A folder outside the user's preset root is not one the dialog can offer.
        {3, scratch / L"elsewhere", 3, L"", L""},
        {3, official_root + L"/Portrait", 3, L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preview_size);
        EditorSettings settings;
        settings.presetPreviewSize = c.preview_size;
        settings.presetLastUserFolder = c.last_folder;
        settings.presetImportFolder = scratch / L"in";
        settings.presetExportFolder = scratch / L"out";
        // Official and user entries alternate, so i = 3 gives a user preset named 3. Finding it at
        // index 3 after storing shows that order, kind and name survive the limit on the list's
        // length.
        for (int i = 0; i < 12; ++i) settings.recentPresets.push_back({i % 2 == 0, L"Portrait", std::to_wstring(i)});
        CreatePage(settings);
        EXPECT_EQ(page->presets.columns, c.columns);
        EXPECT_EQ(page->presets.lastUserFolder, c.folder_name);
        EXPECT_EQ(manager.recentPresets.size(), kMaxRecentPresets);

        EditorSettings stored;
        page->StorePresetSettings(stored);
        EXPECT_EQ(stored.presetPreviewSize, c.preview_size);
        EXPECT_EQ(stored.presetLastUserFolder, c.stored_again);
        EXPECT_EQ(stored.presetImportFolder, settings.presetImportFolder);
        EXPECT_EQ(stored.presetExportFolder, settings.presetExportFolder);
        ASSERT_EQ(stored.recentPresets.size(), kMaxRecentPresets);
        EXPECT_EQ(stored.recentPresets[3].official, false);
        EXPECT_EQ(stored.recentPresets[3].name, L"3");
        // Ends this page before the next round creates its own on the same host and parent.
        page.reset();
    }
}

// The folder shown at quit shows again with the panel, from either root; a path in
// neither (or a folder gone) leaves the folder list.
TEST_F(LeftPanelPresets, TheFolderOpenAtQuitOpensAgain) {
    // In these rows kind 0 goes with the user's root and 1 with the official one. Where no folder
    // opens, kind is not compared, so the value there has no effect.
    const struct {
        std::wstring stored;
        int kind;
        std::wstring folder_name;  // empty: the folder list
    } cases[] = {
        {user_root + L"/Mine", 0, L"Mine"},
        {official_root + L"/Portrait", 1, L"Portrait"},
        {L"", 1, L""},
        {scratch / L"elsewhere", 1, L""},
        {user_root + L"/Gone", 1, L""},
    };
    for (const auto& c : cases) {
        // Only a label for failure output, narrowed character by character; ASCII paths come
        // through unchanged.
        SCOPED_TRACE(std::string(c.stored.begin(), c.stored.end()));
        EditorSettings settings;
        settings.presetOpenFolder = c.stored;
        CreatePage(settings);
        EXPECT_EQ(page->presets.folderName, c.folder_name);
        if (!c.folder_name.empty()) {
            EXPECT_EQ(page->presets.kind, c.kind);
        }
        EditorSettings stored;
        page->StorePresetSettings(stored);
        // A path that could not be opened is stored as empty, so it is not carried on to the next
        // start.
        EXPECT_EQ(stored.presetOpenFolder, c.folder_name.empty() ? L"" : c.stored);
        page.reset();
    }
    // The folder open at the end is the one stored; back at the list, none.
    CreatePage();
    page->presets.OpenFolder(1, L"Portrait", L"");
    EditorSettings stored;
    page->StorePresetSettings(stored);
    EXPECT_EQ(stored.presetOpenFolder, official_root + L"/Portrait");
    page->presets.GoBack();
    // Stores into the same record on purpose: it still holds the Portrait path, so the empty value
    // has to be written over it, not merely left out.
    page->StorePresetSettings(stored);
    EXPECT_EQ(stored.presetOpenFolder, L"");
}

TEST_F(LeftPanelPresets, ChoicesMadeInThePanelAreStored) {
    CreatePage();
    page->presets.SetPreviewSize(2);
    // Opening a user folder is enough to make it the last used one. The panel knows it by name,
    // while the record gets the full path.
    page->presets.OpenFolder(0, L"Mine", L"");
    EditorSettings stored;
    page->StorePresetSettings(stored);
    EXPECT_EQ(stored.presetPreviewSize, 2);
    EXPECT_EQ(stored.presetLastUserFolder, user_root + L"/Mine");
}

TEST_F(LeftPanelPresets, ThumbnailsFollowANewPhotoAtOnceAndShowNothingOfTheOldOne) {
    CreatePage();
    page->presets.OpenFolder(1, L"Portrait", L"");
    // Photo takes its samples as blue, green, red, so 60000 in the last place makes a red picture.
    host.history.StartWithImage(Photo(600, 400, 0, 0, 60000), Photo(60, 40, 0, 0, 60000), DEVELOP_BLOCK(), 96.0, 16);
    page->FollowEditState(true);
    const int red_number = host.history.current_state.image_number;
    EXPECT_EQ(page->presets.sourceImageNumber, red_number);
    ASSERT_TRUE(ThumbnailsReady());
    // Compares channels by ratio because the presets change the tones: with blue at 10, red has to
    // exceed 40. Exact values would tie the test to the development maths.
    for (const QColor& c : ShownThumbnails()) EXPECT_GT(c.red(), 4 * c.blue()) << "the red photo";

    // Another photo: every thumbnail shows it from the first paint on, rendered or not.
    host.history.StartWithImage(Photo(600, 400, 60000, 0, 0), Photo(60, 40, 60000, 0, 0), DEVELOP_BLOCK(), 96.0, 16);
    page->FollowEditState(true);
    EXPECT_NE(page->presets.sourceImageNumber, red_number);
    // Deliberately without ThumbnailsReady() before it: this looks at the first paint, when the
    // new thumbnails may not be rendered yet and leftovers of the red photo would show.
    for (const QColor& c : ShownThumbnails()) EXPECT_GT(c.blue(), 4 * c.red()) << "nothing of the red photo";
    ASSERT_TRUE(ThumbnailsReady());
    for (const QColor& c : ShownThumbnails()) EXPECT_GT(c.blue(), 4 * c.red());

    // Closed: back to the built-in sample.
    host.history.Reset();
    page->FollowEditState(true);
    EXPECT_EQ(page->presets.sourceImageNumber, 0);
}

TEST_F(LeftPanelPresets, WhileTheFolderListShowsAPhotoWaitsForAFolderToOpen) {
    CreatePage();
    host.history.StartWithImage(Photo(600, 400, 0, 0, 60000), Photo(60, 40, 0, 0, 60000), DEVELOP_BLOCK(), 96.0, 16);
    page->FollowEditState(true);
    // No thumbnail shows: the photo is not reduced for them yet.
    EXPECT_EQ(page->presets.sourceImageNumber, 0);
    // The sample's width is still in use; once a folder opens, it becomes the photo's 600.
    EXPECT_EQ(page->presets.sourceWidth, page->presets.sampleImage.width);

    // Opening the folder must pick up the waiting photo by itself: FollowEditState is not called
    // again before the checks.
    page->presets.OpenFolder(1, L"Portrait", L"");
    EXPECT_EQ(page->presets.sourceImageNumber, host.history.current_state.image_number);
    EXPECT_EQ(page->presets.sourceWidth, 600);
    for (const QColor& c : ShownThumbnails()) EXPECT_GT(c.red(), 4 * c.blue()) << "the photo from the first paint on";
    ASSERT_TRUE(ThumbnailsReady());
    for (const QColor& c : ShownThumbnails()) EXPECT_GT(c.red(), 4 * c.blue());

    // Back at the list, a close still brings the sample back at once.
    page->presets.OpenFolder(1, L"", L"");
    host.history.Reset();
    page->FollowEditState(true);
    EXPECT_EQ(page->presets.sourceImageNumber, 0);
}

TEST_F(LeftPanelPresets, AMoveThroughTheHistoryReachesTheThumbnailsOnlyAfterAPause) {
    CreatePage();
    page->presets.OpenFolder(1, L"Portrait", L"");
    // From here timers follow the test's clock, so the wait can be checked to the millisecond
    // without sleeping.
    platform::window::UseManualTimerClock(true);
    host.history.StartWithImage(Photo(60, 40, 0, 0, 60000), Photo(6, 4, 0, 0, 60000), DEVELOP_BLOCK(), 96.0, 16);
    page->FollowEditState(true);
    const int first = page->presets.sourceImageNumber;
    // The second photo enters the history without a follow call, so the panel keeps the first
    // until a delayed move brings it over.
    host.history.StartWithImage(Photo(60, 40, 60000, 0, 0), Photo(6, 4, 60000, 0, 0), DEVELOP_BLOCK(), 96.0, 16);
    const int second = host.history.current_state.image_number;
    // Each move starts the wait again.
    for (int move = 0; move < 3; ++move) {
        page->FollowEditState(false);
        // Stops one millisecond short each time. With a delay of D the three rounds let 3 * (D -
        // 1) ms pass in all, more than D for any delay of two or more, so the old source survives
        // only if each move restarts the timer.
        platform::window::AdvanceTimerClock(CLeftPanel_Global::kPreviewSourceDelayMs - 1);
        platform::window::PumpMessages();
        EXPECT_EQ(page->presets.sourceImageNumber, first) << move;
    }
    // The missing millisecond after the third move completes its wait.
    platform::window::AdvanceTimerClock(1);
    platform::window::PumpMessages();
    EXPECT_EQ(page->presets.sourceImageNumber, second);
    // The clock switch outlives the fixture, so it is set back for the tests that follow. The
    // checks above are expectations, not assertions, so a failing one does not skip this line.
    platform::window::UseManualTimerClock(false);
}

TEST_F(LeftPanelPresets, ThePreviewThreadEndsWithThePage) {
    CreatePage();
    page->presets.OpenFolder(1, L"Portrait", L"");
    host.history.StartWithImage(Photo(300, 200, 0, 30000, 0), Photo(30, 20, 0, 30000, 0), DEVELOP_BLOCK(), 96.0, 16);
    page->FollowEditState(true);
    ASSERT_TRUE(ThumbnailsReady());
    // Counted once the thumbnails are done, so the preview thread is surely running. Other threads
    // may exist too, hence the comparison with this count and not with a fixed number.
    const int with_page = ThreadCount();
    page.reset();
    // Read straight after reset(), with no waiting: the thread has to be gone by the time the
    // page's destructor returns.
    EXPECT_EQ(ThreadCount(), with_page - 1) << "the preview thread is gone";
}

// ---- the commands ----

class PresetCommands : public LeftPanelPresets {
protected:
    // The base goes first, since the page needs the loaded manager and the parent window.
    void SetUp() override {
        LeftPanelPresets::SetUp();
        CreatePage();
    }
};

TEST_F(PresetCommands, ANewPresetIsWrittenIntoItsFolderAndShownSelected) {
    // Values that can be recognised again in the stored preset at the end, which shows that the
    // command saves the host's settings.
    host.settings.exposure = 0.75;
    host.settings.vibrance = 20;
    {
        using namespace ctest;
        // The script is in place before the command runs, because the command does not return
        // until its dialog has been closed.
        ModalScript script({On<CGlobalPresetDlg>([](CGlobalPresetDlg& d) {
            EXPECT_EQ(d.folderName, L"Mine") << "the folder last used";
            d.nameEdit.SetWindowText(L"Bright day");
            Click(d.okButton);
        })});
        page->presets.lastUserFolder = L"Mine";
        EXPECT_TRUE(CreateGlobalPresetCommand(manager, page->presets, host.settings, &top));
    }
    EXPECT_TRUE(FileExists(user_root + L"/Mine/Bright day.znlvp"));
    EXPECT_EQ(page->presets.folderName, L"Mine");
    EXPECT_EQ(page->presets.kind, 0);
    std::vector<std::wstring> selected;
    for (GlobalPreset* p : page->presets.SelectedPresets()) selected.push_back(p->name);
    EXPECT_EQ(selected, std::vector<std::wstring>{L"Bright day"});
    const GlobalPreset* stored = manager.FindFolder(L"Mine")->FindPreset(L"Bright day");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->settings.exposure, 0.75);
    EXPECT_EQ(stored->settings.vibrance, 20);
}

TEST_F(PresetCommands, ANewPresetThatCannotBeWrittenIsReportedAndNotListed) {
    // A folder stands where the preset's file would go: the write cannot replace it.
    MakeFolder(user_root + L"/Mine/Blocked.znlvp");
    // Declared outside the block because the script and its messages end with it.
    std::wstring message;
    {
        using namespace ctest;
        ModalScript script({
            On<CGlobalPresetDlg>([](CGlobalPresetDlg& d) {
                d.nameEdit.SetWindowText(L"Blocked");
                Click(d.okButton);
            }),
            Answer(script, IDYES),  // replace the one there?
            Answer(script, IDOK),   // could not be created
        });
        EXPECT_FALSE(CreateGlobalPresetCommand(manager, page->presets, host.settings, &top));
        // Two answers mean two messages: index 0 asks about replacing, index 1 reports the
        // failure. The assertion guards the read of index 1.
        ASSERT_EQ(script.messages.size(), 2u);
        message = script.messages[1];
    }
    EXPECT_EQ(message, localization::dictionary::LookupFormat(L"IDS_MSG_PRESET_CREATE_FAIL", {L"Blocked"}));
    // The manager must not keep an entry for a preset that has no file behind it.
    EXPECT_EQ(manager.FindFolder(L"Mine")->FindPreset(L"Blocked"), nullptr);
    EXPECT_TRUE(page->presets.folderName.empty()) << "the panel stays where it was";
}

TEST_F(PresetCommands, ANewFolderNeedsAFreeNameAndIsShownInTheList) {
    // Starts inside a folder, so the empty folder name at the end proves that the panel went back
    // to the list.
    page->presets.OpenFolder(1, L"Portrait", L"");
    {
        using namespace ctest;
        std::wstring first_shown;
        // The refused name does not end the command: after the message is closed, the name is
        // asked for again and the second one is taken.
        ModalScript script({
            TypeName(L"mine", true, &first_shown),  // the case twin of "Mine"
            Answer(script, IDOK),                    // already exists
            TypeName(L"Trips"),
        });
        EXPECT_TRUE(NewPresetFolderCommand(manager, page->presets));
        EXPECT_EQ(first_shown, localization::dictionary::LookupText(L"IDS_DEFFOLDERNAME"));
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_EQ(script.messages[0], localization::dictionary::LookupText(L"IDS_MSG_FOLDER_EXIST"));
    }
    EXPECT_TRUE(IsFolderPath(user_root + L"/Trips"));
    // On a case-sensitive file system this is a different path from Mine, so a folder made despite
    // the refusal would be found here.
    EXPECT_FALSE(PathExists(user_root + L"/mine"));
    EXPECT_NE(manager.FindFolder(L"Trips"), nullptr);
    EXPECT_TRUE(page->presets.folderName.empty()) << "the folder list, with the new folder in view";
}

TEST_F(PresetCommands, ACancelledNewFolderChangesNothing) {
    {
        ctest::ModalScript script({ctest::TypeName(L"Unused", false)});
        EXPECT_FALSE(NewPresetFolderCommand(manager, page->presets));
    }
    EXPECT_FALSE(PathExists(user_root + L"/Unused"));
    // The one folder is Mine, made in SetUp.
    EXPECT_EQ(manager.userFolders.size(), 1u);
}

TEST_F(PresetCommands, AReloadFindsWhatChangedOnDiskAndKeepsTheOpenFolder) {
    page->presets.OpenFolder(0, L"Mine", L"");
    // One preset added, one removed and one folder added, so the reload has to handle each kind of
    // change.
    WriteBytes(user_root + L"/Mine/a2.znlvp", kBrighter);
    std::string gone;
    // remove() takes a narrow path, hence the conversion to UTF-8.
    WideToUtf8(user_root + L"/Mine/a1.znlvp", gone);
    ASSERT_EQ(::remove(gone.c_str()), 0);
    MakeFolder(user_root + L"/Later");
    ReloadPresetsCommand(manager, page->presets);
    EXPECT_EQ(page->presets.folderName, L"Mine");
    // The folder is looked up by name after the reload, so the check sees the manager's present
    // list.
    EXPECT_NE(manager.FindFolder(L"Mine")->FindPreset(L"a2"), nullptr);
    EXPECT_EQ(manager.FindFolder(L"Mine")->FindPreset(L"a1"), nullptr);
    EXPECT_NE(manager.FindFolder(L"Later"), nullptr);
}

}  // namespace
