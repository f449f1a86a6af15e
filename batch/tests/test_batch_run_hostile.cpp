// The batch run fed names and files it must not trust: names that are not UTF-8, that
// carry template characters or are too long; damaged files of every kind and a FIFO; a
// full disk; and a kill in the middle of a run, after which the next start's recovery
// leaves only complete outputs.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "batch/batch_params.h"
#include "batch/tests/batch_run_fixture.h"
#include "imagefile/exiftool.h"
#include "imagefile/image_writer.h"
#include "imagefile/library_settings.h"
#include "imageprocess/builtin_profiles.h"
#include "tests/support/read_file.h"
#include "utils/file_replace.h"
#include "utils/replace_journal.h"

namespace batch_test {
namespace {

namespace fs = std::filesystem;
using LVCTRL::BATCH_LIST_FILE;
using LVCTRL::BATCH_RUN;

class BatchHostile : public BatchRunTest {
protected:
    void SetUp() override {
        BatchRunTest::SetUp();
        params_.mode = 0;
        params_.output.folder = Wide(Out());
        params_.output.filename = L"*";
    }
    void Run(const std::vector<BATCH_LIST_FILE>& files, RecordingSink& sink) {
        run_ = BATCH_RUN();
        run_.params = &params_;
        LVCTRL::BuildBatchItems(params_, files, run_);
        LVCTRL::RunBatchTask(run_, sink, nullptr);
    }
    // A JPEG of noise that compresses badly: about w x h x 2 bytes at quality 100.
    void WriteNoiseJpeg(const std::string& path, int w, int h, uint32_t seed) {
        CImageDataInfo image;
        ASSERT_TRUE(image.Create(w, h, 3, 1));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x) {
                seed = seed * 1664525u + 1013904223u;
                image.GetPixelPtr(0, y)[x] = static_cast<unsigned char>(seed >> 24);
            }
        ImageFile::SAVE_OPTIONS options;
        options.quality = 100;
        ASSERT_EQ(ImageFile::SaveImageFile(image, ImageFile::METADATA_SET(), options, Wide(path).c_str(), nullptr), 0);
    }

    LVCTRL::CBatchParams params_;
    BATCH_RUN run_;
};

// Names are bytes: a Latin-1 name is kept byte for byte; "#" and "$Y" of an input name
// stay as they are; a name too long for one file name is one line, the rest is written.
TEST_F(BatchHostile, InputNamesAreKeptAsBytes) {
    const std::string latin1 = "caf\xE9";
    const std::string marked = "shot#$Y";
    const std::string longName(250, 'n');
    WriteJpeg(In(latin1 + ".jpg"), 24, 16);
    WriteJpeg(In(marked + ".jpg"), 24, 16);
    fs::copy_file(In(marked + ".jpg"), In(longName + ".jpg"));
    params_.output.filename = L"*_#";
    RecordingSink sink;
    Run({ListFile(In(latin1 + ".jpg")), ListFile(In(marked + ".jpg")), ListFile(In(longName + ".jpg"))}, sink);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].rfind(Wide(In(longName + ".jpg")) + L": ", 0), 0u);
    EXPECT_EQ(FilesUnder(Out()), (std::vector<std::string>{latin1 + "_1.jpg", marked + "_2.jpg"}));
    for (const std::string& file : FilesUnder(Out())) EXPECT_EQ(fs::path(file).parent_path(), fs::path());
}

// A date sub-folder that cannot be made (a file has its name) is one line naming the
// folder; the other day's photo is written.
TEST_F(BatchHostile, AnOutputFolderThatCannotBeMadeIsOneLine) {
    WriteJpeg(In("a.jpg"), 16, 16);
    WriteJpeg(In("b.jpg"), 16, 16);
    folder_.WriteFile("out/2023-07-04", "a file, not a folder");
    params_.output.create_date_subfolder = true;
    RecordingSink sink;
    Run({ListFile(In("a.jpg"), 2023, 7, 4), ListFile(In("b.jpg"), 2023, 7, 5)}, sink);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].rfind(Wide(Out("2023-07-04")) + L": ", 0), 0u);
    EXPECT_EQ(FilesUnder(Out()), (std::vector<std::string>{"2023-07-04", "2023-07-05/b.jpg"}));
}

// Every damaged kind is one "path: reason" line; a FIFO named like a photo is refused
// without waiting; outputs plus lines make the inputs.
TEST_F(BatchHostile, DamagedFilesOfEveryKindAreOneLineEach) {
    WriteJpeg(In("good.jpg"), 32, 24);
    const std::string jpeg = ReadFile(In("good.jpg"));
    folder_.WriteFile("in/truncated.jpg", jpeg.substr(0, jpeg.size() / 2));
    folder_.WriteFile("in/zero.jpg", "");
    folder_.WriteFile("in/text.jpg", "GIF89a? no, just text\n");
    folder_.WriteFile("in/bad.heic", std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24) + std::string(100, '\x7f'));
    folder_.WriteFile("in/cut.dng", "II*\0\x08\0\0\0" + std::string(40, '\0'));
    folder_.WriteFile("in/big.png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\x7f\xff\xff\xff\x7f\xff\xff\xff\x08\x06\0\0\0");
    ASSERT_EQ(mkfifo(In("fifo.jpg").c_str(), 0600), 0);
    const char* damaged[] = {"truncated.jpg", "zero.jpg", "text.jpg", "bad.heic", "cut.dng", "big.png", "fifo.jpg"};
    std::vector<BATCH_LIST_FILE> files{ListFile(In("good.jpg"))};
    for (const char* name : damaged) files.push_back(ListFile(In(name)));
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        fs::remove_all(Out());
        params_.mode = mode;
        RecordingSink sink;
        Run(files, sink);
        const size_t written = FilesUnder(Out()).size();
        EXPECT_GE(written, 1u);
        EXPECT_EQ(written + sink.messages.size(), files.size());
        for (const std::wstring& line : sink.messages) EXPECT_EQ(line.rfind(Wide(In("")), 0), 0u) << Narrow(line);
        ExpectNoWorkingFiles();
    }
}

// A full disk: lines for what did not fit, inputs unchanged, no working file left; Retry
// after space was freed writes the rest under the names they had.
TEST_F(BatchHostile, AFullDiskFailsItemsAndRetryKeepsTheirNames) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    fs::create_directories(Out());
    if (::mount("tmpfs", Out().c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "cannot mount a tmpfs";
    struct Unmount {
        std::string p;
        ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
    } unmount{Out()};
    std::vector<BATCH_LIST_FILE> files;
    std::vector<std::string> before;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "n" + std::to_string(i) + ".jpg";
        WriteNoiseJpeg(In(name), 240, 200, 11u + i);
        files.push_back(ListFile(In(name)));
        before.push_back(ReadFile(In(name)));
    }
    folder_.WriteFile("out/filler", std::string(800 * 1024, 'f'));
    params_.output.format.quality = 100;
    params_.output.filename = L"photo_#";
    RecordingSink sink;
    Run(files, sink);
    ASSERT_FALSE(sink.messages.empty());
    const size_t written = FilesUnder(Out()).size() - 1;
    EXPECT_EQ(written + sink.messages.size(), files.size());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ReadFile(In("n" + std::to_string(i) + ".jpg")), before[size_t(i)]);
    ExpectNoWorkingFiles();

    fs::remove(Out("filler"));
    RecordingSink retry;
    LVCTRL::RunBatchTask(run_, retry, nullptr);
    EXPECT_TRUE(retry.messages.empty());
    std::vector<std::string> names;
    for (int i = 1; i <= 6; ++i) names.push_back("photo_" + std::to_string(i) + ".jpg");
    EXPECT_EQ(FilesUnder(Out()), names);
    ExpectNoWorkingFiles();
}

// A run in a process of its own: this program again, with only BatchChildProcess.Run,
// converting every JPEG of LUMIVUE_BATCH_IN to TIFF in LUMIVUE_BATCH_OUT; with
// LUMIVUE_BATCH_AS_GB it first limits its address space to what it has mapped plus that
// many GiB, as prlimit --as would at its start.
pid_t SpawnRun(const std::string& in, const std::string& out, const std::string& temp, const std::string& journal,
               int addressSpaceGb) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> env = {"LUMIVUE_BATCH_IN=" + in, "LUMIVUE_BATCH_OUT=" + out,
                                    "LUMIVUE_BATCH_TEMP=" + temp, "LUMIVUE_BATCH_JOURNAL=" + journal,
                                    "LUMIVUE_BATCH_AS_GB=" + std::to_string(addressSpaceGb),
                                    "QT_QPA_PLATFORM=offscreen"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=BatchChildProcess.Run";
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    pid_t pid = -1;
    return posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

int WaitExit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(BatchChildProcess, Run) {
    const char* in = getenv("LUMIVUE_BATCH_IN");
    if (!in) GTEST_SKIP() << "run by the kill and address-space tests only";
    if (const int gb = atoi(getenv("LUMIVUE_BATCH_AS_GB")); gb > 0) {
        uint64_t mapped = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) mapped = std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
        const struct rlimit limit{mapped + (uint64_t(gb) << 30), mapped + (uint64_t(gb) << 30)};
        ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
        EXPECT_LE(LVCTRL::BatchAvailableMemory(), uint64_t(gb) << 30);
    }
    ImageProcess::ColorProfile::InitBuiltinProfiles();
    ImageFile::SetTempFolder(Wide(getenv("LUMIVUE_BATCH_TEMP")).c_str());
    replace_journal::SetJournalPath(getenv("LUMIVUE_BATCH_JOURNAL"));
    LVCTRL::CBatchParams params;
    params.mode = 0;
    params.output.folder = Wide(getenv("LUMIVUE_BATCH_OUT"));
    params.output.format.file_type = 2;
    params.output.format.compression = 0;
    std::vector<BATCH_LIST_FILE> files;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(in)) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        BATCH_LIST_FILE file;
        file.path = Wide(name);
        files.push_back(file);
    }
    BATCH_RUN run;
    run.params = &params;
    LVCTRL::BuildBatchItems(params, files, run);
    RecordingSink sink;
    LVCTRL::RunBatchTask(run, sink, nullptr);
    EXPECT_TRUE(sink.messages.empty());
    for (const auto& item : run.inputs) EXPECT_TRUE(item.done);
}

// kill -9 in the middle of a run, then the next start's recovery: no working file
// anywhere, every output there decodes whole, the inputs unchanged.
TEST_F(BatchHostile, AKillLeavesOnlyCompleteOutputsAfterRecovery) {
    std::vector<std::string> before;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "k" + std::to_string(i) + ".jpg";
        WriteNoiseJpeg(In(name), 900, 700, 100u + i);
        before.push_back(ReadFile(In(name)));
    }
    const pid_t child = SpawnRun(In(), Out(), folder_.Path("temp"), replace_journal::GetJournalPath(), 0);
    ASSERT_GT(child, 0);
    // Killed once an output is complete and another is being written, or after a while.
    for (int i = 0; i < 2000; ++i) {
        bool working = false, complete = false;
        for (const std::string& f : FilesUnder(Out())) {
            const bool ours = f.find(".lumivue-") != std::string::npos;
            working = working || ours;
            complete = complete || !ours;
        }
        if (working && complete) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(child, SIGKILL);
    EXPECT_EQ(WaitExit(child), -SIGKILL);
    const ReplacementRecovery recovered =
        RecoverReplacements(replace_journal::GetJournalPath(), ImageFile::GetTempFolderUtf8());
    EXPECT_GT(recovered.removed, 0);  // the kill came while files were being written
    ExpectNoWorkingFiles();
    const std::vector<std::string> outputs = FilesUnder(Out());
    EXPECT_FALSE(outputs.empty());
    EXPECT_LT(outputs.size(), 12u);
    for (const std::string& file : outputs) {
        ImageFile::IMAGE_FILE_DATA record;
        CImageDataInfo image;
        ASSERT_EQ(ImageFile::IMAGE_FILE_DATA::LoadWicImage(record, image, Wide(Out(file)).c_str(), 1, nullptr), 0)
            << file;
        EXPECT_EQ(image.width, 900) << file;
    }
    for (int i = 0; i < 12; ++i) EXPECT_EQ(ReadFile(In("k" + std::to_string(i) + ".jpg")), before[size_t(i)]);
}

// Under an address-space limit of what the process maps at its start plus 2 GiB, a run
// of 24-MP photos plans within it and completes.
TEST_F(BatchHostile, ARunCompletesUnderAnAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
    for (int i = 0; i < 3; ++i) WriteNoiseJpeg(In("big" + std::to_string(i) + ".jpg"), 6000, 4000, 7u + i);
    const pid_t child = SpawnRun(In(), Out(), folder_.Path("temp"), replace_journal::GetJournalPath(), 2);
    ASSERT_GT(child, 0);
    EXPECT_EQ(WaitExit(child), 0);
    EXPECT_EQ(FilesUnder(Out()), (std::vector<std::string>{"big0.tif", "big1.tif", "big2.tif"}));
}

}  // namespace
}  // namespace batch_test
