// The editing mode driven through the edit pane's interface: the order of its calls, the
// decoded (turned) size it is asked about, a declined image, a failing edit that leaves
// no output, a stop between develop tiles, and the develop decode of a camera raw file.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "batch/batch_params.h"
#include "batch/tests/batch_run_fixture.h"
#include "imagefile/tests/raw_test_util.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "platform/thread/system_info.h"
#include "tests/support/read_file.h"

namespace batch_test {
namespace {

namespace cp = ImageProcess::ColorProfile;
using LVCTRL::BATCH_EDIT_CONTEXT;
using LVCTRL::BATCH_RUN;

// A pane that "develops" in ten tiles (a plain conversion, checking for a stop before
// each) and frames the resized image with 5 black pixels on each side.
class FakeProcessor : public LVCTRL::IBatchEditProcessor {
public:
    bool ProcessImage(CImageDataInfo& image, const ImageFile::IMAGE_FILE_DATA& record, bool bits16,
                      const cp::Profile& profile, const BATCH_EDIT_CONTEXT& context) override {
        Log("process " + Size(image));
        return Develop(image, record.colorProfile, bits16, profile, context);
    }
    bool ProcessDevelopedImage(CImageDataInfo& image, const ImageFile::IMAGE_FILE_DATA&, const RAW_TONE_DATA&,
                               bool bits16, const cp::Profile* profile, const BATCH_EDIT_CONTEXT& context) override {
        Log("develop " + Size(image));
        return image.bytes_per_channel == 2 && Develop(image, *cp::GetCameraRgbProfile(), bits16, *profile, context);
    }
    bool ProcessOutputImage(CImageDataInfo& image, const ImageFile::IMAGE_FILE_DATA&, const std::wstring&,
                            const cp::Profile&, const BATCH_EDIT_CONTEXT& context) override {
        Log("output " + Size(image));
        if (fail_output) return false;
        CImageDataInfo framed;
        if (!framed.Create(image.width + 10, image.height + 10, image.channels, image.bytes_per_channel)) return false;
        for (int y = 0; y < image.height; ++y)
            std::memcpy(framed.GetPixelPtr(5, y + 5), image.GetPixelPtr(0, y),
                        size_t(image.width) * image.channels * image.bytes_per_channel);
        image.Swap(framed);
        context.next_step();
        return true;
    }
    int GetProcessStepCount(int w, int h) override {
        Log("count " + std::to_string(w) + "x" + std::to_string(h));
        return 10;
    }
    int GetOutputStepCount(int, int) override { return 1; }
    bool HasAnyEdit() override { return true; }
    bool AcceptImage(const CImageDataInfo& image, const ImageFile::IMAGE_FILE_DATA&) override {
        return image.width != 33;
    }
    bool NeedsDevelopDecode() override { return develop_decode; }

    bool develop_decode = false;
    bool fail_output = false;
    std::mutex lock;
    std::vector<std::string> calls;

private:
    static std::string Size(const CImageDataInfo& image) {
        return std::to_string(image.width) + "x" + std::to_string(image.height);
    }
    void Log(const std::string& call) {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(call);
    }
    static bool Develop(CImageDataInfo& image, const cp::Profile& from, bool bits16, const cp::Profile& to,
                        const BATCH_EDIT_CONTEXT& context) {
        for (int tile = 0; tile < 10; ++tile) {
            if (context.stop_requested()) return false;
            context.step_progress(tile, 10);
            context.next_step();
        }
        CImageDataInfo out;
        return out.Create(image.width, image.height, 3, bits16 ? 2 : 1) &&
               cp::ConvertImage(out, image, 0, 0, cp::GetTransformSet(from, to), nullptr) && (image.Swap(out), true);
    }
};

class BatchEditing : public BatchRunTest {
protected:
    void SetUp() override {
        BatchRunTest::SetUp();
        params_.mode = 2;
        params_.output.folder = Wide(Out());
        params_.output.format.file_type = 4;
    }
    void Run(const std::vector<LVCTRL::BATCH_LIST_FILE>& files, RecordingSink& sink) {
        run_ = BATCH_RUN();
        run_.params = &params_;
        run_.processor = &processor_;
        LVCTRL::BuildBatchItems(params_, files, run_);
        platform::SetProcessorCountOverride(1);  // one item at a time: the call log reads in order
        LVCTRL::RunBatchTask(run_, sink, nullptr);
        platform::SetProcessorCountOverride(0);
    }
    static std::pair<int, int> SizeOf(const std::string& path) {
        ImageFile::IMAGE_FILE_DATA record;
        int w = 0, h = 0;
        return Decode(path, record, w, h) ? std::make_pair(w, h) : std::make_pair(-1, -1);
    }

    LVCTRL::CBatchParams params_;
    FakeProcessor processor_;
    BATCH_RUN run_;
};

// Counted with the turned decoded size, developed after the turn, framed after the resize;
// the declined image is done without output or line.
TEST_F(BatchEditing, CallsThePaneInOrderWithTheTurnedSize) {
    WriteJpeg(In("a.jpg"), 120, 80);
    WriteJpeg(In("declined.jpg"), 33, 20);
    TurnAndResize(params_, 1, 60);
    RecordingSink sink;
    Run({ListFile(In("a.jpg")), ListFile(In("declined.jpg"))}, sink);
    EXPECT_EQ(processor_.calls, (std::vector<std::string>{"count 80x120", "process 80x120", "output 40x60"}));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(FilesUnder(Out()), std::vector<std::string>{"a.png"});
    EXPECT_EQ(SizeOf(Out("a.png")), std::make_pair(50, 70));
    EXPECT_TRUE(run_.inputs[0].done && run_.inputs[1].done);
    EXPECT_EQ(run_.output_folders.size(), 1u);
}

// A failing edit is one line naming the input, and nothing of the item is left.
TEST_F(BatchEditing, AFailingEditLeavesNoOutput) {
    WriteJpeg(In("a.jpg"), 40, 30);
    processor_.fail_output = true;
    RecordingSink sink;
    Run({ListFile(In("a.jpg"))}, sink);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].rfind(Wide(In("a.jpg")) + L": ", 0), 0u);
    EXPECT_TRUE(FilesUnder(Out()).empty());
    EXPECT_FALSE(run_.inputs[0].done);
    ExpectNoWorkingFiles();
}

// The pane reads the stop between its tiles: the run ends inside the first item's develop,
// without a line, an output or a started second item.
TEST_F(BatchEditing, StopIsReadBetweenDevelopTiles) {
    WriteJpeg(In("a.jpg"), 40, 30);
    WriteJpeg(In("b.jpg"), 40, 30);
    RecordingSink sink;
    sink.stop_when = [](int steps) { return steps >= 4; };  // decode and three tiles
    Run({ListFile(In("a.jpg")), ListFile(In("b.jpg"))}, sink);
    EXPECT_EQ(sink.steps, 4);
    EXPECT_EQ(sink.started, std::vector<int>{0});
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_TRUE(FilesUnder(Out()).empty());
    EXPECT_FALSE(run_.inputs[0].done);
    ExpectNoWorkingFiles();
}

// The develop decode: a camera raw file reaches the pane as the 16-bit working image;
// a raw file cut short is one line.
TEST_F(BatchEditing, DevelopDecodeOfCameraRawFiles) {
    processor_.develop_decode = true;
    ASSERT_TRUE(raw_test::WriteDng(In("shot.dng"), raw_test::GreyRampDng(64, 48, raw_test::Preview::Bitmap)));
    const std::string whole = ReadFile(In("shot.dng"));
    folder_.WriteFile("in/cut.dng", whole.substr(0, whole.size() / 2));
    params_.output.format.bit16 = true;
    RecordingSink sink;
    Run({ListFile(In("shot.dng")), ListFile(In("cut.dng"))}, sink);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].rfind(Wide(In("cut.dng")) + L": ", 0), 0u);
    ASSERT_EQ(FilesUnder(Out()), std::vector<std::string>{"shot.png"});
    ImageFile::IMAGE_FILE_DATA record;
    CImageDataInfo image;
    ASSERT_EQ(ImageFile::IMAGE_FILE_DATA::LoadWicImage(record, image, Wide(Out("shot.png")).c_str(), 1, nullptr), 0);
    EXPECT_EQ(image.bytes_per_channel, 2);
    EXPECT_EQ(processor_.calls.front().rfind("count ", 0), 0u);
    EXPECT_EQ(processor_.calls[1].rfind("develop ", 0), 0u);
}

}  // namespace
}  // namespace batch_test
