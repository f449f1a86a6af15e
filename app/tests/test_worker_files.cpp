// The worker's requests on real files through the real engine: small PNGs written by
// the test, some of them damaged or missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QColor>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cstring>
#include <vector>
#include <iterator>

#include "app/jobs/develop_while_decoding.h"
#include "app/jobs/progress_state.h"
#include "app/jobs/worker_engine.h"
#include "app/tests/worker_folder.h"
#include "develop/noise_reduction.h"
#include "tests/support/dng_writer.h"
#include "imageprocess/startup.h"
#include "platform/thread/system_info.h"
#include "ui/framework/file_helpers.h"

using namespace LVCTRL;
using LVCTRL::testing_support::MakeWorkerFolder;

namespace {

constexpr int kGenerousMs = 60000;

std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::wstring Wide(const std::filesystem::path& path) { return LVCTRL::testing_support::WidePath(path); }

class WorkerFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static ImageProcess::IPConfigs configs;
        ImageProcess::Initialize(&configs, LUMIVUE_IP_DAT);
    }
    void SetUp() override {
        dir = MakeWorkerFolder("lumivue-worker", worker);
        ASSERT_TRUE(worker.CreateThread());
    }
    void TearDown() override {
        worker.Stop(kGenerousMs);
        std::filesystem::remove_all(dir);
    }
    // A PNG with a different colour in each corner.
    std::filesystem::path WritePng(const char* name, int width, int height) {
        QImage image(width, height, QImage::Format_RGB888);
        image.fill(QColor(40, 90, 160));
        image.setPixelColor(0, 0, QColor(255, 0, 0));
        image.setPixelColor(width - 1, height - 1, QColor(0, 255, 0));
        const std::filesystem::path path = dir / name;
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        return path;
    }
    void Run(UINT message, const void* request, int steps) {
        StartProgress(steps);
        ASSERT_TRUE(worker.PostRequest(message, 0, request));
        ASSERT_TRUE(WaitProgressDone(kGenerousMs));
    }
    // The worker's open of a file: its result and what it filled.
    struct Loaded {
        ImageFile::IMAGE_FILE_DATA file;
        DEVELOP_BLOCK tone;
        CImageDataInfo source, develop;
        int result = -1;
    };
    void Load(const std::filesystem::path& file, Loaded& out) {
        const std::wstring path = Wide(file);
        LOAD_IMAGE_REQUEST request{-7, path.c_str(), &out.file, &out.tone, &out.source, &out.develop};
        Run(WM_LV_WORKER_LOAD_IMAGE, &request, 5);
        out.result = request.result;
    }

    std::filesystem::path dir;
    CWorkThread worker;
};

TEST_F(WorkerFilesTest, LoadGivesTheDevelopSourceAndKeepsACopyOfTheFile) {
    const std::filesystem::path png = WritePng("photo one.png", 12, 8);
    const std::wstring path = Wide(png);
    ImageFile::IMAGE_FILE_DATA file;
    DEVELOP_BLOCK tone;
    CImageDataInfo source, develop;
    LOAD_IMAGE_REQUEST request{-7, path.c_str(), &file, &tone, &source, &develop};
    Run(WM_LV_WORKER_LOAD_IMAGE, &request, 5);
    ASSERT_EQ(request.result, 0);
    EXPECT_EQ(develop.width, 12);
    EXPECT_EQ(develop.height, 8);
    EXPECT_EQ(develop.channels, 3);
    EXPECT_EQ(develop.bytes_per_channel, 2);
    EXPECT_TRUE(source.IsValid(true));
    EXPECT_GE(tone.luminance_noise, 3.0 / 255 - 1e-9);
    EXPECT_LE(tone.color_noise, 0.125 + 1e-9);
    EXPECT_EQ(Bytes(dir / "temp" / "metadata.dat"), Bytes(png));

    // A temporary folder that is gone: the copy cannot be written.
    worker.Stop(kGenerousMs);
    CWorkThread second;
    second.SetMetadataPath(Wide(dir / "gone" / "metadata.dat"));
    ASSERT_TRUE(second.CreateThread());
    StartProgress(5);
    ASSERT_TRUE(second.PostRequest(WM_LV_WORKER_LOAD_IMAGE, 0, &request));
    ASSERT_TRUE(WaitProgressDone(kGenerousMs));
    EXPECT_EQ(request.result, ImageFile::ERR_WRITE_IMAGE_DATA);
}

TEST_F(WorkerFilesTest, DamagedOrMissingFilesFailWithoutACopy) {
    const std::string png = Bytes(WritePng("whole.png", 40, 30));
    std::ofstream(dir / "notes.png") << "not a picture";
    std::ofstream(dir / "empty.jpg");
    std::ofstream(dir / "half.png", std::ios::binary) << png.substr(0, png.size() / 2);
    std::filesystem::create_directories(dir / "folder.png");
    for (const char* name : {"notes.png", "empty.jpg", "half.png", "folder.png", "missing.png"}) {
        SCOPED_TRACE(name);
        const std::wstring path = Wide(dir / name);
        ImageFile::IMAGE_FILE_DATA file;
        DEVELOP_BLOCK tone;
        CImageDataInfo source, develop;
        LOAD_IMAGE_REQUEST request{0, path.c_str(), &file, &tone, &source, &develop};
        Run(WM_LV_WORKER_LOAD_IMAGE, &request, 5);
        EXPECT_NE(request.result, 0);
        EXPECT_FALSE(std::filesystem::exists(dir / "temp" / "metadata.dat"));
    }
}

// A JPEG of many colours, tall enough that its rows reach the develop in several runs
// while it decodes (the height no multiple of a run or of a row group).
std::filesystem::path WriteColourfulJpeg(const std::filesystem::path& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uchar((x * 7 + y * 3) % 256);
            row[3 * x + 1] = uchar((x * y / 9) % 256);
            row[3 * x + 2] = uchar(y < height / 3 ? 250 : (x ^ y) % 256);
        }
    }
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "JPEG", 90));
    return path;
}

bool SamePixels(const CImageDataInfo& a, const CImageDataInfo& b) {
    if (a.width != b.width || a.height != b.height || a.channels != b.channels ||
        a.bytes_per_channel != b.bytes_per_channel || !a.IsValid(true) || !b.IsValid(true))
        return false;
    const size_t row = size_t(a.width) * a.channels * a.bytes_per_channel;
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.GetPixelPtr(0, y), b.GetPixelPtr(0, y), row) != 0) return false;
    return true;
}

// The open develops the rows of a JPEG while it decodes: the linear source, the tone
// tables and the noise levels are those of developing the decoded picture after the
// decode, bit for bit. The develop source is left to be filled when needed: filled
// from the source it is the develop within a few levels.
TEST_F(WorkerFilesTest, JpegDevelopedWhileItDecodesMatchesTheDevelopAfterTheDecode) {
    const std::filesystem::path file = WriteColourfulJpeg(dir / "tall.jpg", 333, 1111);
    Loaded loaded;
    Load(file, loaded);
    ASSERT_EQ(loaded.result, 0);

    CWorkerEngine engine;
    ImageFile::IMAGE_FILE_DATA record;
    CImageDataInfo decoded, second, expected_develop, expected_source;
    RAW_TONE_DATA expected_tone;
    ASSERT_EQ(engine.DecodeImage(record, decoded, second, Wide(file).c_str(), false, {}), 0);
    ASSERT_EQ(engine.FillDevelopFromImage(expected_develop, decoded, record.colorProfile), 0);
    ASSERT_TRUE(engine.DeriveSource(expected_source, expected_tone, expected_develop, record.hdr != 0));
    EXPECT_TRUE(SamePixels(loaded.source, expected_source));
    double luma = 0, chroma = 0;
    engine.EstimateNoise(expected_develop, nullptr, &luma, &chroma);
    EXPECT_EQ(loaded.tone.luminance_noise, luma);
    EXPECT_EQ(loaded.tone.color_noise, chroma);
    ASSERT_TRUE(loaded.develop.IsValid(true));
    EXPECT_EQ(loaded.develop.width, expected_develop.width);
    EXPECT_EQ(loaded.develop.height, expected_develop.height);
    // Filled from the source: 0.8 levels of 65535 apart on average here, at most 421
    // (in deep shadow, where the tone tables are steepest).
    CImageDataInfo filled;
    ASSERT_EQ(engine.FillDevelopFromRaw(filled, loaded.source, loaded.tone.tone), 0);
    int64_t total = 0;
    int worst = 0;
    for (int y = 0; y < filled.height; ++y) {
        const auto* got = reinterpret_cast<const uint16_t*>(filled.GetPixelPtr(0, y));
        const auto* want = reinterpret_cast<const uint16_t*>(expected_develop.GetPixelPtr(0, y));
        for (int x = 0; x < filled.width * 3; ++x) {
            const int difference = std::abs(int(got[x]) - int(want[x]));
            total += difference;
            worst = std::max(worst, difference);
        }
    }
    EXPECT_LE(worst, 512);
    EXPECT_LE(double(total) / (double(filled.width) * filled.height * 3), 2.0);
    const RAW_TONE_DATA& tone = loaded.tone.tone;
    EXPECT_EQ(0, std::memcmp(tone.levels, expected_tone.levels, sizeof expected_tone.levels));
    EXPECT_EQ(0, std::memcmp(tone.anchors, expected_tone.anchors, sizeof expected_tone.anchors));
    ASSERT_TRUE(tone.display_lut && expected_tone.display_lut);
    EXPECT_EQ(0, std::memcmp(tone.display_lut->data, expected_tone.display_lut->data, 65536 * sizeof(uint16_t)));
}

// A camera raw's develop source is left to be filled too: the noise levels, estimated
// from the source through the tone tables, are those of the develop filled from it.
TEST_F(WorkerFilesTest, ACameraRawLeavesItsDevelopSourceToBeFilled) {
    dng_test::DngContent raw;
    raw.width = 240;
    raw.height = 160;
    uint32_t seed = 7;
    raw.cfa = dng_test::Mosaic(raw, [&](int x, int, int c) {
        seed = seed * 1664525u + 1013904223u;
        return (0.05 + 0.8 * x / raw.width) * raw.asShotNeutral[c] + ((seed >> 8) & 0xFF) / 255.0 * 0.05;
    });
    const std::filesystem::path file = dir / "shot.dng";
    std::ofstream(file, std::ios::binary) << dng_test::MakeDng(raw);
    Loaded loaded;
    Load(file, loaded);
    ASSERT_EQ(loaded.result, 0);
    ASSERT_TRUE(loaded.source.IsValid(true));
    EXPECT_EQ(loaded.develop.width, loaded.source.width);
    EXPECT_EQ(loaded.develop.height, loaded.source.height);
    CWorkerEngine engine;
    CImageDataInfo filled;
    ASSERT_EQ(engine.FillDevelopFromRaw(filled, loaded.source, loaded.tone.tone), 0);
    double luma = 0, chroma = 0;
    engine.EstimateNoise(filled, nullptr, &luma, &chroma);
    EXPECT_EQ(loaded.tone.luminance_noise, luma);
    EXPECT_EQ(loaded.tone.color_noise, chroma);
    EXPECT_GT(luma, 3.0 / 255) << "a noisy scene: the levels are above their floor";
}

// A JPEG cut off in its pixel data fails the open after some of its rows were already
// being developed; nothing is left behind, and the next open of a whole file works.
TEST_F(WorkerFilesTest, JpegCutOffWhileItsRowsAreDevelopedFailsCleanly) {
    const std::string whole = Bytes(WriteColourfulJpeg(dir / "whole.jpg", 400, 2000));
    for (const double kept : {0.3, 0.8, 0.99}) {
        SCOPED_TRACE(kept);
        std::ofstream(dir / "cut.jpg", std::ios::binary) << whole.substr(0, size_t(double(whole.size()) * kept));
        Loaded cut;
        Load(dir / "cut.jpg", cut);
        EXPECT_NE(cut.result, 0);
        EXPECT_FALSE(std::filesystem::exists(dir / "temp" / "metadata.dat"));
    }
    Loaded loaded;
    Load(dir / "whole.jpg", loaded);
    EXPECT_EQ(loaded.result, 0);
    EXPECT_EQ(loaded.develop.height, 2000);
}

// A decode that runs ahead of the development waits for it: when a report of decoded
// rows returns, all but the last few runs of them are developed (and their decoded rows
// handed back), so the decoded picture is never whole in memory beside the source made
// from it. The result is the one of all rows reported at once.
TEST(DevelopWhileDecoding, TheDecodeWaitsForTheRunsToCatchUp) {
    static ImageProcess::IPConfigs configs;
    ImageProcess::Initialize(&configs, LUMIVUE_IP_DAT);
    platform::SetProcessorCountOverride(2);  // runs of 32 rows, at most four waiting
    static constexpr int kWidth = 2400, kHeight = 1200, kWaiting = 4 * 32;
    const auto decoded = [] {
        auto image = std::make_unique<CImageDataInfo>(kWidth, kHeight, 3, 1, IMAGE_STORAGE_BUFFER);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth * 3; ++x) image->GetPixelPtr(0, y)[x] = uint8_t((x * 7 + y * 13) % 251);
        return image;
    };
    const ImageFile::IMAGE_FILE_DATA record;
    CImageDataInfo expected_develop, expected_source;
    RAW_TONE_DATA expected_tone;
    {
        const auto all = decoded();
        CWorkerEngine engine;
        ASSERT_EQ(engine.FillDevelopFromImage(expected_develop, *all, record.colorProfile), 0);
        ASSERT_TRUE(engine.DeriveSource(expected_source, expected_tone, expected_develop, record.hdr != 0));
    }
    const auto rows = decoded();
    CImageDataInfo develop, source;
    RAW_TONE_DATA tone;
    CDevelopWhileDecoding early(develop, source, record);
    const size_t row_bytes = size_t(kWidth) * 3 * 2;
    for (int reported = 300; reported <= kHeight; reported += 300) {
        early.RowsDecoded(*rows, reported);
        for (int y = 0; y < reported - kWaiting; ++y)
            ASSERT_EQ(std::memcmp(source.GetPixelPtr(0, y), expected_source.GetPixelPtr(0, y), row_bytes), 0)
                << "row " << y << " of " << reported << " not developed yet";
    }
    ASSERT_EQ(early.Finish(tone), 0);
    EXPECT_TRUE(SamePixels(source, expected_source));
    double luma = 0, chroma = 0, expected_luma = 0, expected_chroma = 0;
    ASSERT_TRUE(early.EstimateNoise(&luma, &chroma));
    ASSERT_TRUE(ImageProcess::EstimateNoiseLevels(expected_develop, nullptr, &expected_luma, &expected_chroma));
    EXPECT_EQ(luma, expected_luma);
    EXPECT_EQ(chroma, expected_chroma);
    // The developed rows went back to the system: the middle of each run reads zeros.
    const std::vector<uint8_t> zeros(row_bytes);
    for (int y = 16; y < kHeight; y += 32)
        EXPECT_EQ(std::memcmp(develop.GetPixelPtr(0, y), zeros.data(), row_bytes), 0) << y;
    platform::SetProcessorCountOverride(0);
}

TEST_F(WorkerFilesTest, RotatingThreeFilesWhoseSecondIsMissing) {
    WritePng("a.png", 6, 4);
    WritePng("c.png", 6, 4);
    const std::vector<std::wstring> names = {L"a.png", L"b.png", L"c.png"};
    std::vector<std::wstring> failed;
    ROTATE_FILES_REQUEST request{1, Wide(dir), &names, &failed};
    Run(WM_LV_WORKER_ROTATE_FILES, &request, 3);
    EXPECT_EQ(failed, std::vector<std::wstring>{L"b.png"});
    for (const char* name : {"a.png", "c.png"}) {
        const QImage turned(QString::fromStdString((dir / name).string()));
        EXPECT_EQ(turned.width(), 4) << name;
        EXPECT_EQ(turned.height(), 6) << name;
        // Clockwise: the top-left corner moves to the top right.
        EXPECT_EQ(turned.pixelColor(3, 0), QColor(255, 0, 0)) << name;
    }
}

// Every file is read: the damaged ones are listed with their reasons, the others keep
// their records, in the order given.
TEST_F(WorkerFilesTest, FileInformationReadsEveryFileAndListsTheFailures) {
    const std::filesystem::path good1 = WritePng("1.png", 5, 3);
    std::ofstream(dir / "empty.jpg");
    {
        QImage image(64, 48, QImage::Format_RGB888);
        image.fill(QColor(10, 200, 30));
        ASSERT_TRUE(image.save(QString::fromStdString((dir / "whole.jpg").string()), "JPEG"));
        const std::string jpeg = Bytes(dir / "whole.jpg");
        std::ofstream(dir / "cut.jpg", std::ios::binary) << jpeg.substr(0, 40);
    }
    const std::filesystem::path good2 = WritePng("2.png", 6, 3);
    std::ofstream(dir / "text.jpg") << "this is no picture\n";
    ASSERT_EQ(mkfifo((dir / "fifo.jpg").c_str(), 0600), 0);
    const std::filesystem::path good3 = dir / "whole.jpg";
    const std::vector<std::filesystem::path> order = {good1,           dir / "empty.jpg", dir / "cut.jpg",
                                                      dir / "gone.jpg", good2,            dir / "text.jpg",
                                                      dir / "fifo.jpg", good3};
    std::vector<std::wstring> paths;
    for (const auto& path : order) paths.push_back(Wide(path));
    std::vector<ImageFile::IMAGE_FILE_DATA> records;
    FILE_INFO_REQUEST request;
    request.names = &paths;
    request.records = &records;
    Run(WM_LV_WORKER_READ_FILE_INFO, &request, 1);

    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].path, Wide(good1));
    EXPECT_EQ(records[0].width, 5);
    EXPECT_EQ(records[1].path, Wide(good2));
    EXPECT_EQ(records[1].width, 6);
    EXPECT_EQ(records[2].path, Wide(good3));
    EXPECT_EQ(records[2].width, 64);

    const std::vector<std::wstring> failed = {paths[1], paths[2], paths[3], paths[5], paths[6]};
    ASSERT_EQ(request.failures.size(), failed.size());
    std::wstring lines;
    for (size_t i = 0; i < failed.size(); ++i) {
        const FILE_INFO_FAILURE& failure = request.failures[i];
        EXPECT_EQ(failure.path, failed[i]);
        EXPECT_NE(failure.code, 0) << i;
        const std::wstring text = GetFileErrorText(failure.code, true);
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text.rfind(L"IDS_", 0), 0u) << "the dictionary text, not its key";
        lines += (i ? L"\r\n" : L"") + failure.path + L": " + text;
    }
    EXPECT_EQ(request.failures[2].code, ImageFile::ERR_FILE_ACCESS) << "the missing file";
    EXPECT_EQ(request.error, lines);
    EXPECT_EQ(ReadProgress().position, 8);
    EXPECT_EQ(ReadProgress().part, 8);
}

}  // namespace
