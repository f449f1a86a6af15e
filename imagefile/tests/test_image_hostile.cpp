// Damaged and hostile files for every container the codecs read: cut at many
// points, bytes flipped, sizes of zero and beyond any memory, and names that say
// one format over bytes of another. Every case gives a result code and never a
// crash; the metadata reader and the in-place orientation change meet the same
// files.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "imagefile/image_load.h"
#include "imagefile/lossless_transform.h"
#include "imagefile/tests/image_file_fixture.h"
#include "imagefile/tests/peak_memory.h"
#include "platform/imaging/codec_io.h"
#include "platform/imaging/metadata.h"

namespace {

using namespace ImageFile;
using fixture::MakePattern;
namespace img = platform::imaging;

std::string ReadAllBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class HostileTest : public ::testing::Test {
protected:
    fixture::LibraryTemp temp;
    const TempFolder& dir = temp.Folder();

    // A valid file of each kind, with metadata where the format holds it.
    std::string Valid(const GUID& container, const std::string& name) {
        CImageDataInfo image;
        MakePattern(image, 40, 30, 3, 1);
        METADATA_SET set;
        set.ifd0 = std::make_unique<METADATA_ITEMS<unsigned short>>();
        set.ifd0->items[274].vt = VT_UI2;
        set.ifd0->items[274].uiVal = 6;
        set.ifd0->items[271].vt = VT_LPSTR;
        set.ifd0->items[271].pszVal = "Maker";
        set.iptc = std::make_unique<METADATA_ITEMS<std::string>>();
        set.iptc->items["City"].vt = VT_LPSTR;
        set.iptc->items["City"].pszVal = "Bern";
        SAVE_OPTIONS o;
        o.container = container;
        o.compression = 1;
        EXPECT_EQ(fixture::Save(image, dir.WidePath(name), o, set), 0);
        return ReadAllBytes(dir.Path(name));
    }

    // Loads, reads information and a preview of `bytes` saved as `name`; every
    // result must be a code of the table, and a success must hold a picture.
    void Exercise(const std::string& name, const std::string& bytes, const char* what) {
        dir.WriteFile(name, bytes);
        const std::wstring path = dir.WidePath(name);
        static const std::set<int> codes = {0, 2, 3, 4, 5, 7, 9, -1};
        IMAGE_FILE_DATA record;
        CImageDataInfo image, alpha;
        const int load = IMAGE_FILE_DATA::LoadWicImage(record, image, path.c_str(), 1, &alpha);
        EXPECT_TRUE(codes.count(load)) << what << " load " << load;
        if (load == 0) {
            EXPECT_TRUE(image.IsValid(true)) << what;
        }
        // Decoded as small as the codec can (a JPEG's eighth).
        const int reduced = IMAGE_FILE_DATA::LoadWicImage(record, image, path.c_str(), 1, &alpha, {},
                                                          [&](const IMAGE_FILE_DATA&, int w, int h) {
                                                              EXPECT_GT(w, 0) << what;
                                                              EXPECT_GT(h, 0) << what;
                                                              return SIZE{1, 1};
                                                          });
        EXPECT_TRUE(codes.count(reduced)) << what << " reduced load " << reduced;
        if (reduced == 0) {
            EXPECT_TRUE(image.IsValid(true)) << what;
        }
        const int info = IMAGE_FILE_DATA::ReadImageInfo(record, path.c_str());
        EXPECT_TRUE(codes.count(info)) << what << " info " << info;
        int32_t max[2] = {16, 16};
        CImageDataInfo preview;
        const int prev = IMAGE_FILE_DATA::LoadWicPreview(record, preview, path.c_str(), 1, max);
        EXPECT_TRUE(codes.count(prev)) << what << " preview " << prev;
        if (prev == 0) {
            EXPECT_LE(preview.width, 16) << what;
        }
        img::FrameMetadata m;
        img::ReadFrameMetadata(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &m);
        img::PatchOrientationInPlace(dir.Path(name), 3);
    }
};

struct Kind {
    const char* name;
    GUID container;
};
const Kind kKinds[] = {{"c.jpg", GUID_ContainerFormatJpeg},
                       {"c.png", GUID_ContainerFormatPng},
                       {"c.tif", GUID_ContainerFormatTiff},
                       {"c.bmp", GUID_ContainerFormatBmp}};

TEST_F(HostileTest, TruncatedAtManyPoints) {
    for (const Kind& k : kKinds) {
        const std::string valid = Valid(k.container, k.name);
        ASSERT_GT(valid.size(), 100u);
        for (double f : {0.0, 0.001, 0.01, 0.05, 0.1, 0.25, 0.5, 0.75, 0.9, 0.99}) {
            const size_t cut = static_cast<size_t>(valid.size() * f);
            Exercise(k.name, valid.substr(0, cut), (std::string(k.name) + " cut " + std::to_string(cut)).c_str());
        }
        // An empty file and one of a few bytes.
        for (size_t cut : {size_t(0), size_t(2), size_t(8), valid.size() - 1}) {
            dir.WriteFile(k.name, valid.substr(0, cut));
            IMAGE_FILE_DATA record;
            CImageDataInfo image;
            const int code = IMAGE_FILE_DATA::LoadWicImage(record, image, dir.WidePath(k.name).c_str(), 1, nullptr);
            if (cut < 8) {
                EXPECT_EQ(code, ERR_FORMAT_NOT_IDENTIFIED) << k.name << " " << cut;
            }
        }
    }
}

TEST_F(HostileTest, FlippedBytes) {
    std::mt19937 random(20240517);
    for (const Kind& k : kKinds) {
        const std::string valid = Valid(k.container, k.name);
        for (int round = 0; round < 40; ++round) {
            std::string damaged = valid;
            const int flips = 1 + round % 8;
            // Half the rounds hit the headers and metadata, half anywhere.
            const size_t span = round % 2 ? damaged.size() : std::min<size_t>(damaged.size(), 600);
            for (int i = 0; i < flips; ++i) damaged[random() % span] ^= static_cast<char>(1 + random() % 255);
            Exercise(k.name, damaged, (std::string(k.name) + " round " + std::to_string(round)).c_str());
        }
    }
}

// A little-endian TIFF with the width and height entries of IFD0 made LONGs of
// the given values.
std::string TiffWithSize(std::string tiff, uint32_t width, uint32_t height) {
    const auto* d = reinterpret_cast<const uint8_t*>(tiff.data());
    const uint32_t ifd = img::detail::Le32(d + 4);
    const uint16_t count = img::detail::Le16(d + ifd);
    for (uint16_t i = 0; i < count; ++i) {
        auto* e = reinterpret_cast<uint8_t*>(tiff.data()) + ifd + 2 + 12 * i;
        const uint16_t tag = img::detail::Le16(e);
        if (tag != 256 && tag != 257) continue;
        img::detail::PutLe16(e + 2, 4);
        img::detail::PutLe32(e + 4, 1);
        img::detail::PutLe32(e + 8, tag == 256 ? width : height);
    }
    return tiff;
}

void Put32Be(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

TEST_F(HostileTest, ZeroAndHugeSizes) {
    struct Case {
        const char* what;
        const char* name;
        std::string bytes;
        int code;
    };
    std::vector<Case> cases;
    // BMP headers written by hand.
    const auto bmp = [](int32_t w, int32_t h, uint16_t bpp) {
        std::vector<uint8_t> f(54 + 16, 0);
        f[0] = 'B';
        f[1] = 'M';
        img::detail::PutLe32(&f[10], 54);
        img::detail::PutLe32(&f[14], 40);
        img::detail::PutLe32(&f[18], static_cast<uint32_t>(w));
        img::detail::PutLe32(&f[22], static_cast<uint32_t>(h));
        img::detail::PutLe16(&f[26], 1);
        img::detail::PutLe16(&f[28], bpp);
        return std::string(f.begin(), f.end());
    };
    cases.push_back({"bmp width 0", "z.bmp", bmp(0, 10, 24), ERR_FORMAT_NOT_IDENTIFIED});
    cases.push_back({"bmp height 0", "z.bmp", bmp(10, 0, 24), ERR_FORMAT_NOT_IDENTIFIED});
    cases.push_back({"bmp lowest height", "z.bmp", bmp(10, INT32_MIN, 24), ERR_FORMAT_NOT_IDENTIFIED});
    cases.push_back({"bmp huge", "z.bmp", bmp(2000000000, 2000000000, 32), ERR_NOT_ENOUGH_MEMORY});
    cases.push_back({"bmp rows missing", "z.bmp", bmp(1000, 1000, 24), ERR_READ_IMAGE_DATA});
    // PNG: the IHDR size fields of a valid file (the CRC no longer fits: libpng refuses).
    std::string png = Valid(GUID_ContainerFormatPng, "v.png");
    std::string png_zero = png, png_huge = png;
    Put32Be(png_zero, 16, 0);
    Put32Be(png_huge, 16, 0x7FFFFFFF);
    Put32Be(png_huge, 20, 0x7FFFFFFF);
    cases.push_back({"png width 0", "z.png", png_zero, ERR_FORMAT_NOT_IDENTIFIED});
    cases.push_back({"png huge", "z.png", png_huge, ERR_FORMAT_NOT_IDENTIFIED});
    // JPEG: the frame header's size.
    std::string jpeg = Valid(GUID_ContainerFormatJpeg, "v.jpg");
    const size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    std::string jpeg_zero = jpeg, jpeg_huge = jpeg;
    jpeg_zero[sof + 5] = jpeg_zero[sof + 6] = 0;
    jpeg_huge[sof + 5] = jpeg_huge[sof + 7] = '\xFF';
    jpeg_huge[sof + 6] = jpeg_huge[sof + 8] = '\xDC';  // 65500 x 65500
    cases.push_back({"jpeg height 0", "z.jpg", jpeg_zero, ERR_FORMAT_NOT_IDENTIFIED});
    cases.push_back({"jpeg huge", "z.jpg", jpeg_huge, ERR_NOT_ENOUGH_MEMORY});
    // TIFF: the size entries of a small page written by libtiff.
    ASSERT_TRUE(fixture::WriteTiff(dir.Path("small.tif"), 4, 4, 3, 8, false, 2, 1));
    const std::string tiff = ReadAllBytes(dir.Path("small.tif"));
    cases.push_back({"tiff huge", "z.tif", TiffWithSize(tiff, 100000, 100000), ERR_NOT_ENOUGH_MEMORY});
    cases.push_back({"tiff width 0", "z.tif", TiffWithSize(tiff, 0, 4), ERR_FORMAT_NOT_IDENTIFIED});
    for (const Case& c : cases) {
        dir.WriteFile(c.name, c.bytes);
        IMAGE_FILE_DATA record;
        CImageDataInfo image;
        EXPECT_EQ(IMAGE_FILE_DATA::LoadWicImage(record, image, dir.WidePath(c.name).c_str(), 1, nullptr), c.code)
            << c.what;
        Exercise(c.name, c.bytes, c.what);
    }
}

// A little-endian TIFF of one page from (tag, type, value) entries in tag order,
// each of count 1, followed by `data`; the strip offset entry (273) points at it.
std::string HandMadeTiff(const std::vector<std::array<uint32_t, 3>>& entries, const std::string& data) {
    const uint32_t ifd_size = 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    std::string f(8 + ifd_size, '\0');
    auto* d = reinterpret_cast<uint8_t*>(f.data());
    d[0] = d[1] = 'I';
    img::detail::PutLe16(d + 2, 42);
    img::detail::PutLe32(d + 4, 8);
    img::detail::PutLe16(d + 8, static_cast<uint16_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        uint8_t* e = d + 10 + 12 * i;
        const auto [tag, type, value] = entries[i];
        img::detail::PutLe16(e, tag);
        img::detail::PutLe16(e + 2, type);
        img::detail::PutLe32(e + 4, 1);
        img::detail::PutLe32(e + 8, tag == 273 ? 8 + ifd_size : value);
    }
    return f + data;
}

// A PNG with a chunk inserted before the chunk of type `before`, stating `length`
// bytes of which the file holds only the rest of itself.
std::string PngWithChunkBefore(const std::string& png, const char* before, uint32_t length) {
    const size_t at = png.find(before) - 4;
    std::string chunk(8, '\0');
    Put32Be(chunk, 0, length);
    chunk.replace(4, 4, "sPLT");
    return png.substr(0, at) + chunk + "name" + png.substr(at);
}

// Headers that state far more data than their few bytes could hold or decode to
// (found by fuzzing): each file is refused before memory in proportion to the
// statement is allocated and cleared.
TEST_F(HostileTest, StatedDataBeyondTheFile) {
    const std::string png = Valid(GUID_ContainerFormatPng, "v.png");
    enum : uint32_t { SHORT = 3, LONG = 4 };
    struct Case {
        const char* what;
        const char* name;
        std::string bytes;
        int code;
    } cases[] = {
        {"png chunk before the image", "s.png", PngWithChunkBefore(png, "IDAT", 0x70000000), ERR_FORMAT_NOT_IDENTIFIED},
        {"png chunk after the image", "s.png", PngWithChunkBefore(png, "IEND", 0x70000000), ERR_READ_IMAGE_DATA},
        // 65280 samples a pixel, uncompressed: 4.5 GB of samples in a file of 200 bytes.
        {"tiff uncompressed", "s.tif",
         HandMadeTiff({{256, LONG, 23300}, {257, LONG, 3}, {258, SHORT, 8}, {259, SHORT, 1}, {262, SHORT, 2},
                       {273, LONG, 0}, {277, SHORT, 65280}, {278, LONG, 3}, {279, LONG, 16}},
                      std::string(16, '\x55')),
         ERR_READ_IMAGE_DATA},
        // 255 samples a pixel, LZW: 50 MB from 16 bytes of codes.
        {"tiff lzw", "s.tif",
         HandMadeTiff({{256, LONG, 65525}, {257, LONG, 3}, {258, SHORT, 8}, {259, SHORT, 5}, {262, SHORT, 1},
                       {273, LONG, 0}, {277, SHORT, 255}, {278, LONG, 3}, {279, LONG, 16}},
                      std::string("\x80") + std::string(15, '\0')),
         ERR_READ_IMAGE_DATA},
    };
    for (const Case& c : cases) {
        dir.WriteFile(c.name, c.bytes);
        int code = 0;
        const int64_t growth = peak_memory::GrowthMiB([&] {
            IMAGE_FILE_DATA record;
            CImageDataInfo image;
            code = IMAGE_FILE_DATA::LoadWicImage(record, image, dir.WidePath(c.name).c_str(), 1, nullptr);
        });
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_LT(growth, 64) << c.what;
        Exercise(c.name, c.bytes, c.what);
    }
}

TEST_F(HostileTest, NameOfOneFormatOverBytesOfAnother) {
    const std::string png = Valid(GUID_ContainerFormatPng, "v.png");
    const std::string tiff = Valid(GUID_ContainerFormatTiff, "v.tif");
    const std::string bmp = Valid(GUID_ContainerFormatBmp, "v.bmp");
    struct Case {
        const char* name;
        std::string bytes;
        int code;
        GUID container;
    } cases[] = {
        {"png.jpg", png, 0, GUID_ContainerFormatPng},
        {"tiff.bmp", tiff, 0, GUID_ContainerFormatTiff},
        {"bmp.tif", bmp, 0, GUID_ContainerFormatBmp},
        {"cut-png.jpg", png.substr(0, png.size() - 20), ERR_READ_IMAGE_DATA, GUID{}},
        {"words.png", std::string(100, 'x'), ERR_FORMAT_NOT_IDENTIFIED, GUID{}},
        // No codec of the layer reads HEIF: the decoder step fails.
        {"heif.heic", std::string("\0\0\0\x18" "ftypheic", 12) + std::string(40, '\0'), ERR_COMPONENT_NOT_CREATED, GUID{}},
    };
    for (const Case& c : cases) {
        dir.WriteFile(c.name, c.bytes);
        IMAGE_FILE_DATA record;
        CImageDataInfo image;
        EXPECT_EQ(IMAGE_FILE_DATA::LoadWicImage(record, image, dir.WidePath(c.name).c_str(), 1, nullptr), c.code)
            << c.name;
        if (c.code == 0) {
            EXPECT_TRUE(record.containerFormat == c.container) << c.name;
        }
    }
}

// A JPEG segment (marker and length included) that starts at `at`.
std::string JpegSegment(const std::string& jpeg, size_t at) {
    const auto* d = reinterpret_cast<const uint8_t*>(jpeg.data()) + at;
    return jpeg.substr(at, 2 + img::detail::Be16(d + 2));
}

// A BigTIFF of the pattern with the layout fixture::WriteTiff gives a classic one.
bool WriteBigTiff(const std::string& path, int width, int height) {
    TIFF* tif = TIFFOpen(path.c_str(), "w8");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
    bool ok = true;
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int y = 0; y < height && ok; ++y) {
        for (int i = 0; i < width * 3; ++i) row[i] = static_cast<uint8_t>(fixture::PatternSample(i / 3, y, i % 3, 1));
        ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

// Metadata the reader cannot parse does not make a sound picture unreadable: the
// picture loads as stored (an Orientation inside the damaged block cannot apply), the
// record holds no metadata and says some could not be read.
TEST_F(HostileTest, DamagedMetadataBlockIsLeftOut) {
    const std::string jpeg = Valid(GUID_ContainerFormatJpeg, "v.jpg");
    const size_t exif = jpeg.find("Exif");
    const size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(exif, std::string::npos);
    ASSERT_NE(sof, std::string::npos);
    const std::string app1 = JpegSegment(jpeg, exif - 4);
    // The same picture without its EXIF block: what the damaged files must show.
    std::string without_exif = jpeg;
    without_exif.erase(exif - 4, app1.size());
    // The EXIF block's first directory stated far beyond the block.
    std::string bad_ifd = jpeg;
    bad_ifd.replace(exif + 10, 4, "\xFF\xFF\xFF\xF0");
    // An ICC segment after the frame header whose profile states more bytes than it holds.
    std::string icc_segment("\xFF\xE2\x00\x94ICC_PROFILE\x00\x01\x01", 18);
    icc_segment += std::string("\x00\x01\x00\x00", 4) + std::string(128, '\0');
    std::string late_icc = jpeg;
    late_icc.insert(sof + JpegSegment(jpeg, sof).size(), icc_segment);
    ASSERT_TRUE(fixture::WriteTiff(dir.Path("classic.tif"), 40, 30, 3, 8, false, PHOTOMETRIC_RGB, 1, false));
    ASSERT_TRUE(WriteBigTiff(dir.Path("big.tif"), 40, 30));

    struct Case {
        const char* what;
        const char* name;
        std::string bytes;
        std::string reference;  // the same pixels with metadata the reader takes
    } cases[] = {
        {"exif directory beyond its block", "d.jpg", bad_ifd, without_exif},
        {"icc segment after the frame header", "d.jpg", late_icc, without_exif},
        {"bigtiff", "d.tif", ReadAllBytes(dir.Path("big.tif")), ReadAllBytes(dir.Path("classic.tif"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        img::FrameMetadata m;
        ASSERT_FALSE(img::ReadFrameMetadata(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &m));
        const std::string reference_name = std::string("r") + c.name;
        dir.WriteFile(reference_name, c.reference);
        dir.WriteFile(c.name, c.bytes);
        IMAGE_FILE_DATA expected, record;
        CImageDataInfo expected_image, image;
        ASSERT_EQ(IMAGE_FILE_DATA::LoadWicImage(expected, expected_image, dir.WidePath(reference_name).c_str(), 1,
                                                nullptr),
                  ERR_NONE);
        EXPECT_FALSE(expected.metadataIncomplete);

        ASSERT_EQ(IMAGE_FILE_DATA::LoadWicImage(record, image, dir.WidePath(c.name).c_str(), 1, nullptr), ERR_NONE);
        EXPECT_TRUE(fixture::SamePixels(image, expected_image));
        EXPECT_TRUE(record.metadataIncomplete);
        EXPECT_EQ(record.metadata.ifd0, nullptr);
        EXPECT_EQ(record.metadata.iptc, nullptr);
        EXPECT_TRUE(record.colorProfile.IsValid());

        IMAGE_FILE_DATA info;
        ASSERT_EQ(IMAGE_FILE_DATA::ReadImageInfo(info, dir.WidePath(c.name).c_str()), ERR_NONE);
        EXPECT_TRUE(info.metadataIncomplete);
        EXPECT_EQ(info.width, expected.width);
        EXPECT_EQ(info.height, expected.height);

        int32_t max[2] = {16, 16};
        CImageDataInfo preview;
        ASSERT_EQ(IMAGE_FILE_DATA::LoadWicPreview(info, preview, dir.WidePath(c.name).c_str(), 1, max), ERR_NONE);
        EXPECT_TRUE(info.metadataIncomplete);
        EXPECT_EQ(preview.width, 16);
    }
}

// The lossless change on damaged files: a code, and a JPEG it cannot read stays as it was.
TEST_F(HostileTest, OrientationChangeOnDamagedFiles) {
    const std::string jpeg = Valid(GUID_ContainerFormatJpeg, "v.jpg");
    for (size_t cut : {size_t(3), size_t(30), size_t(300), jpeg.size() / 2}) {
        const std::string bytes = jpeg.substr(0, cut);
        dir.WriteFile("d.jpg", bytes);
        const int code = LosslessTransform(dir.WidePath("d.jpg").c_str(), TRANSFORM_ROTATE_LEFT, nullptr);
        EXPECT_TRUE(code == 0 || code == ERR_FORMAT_NOT_IDENTIFIED || code == ERR_WRITE_METADATA) << cut << " " << code;
        if (code != 0) {
            EXPECT_EQ(dir.ReadFile("d.jpg"), bytes) << cut;
        }
    }
}

}  // namespace
