// The editor's batch edit step on real pictures: nothing chosen edits nothing, the
// adjustments develop (exposure, automatic white balance), the watermark shows the
// batch's title edit even when it was handed over while the pane was disabled, the step
// counts, the preview effect, and whole runs through the batch task: a JPEG that shrinks
// 2x or more is developed near the output size and matches the full-size order.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "batch/editor_edit_processor.h"
#include "batch/tests/batch_run_fixture.h"
#include "develop/raw_tone_data.h"
#include "editor/presets/adjustment_preset.h"
#include "imagefile/tests/image_file_fixture.h"
#include "imageprocess/blur.h"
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


// ---- developing at the output size ----

void SharpChart(CImageDataInfo& image) {
    static const uint32_t patches[24] = {
        0x735244, 0xC29682, 0x627A9D, 0x576C43, 0x8580B1, 0x67BDAA, 0xD67E2C, 0x505BA6,
        0xC15A63, 0x5E3C6C, 0x9DBC40, 0xE0A32E, 0x383D96, 0x469449, 0xAF363C, 0xE7C71F,
        0xBB5695, 0x0885A1, 0xF3F3F2, 0xC8C8C8, 0xA0A0A0, 0x7A7A79, 0x555555, 0x343434};
    ASSERT_TRUE(image.Create(1600, 2400, 3, 1));
    for (int y = 0; y < 2400; ++y)
        for (int x = 0; x < 1600; ++x) {
            int r, g, b;
            if (y < 600) {  // 8 x 3 patches of 200 pixels
                const uint32_t c = patches[(y / 200) * 8 + x / 200];
                r = int(c >> 16), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
            } else if (y < 1000) {  // hues along x, darker downwards
                const double h = x * 6.0 / 1600, v = 1.0 - (y - 600) / 500.0;
                const double f = h - std::floor(h);
                const double rgb[6][3] = {{1, f, 0}, {1 - f, 1, 0}, {0, 1, f}, {0, 1 - f, 1}, {f, 0, 1}, {1, 0, 1 - f}};
                const double* c = rgb[int(h) % 6];
                r = int(255 * v * c[0]), g = int(255 * v * c[1]), b = int(255 * v * c[2]);
            } else if (y < 1400) {  // a grey ramp over a red one
                r = x * 255 / 1599;
                g = b = y < 1200 ? r : (y - 1200) * 255 / 199;
            } else if (y < 2000) {  // one-pixel lines, two-pixel checks, rings
                int v;
                if (x < 533) v = x % 2 ? 230 : 25;
                else if (x < 1066) v = ((x / 2 + y / 2) % 2) ? 220 : 35;
                else {
                    const double dx = x - 1333, dy = y - 1700;
                    v = int(128 + 100 * std::cos((dx * dx + dy * dy) / 900.0));
                }
                r = g = b = v;
            } else {  // a diagonal black and white edge, then red against blue
                const bool light = (x - 800) > (y - 2200) * 2;
                if (x < 800) r = g = b = light ? 240 : 15;
                else r = light ? 220 : 20, g = 30, b = light ? 20 : 200;
            }
            uint8_t* p = image.GetPixelPtr(x, y);
            p[0] = uint8_t(std::clamp(b, 0, 255)), p[1] = uint8_t(std::clamp(g, 0, 255));
            p[2] = uint8_t(std::clamp(r, 0, 255));
        }
}

// A test chart, 1600 x 2400 as stored (EXIF orientation 6 shows it 2400 x 1600): colour
// patches, hue and grey ramps, one-pixel lines, checks, rings, and hard edges, as a camera
// records them: its lens and demosaic soften them by a Gaussian of 0.75 pixel.
void Chart(CImageDataInfo& image) {
    CImageDataInfo sharp;
    SharpChart(sharp);
    ASSERT_TRUE(image.Create(sharp.width, sharp.height, 3, 1));
    ASSERT_TRUE(ImageProcess::GaussianBlur(sharp, image, 0, 0, 3.0, nullptr));
}

struct DELTA_E {
    double mean = 0, p99 = 0, max = 0;
};

// CIEDE2000 between two 8-bit sRGB pictures of one size, pixel by pixel; `map`, when
// given, gets each pixel's difference x 10 as grey.
DELTA_E CompareDeltaE00(const CImageDataInfo& a, const CImageDataInfo& b, CImageDataInfo* map = nullptr) {
    if (map && !map->Create(a.width, a.height, 3, 1)) map = nullptr;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM to_lab = cmsCreateTransform(srgb, TYPE_BGR_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::vector<double> all;
    all.reserve(size_t(a.width) * a.height);
    std::vector<cmsCIELab> la(a.width), lb(a.width);
    for (int y = 0; y < a.height; ++y) {
        cmsDoTransform(to_lab, a.GetPixelPtr(0, y), la.data(), cmsUInt32Number(a.width));
        cmsDoTransform(to_lab, b.GetPixelPtr(0, y), lb.data(), cmsUInt32Number(a.width));
        for (int x = 0; x < a.width; ++x) {
            all.push_back(cmsCIE2000DeltaE(&la[x], &lb[x], 1, 1, 1));
            if (map) std::memset(map->GetPixelPtr(x, y), int(std::min(255.0, all.back() * 10)), 3);
        }
    }
    cmsDeleteTransform(to_lab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    DELTA_E d;
    for (double v : all) d.mean += v;
    d.mean /= double(all.size());
    std::sort(all.begin(), all.end());
    d.p99 = all[size_t(0.99 * double(all.size() - 1))];
    d.max = all.back();
    return d;
}

// The chart as a JPEG with camera metadata and orientation 6, and as a TIFF holding the
// same decoded pixels and tags: a TIFF keeps the full-size order. Each through ten
// adjustments with sharpening, clarity and noise reduction, turned or not, to a long edge.
// Shrunk 2.8x or more, the JPEG develops at half size: within a mean CIEDE2000 of 1 of
// the TIFF's output, not the same pixels, with the same size and tags. Shrunk less, both
// take the full-size order and give the same pixels.
TEST_F(EditorBatchRun, ReducedDevelopMatchesTheFullSizeOrder) {
    CImageDataInfo chart;
    Chart(chart);
    ImageFile::SAVE_OPTIONS jpeg;
    jpeg.quality = 95;
    ASSERT_EQ(fixture::Save(chart, batch_test::Wide(In("chart.jpg")), jpeg, fixture::OrientedMetadata(6)), 0);
    ASSERT_TRUE(fixture::RunExifTool({"-overwrite_original", "-Make=Lumivue", "-Model=Test Camera",
                                      "-DateTimeOriginal=2023:07:04 10:20:30", "-GPSLatitude=48.5",
                                      "-GPSLatitudeRef=N", "-GPSLongitude=9.1", "-GPSLongitudeRef=E", In("chart.jpg")}));
    CImageDataInfo decoded;
    ASSERT_TRUE(DecodeImage(In("chart.jpg"), decoded));
    ASSERT_EQ(decoded.width, 2400);
    ImageFile::SAVE_OPTIONS tiff;
    tiff.container = ImageFile::GUID_ContainerFormatTiff;
    ASSERT_EQ(fixture::Save(decoded, batch_test::Wide(In("ref.tif")), tiff), 0);
    ASSERT_TRUE(fixture::RunExifTool({"-overwrite_original", "-TagsFromFile", In("chart.jpg"), "-all:all",
                                      "-Orientation#=1", In("ref.tif")}));

    GlobalAdjustments ten;
    ten.Reset();
    ten.flags = 0xFF;
    ten.exposure = 0.4f, ten.contrast = 15, ten.clarity = 20, ten.dehaze = 10, ten.saturation = 10, ten.vibrance = 20;
    ten.levels_highlight = -30, ten.levels_shadow = 25, ten.sharpen = 40, ten.vignetting = -20, ten.denoise = 40;
    PRESET_GROUPS groups;
    GetChangedSettingsGroups(groups, ten);
    settings_.Change([&](BATCH_EDIT_SETTINGS& s) { LVCTRL::SetBatchEditPreset(s.preset, ten, groups, false); });
    params_.output.format.file_type = 1;
    params_.output.format.quality = 95;

    struct Case {
        int long_edge, rotate;
        bool reduced;
        int width, height;
    } cases[] = {{850, 0, true, 850, 567}, {560, 2, true, 373, 560}, {280, 0, true, 280, 187},
                 {1000, 0, false, 1000, 667}};
    for (const Case& c : cases) {
        const std::string label = "long edge " + std::to_string(c.long_edge) + " turn " + std::to_string(c.rotate);
        std::filesystem::remove_all(Out());
        std::filesystem::create_directory(Out());
        batch_test::TurnAndResize(params_, c.rotate, c.long_edge);
        batch_test::RecordingSink reduced, full;
        Run({ListFile(In("chart.jpg"))}, reduced);
        Run({ListFile(In("ref.tif"))}, full);
        ASSERT_TRUE(reduced.messages.empty()) << label << ": " << batch_test::Narrow(reduced.messages[0]);
        ASSERT_TRUE(full.messages.empty()) << label << ": " << batch_test::Narrow(full.messages[0]);
        CImageDataInfo a, b;
        ASSERT_TRUE(DecodeImage(Out("chart.jpg"), a)) << label;
        ASSERT_TRUE(DecodeImage(Out("ref.jpg"), b)) << label;
        EXPECT_EQ(a.width, c.width) << label;
        EXPECT_EQ(a.height, c.height) << label;
        ASSERT_EQ(b.width, a.width) << label;
        ASSERT_EQ(b.height, a.height) << label;
        CImageDataInfo map;
        const DELTA_E d = CompareDeltaE00(a, b, &map);
        std::printf("%s: mean dE00 %.3f, p99 %.2f, max %.2f\n", label.c_str(), d.mean, d.p99, d.max);
        RecordProperty("dE00 " + label, std::to_string(d.mean) + " p99 " + std::to_string(d.p99) + " max " +
                                            std::to_string(d.max));
        EXPECT_LE(d.mean, 1.0) << label;
        // The reduced order is another order: not the same pixels.
        if (c.reduced) EXPECT_GT(d.max, 0) << label;
        else EXPECT_EQ(d.max, 0) << label;
        std::map<std::string, std::string> ta = batch_test::Tags(Out("chart.jpg")),
                                           tb = batch_test::Tags(Out("ref.jpg"));
        for (auto* tags : {&ta, &tb})
            std::erase_if(*tags, [](const auto& tag) {
                // The embedded thumbnail holds the pixels, not a tag.
                return tag.first.rfind("System:", 0) == 0 || tag.first.rfind("File:", 0) == 0 ||
                       tag.first == "SourceFile" || tag.first.rfind("IFD1:Thumbnail", 0) == 0;
            });
        EXPECT_EQ(ta, tb) << label;
        EXPECT_EQ(batch_test::TagText(ta, "IFD0:Model"), "Test Camera") << label;
        if (const char* dir = std::getenv("LUMIVUE_SHOT_DIR")) {
            ImageFile::SAVE_OPTIONS png;
            png.container = ImageFile::GUID_ContainerFormatPng;
            const std::string stem = std::string(dir) + "/reduced_" + std::to_string(c.long_edge);
            EXPECT_EQ(fixture::Save(a, batch_test::Wide(stem + "_reduced.png"), png), 0);
            EXPECT_EQ(fixture::Save(b, batch_test::Wide(stem + "_full.png"), png), 0);
            EXPECT_EQ(fixture::Save(map, batch_test::Wide(stem + "_de00x10.png"), png), 0);
        }
    }
    ExpectNoWorkingFiles();
}

}  // namespace
