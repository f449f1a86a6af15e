// The editor's batch edit step on real pictures: nothing chosen edits nothing, the
// adjustments develop (exposure, automatic white balance), the watermark shows the
// batch's title edit even when it was handed over while the pane was disabled, the step
// counts, the preview effect, and whole runs through the batch task.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "batch/editor_edit_processor.h"
#include "batch/tests/batch_run_fixture.h"
#include "develop/raw_tone_data.h"
#include "imagefile/tests/image_file_fixture.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/startup.h"
#include "platform/thread/system_info.h"

namespace {

namespace cp = ImageProcess::ColorProfile;
namespace wf = WatermarkFrame;
using LVCTRL::BATCH_EDIT_SETTINGS;
using LVCTRL::CBatchEditSettings;
using LVCTRL::CEditorBatchProcessor;

class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static ImageProcess::IPConfigs configs;  // start-up keeps the pointer
        ImageProcess::Initialize(&configs, LUMIVUE_IP_DAT);
    }
    void TearDown() override { ImageProcess::Uninitialize(); }
};
::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

const cp::Profile& Srgb() { return cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_SRGB); }

// An 8-bit BGR picture: a soft horizontal ramp around (b, g, r).
void Picture(CImageDataInfo& image, int w, int h, int b, int g, int r) {
    ASSERT_TRUE(image.Create(w, h, 3, 1));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.GetPixelPtr(x, y);
            const int d = (x * 40) / w - 20;
            p[0] = uint8_t(std::clamp(b + d, 0, 255));
            p[1] = uint8_t(std::clamp(g + d, 0, 255));
            p[2] = uint8_t(std::clamp(r + d, 0, 255));
        }
}

// Mean of each channel (B, G, R) of an 8-bit picture, 0..255.
void Means(const CImageDataInfo& image, double mean[3]) {
    double sum[3] = {};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c) sum[c] += image.GetPixelPtr(x, y)[c];
    for (int c = 0; c < 3; ++c) mean[c] = sum[c] / (double(image.width) * image.height);
}

// Pixels whose three channels are all above 200: the ink of white text on a dark photo.
int Ink(const CImageDataInfo& image) {
    int ink = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.GetPixelPtr(x, y);
            ink += p[0] > 200 && p[1] > 200 && p[2] > 200;
        }
    return ink;
}

wf::WATERMARK_SETTINGS TitleLayer() {
    wf::WATERMARK_SETTINGS layer;
    layer.type = 1;
    layer.text = L"{(TITLE)}";
    layer.text_color = 0xFFFFFFFF;
    layer.scale = 60;
    return layer;
}

void SetTitle(ImageFile::MetadataModifyItems& items, const wchar_t* title) {
    auto* item = static_cast<ImageFile::MetadataModifyString*>(items[ImageFile::MODIFY_TITLE]);
    item->enabled = true;
    item->value->SetText(title);
}

class EditorBatchEdit : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.SetEnabled(true);
        record_.colorProfile.CopyFrom(Srgb());
    }
    void Choose(const GlobalAdjustments& values, bool autoWB) {
        settings_.Change([&](BATCH_EDIT_SETTINGS& s) {
            LVCTRL::SetBatchEditPreset(s.preset, values, LVCTRL::BatchStepperGroups(PRESET_GROUPS()), autoWB);
        });
    }
    void ChooseDesign(const wf::WF_SETTINGS& model) {
        settings_.Change([&](BATCH_EDIT_SETTINGS& s) { s.model = s.preview_model = model; });
    }
    // The source developed at full size into 8-bit sRGB: its channel means.
    void DevelopedMeans(const CImageDataInfo& source, double mean[3]) {
        CImageDataInfo working;
        RAW_TONE_DATA tone;
        EXPECT_TRUE(ImageProcess::BuildRawToneDataFromImage(working, tone, source, Srgb(), false));
        processor_.GetProcessStepCount(working.width, working.height);
        LVCTRL::BATCH_EDIT_CONTEXT context{[this] { ++steps_; }, [](int, int) {}, [] { return false; }};
        EXPECT_TRUE(processor_.ProcessDevelopedImage(working, record_, tone, false, &Srgb(), context));
        Means(working, mean);
    }

    CBatchEditSettings settings_;
    CEditorBatchProcessor processor_{settings_};
    ImageFile::IMAGE_FILE_DATA record_;
    int steps_ = 0;
};

// With nothing chosen, or while the pane is disabled (convert and rename modes), there
// is no edit and previews are the source's bytes; a preview already made with the
// current settings is left alone.
TEST_F(EditorBatchEdit, NothingChosenEditsNothing) {
    CImageDataInfo source;
    Picture(source, 64, 48, 90, 110, 130);
    GlobalAdjustments brighter;
    brighter.Reset();
    brighter.exposure = 1.0f;
    struct Row {
        const char* label;
        bool enabled, adjust;
    } rows[] = {{"none", true, false}, {"disabled", false, true}};
    for (const Row& row : rows) {
        GlobalAdjustments defaults;
        defaults.Reset();
        Choose(row.adjust ? brighter : defaults, false);
        settings_.SetEnabled(row.enabled);
        EXPECT_FALSE(processor_.HasAnyEdit()) << row.label;
        CImageDataInfo preview;
        const uint32_t stamp = processor_.ProcessBatchImage(preview, source, Srgb(), 1.0, record_, 0, 256);
        EXPECT_EQ(stamp, settings_.Stamp()) << row.label;
        EXPECT_TRUE(fixture::SamePixels(preview, source)) << row.label;
        CImageDataInfo untouched;
        EXPECT_EQ(processor_.ProcessBatchImage(untouched, source, Srgb(), 1.0, record_, stamp, 256), stamp);
        EXPECT_FALSE(untouched.IsValid(true)) << row.label;
    }
    settings_.SetEnabled(true);
    GlobalAdjustments defaults;
    defaults.Reset();
    Choose(defaults, false);
    EXPECT_EQ(processor_.GetProcessStepCount(64, 48), 1);
    EXPECT_EQ(processor_.GetOutputStepCount(64, 48), 0);
}

// A stepper's exposure brightens the developed output; automatic white balance pulls a
// blue cast towards grey, whatever temperature the preset had.
TEST_F(EditorBatchEdit, AdjustmentsDevelopTheImage) {
    CImageDataInfo cast;
    Picture(cast, 160, 120, 170, 120, 90);
    GlobalAdjustments values;
    values.Reset();
    Choose(values, false);
    double neutral[3], brighter[3], balanced[3];
    DevelopedMeans(cast, neutral);
    values.exposure = 1.0f;
    Choose(values, false);
    EXPECT_TRUE(processor_.HasAnyEdit());
    steps_ = 0;
    DevelopedMeans(cast, brighter);
    EXPECT_GE(steps_, 2);
    for (int c = 0; c < 3; ++c) EXPECT_GT(brighter[c], neutral[c] + 10) << c;
    values.exposure = 0.0f;
    values.temp = 80;  // ignored with auto white balance
    Choose(values, true);
    DevelopedMeans(cast, balanced);
    const auto spread = [](const double m[3]) { return *std::max_element(m, m + 3) - *std::min_element(m, m + 3); };
    EXPECT_LT(spread(balanced), spread(neutral) / 2) << balanced[0] << " " << balanced[1] << " " << balanced[2];
}

// Metadata edits handed over while the pane is disabled are kept; once the pane is
// enabled a "{(TITLE)}" layer writes the edited title. Without a layer the hand-over
// changes no stamp.
TEST_F(EditorBatchEdit, TitleEditReachesTheWatermark) {
    ImageFile::MetadataModifyItems edits{};
    ImageFile::CreateMetadataModifyItems(edits);
    SetTitle(edits, L"Trip");
    uint32_t before = settings_.Stamp();
    EXPECT_FALSE(settings_.SetMetadataEdits(&edits));
    EXPECT_EQ(settings_.Stamp(), before);

    wf::WF_SETTINGS model;
    wf::WFInitFrameSettings(model);
    model.layers.items.push_back(TitleLayer());
    ChooseDesign(model);
    settings_.SetEnabled(false);
    before = settings_.Stamp();
    EXPECT_TRUE(settings_.SetMetadataEdits(&edits));
    EXPECT_GT(settings_.Stamp(), before);
    settings_.SetEnabled(true);
    EXPECT_TRUE(processor_.HasAnyEdit());
    EXPECT_EQ(processor_.GetOutputStepCount(400, 300), 2);

    const auto framed = [&](const wchar_t* title) {
        SetTitle(edits, title);
        settings_.SetMetadataEdits(&edits);
        CImageDataInfo image;
        Picture(image, 400, 300, 40, 40, 40);
        LVCTRL::BATCH_EDIT_CONTEXT context{[] {}, [](int, int) {}, [] { return false; }};
        EXPECT_TRUE(processor_.ProcessOutputImage(image, record_, L"/out/a.jpg", Srgb(), context));
        return Ink(image);
    };
    const int trip = framed(L"Trip"), longer = framed(L"TripTripTrip");
    EXPECT_GT(trip, 200);
    EXPECT_GT(longer, trip);
    ImageFile::DeleteMetadataModifyItems(edits);
}

// A frame alone counts as an edit with two output steps; the preview fits the framed
// thumbnail into the size limit.
TEST_F(EditorBatchEdit, FrameOnlyPreviewFitsTheLimit) {
    wf::WF_SETTINGS model;
    wf::WFInitFrameSettings(model);
    model.frame.top = model.frame.bottom = model.frame.left = model.frame.right = 100;
    ChooseDesign(model);
    EXPECT_TRUE(processor_.HasAnyEdit());
    EXPECT_EQ(processor_.GetOutputStepCount(10, 10), 2);
    CImageDataInfo source;
    Picture(source, 200, 100, 200, 200, 200);
    CImageDataInfo preview;
    EXPECT_EQ(processor_.ProcessBatchImage(preview, source, Srgb(), 0.1, record_, 0, 150), settings_.Stamp());
    ASSERT_TRUE(preview.IsValid(true));
    EXPECT_LE(std::max(preview.width, preview.height), 150);
    EXPECT_EQ(preview.GetPixelPtr(0, 0)[0], 0);  // the black frame at the corner
}

// The preview develops too: exposure brightens the thumbnail in its own format.
TEST_F(EditorBatchEdit, PreviewShowsTheAdjustments) {
    CImageDataInfo source;
    Picture(source, 120, 80, 90, 100, 110);
    GlobalAdjustments values;
    values.Reset();
    values.exposure = 1.0f;
    Choose(values, false);
    CImageDataInfo preview;
    ASSERT_EQ(processor_.ProcessBatchImage(preview, source, Srgb(), 0.05, record_, 0, 256), settings_.Stamp());
    ASSERT_EQ(preview.width, 120);
    ASSERT_EQ(preview.channels, 3);
    double a[3], b[3];
    Means(source, a);
    Means(preview, b);
    for (int c = 0; c < 3; ++c) EXPECT_GT(b[c], a[c] + 10) << c;
}

// ---- whole runs through the batch task ----

class EditorBatchRun : public batch_test::BatchRunTest {
protected:
    void SetUp() override {
        BatchRunTest::SetUp();
        params_.mode = 2;
        params_.output.folder = batch_test::Wide(Out());
        settings_.SetEnabled(true);
    }
    void Run(const std::vector<LVCTRL::BATCH_LIST_FILE>& files, batch_test::RecordingSink& sink) {
        run_ = LVCTRL::BATCH_RUN();
        run_.params = &params_;
        run_.processor = &processor_;
        LVCTRL::BuildBatchItems(params_, files, run_);
        LVCTRL::RunBatchTask(run_, sink, nullptr);
    }
    static bool DecodeImage(const std::string& path, CImageDataInfo& image) {
        ImageFile::IMAGE_FILE_DATA record;
        return ImageFile::IMAGE_FILE_DATA::LoadWicImage(record, image, batch_test::Wide(path).c_str(),
                                                        1, nullptr) == 0;
    }

    LVCTRL::CBatchParams params_;
    CBatchEditSettings settings_;
    CEditorBatchProcessor processor_{settings_};
    LVCTRL::BATCH_RUN run_;
};

// None for both choices: the outputs are plain conversions, pixel for pixel the input.
TEST_F(EditorBatchRun, NoneTwiceGivesPlainCopies) {
    CImageDataInfo picture;
    Picture(picture, 90, 60, 30, 140, 220);
    ImageFile::SAVE_OPTIONS options;
    options.container = ImageFile::GUID_ContainerFormatPng;
    ASSERT_EQ(fixture::Save(picture, batch_test::Wide(In("a.png")), options), 0);
    params_.output.format.file_type = 4;
    batch_test::RecordingSink sink;
    Run({ListFile(In("a.png"))}, sink);
    EXPECT_TRUE(sink.messages.empty());
    CImageDataInfo out;
    ASSERT_TRUE(DecodeImage(Out("a.png"), out));
    EXPECT_TRUE(fixture::SamePixels(out, picture));
}

// Automatic white balance, an exposure and a framed "{(TITLE)}" with the title edit
// "Trip": resized outputs, grown by the frame, developed, with the title's ink.
TEST_F(EditorBatchRun, DevelopedFramedTitledOutputs) {
    WriteJpeg(In("a.jpg"), 400, 300);
    WriteJpeg(In("b.jpg"), 300, 400);
    batch_test::TurnAndResize(params_, 0, 200);
    params_.output.format.file_type = 4;
    GlobalAdjustments values;
    values.Reset();
    values.exposure = 0.5f;
    wf::WF_SETTINGS model;
    wf::WFInitFrameSettings(model);
    model.frame.top = model.frame.bottom = model.frame.left = model.frame.right = 50;
    model.layers.items.push_back(TitleLayer());
    settings_.Change([&](BATCH_EDIT_SETTINGS& s) {
        LVCTRL::SetBatchEditPreset(s.preset, values, LVCTRL::BatchStepperGroups(PRESET_GROUPS()), true);
        s.model = s.preview_model = model;
    });
    ImageFile::MetadataModifyItems edits{};
    ImageFile::CreateMetadataModifyItems(edits);
    SetTitle(edits, L"Trip");
    settings_.SetMetadataEdits(&edits);
    ImageFile::DeleteMetadataModifyItems(edits);
    batch_test::RecordingSink sink;
    Run({ListFile(In("a.jpg")), ListFile(In("b.jpg"))}, sink);
    EXPECT_TRUE(sink.messages.empty()) << (sink.messages.empty() ? "" : batch_test::Narrow(sink.messages[0]));
    for (const char* name : {"a.png", "b.png"}) {
        CImageDataInfo out;
        ASSERT_TRUE(DecodeImage(Out(name), out)) << name;
        // 200 on the long edge, 150 on the short one, 5 % of the short side on each edge.
        EXPECT_EQ(std::max(out.width, out.height), 200 + 2 * 8) << name;
        EXPECT_EQ(out.GetPixelPtr(1, 1)[1], 0) << name;
        EXPECT_GT(Ink(out), 100) << name;
        if (const char* dir = std::getenv("LUMIVUE_SHOT_DIR"))
            std::filesystem::copy_file(Out(name), std::string(dir) + "/batch_edit_" + name,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    ExpectNoWorkingFiles();
}

}  // namespace
