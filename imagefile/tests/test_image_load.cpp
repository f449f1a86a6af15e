// Loading files into the image buffer and the record: every container and pixel
// layout, the eight EXIF orientations, the record's profile, resolution and
// metadata rules, the 8-bit load into a colour profile (grey profiles too), CIE
// L*a*b* TIFFs and the raw bridge's TIFF writer.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>

#include "imagefile/file_formats.h"
#include "imagefile/image_load.h"
#include "imagefile/metadata_read.h"
#include "imagefile/tests/image_file_fixture.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_profile.h"
#include "platform/imaging/codec.h"
#include "platform/imaging/metadata.h"

namespace {

using namespace ImageFile;
using fixture::MakePattern;
using fixture::PatternSample;
using fixture::Pixel;
namespace img = platform::imaging;

// The outcome of one load, kept together so that a test can check a refusal as well as a success.
// A code of 0 means success, and alpha is filled only when a separate plane was asked for.
struct Loaded {
    int code = 0;
    IMAGE_FILE_DATA record;
    CImageDataInfo image;
    CImageDataInfo alpha;
};

// Stores the result code instead of asserting it, because several tests expect an error. Without
// plane the loader gets a null alpha pointer, and the alpha of a four-channel file then stays in
// the image as its fourth channel.
void Load(const std::wstring& path, Loaded& out, bool plane = false, int order = CHANNEL_ORDER_BGR) {
    out.code = IMAGE_FILE_DATA::LoadWicImage(out.record, out.image, path.c_str(), order, plane ? &out.alpha : nullptr);
}

// Writes `source` with the platform encoder of `container` in `format`.
bool EncodeRaw(const std::string& path, const GUID& container, const GUID& format, int w, int h) {
    std::unique_ptr<img::BitmapEncoder> e;
    if (FAILED(img::BitmapEncoder::Create(container, &e)) || FAILED(e->Initialize(path, {})) ||
        FAILED(e->SetSize(w, h)))
        return false;
    // SetPixelFormat takes a pointer and may put another format in its place, so a copy goes in
    // and is compared afterwards. Without the comparison a substituted format would still give a
    // file, but not of the layout under test.
    GUID f = format;
    if (FAILED(e->SetPixelFormat(&f)) || !(f == format)) return false;
    const img::PixelFormatInfo* info = img::FindPixelFormat(format);
    const uint32_t row = static_cast<uint32_t>(img::RowBytes(w, info->bits_per_pixel));
    std::vector<uint8_t> pixels(size_t(row) * h);
    // Sample size in bytes, 1 or 2 for the layouts used here. The inner loop walks samples rather
    // than pixels, so a row holds row / bytes of them.
    const unsigned bytes = info->bits_per_sample / 8;
    for (int y = 0; y < h; ++y)
        for (uint32_t i = 0; i < row / bytes; ++i) {
            // Splits the running sample index into pixel and channel: with 4 channels, i = 9 is
            // channel 1 of pixel 2. The channel counts in file order, so channel 0 is blue in a
            // BGR format and red in an RGB one.
            const int x = static_cast<int>(i / info->channels), c = static_cast<int>(i % info->channels);
            const uint16_t v = PatternSample(x, y, c, bytes);
            // Copies just the first one or two bytes of v. For 8-bit samples that is the low byte
            // only on a little-endian machine.
            std::memcpy(&pixels[size_t(y) * row + i * bytes], &v, bytes);
        }
    // Commit has to follow the pixels and is checked too, so true means that the whole file was
    // finished.
    return SUCCEEDED(e->WritePixels(h, row, pixels.data())) && SUCCEEDED(e->Commit());
}

class ImageLoadTest : public ::testing::Test {
protected:
    // Must stay declared before dir, which is a reference to the folder this member holds. Members
    // are initialised in the order of their declaration.
    fixture::LibraryTemp temp;
    const TempFolder& dir = temp.Folder();
};

TEST_F(ImageLoadTest, LosslessLayoutsLoadWithTheirSamples) {
    struct Case {
        const char* name;
        GUID container;
        GUID format;       // as written
        int channels, bytes;
        bool swapped;      // written red first: blue-first buffer has channels 0 and 2 exchanged
    };
    const Case cases[] = {
        {"png bgr", GUID_ContainerFormatPng, img::GUID_WICPixelFormat24bppBGR, 3, 1, false},
        {"png rgb 16", GUID_ContainerFormatPng, img::GUID_WICPixelFormat48bppRGB, 3, 2, true},
        {"png bgra", GUID_ContainerFormatPng, img::GUID_WICPixelFormat32bppBGRA, 4, 1, false},
        {"png rgba 16", GUID_ContainerFormatPng, img::GUID_WICPixelFormat64bppRGBA, 4, 2, true},
        {"tiff rgb", GUID_ContainerFormatTiff, img::GUID_WICPixelFormat24bppRGB, 3, 1, true},
        {"tiff rgb 16", GUID_ContainerFormatTiff, img::GUID_WICPixelFormat48bppRGB, 3, 2, true},
        {"tiff rgba", GUID_ContainerFormatTiff, img::GUID_WICPixelFormat32bppRGBA, 4, 1, true},
        {"bmp", GUID_ContainerFormatBmp, img::GUID_WICPixelFormat24bppBGR, 3, 1, false},
    };
    for (const Case& c : cases) {
        // The extension names none of the containers, so the format has to be recognised from the
        // content of the file.
        const std::string path = dir.Path(std::string(c.name) + ".img");
        ASSERT_TRUE(EncodeRaw(path, c.container, c.format, 7, 5)) << c.name;
        Loaded l;
        Load(dir.WidePath(std::string(c.name) + ".img"), l);
        ASSERT_EQ(l.code, 0) << c.name;
        EXPECT_TRUE(l.record.containerFormat == c.container) << c.name;
        EXPECT_EQ(l.image.channels, c.channels) << c.name;
        EXPECT_EQ(l.image.bytes_per_channel, c.bytes) << c.name;
        EXPECT_EQ(l.record.width, 7);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const std::vector<uint16_t> p = Pixel(l.image, x, y);
                for (int ch = 0; ch < c.channels; ++ch) {
                    // Gives the pattern channel expected at buffer channel ch. For a file written
                    // red first, buffer channel 0 (blue) holds pattern channel 2, channel 1 stays,
                    // and channel 2 holds pattern channel 0. Alpha, channel 3, is never exchanged.
                    const int from = c.swapped && ch < 3 ? 2 - ch : ch;
                    ASSERT_EQ(p[ch], PatternSample(x, y, from, c.bytes)) << c.name << " " << x << "," << y;
                }
            }
        // EncodeRaw sets no profile, so this name is what the record falls back to.
        EXPECT_STREQ(l.record.colorProfile.Name(), "sRGB IEC61966-2.1") << c.name;
    }
}

// Grey, float, palette and alpha layouts, which become colour buffers.
TEST_F(ImageLoadTest, GreyFloatPaletteAndAlphaLayouts) {
    // 16-bit grey TIFF: three equal 16-bit channels.
    ASSERT_TRUE(fixture::WriteTiff(dir.Path("g16.tif"), 5, 3, 1, 16, false, PHOTOMETRIC_MINISBLACK));
    Loaded g16;
    Load(dir.WidePath("g16.tif"), g16);
    ASSERT_EQ(g16.code, 0);
    EXPECT_EQ(g16.image.bytes_per_channel, 2);
    // Looks at the last pixel of the 5 x 3 picture, so an error in row length or sample size would
    // move other data here.
    EXPECT_EQ(Pixel(g16.image, 4, 2), std::vector<uint16_t>(3, PatternSample(4, 2, 0, 2)));

    // Float grey: value x 65535, nearest.
    ASSERT_TRUE(fixture::WriteTiff(dir.Path("gf.tif"), 5, 3, 1, 32, true, PHOTOMETRIC_MINISBLACK));
    Loaded gf;
    Load(dir.WidePath("gf.tif"), gf);
    ASSERT_EQ(gf.code, 0);
    EXPECT_EQ(Pixel(gf.image, 3, 1), std::vector<uint16_t>(3, PatternSample(3, 1, 0, 2)));

    // Float RGBA: four 16-bit channels, red and blue exchanged into blue first.
    ASSERT_TRUE(fixture::WriteTiff(dir.Path("rgbaf.tif"), 4, 2, 4, 32, true, PHOTOMETRIC_RGB));
    Loaded rf;
    Load(dir.WidePath("rgbaf.tif"), rf);
    ASSERT_EQ(rf.code, 0);
    EXPECT_EQ(Pixel(rf.image, 1, 1), (std::vector<uint16_t>{PatternSample(1, 1, 2, 2), PatternSample(1, 1, 1, 2),
                                                             PatternSample(1, 1, 0, 2), PatternSample(1, 1, 3, 2)}));

    // Palette with alpha, an index beyond the palette: opaque black.
    const std::vector<uint32_t> palette = {0x80FF0000u, 0xFF00FF00u, 0x000000FFu};
    // Entries are written as alpha, red, green, blue from the high byte down. Two bits per index
    // allow 0 to 3 while the palette has only three entries, so the pixel with index 3 points past
    // its end.
    ASSERT_TRUE(fixture::WritePalettePng(dir.Path("pal.png"), 4, 1, palette, {0, 1, 2, 3}, 2));
    Loaded pal;
    Load(dir.WidePath("pal.png"), pal);
    ASSERT_EQ(pal.code, 0);
    EXPECT_TRUE(pal.record.pixelFormat == img::GUID_WICPixelFormat2bppIndexed);
    // Entry 0x80FF0000 has alpha 0x80 and red 255, which reads blue first as 0, 0, 255, 0x80.
    EXPECT_EQ(Pixel(pal.image, 0, 0), (std::vector<uint16_t>{0, 0, 255, 0x80}));
    // A fully transparent entry keeps its blue of 255. This load does not clear or replace the
    // colour under zero alpha.
    EXPECT_EQ(Pixel(pal.image, 2, 0), (std::vector<uint16_t>{255, 0, 0, 0}));
    EXPECT_EQ(Pixel(pal.image, 3, 0), (std::vector<uint16_t>{0, 0, 0, 255}));

    // Grey with alpha (interlaced): colour plus alpha; with a plane, the alpha goes there.
    ASSERT_TRUE(fixture::WriteGreyAlphaPng(dir.Path("ga.png"), 9, 9));
    // The same file is loaded twice, so the only difference between the two results is whether an
    // alpha plane was passed.
    Loaded ga, gaPlane;
    Load(dir.WidePath("ga.png"), ga);
    Load(dir.WidePath("ga.png"), gaPlane, true);
    ASSERT_EQ(ga.code, 0);
    ASSERT_EQ(gaPlane.code, 0);
    // The expected alpha comes from pattern channel 3, although the file stores it as the second
    // sample of each pixel.
    const uint16_t grey = PatternSample(6, 5, 0, 1), a = PatternSample(6, 5, 3, 1);
    EXPECT_EQ(Pixel(ga.image, 6, 5), (std::vector<uint16_t>{grey, grey, grey, a}));
    EXPECT_EQ(gaPlane.image.channels, 3);
    ASSERT_EQ(gaPlane.alpha.channels, 1);
    // The braces matter: they make a vector of one element with the value a, where parentheses
    // would make a vector of a zeros.
    EXPECT_EQ(Pixel(gaPlane.alpha, 6, 5), std::vector<uint16_t>{a});

    // The alpha stays the fourth channel in red-first order too.
    ASSERT_TRUE(EncodeRaw(dir.Path("rgba.png"), GUID_ContainerFormatPng, img::GUID_WICPixelFormat32bppBGRA, 3, 2));
    Loaded red_first;
    Load(dir.WidePath("rgba.png"), red_first, false, CHANNEL_ORDER_RGB);
    ASSERT_EQ(red_first.code, 0);
    EXPECT_EQ(Pixel(red_first.image, 2, 1)[3], PatternSample(2, 1, 3, 1));
    // The file was written blue first, so its red is pattern channel 2, and red-first order has to
    // bring it to index 0.
    EXPECT_EQ(Pixel(red_first.image, 2, 1)[0], PatternSample(2, 1, 2, 1));
}

TEST_F(ImageLoadTest, UnsupportedLayoutsAndPages) {
    ASSERT_TRUE(fixture::WriteTiff(dir.Path("cmyk.tif"), 4, 4, 4, 8, false, PHOTOMETRIC_SEPARATED));
    ASSERT_TRUE(fixture::WriteCmykJpeg(dir.Path("cmyk.jpg"), 16, 16));
    ASSERT_TRUE(fixture::WriteTiff(dir.Path("rgbf.tif"), 4, 4, 3, 32, true, PHOTOMETRIC_RGB));
    // Float RGB with three channels is refused, while float RGBA with four loads in the test
    // above. The two must not be treated as one case.
    for (const char* name : {"cmyk.tif", "cmyk.jpg", "rgbf.tif"}) {
        Loaded l;
        Load(dir.WidePath(name), l);
        EXPECT_EQ(l.code, ERR_FORMAT_NOT_SUPPORTED) << name;
        // A refused load must leave no usable picture in the buffer, so that a caller cannot go on
        // with half-filled pixels.
        EXPECT_FALSE(l.image.IsValid(true)) << name;
    }
    // A file of three pages loads its first.
    ASSERT_TRUE(fixture::WriteTiff(dir.Path("pages.tif"), 6, 2, 3, 8, false, PHOTOMETRIC_RGB, 3));
    // Opens the decoder directly to prove that the file really has three pages. Without that check
    // the load below would also pass on a file with a single page.
    DECODER_SET d;
    GUID container{};
    ASSERT_EQ(OpenWicDecoder(dir.WidePath("pages.tif").c_str(), d, container), 0);
    EXPECT_EQ(d.decoder->FrameCount(), 3u);
    Loaded l;
    Load(dir.WidePath("pages.tif"), l);
    ASSERT_EQ(l.code, 0);
    EXPECT_EQ(l.image.width, 6);
}

// The stored pixel shown at (x, y) of a picture of orientation `o` stored w x h.
std::pair<int, int> StoredOf(int o, int x, int y, int w, int h) {
    // w and h are the sides as stored. For 5 to 8 the shown picture is h wide and w high, so x and
    // y change places. With a 6 x 4 picture of orientation 6, the shown corner (0, 0) comes from
    // stored (0, 3), the bottom left, and shown (3, 0) from stored (0, 0).
    switch (o) {
        case 2: return {w - 1 - x, y};
        case 3: return {w - 1 - x, h - 1 - y};
        case 4: return {x, h - 1 - y};
        case 5: return {y, x};
        case 6: return {y, h - 1 - x};
        case 7: return {w - 1 - y, h - 1 - x};
        case 8: return {w - 1 - y, x};
        default: return {x, y};
    }
}

TEST_F(ImageLoadTest, EightOrientationsComeUpright) {
    CImageDataInfo stored;
    // The sides differ, so a missing exchange of width and height shows up in the size alone.
    MakePattern(stored, 6, 4, 3, 1);
    for (int o = 1; o <= 8; ++o) {
        for (const GUID& container : {GUID_ContainerFormatTiff, GUID_ContainerFormatJpeg}) {
            const bool tiff = container == GUID_ContainerFormatTiff;
            METADATA_SET set;
            set.ifd0 = std::make_unique<METADATA_ITEMS<unsigned short>>();
            // 274 is the Orientation tag. It is a 16-bit unsigned value, so the type and the uiVal
            // member have to be set as a pair.
            set.ifd0->items[274].vt = VT_UI2;
            set.ifd0->items[274].uiVal = static_cast<uint16_t>(o);
            SAVE_OPTIONS opt;
            opt.container = container;
            opt.quality = 100;
            const std::wstring path = dir.WidePath(tiff ? "o.tif" : "o.jpg");
            ASSERT_EQ(fixture::Save(stored, path, opt, set), 0);
            Loaded l;
            Load(path, l);
            ASSERT_EQ(l.code, 0) << o;
            // Orientations 5 to 8 include a quarter turn, so a stored 6 x 4 has to load as 4 x 6.
            const bool turned = o >= 5;
            ASSERT_EQ(l.image.width, turned ? 4 : 6) << o;
            ASSERT_EQ(l.record.width, l.image.width);
            ASSERT_TRUE(l.record.metadata.ifd0);
            // The pixels have already been turned, so the tag must read 1. If it kept the old
            // value, anything that saved or showed the picture with this metadata would turn it a
            // second time.
            EXPECT_EQ(l.record.metadata.ifd0->items.at(274).uiVal, 1) << o;
            if (!tiff) continue;  // JPEG: the size and the tag; the pixels are lossy
            for (int y = 0; y < l.image.height; ++y)
                for (int x = 0; x < l.image.width; ++x) {
                    // Walks the upright picture and looks back into the stored one, so each loaded
                    // pixel is checked once and none can be missed.
                    const auto [sx, sy] = StoredOf(o, x, y, 6, 4);
                    ASSERT_EQ(Pixel(l.image, x, y), Pixel(stored, sx, sy)) << o << " at " << x << "," << y;
                }
        }
    }
}

// A JPEG asked for at most half of each side is decoded at the largest DCT reduction that
// still covers what was asked, upright, with the file's size and resolution in the record;
// more than half, or a TIFF, decode whole.
TEST_F(ImageLoadTest, ReducedDecodeCoversWhatIsNeeded) {
    // Stored 640 x 480, a ramp of blue along x and green along y; orientation 6 turns it.
    CImageDataInfo stored;
    ASSERT_TRUE(stored.Create(640, 480, 3, 1));
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            uint8_t* p = stored.GetPixelPtr(x, y);
            // Integer scaling that reaches both ends: x = 639 gives 639 * 255 / 639 = 255, and x =
            // 0 gives 0. Neighbouring pixels differ by at most one level, which keeps the JPEG
            // loss and the block means below within a small tolerance.
            p[0] = uint8_t(x * 255 / 639), p[1] = uint8_t(y * 255 / 479), p[2] = 128;
        }
    for (const GUID& container : {GUID_ContainerFormatJpeg, GUID_ContainerFormatTiff}) {
        SAVE_OPTIONS opt;
        opt.container = container;
        opt.quality = 95;
        opt.resolution = 240;
        // The same name without an extension serves both containers, so the second pass replaces
        // the first file and the loader must go by the content.
        ASSERT_EQ(fixture::Save(stored, dir.WidePath("r"), opt, fixture::OrientedMetadata(6)), 0);
        // The full decode of the same file is the reference for the reduced ones. It carries the
        // same JPEG loss, which a comparison with the stored ramp would add to the difference.
        Loaded whole;
        Load(dir.WidePath("r"), whole);
        ASSERT_EQ(whole.code, 0);
        const bool jpeg = container == GUID_ContainerFormatJpeg;
        // Upright the file is 480 x 640, so reductions by 2, 4 and 8 give 240 x 320, 120 x 160 and
        // 60 x 80. A need of 100 x 150 fits into 120 x 160 but not into 60 x 80, hence 4. One
        // pixel over half on either side, as in 241 x 320, rules out even the reduction by 2. A
        // need of 0 x 0 sets no limit and decodes whole.
        struct Case {
            SIZE needed;
            int width, height;  // what a JPEG gives
        } cases[] = {{{0, 0}, 480, 640},     {{240, 320}, 240, 320}, {{100, 150}, 120, 160},
                     {{50, 60}, 60, 80},     {{241, 320}, 480, 640}, {{240, 321}, 480, 640}};
        for (const Case& c : cases) {
            const std::string label = std::string(jpeg ? "jpeg " : "tiff ") + std::to_string(c.needed.cx) + "x" +
                                      std::to_string(c.needed.cy);
            SIZE heard{};
            double resolution = 0;
            Loaded l;
            // The callback is told the record and the full size, and its answer decides the
            // reduction, so it has to run before the pixels are decoded. It returns the needed
            // size and notes what it heard for the checks below.
            l.code = IMAGE_FILE_DATA::LoadWicImage(l.record, l.image, dir.WidePath("r").c_str(), CHANNEL_ORDER_BGR,
                                                   nullptr, {}, [&](const IMAGE_FILE_DATA& r, int w, int h) {
                                                       heard = {w, h};
                                                       resolution = r.resolution;
                                                       return c.needed;
                                                   });
            ASSERT_EQ(l.code, 0) << label;
            // The size passed to the callback is already the upright one, 480 x 640 and not the
            // stored 640 x 480. The needed size it returns is therefore measured against the
            // turned picture.
            EXPECT_EQ(heard.cx, 480) << label;
            EXPECT_EQ(heard.cy, 640) << label;
            EXPECT_NEAR(resolution, 240, 0.02) << label;
            EXPECT_EQ(l.image.width, jpeg ? c.width : 480) << label;
            EXPECT_EQ(l.image.height, jpeg ? c.height : 640) << label;
            // The record goes on describing the file, so its size may differ from that of the
            // image buffer after a reduced decode.
            EXPECT_EQ(l.record.width, 480) << label;
            EXPECT_EQ(l.record.height, 640) << label;
            EXPECT_NEAR(l.record.resolution, whole.record.resolution, 0.02) << label;
            ASSERT_TRUE(l.record.metadata.ifd0) << label;
            EXPECT_EQ(l.record.metadata.ifd0->items.at(274).uiVal, 1) << label;
            // Upright like the whole decode: each pixel near the mean of the block it covers.
            const int step = 480 / l.image.width;
            // Steps of 7 share no factor with 8, so the samples fall on changing positions within
            // the 8 x 8 blocks of a JPEG.
            for (int y = 0; y < l.image.height; y += 7)
                for (int x = 0; x < l.image.width; x += 7)
                    for (int ch = 0; ch < 3; ++ch) {
                        double sum = 0;
                        for (int v = 0; v < step; ++v)
                            for (int u = 0; u < step; ++u) sum += whole.image.GetPixelPtr(x * step + u, y * step + v)[ch];
                        ASSERT_NEAR(l.image.GetPixelPtr(x, y)[ch], sum / (step * step), 4)
                            << label << " at " << x << "," << y << " channel " << ch;
                    }
        }
    }
}

TEST_F(ImageLoadTest, ExtensionOfAnotherFormatIsProbed) {
    // A PNG under a JPEG name: the content has to win over the extension.
    ASSERT_TRUE(EncodeRaw(dir.Path("png.jpg"), GUID_ContainerFormatPng, img::GUID_WICPixelFormat24bppBGR, 4, 4));
    Loaded l;
    Load(dir.WidePath("png.jpg"), l);
    ASSERT_EQ(l.code, 0);
    EXPECT_TRUE(l.record.containerFormat == GUID_ContainerFormatPng);
    dir.WriteFile("text.png", "just some words, not a picture at all");
    // The same Loaded is used again after a success, so each failing load has to set its own code.
    // Unknown content, a missing file and an empty path must stay apart as three different errors.
    Load(dir.WidePath("text.png"), l);
    EXPECT_EQ(l.code, ERR_FORMAT_NOT_IDENTIFIED);
    Load(dir.WidePath("missing.png"), l);
    EXPECT_EQ(l.code, ERR_FILE_ACCESS);
    Load(L"", l);
    EXPECT_EQ(l.code, ERR_UNKNOWN);
}

// Resolution, unit, compression and profile as the record derives them.
TEST_F(ImageLoadTest, RecordFactsFromTheFile) {
    CImageDataInfo image;
    MakePattern(image, 8, 8, 3, 1);
    struct Case {
        const char* name;
        GUID container;
        double resolution;
        uint32_t unit;
        // The number given to the saver is not the value the record reports. In this table 0 comes
        // back as no compression, 1 as LZW and 2 as ZIP.
        int32_t compression;
        double expected_resolution;
        uint32_t expected_unit;
        uint32_t expected_compression;
    } cases[] = {
        {"tiff cm", GUID_ContainerFormatTiff, 118, RESOLUTION_UNIT_CM, 1, 118, RESOLUTION_UNIT_CM, TIFF_COMPRESSION_LZW},
        {"tiff inch", GUID_ContainerFormatTiff, 72, RESOLUTION_UNIT_INCH, 2, 72, RESOLUTION_UNIT_INCH, TIFF_COMPRESSION_ZIP},
        {"tiff plain", GUID_ContainerFormatTiff, 300, RESOLUTION_UNIT_INCH, 0, 300, RESOLUTION_UNIT_INCH, TIFF_COMPRESSION_NONE},
        {"jpeg", GUID_ContainerFormatJpeg, 240, RESOLUTION_UNIT_INCH, 0, 240, RESOLUTION_UNIT_INCH, TIFF_COMPRESSION_NONE},
        {"png", GUID_ContainerFormatPng, 300, RESOLUTION_UNIT_INCH, 0, 300, RESOLUTION_UNIT_INCH, TIFF_COMPRESSION_NONE},
        {"bmp", GUID_ContainerFormatBmp, 72, RESOLUTION_UNIT_INCH, 0, 72, RESOLUTION_UNIT_INCH, TIFF_COMPRESSION_NONE},
    };
    for (const Case& c : cases) {
        SAVE_OPTIONS o;
        o.container = c.container;
        o.resolution = c.resolution;
        o.unit = c.unit;
        o.compression = c.compression;
        ASSERT_EQ(fixture::Save(image, dir.WidePath("facts"), o), 0) << c.name;
        IMAGE_FILE_DATA record;
        // Reads the record alone, with no image buffer, so these facts must not depend on decoding
        // the pixels.
        ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(record, dir.WidePath("facts").c_str()), 0) << c.name;
        // The tolerance is needed because some containers store whole pixels per metre. 72 per
        // inch is 2834.6 per metre, kept as 2835, which reads back as about 72.009.
        EXPECT_NEAR(record.resolution, c.expected_resolution, 0.02) << c.name;
        EXPECT_EQ(record.resolutionUnit, c.expected_unit) << c.name;
        EXPECT_EQ(record.tiffCompression, c.expected_compression) << c.name;
        // Tag lists are expected from JPEG and TIFF only. For PNG and BMP the pointer has to stay
        // null, so callers must test it before use.
        const bool has_lists = c.container == GUID_ContainerFormatJpeg || c.container == GUID_ContainerFormatTiff;
        EXPECT_EQ(record.metadata.ifd0 != nullptr, has_lists) << c.name;
        EXPECT_TRUE(record.colorProfile.IsValid()) << c.name;
    }
}

TEST_F(ImageLoadTest, ProfileFromIccOrColourSpace) {
    ASSERT_TRUE(EncodeRaw(dir.Path("plain.jpg"), GUID_ContainerFormatJpeg, img::GUID_WICPixelFormat24bppBGR, 8, 8));
    IMAGE_FILE_DATA record;
    ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(record, dir.WidePath("plain.jpg").c_str()), 0);
    EXPECT_EQ(record.metadata.ifd0, nullptr);  // no APP1: no list, and no Orientation put in
    // With no resolution set by the writer, the record reports 96.
    EXPECT_EQ(record.resolution, 96.0);
    EXPECT_STREQ(record.colorProfile.Name(), "sRGB IEC61966-2.1");

    struct Case {
        const char* interop;
        const char* expected;
    } cases[] = {{"R03", "Adobe RGB (1998)"}, {"R98", "sRGB IEC61966-2.1"}};
    for (const Case& c : cases) {
        // Writes a fresh file for each case, so the tags that ExifTool added in the previous pass
        // cannot reach the next one.
        ASSERT_TRUE(EncodeRaw(dir.Path("cs.jpg"), GUID_ContainerFormatJpeg, img::GUID_WICPixelFormat24bppBGR, 8, 8));
        ASSERT_TRUE(fixture::RunExifTool({"-overwrite_original", "-ColorSpace=Uncalibrated",
                                          std::string("-InteropIndex=") + c.interop, dir.Path("cs.jpg")}));
        // The record is used again from the earlier reads, so a read has to replace the old
        // interop index and profile and not add to them.
        ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(record, dir.WidePath("cs.jpg").c_str()), 0);
        EXPECT_EQ(record.metadata.interopIndex, c.interop);
        EXPECT_STREQ(record.colorProfile.Name(), c.expected);
    }
    // An embedded profile wins over the colour space.
    CImageDataInfo image;
    MakePattern(image, 8, 8, 3, 1);
    SAVE_OPTIONS o;
    o.colorProfile = &ImageProcess::ColorProfile::GetBuiltinProfile(2);
    ASSERT_EQ(fixture::Save(image, dir.WidePath("p3.jpg"), o), 0);
    // Adds the tag that selected Adobe RGB above to a file that already embeds another profile.
    // The two now disagree, and the check below shows which one decides.
    ASSERT_TRUE(fixture::RunExifTool({"-overwrite_original", "-InteropIndex=R03", dir.Path("p3.jpg")}));
    ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(record, dir.WidePath("p3.jpg").c_str()), 0);
    EXPECT_STREQ(record.colorProfile.Name(), "Display P3");
}

TEST_F(ImageLoadTest, ZeroDenominatorGivesTheDefaultResolution) {
    ASSERT_TRUE(EncodeRaw(dir.Path("z.jpg"), GUID_ContainerFormatJpeg, img::GUID_WICPixelFormat24bppBGR, 8, 8));
    img::MetadataWrite m;
    PROPVARIANT zero;
    // A rational is packed into 64 bits with the numerator in the low half and the denominator in
    // the high half. The plain number 300 therefore leaves the denominator at zero.
    zero.vt = VT_UI8;
    zero.uhVal = 300;  // 300 / 0
    // 282 and 283 are the horizontal and vertical resolution tags. Both get the bad value, so
    // neither can stand in for the other.
    m.ifd0.items = {{282, zero}, {283, zero}};
    ASSERT_EQ(img::WriteFrameMetadata(dir.Path("z.jpg"), m, nullptr, nullptr), S_OK);
    IMAGE_FILE_DATA record;
    ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(record, dir.WidePath("z.jpg").c_str()), 0);
    // The division must not take place: the result is the same 96 that a file without any
    // resolution gets.
    EXPECT_EQ(record.resolution, 96.0);
}

TEST(MetadataListTest, UserCommentKinds) {
    img::MetadataDirectory dir;
    PROPVARIANT blanks, wide, vector, number;
    blanks.vt = VT_LPSTR;
    blanks.pszVal = "   ";
    wide.vt = VT_LPWSTR;
    wide.pwszVal = L"  kept as is ";
    vector.vt = VT_VECTOR | VT_LPSTR;
    vector.calpstr = {"first", "last one"};
    number.vt = VT_UI2;
    // 37510 is the UserComment tag. A comment of nothing but blanks is dropped, and since it was
    // the only item the result is a null list rather than an empty one.
    dir.items = {{37510, blanks}};
    EXPECT_EQ(ReadTagList(&dir), nullptr);
    dir.items = {{37510, wide}, {274, number}};
    auto list = ReadTagList(&dir);
    ASSERT_TRUE(list);
    // A string that is already wide keeps its leading and trailing blanks; only a comment made up
    // entirely of blanks counts as absent.
    EXPECT_EQ(list->items.at(37510).pwszVal, L"  kept as is ");
    // Of several strings the last one is taken, and it comes back as a single wide string, so
    // readers of the list need to handle just one type for this tag.
    dir.items = {{37510, vector}};
    list = ReadTagList(&dir);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->items.at(37510).vt, VT_LPWSTR);
    EXPECT_EQ(list->items.at(37510).pwszVal, L"last one");
}

TEST_F(ImageLoadTest, EightBitLoadIntoAProfile) {
    CImageDataInfo image;
    MakePattern(image, 6, 6, 3, 2);
    SAVE_OPTIONS o;
    o.container = GUID_ContainerFormatPng;
    o.bits16 = true;
    // The file embeds a profile other than the one requested as target below. With equal profiles
    // a conversion that never ran could not be noticed.
    o.colorProfile = &ImageProcess::ColorProfile::GetBuiltinProfile(1);
    ASSERT_EQ(fixture::Save(image, dir.WidePath("adobe.png"), o), 0);
    CImageDataInfo same, srgb;
    ASSERT_EQ(LoadImageToBuffer(same, dir.WidePath("adobe.png").c_str(), nullptr), 0);
    EXPECT_EQ(same.bytes_per_channel, 1);
    // No target: 16-bit samples narrowed by their high byte.
    EXPECT_EQ(Pixel(same, 5, 4)[1], PatternSample(5, 4, 1, 2) >> 8);
    ASSERT_EQ(LoadImageToBuffer(srgb, dir.WidePath("adobe.png").c_str(),
                                &ImageProcess::ColorProfile::GetBuiltinProfile(0)),
              0);
    // Counts the pixels that differ in any channel. More than 18 of the 36 must change, which
    // shows that the target profile was really applied and not ignored.
    int differ = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) differ += Pixel(same, x, y) != Pixel(srgb, x, y);
    EXPECT_GT(differ, 18);
    EXPECT_EQ(LoadImageToBuffer(srgb, dir.WidePath("none.png").c_str(), nullptr), ERR_FILE_ACCESS);
    // The buffer held a valid picture from the load before, so this proves that a failed load
    // empties it.
    EXPECT_FALSE(srgb.IsValid(true));

    // Four channels: transparent pixels take the colour around them.
    ASSERT_TRUE(fixture::WritePalettePng(dir.Path("hole.png"), 3, 1, {0xFF102030u, 0x00FFFFFFu}, {0, 1, 0}, 8));
    CImageDataInfo filled;
    ASSERT_EQ(LoadImageToBuffer(filled, dir.WidePath("hole.png").c_str(), nullptr), 0);
    ASSERT_EQ(filled.channels, 4);
    EXPECT_EQ(Pixel(filled, 1, 0), (std::vector<uint16_t>{0x30, 0x20, 0x10, 0}));
}

// A 16 x 16 grey PNG of the 256 levels, level v at (v % 16, v / 16), whose embedded
// profile is `icc`.
bool WriteGreyRampPng(const std::string& path, const std::vector<uint8_t>& icc) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    // libpng reports an error by jumping back to this point with a value other than zero. The
    // block is then skipped, ok stays false and the clean-up below still runs.
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, 16, 16, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        // The profile has to be set before png_write_info, which writes the chunks that come ahead
        // of the pixels.
        png_set_iCCP(png, info, "grey", PNG_COMPRESSION_TYPE_BASE, icc.data(), static_cast<png_uint_32>(icc.size()));
        png_write_info(png, info);
        std::vector<png_byte> row(16);
        for (int y = 0; y < 16; ++y) {
            // Level 37, for example, lands at x = 5, y = 2, since 2 * 16 + 5 = 37. The test finds
            // it again with v % 16 and v / 16.
            for (int x = 0; x < 16; ++x) row[x] = static_cast<png_byte>(y * 16 + x);
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // fclose stands first so that the file is closed even when ok is false. Its result counts as
    // well, because buffered data may fail to reach the disk only at this point.
    return std::fclose(f) == 0 && ok;
}

// The profile of linear grey (gamma 1.0), as lcms2 makes it.
std::vector<uint8_t> LinearGreyProfile() {
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), linear);
    // The bytes are taken while the profile is open. The handle and the curve are separate objects
    // of lcms2, and each has to be freed by its own call.
    std::vector<uint8_t> bytes = ImageProcess::ColorProfile::SaveProfileToBytes(grey);
    cmsCloseProfile(grey);
    cmsFreeToneCurve(linear);
    return bytes;
}

TEST_F(ImageLoadTest, GreyProfileIsConvertedOrRefused) {
    const std::vector<uint8_t> icc = LinearGreyProfile();
    ASSERT_FALSE(icc.empty());
    ASSERT_TRUE(WriteGreyRampPng(dir.Path("linear.png"), icc));
    const ImageProcess::ColorProfile::Profile& srgb = ImageProcess::ColorProfile::GetBuiltinProfile(0);
    CImageDataInfo image;
    ASSERT_EQ(LoadImageToBuffer(image, dir.WidePath("linear.png").c_str(), &srgb), 0);
    // A grey file with a grey profile still arrives as a three-channel colour buffer.
    ASSERT_EQ(image.channels, 3);

    // Every level against lcms2's own grey transform, exact in floating point.
    cmsHPROFILE grey = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    // In the double formats lcms2 takes grey and gives RGB as 0 to 1, hence the division by 255 on
    // the way in and the multiplication on the way out.
    cmsHTRANSFORM lcms = cmsCreateTransform(grey, TYPE_GRAY_DBL, srgb.Handle(), TYPE_RGB_DBL,
                                            INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(lcms, nullptr);
    // Linear level 128 is 0.502 of full light, which sRGB encodes as about 188. Copying the
    // samples without conversion would miss by far more than the tolerance of 1.
    for (int v = 0; v < 256; ++v) {
        const double level = v / 255.0;
        double rgb[3];
        cmsDoTransform(lcms, &level, rgb, 1);
        const std::vector<uint16_t> p = Pixel(image, v % 16, v / 16);
        // lcms2 gives red first and the buffer is blue first, so channel c is compared with result
        // 2 - c.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], std::nearbyint(rgb[2 - c] * 255), 1) << "level " << v;
    }
    cmsDeleteTransform(lcms);
    cmsCloseProfile(grey);

    // No transform reaches a grey target from colour pixels: reported, not copied.
    ImageProcess::ColorProfile::Profile grey_target;
    ASSERT_TRUE(grey_target.OpenFromMemory(icc.data(), static_cast<uint32_t>(icc.size())));
    CImageDataInfo colour;
    MakePattern(colour, 6, 6, 3, 1);
    SAVE_OPTIONS o;
    o.container = GUID_ContainerFormatPng;
    ASSERT_EQ(fixture::Save(colour, dir.WidePath("colour.png"), o), 0);
    EXPECT_EQ(LoadImageToBuffer(image, dir.WidePath("colour.png").c_str(), &grey_target), ERR_COMPONENT_NOT_CREATED);
    // The buffer still held the grey ramp from the first load. It must not survive the failure, or
    // a caller could take it for the new picture.
    EXPECT_FALSE(image.IsValid(true));
}

// A TIFF of CIE L*a*b* pixels (L* unsigned, a* and b* signed) of 8 or 16 bits.
bool WriteLabTiff(const std::string& path, const std::vector<std::array<double, 3>>& lab, int bits) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    // The picture is a single row with one pixel for each patch, so the index of a patch is also
    // its x.
    const int width = static_cast<int>(lab.size());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CIELAB);
    std::vector<uint8_t> row(size_t(width) * 3 * bits / 8);
    for (int x = 0; x < width; ++x) {
        if (bits == 8) {
            row[x * 3] = static_cast<uint8_t>(std::nearbyint(lab[x][0] * 255 / 100));
            // The step through int8_t keeps the two's complement pattern, so -86 is stored as 170.
            // Converting a negative double straight to an unsigned type is undefined in C++.
            for (int c = 1; c < 3; ++c) row[x * 3 + c] = static_cast<uint8_t>(static_cast<int8_t>(lab[x][c]));
        } else {
            const uint16_t l = static_cast<uint16_t>(std::nearbyint(lab[x][0] * 65535 / 100));
            // With 16 bits, a* and b* are stored in steps of 1/256: 80 becomes 20480 and -108
            // becomes -27648.
            const int16_t a = static_cast<int16_t>(lab[x][1] * 256), b = static_cast<int16_t>(lab[x][2] * 256);
            // Each pixel takes 6 bytes, with the samples at offsets 0, 2 and 4 in the byte order
            // of the machine, which is also what libtiff expects from its caller.
            std::memcpy(&row[x * 6], &l, 2);
            std::memcpy(&row[x * 6 + 2], &a, 2);
            std::memcpy(&row[x * 6 + 4], &b, 2);
        }
    }
    const bool ok = TIFFWriteScanline(tif, row.data(), 0, 0) >= 0;
    TIFFClose(tif);
    return ok;
}

TEST_F(ImageLoadTest, CieLabTiffShowsItsColours) {
    // Grey, the sRGB primaries' neighbours, a skin tone, white, black; values that
    // each depth holds exactly.
    const std::vector<std::array<double, 3>> patches = {
        {50, 0, 0}, {54.9, 80, 67}, {87.8, -86, 83}, {32.2, 79, -108}, {66.7, 18, 20}, {100, 0, 0}, {0, 0, 0}};
    // The null white point selects D50.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM lcms = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(lcms, nullptr);
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        ASSERT_TRUE(WriteLabTiff(dir.Path("lab.tif"), patches, bits));
        Loaded l;
        Load(dir.WidePath("lab.tif"), l);
        ASSERT_EQ(l.code, 0);
        EXPECT_EQ(l.image.bytes_per_channel, bits / 8);
        // The pixels come out as RGB, so the record has to name the profile they are now in and
        // not a Lab one.
        EXPECT_STREQ(l.record.colorProfile.Name(), "sRGB IEC61966-2.1");
        const double top = bits == 8 ? 255 : 65535;
        for (size_t x = 0; x < patches.size(); ++x) {
            // The patch as the file holds it, through lcms2.
            cmsCIELab value;
            // Repeats the rounding of the writer, so the reference starts from the stored
            // lightness and not the ideal one. At 8 bits 54.9 is stored as 140, which stands for
            // 54.902. The a* and b* values are whole numbers, which both depths hold exactly.
            value.L = bits == 8 ? std::nearbyint(patches[x][0] * 255 / 100) * 100 / 255
                                : std::nearbyint(patches[x][0] * 65535 / 100) * 100 / 65535;
            value.a = patches[x][1];
            value.b = patches[x][2];
            double rgb[3];
            cmsDoTransform(lcms, &value, rgb, 1);
            const std::vector<uint16_t> p = Pixel(l.image, static_cast<int>(x), 0);
            // In floating point lcms2 can return values below 0 or above 1 for colours outside
            // sRGB. The buffer cannot hold them, so the reference is clamped before it is scaled.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(p[c], std::nearbyint(std::clamp(rgb[2 - c], 0.0, 1.0) * top), bits == 8 ? 1 : 2)
                    << "patch " << x << " channel " << c;
        }
    }
    cmsDeleteTransform(lcms);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
}

TEST_F(ImageLoadTest, RawBridgeTiffKeepsSamplesAsTheyStand) {
    CImageDataInfo image;
    MakePattern(image, 5, 4, 3, 2);
    ASSERT_EQ(WriteBufferToTiff(image, dir.WidePath("raw.tif").c_str()), S_OK);
    Loaded l;
    // Asks for red-first order because the writer stores channel 0 of the buffer as red. In the
    // default order channels 0 and 2 would come back exchanged and the comparison would fail.
    Load(dir.WidePath("raw.tif"), l, false, CHANNEL_ORDER_RGB);
    ASSERT_EQ(l.code, 0);
    EXPECT_TRUE(fixture::SamePixels(l.image, image));
    CImageDataInfo invalid;
    // A buffer that was never created is refused as an invalid argument, which differs from the
    // error codes of the load functions.
    EXPECT_EQ(WriteBufferToTiff(invalid, dir.WidePath("bad.tif").c_str()), E_INVALIDARG);
}

}  // namespace
