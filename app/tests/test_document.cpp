// The document's life on a real worker: opening good and hostile files, the question
// about unsaved changes, history steps with undo and redo, image operations and the
// automatic white balance.
#include <sys/stat.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/tests/document_fixture.h"
#include "app/document/image_jobs.h"
#include "app/settings/app_paths.h"
#include "app/jobs/worker_engine.h"
#include "editor/history_operations.h"
#include "imagefile/library_settings.h"
#include "ui/framework/file_helpers.h"
#include "utils/dictionary.h"

namespace LVCTRL::testing_support {
namespace {

std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::wstring Text(const wchar_t* key) { return localization::dictionary::LookupText(key); }

using DocumentOpen = DocumentTest;

TEST_F(DocumentOpen, APhotoOpensInTheGlobalStepWithOneHistoryRow) {
    const auto path = WritePhoto("Street View.PNG", 64, 48, "PNG");
    ASSERT_TRUE(doc->OpenImageFile(Wide(path)));
    EXPECT_EQ(doc->edit_step, 0);
    EXPECT_FALSE(doc->modified);
    EXPECT_EQ(doc->title, L"Street View");
    EXPECT_EQ(settings.lastOpenPath, Wide(dir));
    ASSERT_TRUE(doc->develop_source);
    EXPECT_EQ(doc->develop_source->width, 64);
    EXPECT_EQ(doc->history.GetCount(), 1);
    EXPECT_EQ(doc->file.displayTexts.tags[256], L"64");
    EXPECT_EQ(doc->file.displayTexts.tags[257], L"48");
    EXPECT_EQ(Bytes(dir / "temp" / "metadata.dat"), Bytes(path));
    EXPECT_EQ(ui.recent_files, std::vector<std::wstring>{Wide(path)}) << "the opened photo is the newest recent file";
    doc->CloseImage();
    EXPECT_EQ(doc->edit_step, -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "temp" / "metadata.dat"));
}

// What a photographer may hand over on the command line or drop on the window.
TEST_F(DocumentOpen, FilesThatCannotBeOpenedSayWhyAndLeaveNoDocument) {
    const std::string jpeg = Bytes(WritePhoto("whole.jpg", 80, 60, "JPG"));
    std::ofstream(dir / "notes.txt") << "text";
    std::ofstream(dir / "empty.jpg");
    std::ofstream(dir / "half.jpg", std::ios::binary) << jpeg.substr(0, jpeg.size() / 3);
    std::ofstream(dir / "noext", std::ios::binary) << jpeg;
    std::filesystem::create_directories(dir / "album.jpg");
    // A JPEG that claims 30000 x 30000 pixels.
    std::string huge = jpeg;
    for (size_t i = 0; i + 8 < huge.size(); ++i)
        if (uint8_t(huge[i]) == 0xFF && uint8_t(huge[i + 1]) == 0xC0) {
            huge[i + 5] = char(30000 >> 8), huge[i + 6] = char(30000 & 0xFF);
            huge[i + 7] = char(30000 >> 8), huge[i + 8] = char(30000 & 0xFF);
            break;
        }
    std::ofstream(dir / "huge.jpg", std::ios::binary) << huge;
    std::ofstream(dir / "locked.jpg", std::ios::binary) << jpeg;
    ::chmod((dir / "locked.jpg").c_str(), 0);

    struct Case {
        const char* name;
        std::wstring message;  // empty: any error text
    } cases[] = {
        {"notes.txt", Text(L"IDS_MSG_FILE_FORMAT_NOT_SUPPORT")},
        {"noext", Text(L"IDS_MSG_FILE_FORMAT_NOT_SUPPORT")},
        {"missing.jpg", {}},
        {"album.jpg", {}},
        {"empty.jpg", {}},
        {"half.jpg", {}},
        {"huge.jpg", {}},
        {"locked.jpg", {}},
    };
    for (const Case& c : cases) {
        if (std::string(c.name) == "locked.jpg" && ::geteuid() == 0) continue;  // root reads mode 000
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        EXPECT_FALSE(doc->OpenImageFile(Wide(dir / c.name)));
        EXPECT_EQ(doc->edit_step, -1);
        ASSERT_EQ(ui.messages.size(), 1u);
        if (!c.message.empty()) {
            EXPECT_EQ(ui.messages[0], c.message);
        }
        EXPECT_NE(ui.messages[0].rfind(L"IDS_", 0), 0u);
        EXPECT_FALSE(ui.messages[0].empty());
        EXPECT_TRUE(ui.recent_files.empty()) << "a file that did not open is no recent file";
    }
}

TEST_F(DocumentOpen, UnsavedChangesAreAskedAboutBeforeAnotherPhotoOpens) {
    const auto first = WritePhoto("first.png", 32, 24, "PNG");
    const auto second = WritePhoto("second.png", 20, 10, "PNG");
    ASSERT_TRUE(doc->OpenImageFile(Wide(first)));
    doc->settings.exposure = 1.0f;
    doc->AddGlobalHistoryStep(HISTORY_EXPOSURE, L"+1.00");
    ASSERT_TRUE(doc->modified);

    ui.answers = {IDCANCEL};
    EXPECT_FALSE(doc->OpenImageFile(Wide(second)));
    EXPECT_EQ(doc->title, L"first");
    // Yes, then a cancelled save as (PNG saves in place, so refuse the overwrite).
    ui.answers = {IDYES, IDNO};
    EXPECT_FALSE(doc->OpenImageFile(Wide(second)));
    EXPECT_EQ(doc->title, L"first");
    EXPECT_TRUE(doc->modified);
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[0], Text(L"IDS_MSG_UNSAVE_WARNING"));

    ui.answers = {IDNO};
    EXPECT_TRUE(doc->OpenImageFile(Wide(second)));
    EXPECT_EQ(doc->title, L"second");
    EXPECT_FALSE(doc->modified);
}

using DocumentHistory = DocumentTest;

TEST_F(DocumentHistory, SliderStepsUndoAndRedoTheSettings) {
    ASSERT_TRUE(doc->OpenImageFile(Wide(WritePhoto("p.png", 40, 30, "PNG"))));
    doc->StepHistory(-1);  // only the open row: nothing
    EXPECT_FALSE(doc->modified);
    doc->settings.exposure = 1.0f;
    doc->AddGlobalHistoryStep(HISTORY_EXPOSURE, L"+1.00");
    doc->settings.temp = 12;
    doc->settings.tint = -3;
    doc->AddWhiteBalanceHistoryStep(HISTORY_WHITEBALANCE_CUSTOM);
    ASSERT_EQ(doc->history.GetCount(), 3);
    std::wstring value;
    doc->history.GetItem(2)->GetValueText(value);
    EXPECT_EQ(value, L"+12, -3");

    doc->StepHistory(-1);
    EXPECT_EQ(doc->settings.temp, 0);
    EXPECT_EQ(doc->settings.exposure, 1.0f);
    doc->StepHistory(-1);
    EXPECT_EQ(doc->settings.exposure, 0.0f);
    doc->StepHistory(-1);  // at the start: nothing
    EXPECT_EQ(doc->history.GetCurrentIndex(), 0);
    doc->StepHistory(-2);
    EXPECT_EQ(doc->settings.exposure, 1.0f);
    doc->StepHistory(2);
    EXPECT_EQ(doc->settings.tint, -3);
    doc->StepHistory(7);  // beyond the list: nothing
    EXPECT_EQ(doc->history.GetCurrentIndex(), 2);
    EXPECT_TRUE(doc->modified);
}

// In the global step a history step first leaves the tools; when the user keeps a tool's
// work (Cancel to the liquify question) nothing moves. The other steps leave no tool.
TEST_F(DocumentHistory, AStepWaitsForTheToolsToBeLeft) {
    ASSERT_TRUE(doc->OpenImageFile(Wide(WritePhoto("p.png", 40, 30, "PNG"))));
    doc->settings.exposure = 1.0f;
    doc->AddGlobalHistoryStep(HISTORY_EXPOSURE, L"+1.00");
    const int opened = ui.tool_switches;
    ui.leave_answers = {false};
    doc->StepHistory(-1);
    EXPECT_EQ(doc->history.GetCurrentIndex(), 1);
    EXPECT_EQ(doc->settings.exposure, 1.0f);
    EXPECT_EQ(ui.tool_switches, opened);
    doc->StepHistory(-1);
    EXPECT_EQ(doc->history.GetCurrentIndex(), 0);
    EXPECT_EQ(ui.tool_switches, opened + 1);
    doc->SwitchEditStep(1);
    const int switches = ui.tool_switches;
    ui.leave_answers = {false};
    doc->StepHistory(-2);
    EXPECT_EQ(doc->history.GetCurrentIndex(), 1) << "no tool of the global step to leave";
    EXPECT_EQ(ui.tool_switches, switches);
}

TEST_F(DocumentHistory, RotationsRunOnTheWorkerAndUndoGivesTheOpenedPixels) {
    ASSERT_TRUE(doc->OpenImageFile(Wide(WritePhoto("p.png", 40, 30, "PNG"))));
    const std::string opened = PixelHash(*doc->history.current_state.working_image);
    ASSERT_TRUE(doc->EnsureDevelopSource());
    const std::string opened_display = PixelHash(*doc->develop_source);
    ASSERT_TRUE(doc->ApplyImageOperation(IMGOP_ROTATE_RIGHT));
    EXPECT_EQ(doc->develop_source->width, 30);
    EXPECT_EQ(doc->develop_source->height, 40);
    ASSERT_TRUE(doc->ApplyImageOperation(IMGOP_FLIP_VERTICAL));
    EXPECT_EQ(doc->history.GetCount(), 3);
    EXPECT_TRUE(doc->modified);
    doc->StepHistory(-1);
    doc->StepHistory(-1);
    EXPECT_EQ(PixelHash(*doc->history.current_state.working_image), opened);
    EXPECT_EQ(PixelHash(*doc->develop_source), opened_display);
    doc->StepHistory(-2);
    EXPECT_EQ(doc->develop_source->width, 30);
}

// A stroke that tells which pixels it changed: the display copy is rebuilt there and
// keeps its other pixels; one that does not tell is rebuilt whole, as is a display copy
// never filled since the open. Either way the rebuilt pixels are the tone tables' of the
// new image.
TEST_F(DocumentHistory, AStrokeRebuildsTheDisplayCopyWhereItChangedThePixels) {
    struct Case {
        const char* name;
        bool tells, filled;
    };
    for (const Case& c : {Case{"told", true, true}, Case{"not told", false, true}, Case{"never filled", true, false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(doc->OpenImageFile(Wide(WritePhoto((std::string(c.name) + ".png").c_str(), 40, 30, "PNG"))));
        if (c.filled) {
            ASSERT_TRUE(doc->EnsureDevelopSource());
        }
        CImageDataInfo before;
        before.CopyFrom(*doc->develop_source);
        const RECT area{10, 5, 21, 13};
        IMAGE_OPERATION_REQUEST request;
        request.operation = IMGOP_CLONE_HEAL;
        request.clone_stroke = [&](const CImageDataInfo&, CImageDataInfo& copy, RECT& changed) {
            for (int y = area.top; y < area.bottom; ++y)
                for (int x = area.left; x < area.right; ++x) {
                    auto* p = reinterpret_cast<uint16_t*>(copy.GetPixelPtr(x, y));
                    for (int k = 0; k < 3; ++k) p[k] = uint16_t(65535 - p[k]);
                }
            if (c.tells) changed = area;
            return true;
        };
        ASSERT_TRUE(doc->ApplyImageOperation(request));
        CImageDataInfo rebuilt;
        ASSERT_EQ(CWorkerEngine().FillDevelopFromRaw(rebuilt, *doc->history.current_state.working_image,
                                                     doc->history.current_state.develop.tone),
                  0);
        const CImageDataInfo& shown = *doc->develop_source;
        ASSERT_EQ(shown.width, 40);
        const size_t pixel = size_t(shown.channels) * shown.bytes_per_channel;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x) {
                const bool inside = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
                const CImageDataInfo& expected = inside || !c.tells || !c.filled ? rebuilt : before;
                ASSERT_EQ(std::memcmp(shown.GetPixelPtr(x, y), expected.GetPixelPtr(x, y), pixel), 0) << x << "," << y;
            }
        doc->CloseImage();
    }
}

TEST_F(DocumentHistory, AutomaticWhiteBalanceNeutralisesACastOnce) {
    QImage image(60, 40, QImage::Format_RGB888);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) image.setPixelColor(x, y, QColor(90 + x * 2, 70 + x * 2, 40 + x));
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "warm.png").string()), "PNG"));
    ASSERT_TRUE(doc->OpenImageFile(Wide(dir / "warm.png")));
    ASSERT_TRUE(doc->ApplyAutoWhiteBalance());
    EXPECT_NE(doc->settings.temp, 0);
    EXPECT_EQ(doc->history.GetCount(), 2);
    EXPECT_EQ(static_cast<const CHistoryRecord*>(doc->history.GetItem(1))->operation, HISTORY_WHITEBALANCE_AUTO);
    EXPECT_FALSE(doc->ApplyAutoWhiteBalance());  // already balanced: no second row
    // The basic group switched off: nothing happens.
    doc->settings.flags &= ~ADJUST_GROUP_BASIC;
    doc->settings.temp = 0;
    EXPECT_FALSE(doc->ApplyAutoWhiteBalance());
}

// The full copy a photo leaves in the temporary folder (metadata.dat) goes when the photo
// closes, also when the folder's name is not ASCII or not even UTF-8.
TEST_F(DocumentOpen, ClosingRemovesTheFullCopyFromATempFolderOfAnyName) {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    const char* home_before = std::getenv("LUMIVUE_HOME");
    const std::string kept_home = home_before ? home_before : "";
    const auto photo = WritePhoto("p.jpg", 64, 48, "JPG");
    const struct {
        const char* name;
        std::string folder;
    } cases[] = {
        {"not ASCII", "Fotos \xC3\xA9t\xC3\xA9 \xE5\x86\x99\xE7\x9C\x9F"},
        {"not UTF-8", "raw \xE9t\xE9 \xC3\xA9 \xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path home = dir / c.folder;
        ::setenv("LUMIVUE_HOME", home.c_str(), 1);
        AppFolders folders;
        folders.SetupFolders();
        ASSERT_EQ(::chdir(cwd), 0);
        ImageFile::SetTempFolder(folders.tempFolder.c_str());
        worker.SetMetadataPath(folders.metadataFilePath);
        doc->metadata_path = folders.metadataFilePath;
        const std::filesystem::path copy = home / "temp" / "metadata.dat";
        ASSERT_TRUE(doc->OpenImageFile(Wide(photo)));
        ASSERT_TRUE(std::filesystem::exists(copy)) << "the open made no copy where expected";
        doc->CloseImage();
        EXPECT_FALSE(std::filesystem::exists(copy));
    }
    if (home_before) ::setenv("LUMIVUE_HOME", kept_home.c_str(), 1);
    else ::unsetenv("LUMIVUE_HOME");
    ImageFile::SetTempFolder(Wide(dir / "temp").c_str());
    worker.SetMetadataPath(Wide(dir / "temp" / "metadata.dat"));
}

}  // namespace
}  // namespace LVCTRL::testing_support

namespace LVCTRL::testing_support {
namespace {

using DocumentMemory = DocumentTest;

// With the history's budget forced down, the rotations of a 24-megapixel photo move
// older images into swap files, and undoing them all gives back the opened pixels.
TEST_F(DocumentMemory, RotationsOfALargePhotoSwapOutAndUndoGivesTheOpenedPixels) {
    const auto path = WritePhoto("large.jpg", 6000, 4000, "JPG");
    std::filesystem::create_directories(dir / "cache");
    doc->history.SetSwapFolder(Wide(dir / "cache"));
    ASSERT_TRUE(doc->OpenImageFile(Wide(path)));
    doc->history.SetMemoryLimits(int64_t{512} << 20, 1);
    const std::string opened = PixelHash(*doc->history.current_state.working_image);
    ASSERT_TRUE(doc->EnsureDevelopSource());
    const std::string opened_display = PixelHash(*doc->develop_source);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(doc->ApplyImageOperation(IMGOP_ROTATE_RIGHT)) << i;
    EXPECT_LE(doc->history.ComputeSnapshotBytes(), int64_t{512} << 20);
    EXPECT_GT(std::distance(std::filesystem::directory_iterator(dir / "cache"), {}), 0) << "no swap files";
    while (doc->history.GetCurrentIndex() > 0) {
        const int64_t before = doc->history.GetCurrentIndex();
        doc->StepHistory(-1);
        ASSERT_EQ(doc->history.GetCurrentIndex(), before - 1);
    }
    EXPECT_EQ(PixelHash(*doc->history.current_state.working_image), opened);
    ASSERT_TRUE(doc->EnsureDevelopSource());
    EXPECT_EQ(PixelHash(*doc->develop_source), opened_display);
}

// Swap files removed behind the program's back (a cache cleaner): an undo that needs one
// tells the user and stays on the photo shown, so the view, the next edit and a save go
// on from real pixels and the redo tail survives.
TEST_F(DocumentMemory, AnUndoWhoseSwapFileIsGoneIsReportedAndStaysOnTheShownStep) {
    const auto path = WritePhoto("turned.jpg", 600, 400, "JPG");
    std::filesystem::create_directories(dir / "cache");
    doc->history.SetSwapFolder(Wide(dir / "cache"));
    ASSERT_TRUE(doc->OpenImageFile(Wide(path)));
    const CImageDataInfo& opened = *doc->history.current_state.working_image;
    doc->history.SetMemoryLimits(3 * int64_t{opened.stride} * opened.height, 1);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(doc->ApplyImageOperation(IMGOP_ROTATE_RIGHT)) << i;
    ASSERT_GT(std::distance(std::filesystem::directory_iterator(dir / "cache"), {}), 0) << "no swap files";
    for (const auto& entry : std::filesystem::directory_iterator(dir / "cache")) std::filesystem::remove(entry.path());
    const std::wstring lost = Text(L"IDS_MSG_HISTORY_STEP_LOST");
    ui.messages.clear();
    // Records 5 and 4 still hold their images in memory; record 3 needs a removed file.
    const struct {
        int64_t index;
        size_t messages;
    } undos[] = {{5, 0}, {4, 0}, {4, 1}, {4, 2}};
    for (const auto& u : undos) {
        doc->StepHistory(-1);
        EXPECT_EQ(doc->history.GetCurrentIndex(), u.index);
        ASSERT_EQ(ui.messages.size(), u.messages);
        if (u.messages) {
            EXPECT_EQ(ui.messages.back(), lost);
        }
        const CImageDataInfo& shown = *doc->history.current_state.working_image;
        ASSERT_TRUE(shown.IsValid(true));
        EXPECT_EQ(doc->develop_source->width, shown.width);
        EXPECT_EQ(doc->develop_source->height, shown.height);
    }
    EXPECT_EQ(doc->history.GetCount(), 7);
    // The photo renders at the step shown, and the records after it are still there.
    CImageDataInfo output;
    EXPECT_TRUE(doc->RenderOutputImage(output, nullptr));
    doc->StepHistory(-2);
    EXPECT_EQ(doc->history.GetCurrentIndex(), 5);
    EXPECT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(doc->history.GetCount(), 7);
}

}  // namespace
}  // namespace LVCTRL::testing_support
