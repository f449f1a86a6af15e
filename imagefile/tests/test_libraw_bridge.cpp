#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "imagefile/camera_config.h"
#include "imagefile/exiftool.h"
#include "imagefile/libraw_bridge.h"
#include "imagefile/libraw_ex.h"
#include "imagefile/library_settings.h"
#include "imagefile/metadata_writer.h"
#include "imagefile/ppm_file.h"
#include "imageprocess/cpu_features.h"
#include "imageprocess/image_buffer.h"
#include "platform/base/file_io.h"
#include "raw_test_util.h"

using namespace ImageFile;
using decoder_test::TempDir;
using decoder_test::Wide;

namespace {

const uint16_t* Pixel(const CImageDataInfo& image, int x, int y) {
    return reinterpret_cast<const uint16_t*>(image.GetPixelPtr(x, y));
}

class LibRawBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        raw_test::LimitLibRawThreads();
        SetTempFolder(Wide(temp_.Path()).c_str());
    }
    void TearDown() override {
        SetTempFolder(nullptr);
        SetCameraConfigs(nullptr);
    }
    // Files the bridge left in the temporary folder.
    size_t TempFileCount() const {
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(temp_.Path())) n += entry.is_regular_file();
        return n;
    }
    TempDir temp_;  // the library's temporary folder
    TempDir dir_;   // the test's own files
};

TEST_F(LibRawBridgeTest, DecodeGivesLinearCameraRgbWithoutWhiteBalance) {
    const dng_test::DngContent content = raw_test::GreyRampDng(64, 48, raw_test::Preview::Bitmap);
    const std::string path = dir_.File("ramp.dng");
    ASSERT_TRUE(raw_test::WriteDng(path, content));

    CImageDataInfo image;
    RAW_INFO info;
    ASSERT_TRUE(LibRawDecodeImage(Wide(path).c_str(), image, info));
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 48);
    ASSERT_EQ(image.channels, 3);
    ASSERT_EQ(image.bytes_per_channel, 2);

    // Red first; each channel in proportion to the camera's response (the as-shot neutral),
    // so no white balance is applied; and linear in the scene's level.
    const double green0 = Pixel(image, 8, 24)[1];
    for (int step = 0; step < 4; ++step) {
        const uint16_t* p = Pixel(image, step * 16 + 8, 24);
        SCOPED_TRACE(step);
        EXPECT_NEAR(p[0] / double(p[1]), content.asShotNeutral[0], 0.002);
        EXPECT_NEAR(p[2] / double(p[1]), content.asShotNeutral[2], 0.002);
        EXPECT_NEAR(p[1] / green0, step + 1, 0.002 * (step + 1));
    }
    // Raw value: level 0.1 of (white - black); scaled to the saturation level that the
    // unlisted camera's maximum 4095 gives (4095 x 0.97 - 256 = 3716).
    EXPECT_NEAR(green0, 0.1 * (4095 - 256) * 65535.0 / 3716, 3);

    EXPECT_EQ(info.rawWidth, 64);
    EXPECT_EQ(info.rawHeight, 48);
    EXPECT_EQ(info.imageWidth, 64);
    EXPECT_EQ(info.imageHeight, 48);
    EXPECT_EQ(info.previewWidth, 32);
    EXPECT_EQ(info.previewHeight, 24);
    EXPECT_NEAR(info.whiteBalance[0], 2.0, 1e-3);
    EXPECT_NEAR(info.whiteBalance[1], 1.0, 1e-3);
    EXPECT_NEAR(info.whiteBalance[2], 1.0 / 0.75, 1e-3);
    EXPECT_EQ(info.whiteBalance[3], 1.0);  // no fourth colour: 0 stored as 1
    // The file's colour matrix (camera from XYZ), each row up to a scale.
    for (int row = 0; row < 3; ++row) {
        const double scale = info.camToXyz[row * 3 + row] / content.colorMatrix[row * 3 + row];
        for (int col = 0; col < 3; ++col) {
            EXPECT_NEAR(info.camToXyz[row * 3 + col], content.colorMatrix[row * 3 + col] * scale, 2e-3)
                << row << "," << col;
        }
    }
    std::tm shot{};
    shot.tm_year = 124;
    shot.tm_mon = 4;
    shot.tm_mday = 1;
    shot.tm_hour = 10;
    shot.tm_min = 20;
    shot.tm_sec = 30;
    shot.tm_isdst = -1;
    EXPECT_EQ(info.captureTime, int64_t(std::mktime(&shot)));
}

TEST_F(LibRawBridgeTest, PortraitIsTurnedWithItsSizes) {
    dng_test::DngContent content = raw_test::GreyRampDng(64, 48, raw_test::Preview::Bitmap);
    content.orientation = 6;
    const std::string path = dir_.File("portrait.dng");
    ASSERT_TRUE(raw_test::WriteDng(path, content));
    CImageDataInfo image;
    RAW_INFO info;
    ASSERT_TRUE(LibRawDecodeImage(Wide(path).c_str(), image, info));
    EXPECT_EQ(image.width, 48);
    EXPECT_EQ(image.height, 64);
    EXPECT_EQ(info.rawWidth, 48);
    EXPECT_EQ(info.rawHeight, 64);
    EXPECT_EQ(info.imageWidth, 48);
    EXPECT_EQ(info.imageHeight, 64);
    EXPECT_EQ(info.previewWidth, 24);
    EXPECT_EQ(info.previewHeight, 32);

    RAW_INFO base;
    ASSERT_TRUE(LibRawBaseInfo(Wide(path).c_str(), base));
    EXPECT_EQ(base.imageWidth, 48);
    EXPECT_EQ(base.imageHeight, 64);
    EXPECT_EQ(base.previewWidth, 24);
}

// The saturation level LibRaw scales to: from the camera table when the camera is
// listed with a white level above its black level, else 97 % of a standard maximum.
TEST_F(LibRawBridgeTest, SaturationLevelTable) {
    struct Case {
        const char* name;
        int black, white;
        bool listed;
        int listedWhite;
        double saturation;
    } cases[] = {
        {"unlisted 12-bit", 256, 4095, false, 0, 3716},
        {"unlisted 14-bit", 512, 16383, false, 0, 15380},  // 15379.51 rounded
        {"unlisted odd maximum", 512, 15000, false, 0, 15000 - 512},
        {"listed white level", 2048, 16383, true, 12277, 10229},
        {"listed without white level", 512, 16383, true, -1, 16383 - 512},
        {"listed white below black", 2048, 16383, true, 1000, 16383 - 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IFConfigs configs;
        configs.SetDefaults();
        if (c.listed) configs.cameras["Lumivue Test Bayer"].whiteLevel = c.listedWhite;
        SetCameraConfigs(&configs);

        dng_test::DngContent content;
        content.width = 32;
        content.height = 32;
        content.black = c.black;
        content.white = c.white;
        content.asShotNeutral[0] = content.asShotNeutral[1] = content.asShotNeutral[2] = 1.0;
        content.cfa.assign(32 * 32, uint16_t(c.black + 1000));
        const std::string path = dir_.File("flat.dng");
        ASSERT_TRUE(raw_test::WriteDng(path, content));
        CImageDataInfo image;
        RAW_INFO info;
        ASSERT_TRUE(LibRawDecodeImage(Wide(path).c_str(), image, info));
        EXPECT_NEAR(Pixel(image, 16, 16)[1], 1000 * 65535.0 / c.saturation, 2);
        SetCameraConfigs(nullptr);
    }
}

// A LibRaw object with a processed image of its own making, for the white-balance step.
class ProcessedImage {
public:
    ProcessedImage(int width, int height, int colors, const float preMul[4]) {
        auto& d = raw_.imgdata;
        d.sizes.iwidth = ushort(width);
        d.sizes.iheight = ushort(height);
        d.idata.colors = colors;
        for (int c = 0; c < 4; ++c) d.color.pre_mul[c] = preMul[c];
        // LibRaw frees its image with free().
        d.image = static_cast<ushort(*)[4]>(calloc(size_t(width) * height, sizeof(*d.image)));
    }
    ushort* At(int i) { return raw_.imgdata.image[i]; }
    LibRawEx& Raw() { return raw_; }

private:
    LibRawEx raw_;
};

TEST(UndoPreMulTest, TakesTheWhiteBalanceOut) {
    struct Case {
        const char* name;
        float preMul[4];
        int colors;
        ushort in[4];
        ushort out[4];
    } cases[] = {
        {"factors 1, 2, 4/3", {1.0f, 0.5f, 0.75f, 0}, 3, {1000, 40000, 30000, 777}, {1000, 65535, 40000, 777}},
        {"halves go to even", {1.0f, 0.8f, 0.8f, 0}, 3, {5, 2, 6, 0}, {5, 2, 8, 0}},
        {"a zero multiplier skips the step", {1.0f, 0.0f, 0.75f, 0}, 3, {1000, 40000, 30000, 5}, {1000, 40000, 30000, 5}},
        {"four colours", {2.0f, 1.0f, 1.0f, 0.5f}, 4, {100, 100, 100, 100}, {100, 200, 200, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Several rows so that the parallel loop runs; every pixel the same.
        ProcessedImage image(7, 5, c.colors, c.preMul);
        for (int i = 0; i < 35; ++i) std::copy(c.in, c.in + 4, image.At(i));
        image.Raw().undoPreMul();
        for (int i = 0; i < 35; ++i) {
            for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(image.At(i)[ch], c.out[ch]) << i << " " << ch;
        }
    }
}

// The one-pass copy gives the bits of taking the white balance out and then LibRaw's
// own copy, for every turn of the image, with LibRaw's output curve where it is not
// the identity, and with no white balance to take out; an output it does not cover
// (an automatic white point) is refused with nothing written.
TEST_F(LibRawBridgeTest, OnePassCopyGivesTheBitsOfUndoThenCopy) {
    struct Case {
        const char* name;
        int orientation, highlight, noAutoBright;
        float gamma0, gamma1, bright, preMul1;
        bool covered;
        int width = 64;
        float preMul0 = 0.0f;
    } cases[] = {
        {"as decoded", 1, 1, 1, 1.0f, 1.0f, 1.0f, 0.0f, true},
        {"turned right", 6, 1, 1, 1.0f, 1.0f, 1.0f, 0.0f, true},
        {"turned left", 8, 1, 1, 1.0f, 1.0f, 1.0f, 0.0f, true},
        {"upside down", 3, 1, 1, 1.0f, 1.0f, 1.0f, 0.0f, true},
        {"a gamma curve and brightness", 1, 0, 1, 0.45f, 4.5f, 1.7f, 0.0f, true},
        {"no white balance to take out", 6, 1, 1, 1.0f, 1.0f, 1.0f, 1e-13f, true},
        {"automatic white point", 1, 0, 0, 1.0f, 1.0f, 1.0f, 0.0f, false},
        {"rows of whole groups of four and a part", 1, 1, 1, 1.0f, 1.0f, 1.0f, 0.0f, true, 67},
        {"a factor past the float range", 1, 1, 1, 1.0f, 1.0f, 1.0f, 1e-11f, true, 64, 1e30f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dng_test::DngContent content = raw_test::GreyRampDng(c.width, 48, raw_test::Preview::Bitmap);
        content.orientation = c.orientation;
        const std::string path = dir_.File("copy.dng");
        ASSERT_TRUE(raw_test::WriteDng(path, content));
        CImageDataInfo images[2];
        for (int way = 0; way < 2; ++way) {
            LibRawEx raw;
            ASSERT_EQ(raw.open_file(path.c_str()), LIBRAW_SUCCESS);
            ASSERT_EQ(raw.unpack(), LIBRAW_SUCCESS);
            libraw_output_params_t& params = raw.imgdata.params;
            params.use_camera_wb = 1;
            params.highlight = c.highlight;
            params.no_auto_bright = c.noAutoBright;
            params.gamm[0] = c.gamma0;
            params.gamm[1] = c.gamma1;
            params.bright = c.bright;
            params.output_bps = 16;
            params.output_color = 0;
            ASSERT_EQ(raw.dcraw_process(), LIBRAW_SUCCESS);
            if (c.preMul1 > 0.0f) raw.imgdata.color.pre_mul[1] = c.preMul1;
            if (c.preMul0 > 0.0f) {
                // Green's factor is infinite: samples of 0 give a product that is not a number.
                raw.imgdata.color.pre_mul[0] = c.preMul0;
                const size_t pixels = size_t(raw.imgdata.sizes.iwidth) * raw.imgdata.sizes.iheight;
                for (size_t k = 0; k < pixels; k += 5) raw.imgdata.image[k][1] = 0;
            }
            int width = 0, height = 0, colors = 0, bps = 0;
            raw.get_mem_image_format(&width, &height, &colors, &bps);
            CImageDataInfo& image = images[way];
            ASSERT_TRUE(image.Create(width, height, colors, 2));
            std::fill_n(image.GetPixels(), size_t(image.stride) * height, uint8_t(0xA5));
            if (way == 0) {
                raw.undoPreMul();
                ASSERT_EQ(raw.copy_mem_image(image.GetPixels(), image.stride, 0), LIBRAW_SUCCESS);
            } else {
                ASSERT_EQ(raw.copyWithoutPreMul(image.GetPixels(), image.stride), c.covered);
            }
        }
        const CImageDataInfo &reference = images[0], &copied = images[1];
        ASSERT_EQ(copied.width, reference.width);
        const size_t row = size_t(reference.width) * reference.channels * 2;
        for (int y = 0; y < reference.height; ++y) {
            const uint8_t* expected = reference.GetPixelPtr(0, y);
            if (!c.covered) {
                ASSERT_TRUE(std::all_of(copied.GetPixelPtr(0, y), copied.GetPixelPtr(0, y) + row,
                                        [](uint8_t b) { return b == 0xA5; }))
                    << "row " << y << " was written";
                continue;
            }
            ASSERT_EQ(std::memcmp(copied.GetPixelPtr(0, y), expected, row), 0) << "row " << y;
        }
    }
}

// LibRaw's histogram and loops, which only subclasses see.
template <class Base>
struct Probe : Base {
    Probe() { SilenceLibRaw(*this); }
    std::vector<int> Histogram() const {
        const int* h = &this->libraw_internal_data.output_data.histogram[0][0];
        return std::vector<int>(h, h + 4 * LIBRAW_HISTOGRAM_SIZE);
    }
    void ScaleColors(float scale[4]) { this->scale_colors_loop(scale); }
};

// The loops that run on the row executor leave LibRaw's processed image and histogram
// bit for bit as LibRaw's own serial loops do: the whole processing of a noisy scene
// with clipped highlights, large enough for many bands, with the file's black level
// and one of LibRaw's own, with four colours (mixed greens), turned, and at half size.
TEST_F(LibRawBridgeTest, ParallelLoopsGiveLibRawsOwnBits) {
    struct Case {
        const char* name;
        int userBlack;  // LibRaw's own setting: -1 keeps the file's
        int fourColor, halfSize, orientation;
    } cases[] = {
        {"the file's black level", -1, 0, 0, 1},
        {"a black level of its own", 300, 0, 0, 6},
        {"no black level", 0, 0, 0, 1},
        {"four colours", -1, 1, 0, 1},
        {"half size", -1, 0, 1, 3},
    };
    dng_test::DngContent content;
    content.width = 400;
    content.height = 330;
    uint32_t seed = 11;
    content.cfa = dng_test::Mosaic(content, [&](int x, int y, int c) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = ((seed >> 8) & 0xFFFF) / 65535.0 * 0.2;
        return y < 60 ? 1.2 : (0.05 + 0.8 * x / content.width) * content.asShotNeutral[c] + noise * (c + 1) / 3;
    });
    const std::string path = dir_.File("noisy.dng");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        content.orientation = c.orientation;
        ASSERT_TRUE(raw_test::WriteDng(path, content));
        Probe<LibRaw> serial;
        Probe<LibRawEx> parallel;
        LibRaw* both[2] = {&serial, &parallel};
        for (LibRaw* raw : both) {
            ASSERT_EQ(raw->open_file(path.c_str()), LIBRAW_SUCCESS);
            ASSERT_EQ(raw->unpack(), LIBRAW_SUCCESS);
            libraw_output_params_t& params = raw->imgdata.params;
            params.use_camera_wb = 1;
            params.highlight = 1;
            params.no_auto_bright = 1;
            params.output_bps = 16;
            params.output_color = 0;
            params.gamm[0] = params.gamm[1] = 1.0;
            params.user_qual = 11;
            params.user_black = c.userBlack;
            params.four_color_rgb = c.fourColor;
            params.half_size = c.halfSize;
            ASSERT_EQ(raw->dcraw_process(), LIBRAW_SUCCESS);
        }
        EXPECT_FALSE(parallel.incomplete());
        const libraw_image_sizes_t& sizes = serial.imgdata.sizes;
        ASSERT_EQ(parallel.imgdata.sizes.iwidth, sizes.iwidth);
        ASSERT_EQ(parallel.imgdata.sizes.iheight, sizes.iheight);
        ASSERT_GT(sizes.iheight, 16 * 8);
        const size_t bytes = size_t(sizes.iwidth) * sizes.iheight * sizeof(*serial.imgdata.image);
        EXPECT_EQ(std::memcmp(parallel.imgdata.image, serial.imgdata.image, bytes), 0);
        EXPECT_EQ(parallel.Histogram(), serial.Histogram());
    }
}

// LibRaw takes the black level off before its white-balance loop for these files; the
// loop's own black level step, run on hand-made samples: zeros stay, samples below the
// black level go to 0, products past full scale to 65535, fractions are cut.
TEST(ScaleColorsLoopTest, BlackLevelStepGivesLibRawsOwnBits) {
    const unsigned black[2][4] = {{0, 0, 0, 0}, {512, 300, 0, 7}};
    float scale[4] = {2.25f, 1.0f, 1.7f, 3.1f};
    for (const auto& levels : black) {
        SCOPED_TRACE(levels[0]);
        Probe<LibRaw> serial;
        Probe<LibRawEx> parallel;
        std::vector<ushort> expected;
        for (LibRaw* raw : {static_cast<LibRaw*>(&serial), static_cast<LibRaw*>(&parallel)}) {
            auto& d = raw->imgdata;
            d.sizes.iwidth = 37;
            d.sizes.iheight = 160;
            std::copy(levels, levels + 4, d.color.cblack);
            d.image = static_cast<ushort(*)[4]>(calloc(size_t(37) * 160, sizeof(*d.image)));
            uint32_t seed = 5;
            for (size_t i = 0; i < size_t(37) * 160 * 4; ++i) {
                seed = seed * 1664525u + 1013904223u;
                d.image[0][i] = i % 11 == 0 ? 0 : ushort(seed >> 16);
            }
        }
        serial.ScaleColors(scale);
        parallel.ScaleColors(scale);
        EXPECT_FALSE(parallel.incomplete());
        EXPECT_EQ(std::memcmp(parallel.imgdata.image, serial.imgdata.image, size_t(37) * 160 * 8), 0);
    }

    // Where LibRaw's own sums are undefined: a product past the range of int is full
    // scale, a black level past it or a multiplier that is not a number gives 0; a sample
    // at or below the black level stays 0.
    Probe<LibRawEx> raw;
    auto& d = raw.imgdata;
    d.sizes.iwidth = 2;
    d.sizes.iheight = 1;
    d.color.cblack[0] = d.color.cblack[1] = 100;
    d.color.cblack[2] = 0x80000000u;
    d.image = static_cast<ushort(*)[4]>(calloc(2, sizeof(*d.image)));
    const ushort in[2][4] = {{4000, 100, 0, 1}, {90, 65535, 7, 0}};
    std::memcpy(d.image, in, sizeof in);
    float huge[4] = {1e7f, 1e7f, 1e7f, std::nanf("")};
    raw.ScaleColors(huge);
    const ushort out[2][4] = {{65535, 0, 0, 0}, {0, 65535, 0, 0}};
    EXPECT_EQ(std::memcmp(d.image, out, sizeof out), 0);
}

// The white-balance step many pixels at a time gives the one-sample step's bits at its
// edges: zeros, samples at and around the black level, products at 1, just below full
// scale, past it and not a number, and rows that end amid a group.
TEST(ScaleColorsLoopTest, WideStepGivesTheBitsOfTheOneSampleStep) {
    using namespace ImageProcess;
    if (!HasCpuFeature(CPU_FEATURE_AVX2)) GTEST_SKIP() << "no AVX2";
    const unsigned black[4] = {100, 0, 65535, 7};
    float scales[][4] = {{1e7f, 0.5f, 1.0f, std::nanf("")},
                         {1.0f, 65535.0f / 65536.0f, 1.0f, 1.0f / 3.0f},
                         {2.25f, 1.0f, 1.7f, 3.1f}};
    const ushort samples[] = {0, 1, 99, 100, 101, 102, 7, 8, 65534, 65535, 32768, 200, 40000, 65535, 2};
    for (float* scale : scales) {
        SCOPED_TRACE(scale[0]);
        std::vector<ushort> results[2];
        for (int way = 0; way < 2; ++way) {
            if (way == 0) SetCpuFeatureOverride(GetProbedCpuFeatures() & ~CPU_FEATURE_AVX2);
            Probe<LibRawEx> raw;
            auto& d = raw.imgdata;
            d.sizes.iwidth = 13;
            d.sizes.iheight = 40;
            std::copy(black, black + 4, d.color.cblack);
            const size_t count = size_t(13) * 40 * 4;
            d.image = static_cast<ushort(*)[4]>(calloc(count / 4, sizeof(*d.image)));
            for (size_t i = 0; i < count; ++i) d.image[0][i] = samples[(i * 7 + i / 4) % std::size(samples)];
            raw.ScaleColors(scale);
            ClearCpuFeatureOverride();
            EXPECT_FALSE(raw.incomplete());
            results[way].assign(d.image[0], d.image[0] + count);
        }
        EXPECT_EQ(results[1], results[0]);
    }
}

TEST_F(LibRawBridgeTest, BitmapPreviewBecomesPpm) {
    const dng_test::DngContent content = raw_test::GreyRampDng(64, 48, raw_test::Preview::Bitmap);
    const std::string path = dir_.File("bitmap.dng");
    ASSERT_TRUE(raw_test::WriteDng(path, content));
    std::wstring preview = L"unchanged";
    ASSERT_TRUE(LibRawExtractPreview(preview, Wide(path).c_str()));
    ASSERT_EQ(preview.substr(preview.size() - 4), L".ppm");
    CImageDataInfo image;
    ASSERT_EQ(ReadPpmFile(preview.c_str(), image), 0);
    ASSERT_EQ(image.width, 32);
    ASSERT_EQ(image.height, 24);
    for (int y = 0; y < 24; y += 7) {
        for (int x = 0; x < 32; x += 5) {
            const unsigned char* p = image.GetPixelPtr(x, y);
            const uint8_t* rgb = &content.preview.rgb[(size_t(y) * 32 + x) * 3];
            EXPECT_EQ(p[2], rgb[0]);
            EXPECT_EQ(p[1], rgb[1]);
            EXPECT_EQ(p[0], rgb[2]);
        }
    }
}

TEST_F(LibRawBridgeTest, JpegPreviewKeepsItsStream) {
    const dng_test::DngContent content = raw_test::GreyRampDng(64, 48, raw_test::Preview::Jpeg);
    const std::string path = dir_.File("jpeg.dng");
    ASSERT_TRUE(raw_test::WriteDng(path, content));
    std::wstring preview;
    ASSERT_TRUE(LibRawExtractPreview(preview, Wide(path).c_str()));
    ASSERT_EQ(preview.substr(preview.size() - 4), L".jpg");
    std::string bytes;
    std::string preview8;
    WideToUtf8(preview, preview8);
    ASSERT_TRUE(platform::ReadWholeFile(preview8, bytes));
    // LibRaw puts a small EXIF block of its own after the start marker; the embedded
    // stream follows unchanged.
    const std::string embedded(content.preview.jpeg.begin() + 2, content.preview.jpeg.end());
    ASSERT_GT(bytes.size(), embedded.size());
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(bytes.substr(bytes.size() - embedded.size()), embedded);
}

TEST_F(LibRawBridgeTest, NoPreviewGivesHalfSizeDevelopment) {
    const dng_test::DngContent content = raw_test::GreyRampDng(64, 48, raw_test::Preview::None);
    const std::string path = dir_.File("bare.dng");
    ASSERT_TRUE(raw_test::WriteDng(path, content));
    std::wstring preview;
    ASSERT_TRUE(LibRawExtractPreview(preview, Wide(path).c_str()));
    ASSERT_EQ(preview.substr(preview.size() - 4), L".tif");
    std::string preview8;
    WideToUtf8(preview, preview8);
    TIFF* tiff = TIFFOpen(preview8.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFClose(tiff);
    EXPECT_EQ(width, 32u);
    EXPECT_EQ(height, 24u);
    EXPECT_EQ(TempFileCount(), 1u);  // only the preview: no stray file of the failed step
}

// An Adobe RGB camera file's JPEG preview is reported as Adobe RGB, told from the raw
// file's own EXIF, without an ExifTool run (thumbnails of a whole folder come this way).
TEST_F(LibRawBridgeTest, AdobeRgbPreviewIsToldWithoutExifTool) {
    struct Case {
        const char* name;
        int colorSpace;
        const char* interop;
        bool adobe;
    } cases[] = {
        {"Adobe RGB", 2, "", true},
        {"uncalibrated, R03", 65535, "R03", true},
        {"uncalibrated, R98", 65535, "R98", false},
        {"sRGB", 1, "R98", false},
    };
    // A tool that leaves a mark when anything starts it.
    const std::string mark = dir_.File("exiftool-ran"), tool = dir_.File("exiftool-spy");
    ASSERT_TRUE(decoder_test::WriteBytes(tool, "#!/bin/sh\ntouch '" + mark + "'\nexec exiftool \"$@\"\n"));
    chmod(tool.c_str(), 0755);
    ExifTool::Shutdown();
    ExifToolSettings spy;
    spy.tool = tool;
    ExifTool::UseSettings(spy);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dng_test::DngContent content = raw_test::GreyRampDng(64, 48, raw_test::Preview::Jpeg);
        content.colorSpace = c.colorSpace;
        content.interopIndex = c.interop;
        const std::string path = dir_.File("colour.dng");
        ASSERT_TRUE(raw_test::WriteDng(path, content));
        std::wstring preview;
        bool adobe = !c.adobe;
        ASSERT_TRUE(LibRawExtractPreview(preview, Wide(path).c_str(), &adobe));
        EXPECT_EQ(adobe, c.adobe);
        std::filesystem::remove(preview);
    }
    ExifTool::Shutdown();
    ExifTool::UseSettings(ExifToolSettings());
    EXPECT_FALSE(std::filesystem::exists(mark));
}

TEST_F(LibRawBridgeTest, FailuresLeaveNothingBehind) {
    const std::string notRaw = dir_.File("text.dng");
    ASSERT_TRUE(decoder_test::WriteBytes(notRaw, "this is no raw file at all"));
    std::wstring out = L"unchanged";
    CImageDataInfo image;
    RAW_INFO info;
    EXPECT_FALSE(LibRawDecodeImage(Wide(notRaw).c_str(), image, info));
    EXPECT_FALSE(LibRawDecodeImage(Wide(dir_.File("missing.dng")).c_str(), image, info));
    EXPECT_FALSE(LibRawDecodeImage(nullptr, image, info));
    EXPECT_FALSE(LibRawExtractPreview(out, Wide(notRaw).c_str()));
    EXPECT_FALSE(LibRawExtractPreview(out, nullptr));
    EXPECT_FALSE(LibRawBaseInfo(Wide(notRaw).c_str(), info));
    EXPECT_FALSE(LibRawBaseInfo(nullptr, info));
    EXPECT_EQ(out, L"unchanged");
    EXPECT_EQ(TempFileCount(), 0u);

    // Without a temporary folder there is nowhere to put the preview.
    const std::string path = dir_.File("ok.dng");
    ASSERT_TRUE(raw_test::WriteDng(path, raw_test::GreyRampDng(32, 32, raw_test::Preview::Bitmap)));
    SetTempFolder(nullptr);
    EXPECT_FALSE(LibRawExtractPreview(out, Wide(path).c_str()));
    EXPECT_EQ(out, L"unchanged");
}

}  // namespace
