// A generated camera raw file (DNG with a known Bayer pattern, white balance, colour
// matrix and embedded preview) opened with the default raw look: decoded by LibRaw,
// converted to the working image, tone-mapped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "develop/raw_conversion.h"
#include "develop/raw_tone_data.h"
#include "develop/raw_tone_kernels.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "develop_test_env.h"
#include "develop_test_util.h"
#include "imagefile/image_file.h"
#include "imagefile/library_settings.h"
#include "imagefile/tests/raw_test_util.h"

using develop_test::Pixel16;
using develop_test::Pixel8;
using namespace ImageFile;

namespace {

constexpr int kWidth = 384, kHeight = 256;

// The scene as linear sRGB (white balanced): a top row of patches (six greys, then
// red, green, blue, skin, sky blue, yellow) over a bright neutral sky that runs from
// 0.3 to 1.6 of the sensor's full scale left to right, so that green clips first.
struct Scene {
    static constexpr double kGrey[6] = {0.02, 0.04, 0.08, 0.16, 0.32, 0.5};
    static constexpr double kColour[6][3] = {{0.4, 0.05, 0.04}, {0.06, 0.3, 0.06}, {0.04, 0.06, 0.35},
                                             {0.42, 0.26, 0.2}, {0.12, 0.22, 0.45}, {0.5, 0.42, 0.05}};
    static int Patch(int x, int y) {  // 0-11, or -1 in the sky and the gaps
        if (y < 16 || y >= 112 || x < 8) return -1;
        const int column = (x - 8) / 31, inX = (x - 8) % 31;
        if (column >= 12 || inX >= 27) return -1;
        return column;
    }
    static void Rgb(int x, int y, double out[3]) {
        const int patch = Patch(x, y);
        if (patch >= 0 && patch < 6) {
            out[0] = out[1] = out[2] = kGrey[patch] * 0.5;
        } else if (patch >= 6) {
            for (int c = 0; c < 3; ++c) out[c] = kColour[patch - 6][c] * 0.5;
        } else if (y < 128) {
            out[0] = out[1] = out[2] = 0.03;
        } else {
            out[0] = out[1] = out[2] = 0.3 + 1.3 * x / (kWidth - 1);
        }
    }
};

// The scene as the camera records it (each channel times its response to white), with
// the camera's preview when asked for: the scene two stops brighter, with a soft
// shoulder, sRGB.
dng_test::DngContent SceneDng(int orientation, bool preview) {
    dng_test::DngContent content;
    content.width = kWidth;
    content.height = kHeight;
    content.cfa = dng_test::Mosaic(content, [&](int x, int y, int c) {
        double rgb[3];
        Scene::Rgb(x, y, rgb);
        return rgb[c] * content.asShotNeutral[c];
    });
    content.orientation = orientation;
    if (!preview) return content;
    content.preview.width = kWidth / 2;
    content.preview.height = kHeight / 2;
    for (int y = 0; y < content.preview.height; ++y) {
        for (int x = 0; x < content.preview.width; ++x) {
            double rgb[3];
            Scene::Rgb(x * 2, y * 2, rgb);
            for (int c = 0; c < 3; ++c) {
                const double v = rgb[c] * 4;
                const double shown = std::min(1.0, v / (1 + v * 0.6) * 1.6);
                content.preview.rgb.push_back(uint8_t(std::nearbyint(ImageProcess::SrgbEncode(shown) * 255)));
            }
        }
    }
    return content;
}

// LibRaw's decode of the file at `path`, then the raw conversion into `working`, its
// exposure matched to the file's preview or (`withPreview` false) to none.
void DecodeAndConvert(const std::string& path, bool withPreview, CImageDataInfo& working, RAW_TONE_DATA& tone) {
    IMAGE_FILE_DATA record;
    CImageDataInfo raw;
    ASSERT_EQ(IMAGE_FILE_DATA::LoadRawFile(record, raw, decoder_test::Wide(path).c_str()), ERR_NONE);
    RAW_COLOR_INFO color;
    std::copy(record.wbMultipliers, record.wbMultipliers + 4, color.multipliers);
    std::copy(record.camToXyz, record.camToXyz + 12, color.camera);
    const CImageDataInfo noPreview;
    const ImageProcess::ColorProfile::Profile noProfile;
    ASSERT_TRUE(ImageProcess::ConvertRawToWorkingImage(working, tone, raw, color,
                                                       withPreview ? record.preview : noPreview,
                                                       withPreview ? record.previewProfile : noProfile, nullptr));
}

class RawDevelopmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        raw_test::LimitLibRawThreads();
        SetTempFolder(decoder_test::Wide(temp_.Path()).c_str());
    }
    void TearDown() override { SetTempFolder(nullptr); }
    decoder_test::TempDir temp_, dir_;
};

// The developed photo: neutral patches neutral, the clipped sky rebuilt without a
// magenta cast, and brightness close to the camera's own preview.
TEST_F(RawDevelopmentTest, GeneratedDngDevelopsLikeItsPreview) {
    const dng_test::DngContent content = SceneDng(1, true);
    const std::string path = dir_.File("scene.dng");
    ASSERT_TRUE(raw_test::WriteDng(path, content));

    IMAGE_FILE_DATA record;
    CImageDataInfo developed;
    ASSERT_EQ(IMAGE_FILE_DATA::LoadRawImage(record, developed, decoder_test::Wide(path).c_str()), ERR_NONE);
    ASSERT_EQ(developed.width, kWidth);
    ASSERT_EQ(developed.height, kHeight);
    ASSERT_EQ(developed.bytes_per_channel, 2);
    {
        // The developed image is in CameraRGB (ROMM primaries, sRGB curve): shown in sRGB.
        CImageDataInfo shown(kWidth, kHeight, 3, 2, IMAGE_STORAGE_BUFFER);
        namespace cp = ImageProcess::ColorProfile;
        ASSERT_TRUE(cp::ConvertImage(shown, developed, 0, 0,
                                     cp::GetTransformSet(*cp::GetCameraRgbProfile(),
                                                         cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_SRGB)),
                                     nullptr));
        developtest::Snapshot("raw_dng_developed", shown);
    }
    developtest::Snapshot("raw_dng_preview", record.preview, 2);

    // The mean of a patch's centre, red, green, blue in 0..1.
    auto mean = [&](const CImageDataInfo& image, int x0, int y0, int size, double out[3]) {
        out[0] = out[1] = out[2] = 0;
        for (int y = y0; y < y0 + size; ++y) {
            for (int x = x0; x < x0 + size; ++x) {
                for (int c = 0; c < 3; ++c) {
                    out[c] += image.bytes_per_channel == 2 ? Pixel16(image, x, y)[2 - c] / 65535.0
                                                           : Pixel8(image, x, y)[2 - c] / 255.0;
                }
            }
        }
        for (int c = 0; c < 3; ++c) out[c] /= size * size;
    };
    for (int patch = 0; patch < 6; ++patch) {
        SCOPED_TRACE(patch);
        const int x = 8 + patch * 31 + 8, y = 48;
        double out[3], shown[3];
        mean(developed, x, y, 10, out);
        EXPECT_NEAR(out[0], out[1], 0.015);
        EXPECT_NEAR(out[2], out[1], 0.015);
        mean(record.preview, x / 2, y / 2, 5, shown);
        // As bright as the camera showed it, within what two different tone curves allow
        // (the filmic toe keeps the darkest patch darker).
        if (patch > 0) {
            EXPECT_NEAR(out[1], shown[1], 0.12);
        }
    }
    // Without the preview the exposure only undoes the white balance's headroom: the same
    // grey comes out far darker than the camera showed it.
    {
        CImageDataInfo working;
        RAW_TONE_DATA tone;
        ASSERT_NO_FATAL_FAILURE(DecodeAndConvert(path, false, working, tone));
        ImageProcess::TONE_LUT_PAIR tables{tone.tone_lut_f->data, tone.display_lut->data};
        ASSERT_TRUE(ImageProcess::ParallelRowsPair(ImageProcess::ApplyToneLutRows, true, working, working, 0, 0,
                                                   &tables, nullptr, 0, 0, nullptr));
        double out[3], shown[3];
        mean(working, 8 + 2 * 31 + 8, 48, 10, out);
        mean(record.preview, (8 + 2 * 31 + 8) / 2, 24, 5, shown);
        EXPECT_GT(shown[1] - out[1], 0.15);
    }
    // The sky: where green clipped, it is rebuilt, never left below red and blue.
    for (int x = 0; x < kWidth; x += 8) {
        double out[3];
        mean(developed, std::min(x, kWidth - 8), 200, 8, out);
        EXPECT_GT(out[1], std::min(out[0], out[2]) - 0.015) << x;
    }
}

// The whole open gives the bits of its steps taken one after the other with the plain
// per-pixel tone map: LibRaw's decode, the conversion into an image of its own, then
// each row through the scalar kernel that works out every channel's encoding.
TEST_F(RawDevelopmentTest, OpenGivesTheBitsOfItsStepsOneByOne) {
    const struct {
        int orientation;
        bool preview;
    } cases[] = {{1, true}, {6, true}, {3, false}, {8, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "orientation " << c.orientation << (c.preview ? "" : ", no preview"));
        const std::string path = dir_.File("case.dng");
        ASSERT_TRUE(raw_test::WriteDng(path, SceneDng(c.orientation, c.preview)));
        IMAGE_FILE_DATA record;
        CImageDataInfo developed;
        ASSERT_EQ(IMAGE_FILE_DATA::LoadRawImage(record, developed, decoder_test::Wide(path).c_str()), ERR_NONE);

        CImageDataInfo expected;
        RAW_TONE_DATA tone;
        ASSERT_NO_FATAL_FAILURE(DecodeAndConvert(path, true, expected, tone));
        for (int y = 0; y < expected.height; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(expected.GetPixelPtr(0, y));
            ImageProcess::ToneMapRowReference(row, 3, row, 3, expected.width, tone.tone_lut_f->data,
                                              tone.display_lut->data, nullptr);
        }
        ASSERT_EQ(developed.width, expected.width);
        ASSERT_EQ(developed.height, expected.height);
        ASSERT_EQ(developed.channels, 3);
        int differing = 0;
        for (int y = 0; y < expected.height; ++y) {
            differing += std::memcmp(developed.GetPixelPtr(0, y), expected.GetPixelPtr(0, y),
                                     size_t(expected.width) * 6) != 0;
        }
        EXPECT_EQ(differing, 0) << "rows differ";
    }
}

}  // namespace
