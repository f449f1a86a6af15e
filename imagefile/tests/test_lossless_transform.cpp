// Mirroring and turning photos on disk: the orientation table over every old
// value and operation with the compressed image untouched (JPEG, TIFF), PNG
// files of every colour type and depth turned in their own samples with every
// other chunk kept, the re-encoding route of BMP files, and the clear failures.
#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>

#include "imagefile/image_load.h"
#include "imagefile/lossless_transform.h"
#include "imagefile/metadata_read.h"
#include "imagefile/metadata_writer.h"
#include "imagefile/tests/image_file_fixture.h"
#include "platform/imaging/codec.h"
#include "platform/imaging/codec_io.h"
#include "platform/imaging/metadata.h"
#include "platform/imaging/tests/codec_test_util.h"

namespace {

using namespace ImageFile;
using fixture::MakePattern;
using fixture::Pixel;

// Tests here write a file, transform it by name, then read it back from disk. Write makes the
// input, OrientationOf reads the tag again, and Compressed takes out the image data, so a test can
// tell a changed tag from a changed picture.
class LosslessTest : public ::testing::Test {
protected:
    fixture::LibraryTemp temp;
    // Refers into temp, so temp has to stay declared before it: members are initialised in the
    // order of their declaration.
    const TempFolder& dir = temp.Folder();

    // A file with orientation `o` (0: no tag).
    void Write(const std::string& name, const GUID& container, int o) {
        // The ASSERT below leaves only this helper, not the test that called it, so a failed save
        // is reported but the test runs on with whatever is on disk.
        CImageDataInfo image;
        MakePattern(image, 16, 8, 3, 1);
        const METADATA_SET set = o ? fixture::OrientedMetadata(o) : METADATA_SET();
        SAVE_OPTIONS opt;
        opt.container = container;
        // With `o` 0 an empty metadata set alone is not relied on: removeAll is set too, so that
        // the file starts without the tag.
        opt.removeAll = o == 0;
        ASSERT_EQ(fixture::Save(image, dir.WidePath(name), opt, set), 0);
    }
    // Keeps three outcomes apart: -1 when the file cannot be opened, 0 when it has no IFD or no
    // tag 274 (Orientation), and otherwise the stored value. A broken file is therefore not
    // mistaken for one without a tag.
    int OrientationOf(const std::string& name) {
        DECODER_SET d;
        GUID container{};
        if (OpenWicDecoder(dir.WidePath(name).c_str(), d, container) != 0) return -1;
        const platform::imaging::MetadataDirectory* ifd = nullptr;
        if (!GetIfdMetadataReader(d.frame.get(), &ifd)) return 0;
        const PROPVARIANT* v = ifd->Find(274);
        return v ? v->uiVal : 0;
    }
    // The caller states the real format, since the file's name may not tell it. Equal results
    // before and after a transform mean that the picture was not encoded again.
    std::vector<uint8_t> Compressed(const std::string& name, bool tiff) {
        return tiff ? fixture::TiffCompressedData(dir.Path(name)) : fixture::JpegScanData(dir.Path(name));
    }
};

TEST(OrientationTableTest, EveryOldValueAndOperation) {
    // Rows are the old values 1 to 8, columns the operations 0 to 3: mirror left-right, mirror
    // top-bottom, rotate left, rotate right. Old value 6 turned right is row 5, column 3, which
    // gives 3. Undoing works within the table: 1 turned left gives 8, and 8 turned right gives 1
    // again.
    const int expected[8][4] = {{2, 4, 8, 6}, {1, 3, 5, 7}, {4, 2, 6, 8}, {3, 1, 7, 5},
                                {6, 8, 4, 2}, {5, 7, 1, 3}, {8, 6, 2, 4}, {7, 5, 3, 1}};
    for (int o = 1; o <= 8; ++o)
        for (int op = 0; op < 4; ++op) EXPECT_EQ(TransformedOrientation(o, op), expected[o - 1][op]);
    // An old value outside 1 to 8 or an operation outside 0 to 3 gives 1, the upright orientation,
    // and so does not index past the table.
    EXPECT_EQ(TransformedOrientation(9, 2), 1);
    EXPECT_EQ(TransformedOrientation(0, 3), 1);
    EXPECT_EQ(TransformedOrientation(6, 4), 1);
}

TEST_F(LosslessTest, CompressedImageUnchangedOverTheTable) {
    for (const bool tiff : {false, true}) {
        const std::string name = tiff ? "t.tif" : "t.jpg";
        for (int o = 1; o <= 8; ++o)
            for (int op = 0; op < 4; ++op) {
                // The file is written anew for each pair, so every operation starts from exactly
                // `o` and not from the result of the one before.
                Write(name, tiff ? GUID_ContainerFormatTiff : GUID_ContainerFormatJpeg, o);
                const std::vector<uint8_t> before = Compressed(name, tiff);
                // Two empty vectors would compare equal below, so an extraction that found nothing
                // must stop the test here.
                ASSERT_FALSE(before.empty());
                ASSERT_EQ(LosslessTransform(dir.WidePath(name).c_str(), op, nullptr), 0) << o << " " << op;
                EXPECT_EQ(OrientationOf(name), TransformedOrientation(o, op)) << name << " " << o << " " << op;
                EXPECT_EQ(Compressed(name, tiff), before) << name << " " << o << " " << op;
            }
    }
}

// Files without the tag get one; the compressed image and the file's identity stay.
TEST_F(LosslessTest, MissingTagIsAdded) {
    Write("plain.jpg", GUID_ContainerFormatJpeg, 0);
    ASSERT_TRUE(fixture::WriteTiff(dir.Path("plain.tif"), 8, 8, 3, 8, false, PHOTOMETRIC_RGB, 1, false));
    for (const char* name : {"plain.jpg", "plain.tif"}) {
        const bool tiff = std::string(name).ends_with(".tif");
        EXPECT_EQ(OrientationOf(name), 0) << name;
        // 0604 is a mode that a newly created file would hardly get by default, so a file replaced
        // by a fresh one would show up in the mode check below.
        ASSERT_EQ(chmod(dir.Path(name).c_str(), 0604), 0);
        // A second hard link to the same file. If the transform wrote a new file and renamed it
        // over the old one, this name would still show the old bytes and the link count would fall
        // to 1.
        const std::string other = std::string("link-") + name;
        ASSERT_EQ(link(dir.Path(name).c_str(), dir.Path(other).c_str()), 0);
        const std::vector<uint8_t> before = Compressed(name, tiff);
        ASSERT_EQ(LosslessTransform(dir.WidePath(name).c_str(), TRANSFORM_ROTATE_LEFT, nullptr), 0) << name;
        // Read through the other link on purpose. A missing tag counts as orientation 1, and 1
        // turned left is 8.
        EXPECT_EQ(OrientationOf(other), 8) << name;
        EXPECT_EQ(Compressed(name, tiff), before) << name;
        struct stat st {};
        ASSERT_EQ(stat(dir.Path(name).c_str(), &st), 0);
        // The mask drops the file type bits of st_mode and leaves the permissions with the set-id
        // and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, 0604u) << name;
        EXPECT_EQ(st.st_nlink, 2u) << name;
    }
}

// XMP's orientation turns with EXIF's: patched where it lies in the forms ExifTool and
// exiv2 write (the two values the only bytes that change), through a rewrite of the
// metadata in any other form.
TEST_F(LosslessTest, XmpOrientationTurnsWithExif) {
    // kElement is the form ExifTool writes, kAttribute the one exiv2 writes, and kOther valid XML
    // that matches neither text, so that it cannot be patched where it lies.
    enum Form { kElement, kAttribute, kOther };
    struct Case {
        const char* name;
        Form form;
    } cases[] = {{"element.jpg", kElement}, {"element.tif", kElement}, {"attribute.jpg", kAttribute},
                 {"attribute.tif", kAttribute}, {"other.jpg", kOther}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool tiff = std::string(c.name).ends_with(".tif");
        Write(c.name, tiff ? GUID_ContainerFormatTiff : GUID_ContainerFormatJpeg, 6);
        // The # after the tag name makes ExifTool take 6 as the raw number instead of a
        // description. The title has nothing to do with orientation and is there to show that the
        // rest of the XMP survives.
        ASSERT_TRUE(fixture::RunExifTool(
            {"-overwrite_original", "-XMP-tiff:Orientation#=6", "-XMP-dc:Title=Lake", dir.Path(c.name)}));
        std::string bytes = dir.ReadFile(c.name);
        const std::string element = "<tiff:Orientation>6</tiff:Orientation>";
        // Makes sure that the packet has the expected form before the test builds on it; otherwise
        // a case could pass without touching the route it is meant for.
        ASSERT_NE(bytes.find(element), std::string::npos);
        if (c.form == kAttribute) {
            ASSERT_TRUE(platform::imaging::SetOrientationTag(dir.Path(c.name), 6));  // exiv2 writes attributes
            // Read again because the tag was just rewritten: `bytes` is the baseline for the byte
            // count below and must be the file as it stands right before the transform.
            bytes = dir.ReadFile(c.name);
            ASSERT_NE(bytes.find("tiff:Orientation=\"6\""), std::string::npos);
        }
        if (c.form == kOther) {
            // Blank before the element's end; one byte of the packet's padding makes room.
            const size_t at = bytes.find(element);
            // The new text is one byte longer than the old one. Taking one blank from the padding
            // keeps the packet, and with it every length and offset in the file, as it was. The
            // replacement comes first, and the padding lies behind it, so `at` is still valid when
            // it is used.
            bytes.replace(at, element.size(), "<tiff:Orientation >6</tiff:Orientation>");
            bytes.erase(bytes.find(" \n<?xpacket end"), 1);
            dir.WriteFile(c.name, bytes);
        }
        const std::vector<uint8_t> compressed = Compressed(c.name, tiff);
        ASSERT_EQ(LosslessTransform(dir.WidePath(c.name).c_str(), TRANSFORM_ROTATE_RIGHT, nullptr), 0);
        // Old value 6 turned right gives 3 in the orientation table, which ExifTool words as
        // "Rotate 180" in the query below.
        EXPECT_EQ(OrientationOf(c.name), 3);
        EXPECT_EQ(Compressed(c.name, tiff), compressed);
        const std::string after = dir.ReadFile(c.name);
        // A patch in place keeps the file size and changes two bytes: the low byte of the 16-bit
        // EXIF value and the digit in the XMP text, both from 6 to 3. The kOther case goes through
        // a rewrite, so only its values are checked and not its bytes.
        if (c.form != kOther) {
            ASSERT_EQ(after.size(), bytes.size());
            size_t changed = 0;
            for (size_t i = 0; i < after.size(); ++i) changed += after[i] != bytes[i];
            EXPECT_EQ(changed, 2u);
        }
        std::string json;
        const char* tags[] = {"XMP-tiff:Orientation", "XMP-dc:Title"};
        ASSERT_TRUE(QueryTagsJson(dir.WidePath(c.name).c_str(), tags, 2, json));
        EXPECT_NE(json.find("\"Orientation\": \"Rotate 180\""), std::string::npos) << json;
        EXPECT_NE(json.find("\"Title\": \"Lake\""), std::string::npos) << json;
    }
}

TEST_F(LosslessTest, OutOfRangeOrientationBecomesOne) {
    // 9 is not a valid orientation, so there is nothing to turn from; the result is 1 and not the
    // 6 that a right turn of an upright picture would give.
    Write("nine.jpg", GUID_ContainerFormatJpeg, 9);
    ASSERT_EQ(LosslessTransform(dir.WidePath("nine.jpg").c_str(), TRANSFORM_ROTATE_RIGHT, nullptr), 0);
    EXPECT_EQ(OrientationOf("nine.jpg"), 1);
}

TEST_F(LosslessTest, LosslessFormatsAreWrittenAgain) {
    CImageDataInfo image;
    // Sides of 5 and 3 differ, so a quarter turn shows in the width as well as in the pixels.
    MakePattern(image, 5, 3, 3, 1);
    SAVE_OPTIONS o;
    o.container = GUID_ContainerFormatPng;
    ASSERT_EQ(fixture::Save(image, dir.WidePath("m.png"), o), 0);
    o.container = GUID_ContainerFormatBmp;
    ASSERT_EQ(fixture::Save(image, dir.WidePath("r.bmp"), o), 0);
    ASSERT_EQ(LosslessTransform(dir.WidePath("m.png").c_str(), TRANSFORM_MIRROR_TOP_BOTTOM, nullptr), 0);
    ASSERT_EQ(LosslessTransform(dir.WidePath("r.bmp").c_str(), TRANSFORM_ROTATE_RIGHT, nullptr), 0);
    IMAGE_FILE_DATA record;
    CImageDataInfo mirrored, turned;
    ASSERT_EQ(IMAGE_FILE_DATA::LoadWicImage(record, mirrored, dir.WidePath("m.png").c_str(), 1, nullptr), 0);
    ASSERT_EQ(IMAGE_FILE_DATA::LoadWicImage(record, turned, dir.WidePath("r.bmp").c_str(), 1, nullptr), 0);
    ASSERT_EQ(turned.width, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // For a height of 3, row 0 of the mirrored picture must be row 2 of the source, and
            // row 1 stays where it is.
            EXPECT_EQ(Pixel(mirrored, x, y), Pixel(image, x, 2 - y));
            // The source's top left pixel (0, 0) lands at (2, 0), the top right corner of a
            // picture 3 wide and 5 high.
            EXPECT_EQ(Pixel(turned, 2 - y, x), Pixel(image, x, y));  // a quarter turn clockwise
        }
}

TEST_F(LosslessTest, BytesOfAnotherFormatAreServedByTheirOwnRoute) {
    // A TIFF named .jpg changes in place as a TIFF.
    Write("tiff.jpg", GUID_ContainerFormatTiff, 1);
    const std::vector<uint8_t> strips = fixture::TiffCompressedData(dir.Path("tiff.jpg"));
    ASSERT_EQ(LosslessTransform(dir.WidePath("tiff.jpg").c_str(), TRANSFORM_ROTATE_RIGHT, nullptr), 0);
    EXPECT_EQ(OrientationOf("tiff.jpg"), 6);
    EXPECT_EQ(fixture::TiffCompressedData(dir.Path("tiff.jpg")), strips);
    // A PNG named .jpg is written again as a PNG.
    CImageDataInfo image;
    MakePattern(image, 4, 2, 3, 1);
    SAVE_OPTIONS o;
    o.container = GUID_ContainerFormatPng;
    ASSERT_EQ(fixture::Save(image, dir.WidePath("png.jpg"), o), 0);
    ASSERT_EQ(LosslessTransform(dir.WidePath("png.jpg").c_str(), TRANSFORM_ROTATE_LEFT, nullptr), 0);
    IMAGE_FILE_DATA record;
    CImageDataInfo back;
    ASSERT_EQ(IMAGE_FILE_DATA::LoadWicImage(record, back, dir.WidePath("png.jpg").c_str(), 1, nullptr), 0);
    EXPECT_TRUE(record.containerFormat == GUID_ContainerFormatPng);
    // The 4 x 2 picture now loads 2 wide, and the record still says PNG although the name ends in
    // .jpg: the content, not the extension, decided the format written.
    EXPECT_EQ(back.width, 2);
    // A JPEG named .png changes in place too, losing nothing.
    Write("jpeg.png", GUID_ContainerFormatJpeg, 1);
    const std::vector<uint8_t> scan = fixture::JpegScanData(dir.Path("jpeg.png"));
    ASSERT_EQ(LosslessTransform(dir.WidePath("jpeg.png").c_str(), TRANSFORM_ROTATE_RIGHT, nullptr), 0);
    EXPECT_EQ(OrientationOf("jpeg.png"), 6);
    EXPECT_EQ(fixture::JpegScanData(dir.Path("jpeg.png")), scan);
}

// A PNG as it lies in the file: its chunks in order, what follows its end, and
// its samples as stored (libpng with no transform but the interlacing undone).
struct PngChunk {
    std::string type;
    std::string data;
    std::string whole;  // length, type, data and CRC
};
// Filled from two sides: ReadPngFile cuts chunks and trailing bytes out of the raw file itself,
// while ReadRows takes the header fields and rows from libpng. What libpng would skip or reorder
// is thus still seen.
struct PngFile {
    std::vector<PngChunk> chunks;
    std::string trailing;
    png_uint_32 width = 0, height = 0;
    // bits_per_pixel is the depth times the channels, for example 4 for a 4-bit palette and 48 for
    // 16-bit RGB.
    int depth = 0, color_type = 0, interlace = 0, bits_per_pixel = 0;
    std::vector<std::vector<uint8_t>> rows;
};

bool ReadRows(FILE* f, PngFile& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    // libpng reports an error by jumping back here, where setjmp then returns non-zero. The block
    // is skipped, `ok` stays false and the structures are still freed below.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        // Turns off libpng's check of palette indices, since the samples are wanted as numbers and
        // not as colours.
        png_set_check_for_invalid_index(png, -1);
        png_read_info(png, info);
        png_get_IHDR(png, info, &out.width, &out.height, &out.depth, &out.color_type, &out.interlace, nullptr, nullptr);
        out.bits_per_pixel = out.depth * png_get_channels(png, info);
        // Has to come before png_read_update_info, so that the Adam7 passes are merged into full
        // rows. No expansion is asked for, so samples below 8 bits stay packed.
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        // The row size is known only after the update above. The rows are allocated once, because
        // the pointers collected next must stay valid while libpng fills them.
        out.rows.assign(out.height, std::vector<uint8_t>(png_get_rowbytes(png, info)));
        std::vector<png_bytep> rows;
        for (auto& r : out.rows) rows.push_back(r.data());
        png_read_image(png, rows.data());
        // Reads on through IEND, so a file that breaks off after the image data also counts as a
        // failure.
        png_read_end(png, nullptr);
        ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

PngFile ReadPngFile(const std::string& bytes) {
    PngFile out;
    // Chunks start after the 8-byte signature. Each takes 12 bytes (length, type, CRC) besides its
    // data, so IHDR with its 13 bytes of data spans 25 and the next chunk begins at 33.
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const uint32_t length = platform::imaging::detail::Be32(reinterpret_cast<const uint8_t*>(&bytes[at]));
        PngChunk c{bytes.substr(at + 4, 4), bytes.substr(at + 8, length), bytes.substr(at, 12 + length)};
        at += 12 + length;
        out.chunks.push_back(c);
        // Stops at the end chunk, since whatever follows is not chunks but the trailing bytes.
        if (c.type == "IEND") break;
    }
    // A length larger than the file moves `at` past the end, where substr would throw; the min
    // turns that into an empty rest.
    out.trailing = bytes.substr(std::min(at, bytes.size()));
    // Opened for reading only, so the const_cast does not lead to a write. `bytes` must outlive
    // the stream, which is closed before returning.
    FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    EXPECT_TRUE(f && ReadRows(f, out));
    if (f) fclose(f);
    return out;
}

// Pixel x of a stored row: its bytes, or its bits below 8 bits per pixel.
std::vector<uint8_t> StoredPixel(const std::vector<uint8_t>& row, uint32_t x, int bpp) {
    if (bpp >= 8) return std::vector<uint8_t>(row.begin() + x * (bpp / 8), row.begin() + (x + 1) * (bpp / 8));
    // PNG puts the leftmost pixel into the highest bits of a byte. With 4 bits per pixel, x = 3
    // starts at bit 12: that is byte 1, shifted by 8 - 4 - 4 = 0 and masked with 15, the low half
    // of the byte.
    const uint32_t bit = x * bpp;
    return {static_cast<uint8_t>((row[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1))};
}

// Where the pixel at (x, y) of the result comes from, for a picture of w x h.
std::pair<uint32_t, uint32_t> SourceOf(int operation, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    switch (operation) {
        case TRANSFORM_MIRROR_LEFT_RIGHT: return {w - 1 - x, y};
        case TRANSFORM_MIRROR_TOP_BOTTOM: return {x, h - 1 - y};
        case TRANSFORM_ROTATE_LEFT: return {w - 1 - y, x};
        default: return {y, h - 1 - x};  // right
    }
}

// The length field counts the data alone, while the CRC covers type and data but not the length,
// hence the start at byte 4 and the 4 added to the size.
std::string WithCrc(const std::string& type, const std::string& data) {
    std::string whole(4, '\0');
    platform::imaging::detail::PutBe32(reinterpret_cast<uint8_t*>(whole.data()), static_cast<uint32_t>(data.size()));
    whole += type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(whole.data() + 4), static_cast<uInt>(4 + data.size()));
    std::string tail(4, '\0');
    platform::imaging::detail::PutBe32(reinterpret_cast<uint8_t*>(tail.data()), static_cast<uint32_t>(crc));
    return whole + tail;
}

// Every colour type and depth, each with the chunks a photo carries: texts (one
// of them XMP), background, densities that differ across and down, scale, time,
// colour, significant bits, EXIF, private chunks (one marked safe to copy, one
// not), a text after the image data, and bytes after the end.
struct PngKind {
    const char* what;
    int color_type;
    int depth;
    int interlace;
};

// The callback fills `info` with the chunks, has png_write_info put them ahead of the image, and
// then writes the rows. Values are chosen so that a swap, a loss or a new encoding of a chunk
// would change its bytes.
bool WriteRichPng(const std::string& path, const PngKind& k, uint32_t width, uint32_t height) {
    return fixture::WritePng(path, [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, width, height, k.depth, k.color_type, k.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        const bool palette = k.color_type == PNG_COLOR_TYPE_PALETTE;
        std::vector<png_color> colors;
        std::vector<png_byte> alpha;
        std::vector<png_uint_16> histogram;
        if (palette) {
            // The palette is filled to its full size, 2 entries at depth 1 and 256 at depth 8, so
            // every index that the samples can hold has a colour. The casts let larger products
            // wrap to a byte.
            for (int i = 0; i < (1 << k.depth); ++i) {
                colors.push_back(
                    {static_cast<png_byte>(i * 53), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 7)});
                alpha.push_back(static_cast<png_byte>(255 - i * 3));
                histogram.push_back(static_cast<png_uint_16>(i + 1));
            }
            png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
            png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
            // Must follow png_set_PLTE: libpng takes the number of histogram entries from the
            // palette and refuses a histogram without one.
            png_set_hIST(png, info, histogram.data());
        }
        png_color_16 background{};
        background.index = 1;
        // The mask keeps the value within the sample range, as a background beyond it would not be
        // written: depth 1 gives 0, depth 4 gives 10, depth 8 gives 0x5A and depth 16 the full
        // 0x5A5A.
        background.gray = background.red = static_cast<png_uint_16>((1 << k.depth) - 1) & 0x5A5A;
        background.green = 3;
        background.blue = 7;
        png_set_bKGD(png, info, &background);
        png_set_pHYs(png, info, 2835, 5670, PNG_RESOLUTION_METER);
        png_set_sCAL_s(png, info, PNG_SCALE_METER, "0.25", "0.5");
        png_set_gAMA_fixed(png, info, 45455);
        png_set_cHRM_fixed(png, info, 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000);
        png_color_8 significant{};
        // For a palette picture the significant bits describe the 8-bit palette colours and not
        // the index, so the depth of the index must not be used.
        const auto colour_bits = static_cast<png_byte>(palette ? 8 : k.depth);
        significant.gray = significant.red = significant.green = significant.blue = colour_bits;
        significant.alpha = static_cast<png_byte>(k.depth);
        png_set_sBIT(png, info, &significant);
        png_time time{2021, 6, 30, 12, 34, 56};
        png_set_tIME(png, info, &time);
        const std::string xmp =
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
            "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:CreatorTool=\"Toolkit 3\"/>"
            "</rdf:RDF></x:xmpmeta>";
        png_text texts[3] = {};
        texts[0].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[0].key = const_cast<char*>("Creator");
        texts[0].text = const_cast<char*>("Ana");
        texts[1].compression = PNG_TEXT_COMPRESSION_zTXt;
        texts[1].key = const_cast<char*>("Comment");
        texts[1].text = const_cast<char*>("A lake at dawn, long enough to compress, compress, compress.");
        texts[2].compression = PNG_ITXT_COMPRESSION_NONE;
        texts[2].key = const_cast<char*>("XML:com.adobe.xmp");
        texts[2].text = const_cast<char*>(xmp.c_str());
        png_set_text(png, info, texts, 3);
        // The smallest EXIF block: a big-endian TIFF header pointing to offset 8, a directory of
        // zero entries and no next one. It has no orientation, so it is expected back unchanged.
        const png_byte exif[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
        png_set_eXIf_1(png, info, sizeof(exif), const_cast<png_bytep>(exif));
        png_unknown_chunk privates[2] = {};
        // The case of the fourth letter is what marks a PNG chunk: small t is safe to copy when
        // the image data change, capital T is not. Five bytes are copied to include the closing
        // zero.
        std::memcpy(privates[0].name, "prVt", 5);  // safe to copy
        privates[0].data = const_cast<png_bytep>(reinterpret_cast<const png_byte*>("kept"));
        privates[0].size = 4;
        privates[0].location = PNG_HAVE_IHDR;
        std::memcpy(privates[1].name, "prVT", 5);  // not safe to copy
        privates[1].data = const_cast<png_bytep>(reinterpret_cast<const png_byte*>("gone"));
        privates[1].size = 4;
        privates[1].location = PNG_HAVE_PLTE;
        // Without ALWAYS libpng would leave out the chunk that is not safe to copy, and the test
        // could not show that the transform drops it.
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
        png_set_unknown_chunks(png, info, privates, 2);
        png_write_info(png, info);
        // Samples that differ from pixel to pixel, the unused bits of a row clear.
        const size_t row_bytes = png_get_rowbytes(png, info);
        const int bpp = k.depth * png_get_channels(png, info);
        std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(row_bytes, 0));
        std::vector<png_bytep> pointers;
        for (uint32_t y = 0; y < height; ++y) {
            for (size_t i = 0; i < row_bytes; ++i) rows[y][i] = static_cast<png_byte>(i * 73 + y * 151 + (i * y) % 11);
            const size_t used = size_t(width) * bpp;
            // Clears the bits after the last pixel. At 7 pixels of 1 bit, 7 bits are used and the
            // mask is 0xFE; at 4 bits per pixel, 28 are used and it is 0xF0.
            if (used % 8) rows[y][row_bytes - 1] &= static_cast<png_byte>(0xFF00u >> (used % 8));
            pointers.push_back(rows[y].data());
        }
        if (k.interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
        png_write_image(png, pointers.data());
        png_text after{};
        after.compression = PNG_TEXT_COMPRESSION_NONE;
        after.key = const_cast<char*>("Software");
        after.text = const_cast<char*>("Toolkit 3");
        // libpng marks the three earlier texts as written, so this one alone is left to go behind
        // the image data.
        png_set_text(png, info, &after, 1);
    });
}

TEST_F(LosslessTest, PngKeepsItsSamplesAndEveryOtherChunk) {
    const PngKind kinds[] = {
        {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, PNG_INTERLACE_NONE},
        {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, PNG_INTERLACE_NONE},
        {"palette 4, interlaced", PNG_COLOR_TYPE_PALETTE, 4, PNG_INTERLACE_ADAM7},
        {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE},
        {"grey 1", PNG_COLOR_TYPE_GRAY, 1, PNG_INTERLACE_NONE},
        {"grey 4", PNG_COLOR_TYPE_GRAY, 4, PNG_INTERLACE_NONE},
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16, PNG_INTERLACE_NONE},
        {"grey and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE},
        {"grey and alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, PNG_INTERLACE_NONE},
        {"rgb 8", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE},
        {"rgb 16, interlaced", PNG_COLOR_TYPE_RGB, 16, PNG_INTERLACE_ADAM7},
        {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_NONE},
        {"rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, PNG_INTERLACE_NONE},
    };
    // Unequal sides reveal a mixed-up width and height, and both being odd leaves unused bits at
    // the row ends for depths below 8, before and after a quarter turn.
    constexpr uint32_t kWidth = 7, kHeight = 5;
    for (const PngKind& k : kinds) {
        ASSERT_TRUE(WriteRichPng(dir.Path("k.png"), k, kWidth, kHeight)) << k.what;
        const std::string original = dir.ReadFile("k.png") + "after the end";
        const PngFile before = ReadPngFile(original);
        for (int op = 0; op < 4; ++op) {
            const std::string what = std::string(k.what) + ", operation " + std::to_string(op);
            dir.WriteFile("t.png", original);
            // link() fails when the new name exists, so the link of the previous round has to go
            // first.
            std::filesystem::remove(dir.Path("t-link.png"));
            ASSERT_EQ(link(dir.Path("t.png").c_str(), dir.Path("t-link.png").c_str()), 0);
            ASSERT_EQ(LosslessTransform(dir.WidePath("t.png").c_str(), op, nullptr), 0) << what;
            // Read through the link, so the checks below also show that the file was changed in
            // place and not replaced.
            const PngFile after = ReadPngFile(dir.ReadFile("t-link.png"));
            // The same samples, moved.
            const bool quarter = op >= TRANSFORM_ROTATE_LEFT;
            EXPECT_EQ(after.width, quarter ? kHeight : kWidth) << what;
            EXPECT_EQ(after.height, quarter ? kWidth : kHeight) << what;
            EXPECT_EQ(after.depth, before.depth) << what;
            EXPECT_EQ(after.color_type, before.color_type) << what;
            EXPECT_EQ(after.interlace, before.interlace) << what;
            // The second bound guards against a file that libpng could not read, which leaves
            // fewer rows than the header states.
            for (uint32_t y = 0; y < after.height && y < after.rows.size(); ++y)
                for (uint32_t x = 0; x < after.width; ++x) {
                    const auto [sx, sy] = SourceOf(op, x, y, kWidth, kHeight);
                    ASSERT_EQ(StoredPixel(after.rows[y], x, after.bits_per_pixel),
                              StoredPixel(before.rows[sy], sx, before.bits_per_pixel))
                        << what << " at " << x << "," << y;
                }
            // Every other chunk as it was, in its place: the private chunk that is
            // not safe to copy gone, the densities and the scale turned with the picture.
            std::vector<std::string> expected, got;
            for (const PngChunk& c : before.chunks) {
                // IHDR and IDAT are covered by the size and sample checks. prVT is left out here
                // but not from `got` below, so a result that still carries it fails.
                if (c.type == "IHDR" || c.type == "IDAT" || c.type == "prVT") continue;
                std::string data = c.data;
                // pHYs holds 4 bytes across, 4 down and a unit byte. A quarter turn swaps the
                // first two fields, so 2835 by 5670 becomes 5670 by 2835.
                if (quarter && c.type == "pHYs") data = c.data.substr(4, 4) + c.data.substr(0, 4) + c.data.substr(8);
                // sCAL holds a unit byte, the width as text, a zero byte and the height as text;
                // 0.25 by 0.5 must come back as 0.5 by 0.25 with the digits as written.
                if (quarter && c.type == "sCAL") data = c.data.substr(0, 1) + "0.5" + std::string(1, '\0') + "0.25";
                expected.push_back(data == c.data ? c.whole : WithCrc(c.type, data));
            }
            for (const PngChunk& c : after.chunks)
                if (c.type != "IHDR" && c.type != "IDAT") got.push_back(c.whole);
            // Comparing the lists as a whole checks the order of the chunks too, not just their
            // presence.
            EXPECT_EQ(got, expected) << what;
            EXPECT_EQ(after.trailing, "after the end") << what;
        }
    }
    // The file keeps its identity: the other link shows the turned picture.
    struct stat st {};
    ASSERT_EQ(stat(dir.Path("t.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
}

// BMP: a palette picture comes back as its colours, one with alpha keeps it.
TEST_F(LosslessTest, BmpWithPaletteOrAlphaIsWrittenAgain) {
    // BMP rows are padded to four bytes, so each row of three indices ends in an extra zero: 0, 1,
    // 2 and then 2, 1, 0.
    const std::vector<uint8_t> palette_bmp = codec_test::Bmp(
        3, 2, 8, 0, {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u}, {0, 1, 2, 0, 2, 1, 0, 0});
    dir.WriteFile("palette.bmp", std::string(palette_bmp.begin(), palette_bmp.end()));
    CImageDataInfo rgba;
    MakePattern(rgba, 5, 3, 4, 1);
    SAVE_OPTIONS o;
    o.container = GUID_ContainerFormatBmp;
    ASSERT_EQ(fixture::Save(rgba, dir.WidePath("alpha.bmp"), o), 0);
    for (const char* name : {"palette.bmp", "alpha.bmp"}) {
        IMAGE_FILE_DATA record;
        CImageDataInfo before, after;
        ASSERT_EQ(IMAGE_FILE_DATA::LoadWicImage(record, before, dir.WidePath(name).c_str(), 1, nullptr), 0) << name;
        ASSERT_EQ(LosslessTransform(dir.WidePath(name).c_str(), TRANSFORM_ROTATE_RIGHT, nullptr), 0) << name;
        ASSERT_EQ(IMAGE_FILE_DATA::LoadWicImage(record, after, dir.WidePath(name).c_str(), 1, nullptr), 0) << name;
        const bool palette = std::string(name) == "palette.bmp";
        ASSERT_EQ(after.channels, palette ? 3 : 4) << name;
        ASSERT_EQ(after.width, before.height) << name;
        for (int y = 0; y < before.height; ++y)
            for (int x = 0; x < before.width; ++x) {
                std::vector<uint16_t> expected = Pixel(before, x, y);
                // The picture may load with another channel count before the transform than after
                // it, so the expected pixel is fitted to the result's channels before comparing.
                expected.resize(after.channels);
                EXPECT_EQ(Pixel(after, before.height - 1 - y, x), expected) << name << " " << x << "," << y;
            }
    }
}

// A chunk of `type` and `data` inserted before the first chunk of type `before`.
std::string WithChunkBefore(const std::string& png, const std::string& before, const std::string& type,
                            const std::string& data) {
    // The type stands 4 bytes into a chunk, so stepping back over the length gives the chunk's
    // start. The first place where these letters occur in the file has to be that chunk's type.
    const size_t at = png.find(before) - 4;
    return png.substr(0, at) + WithCrc(type, data) + png.substr(at);
}

// What cannot be done without loss fails with a code and leaves the file alone.
TEST_F(LosslessTest, ClearFailures) {
    ASSERT_TRUE(fixture::WritePalettePng(dir.Path("alpha.png"), 2, 1, {0x80FF0000u, 0xFF00FF00u}, {0, 1}, 8));
    const std::string png = dir.ReadFile("alpha.png");
    // Animated: one frame of two stated (acTL), the default image being the first.
    dir.WriteFile("animated.png", WithChunkBefore(png, "IDAT", "acTL", std::string("\0\0\0\2\0\0\0\0", 8)));
    // IEND takes 12 bytes, so cutting 13 also removes the last CRC byte of the chunk before it.
    dir.WriteFile("cut.png", png.substr(0, png.size() - 13));
    dir.WriteFile("words.png", "not a picture");
    std::filesystem::copy_file(LUMIVUE_TEST_DATA "/photo_8x8.heic", dir.Path("photo.heic"));
    dir.WriteFile("noext", "x");
    dir.WriteFile("a.jpegs", "x");
    dir.WriteFile("a.gif", "x");
    dir.WriteFile("text.jpg", "not a picture");
    // The codes tell the causes apart: a name without an extension or content that is no picture
    // is not identified, an extension or kind of picture that is not handled is not supported, and
    // a cut file is a read error. alpha.png itself is sound, so there only the operation 7 can be
    // at fault.
    struct Case {
        const char* name;
        int operation;
        int code;
    } cases[] = {
        {"animated.png", TRANSFORM_ROTATE_LEFT, ERR_FORMAT_NOT_SUPPORTED},
        {"cut.png", TRANSFORM_ROTATE_LEFT, ERR_READ_IMAGE_DATA},
        {"words.png", TRANSFORM_ROTATE_LEFT, ERR_FORMAT_NOT_IDENTIFIED},
        {"photo.heic", TRANSFORM_ROTATE_LEFT, ERR_FORMAT_NOT_SUPPORTED},
        {"noext", TRANSFORM_ROTATE_LEFT, ERR_FORMAT_NOT_IDENTIFIED},
        {"a.jpegs", TRANSFORM_ROTATE_LEFT, ERR_FORMAT_NOT_SUPPORTED},
        {"a.gif", TRANSFORM_ROTATE_LEFT, ERR_FORMAT_NOT_SUPPORTED},
        {"text.jpg", TRANSFORM_ROTATE_LEFT, ERR_FORMAT_NOT_IDENTIFIED},
        {"missing.jpg", TRANSFORM_ROTATE_LEFT, ERR_FILE_ACCESS},
        {"alpha.png", 7, ERR_COMPONENT_NOT_CREATED},
    };
    for (const Case& c : cases) {
        // missing.jpg has no content to compare; the second look at Exists skips it as long as the
        // failed call did not create it.
        const std::string before = dir.Exists(c.name) ? dir.ReadFile(c.name) : "";
        EXPECT_EQ(LosslessTransform(dir.WidePath(c.name).c_str(), c.operation, nullptr), c.code) << c.name;
        if (dir.Exists(c.name)) {
            EXPECT_EQ(dir.ReadFile(c.name), before) << c.name;
        }
    }
    EXPECT_EQ(LosslessTransform(nullptr, 0, nullptr), ERR_UNKNOWN);
    Write("op.jpg", GUID_ContainerFormatJpeg, 3);
    // A negative operation is refused on the JPEG route as well, before the tag is touched: it
    // stays 3 and does not become the 1 that the table gives for an unknown operation.
    EXPECT_EQ(LosslessTransform(dir.WidePath("op.jpg").c_str(), -1, nullptr), ERR_COMPONENT_NOT_CREATED);
    EXPECT_EQ(OrientationOf("op.jpg"), 3);
}

}  // namespace
