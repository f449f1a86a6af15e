// Saving the document: save in place with its one overwrite question, save as with its
// choices kept and its proposed name, what the written files carry (metadata, profile),
// a full disk, and the formats that cannot hold metadata edits.
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/tests/document_fixture.h"
#include "editor/history_operations.h"
#include "imagefile/image_load.h"
#include "imagefile/image_writer.h"
#include "imageprocess/builtin_profiles.h"
#include "utils/dictionary.h"
#include "utils/md5.h"

namespace LVCTRL::testing_support {
namespace {

namespace cp = ImageProcess::ColorProfile;

std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a program with its arguments (no shell); its standard output, or "" on failure.
std::string RunProgram(std::vector<std::string> args) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe_fds[1], 1);
        ::close(pipe_fds[0]);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
}

bool HaveExifTool() { return !RunProgram({"exiftool", "-ver"}).empty(); }

// Tag values as ExifTool reports them ("-s3": values only, one per line).
std::string Tags(const std::filesystem::path& path, std::vector<std::string> tags) {
    std::vector<std::string> args = {"exiftool", "-s3", "-f"};
    for (const std::string& t : tags) args.push_back("-" + t);
    args.push_back(path.string());
    return RunProgram(args);
}

class DocumentSave : public DocumentTest {
protected:
    // A JPEG with EXIF, IPTC and XMP of its own, opened and edited once.
    std::filesystem::path OpenTaggedPhoto(const char* name, const char* format = "JPG") {
        const auto path = WritePhoto(name, 120, 80, format);
        if (HaveExifTool())
            RunProgram({"exiftool", "-q", "-overwrite_original", "-Make=Korvane", "-Model=KX-1",
                        "-IPTC:Keywords=harbour", "-XMP-dc:Title=Evening", path.string()});
        EXPECT_TRUE(doc->OpenImageFile(Wide(path)));
        Edit();
        return path;
    }
    void Edit() {
        doc->settings.exposure += 0.5f;
        doc->AddGlobalHistoryStep(HISTORY_EXPOSURE, L"+0.50");
    }
};

TEST_F(DocumentSave, InPlaceAsksOnceAndTheDontAskChoiceIsKept) {
    const auto path = OpenTaggedPhoto("beach.jpg");
    const std::string original = Bytes(path);
    ui.answers = {IDNO};
    doc->SaveImageCommand();
    EXPECT_EQ(Bytes(path), original);
    EXPECT_TRUE(doc->modified);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find(L"\"" + Wide(path) + L"\""), std::wstring::npos);

    ui.answers = {IDYES};
    doc->SaveImageCommand();
    EXPECT_FALSE(doc->modified);
    EXPECT_NE(Bytes(path), original);
    doc->SaveImageCommand();  // not modified: nothing
    Edit();
    doc->SaveImageCommand();  // saved over once: no second question
    EXPECT_EQ(ui.messages.size(), 2u);
    EXPECT_FALSE(doc->modified);

    // "Don't ask again" ticked: the setting stays, and the next photo is not asked about.
    ASSERT_TRUE(doc->OpenImageFile(Wide(WritePhoto("second.jpg", 50, 40, "JPG"))));
    Edit();
    ui.answers = {IDYES};
    ui.dont_ask_answers = {1};
    doc->SaveImageCommand();
    EXPECT_TRUE(settings.saveDontAskOverwrite);
    ASSERT_TRUE(doc->OpenImageFile(Wide(WritePhoto("third.jpg", 50, 40, "JPG"))));
    Edit();
    doc->SaveImageCommand();
    EXPECT_EQ(ui.messages.size(), 3u);
    EXPECT_FALSE(doc->modified);
}

// "Don't ask again" switches the question off only with a Yes: after a No with the box
// ticked, the next save asks again instead of replacing the original without a word.
TEST_F(DocumentSave, ANoWithDontAskTickedKeepsTheQuestion) {
    const auto path = OpenTaggedPhoto("harbour.jpg");
    const std::string original = Bytes(path);
    ui.answers = {IDNO};
    ui.dont_ask_answers = {1};
    doc->SaveImageCommand();
    EXPECT_FALSE(settings.saveDontAskOverwrite);
    EXPECT_TRUE(Bytes(path) == original);
    EXPECT_TRUE(doc->modified);

    ui.answers = {IDNO};
    doc->SaveImageCommand();
    EXPECT_EQ(ui.messages.size(), 2u) << "the second save asked again";
    EXPECT_TRUE(Bytes(path) == original);
    EXPECT_TRUE(doc->modified);
}

TEST_F(DocumentSave, SaveAsKeepsTheChoicesAfterACancelledFileDialogAndProposesPrefixAndSuffix) {
    OpenTaggedPhoto("photo.jpg");
    ui.choose = [](::SAVE_OPTIONS& o) {
        o.container = ImageFile::GUID_ContainerFormatTiff;
        o.bits16 = true;
        o.prefix = L"a";
        o.suffix = L"b";
        o.compression = 1;
    };
    ui.option_results = {1018, 1018};
    ui.save_paths = {L"", Wide(dir / "a-photo-b.tif")};
    doc->SaveImageAs();
    ASSERT_EQ(ui.shown_options.size(), 2u);
    // The second showing starts from what was chosen the first time.
    EXPECT_EQ(ui.shown_options[1].prefix, L"a");
    EXPECT_TRUE(ui.shown_options[1].bits16);
    ASSERT_EQ(ui.proposed_names.size(), 2u);
    EXPECT_EQ(ui.proposed_names[0], L"a-photo-b");
    ASSERT_TRUE(std::filesystem::exists(dir / "a-photo-b.tif"));
    // Saved under the new name: the document is that file now, in 16 bits.
    EXPECT_EQ(doc->Path(), Wide(dir / "a-photo-b.tif"));
    EXPECT_EQ(doc->title, L"a-photo-b");
    EXPECT_FALSE(doc->modified);
    EXPECT_TRUE(CEditorDocument::HasSixteenBitChannels(doc->file.pixelFormat));
    EXPECT_EQ(settings.saveOptions.prefix, L"a");
}

// Saving over a TIFF keeps its compression and its depth.
TEST_F(DocumentSave, InPlaceKeepsTheTiffCompressionAndDepth) {
    if (!HaveExifTool()) GTEST_SKIP() << "exiftool is not installed";
    struct Case {
        int32_t compression;
        bool bits16;
        const char* tags;  // Compression and BitsPerSample as ExifTool names them
    } cases[] = {
        {1, false, "LZW\n8 8 8\n"},           {1, true, "LZW\n16 16 16\n"},
        {2, false, "Adobe Deflate\n8 8 8\n"}, {2, true, "Adobe Deflate\n16 16 16\n"},
        {0, true, "Uncompressed\n16 16 16\n"},
    };
    for (const Case& c : cases) {
        const std::string name = "c" + std::to_string(c.compression) + (c.bits16 ? "-16" : "-8") + ".tif";
        SCOPED_TRACE(name);
        CImageDataInfo pixels(64, 48, 3, c.bits16 ? 2 : 1, IMAGE_STORAGE_BUFFER);
        ASSERT_TRUE(pixels.IsValid(true));
        for (int y = 0; y < pixels.height; ++y) std::fill_n(pixels.GetPixelPtr(0, y), pixels.stride, uint8_t(y * 5));
        ImageFile::SAVE_OPTIONS written;
        written.container = ImageFile::GUID_ContainerFormatTiff;
        written.bits16 = c.bits16;
        written.compression = c.compression;
        const auto path = dir / name;
        ASSERT_EQ(ImageFile::SaveImageFile(pixels, ImageFile::METADATA_SET(), written, Wide(path).c_str(), nullptr), 0);
        ASSERT_EQ(Tags(path, {"IFD0:Compression", "IFD0:BitsPerSample"}), c.tags);

        ASSERT_TRUE(doc->OpenImageFile(Wide(path)));
        Edit();
        ui.answers = {IDYES};
        const std::string before = Bytes(path);
        doc->SaveImageCommand();
        EXPECT_FALSE(doc->modified);
        EXPECT_NE(Bytes(path), before);
        EXPECT_EQ(Tags(path, {"IFD0:Compression", "IFD0:BitsPerSample"}), c.tags);
    }
}

TEST_F(DocumentSave, SaveAsCopyLeavesTheDocumentOnItsFile) {
    const auto path = OpenTaggedPhoto("photo.jpg");
    ui.option_results = {1019};
    ui.save_paths = {Wide(dir / "copy.jpg")};
    doc->SaveImageAs();
    EXPECT_TRUE(std::filesystem::exists(dir / "copy.jpg"));
    EXPECT_EQ(doc->Path(), Wide(path));
    EXPECT_TRUE(doc->modified);
}

TEST_F(DocumentSave, WrittenJpegAndTiffKeepTheirMetadataAndCarryTheChosenProfile) {
    if (!HaveExifTool()) GTEST_SKIP() << "exiftool is not installed";
    OpenTaggedPhoto("tagged.jpg");
    ImageFile::MetadataModifyString* title =
        static_cast<ImageFile::MetadataModifyString*>(doc->metadata_edits[ImageFile::MODIFY_HEADLINE]);
    title->enabled = true;
    title->value->text = L"Harbour at dusk";
    struct Case {
        GUID container;
        const char* name;
        int profile;
    } cases[] = {{ImageFile::GUID_ContainerFormatJpeg, "out.jpg", cp::BUILTIN_PROFILE_ADOBERGB},
                 {ImageFile::GUID_ContainerFormatTiff, "out.tif", cp::BUILTIN_PROFILE_PROPHOTO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::SAVE_OPTIONS options;
        options.container = c.container;
        options.colorProfile = &cp::GetBuiltinProfile(c.profile);
        options.width = options.height = 0;
        ui.messages.clear();
        ASSERT_TRUE(doc->SaveImage(Wide(dir / c.name), options));
        EXPECT_TRUE(ui.messages.empty());
        const std::string tags =
            Tags(dir / c.name, {"EXIF:Make", "EXIF:Model", "IPTC:Keywords", "XMP-dc:Title",
                                "ICC_Profile:ProfileDescription", "XMP-photoshop:Headline"});
        const std::string expected = std::string("Korvane\nKX-1\nharbour\nEvening\n") +
                                     (c.profile == cp::BUILTIN_PROFILE_ADOBERGB ? "Adobe RGB (1998)" : "ProPhoto RGB") +
                                     "\nHarbour at dusk\n";
        EXPECT_EQ(tags, expected);
    }
}

TEST_F(DocumentSave, PngAndBmpSavesSayThatMetadataEditsWereNotWritten) {
    OpenTaggedPhoto("tagged.jpg");
    auto* headline = static_cast<ImageFile::MetadataModifyString*>(doc->metadata_edits[ImageFile::MODIFY_HEADLINE]);
    headline->enabled = true;
    headline->value->text = L"Harbour";
    const std::wstring notice = localization::dictionary::LookupText(L"IDS_MSG_METADATA_EDITS_NOT_SAVED");
    const std::pair<GUID, const char*> targets[] = {{ImageFile::GUID_ContainerFormatPng, "o.png"},
                                                    {ImageFile::GUID_ContainerFormatBmp, "o.bmp"}};
    for (const auto& [container, name] : targets) {
        ::SAVE_OPTIONS options;
        options.container = container;
        options.width = options.height = 0;
        ui.messages.clear();
        ASSERT_TRUE(doc->SaveImage(Wide(dir / name), options));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0], notice);
    }
    // Without edits nothing is said.
    headline->enabled = false;
    ui.messages.clear();
    ::SAVE_OPTIONS options;
    options.container = ImageFile::GUID_ContainerFormatPng;
    options.width = options.height = 0;
    ASSERT_TRUE(doc->SaveImage(Wide(dir / "plain.png"), options));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(DocumentSave, AFullDiskLeavesTheOriginalAndTheDocumentModified) {
    const std::filesystem::path small = dir / "small";
    std::filesystem::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=512k") != 0) GTEST_SKIP() << "cannot mount a tmpfs";
    struct Unmount {
        std::filesystem::path p;
        ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
    } unmount{small};
    // A noisy photo compresses badly; the filler leaves less room than a second copy needs.
    QImage image(400, 300, QImage::Format_RGB888);
    uint32_t seed = 7;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            seed = seed * 1664525u + 1013904223u;
            image.setPixelColor(x, y, QColor(seed >> 24, (seed >> 16) & 255, (seed >> 8) & 255));
        }
    const std::filesystem::path path = small / "noise.jpg";
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "JPG", 100));
    const std::string original = Bytes(path);
    {
        std::ofstream filler(small / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) {
        }
    }
    std::filesystem::resize_file(small / "filler", std::filesystem::file_size(small / "filler") - 60 * 1024);
    ASSERT_TRUE(doc->OpenImageFile(Wide(path)));
    Edit();
    ui.answers = {IDYES};
    doc->SaveImageCommand();
    EXPECT_EQ(Bytes(path), original);
    EXPECT_TRUE(doc->modified);
    ASSERT_EQ(ui.messages.size(), 2u);  // the question, then the error
    EXPECT_NE(ui.messages[1].rfind(L"IDS_", 0), 0u);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(small)) left.push_back(entry.path().filename());
    EXPECT_EQ(left.size(), 2u) << "no partial file is left beside the photo";
}

// The MD5 of a file with the creation time of every embedded colour profile blanked
// (the 12 bytes before the profile's "acsp" signature): the built-in profiles are made
// when the program starts.
std::string HashWithoutProfileDates(const std::filesystem::path& path) {
    std::string bytes = Bytes(path);
    for (size_t at = bytes.find("acsp"); at != std::string::npos; at = bytes.find("acsp", at + 4))
        if (at >= 12) std::fill_n(bytes.begin() + std::ptrdiff_t(at - 12), 12, '\0');
    MD5Generator md5;
    md5.Begin();
    md5.Update(bytes.data(), bytes.size());
    md5.End();
    char text[33];
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", md5.GetDigest()[i]);
    return text;
}

// The bytes of a save are fixed by the photo and the adjustments: how the render, the
// conversion and the encoder share the work must not change one of them. A textured
// photo (so that sharpening, clarity and dehaze act everywhere) with ten adjustments,
// saved as 8-bit JPEG and 16-bit TIFF; the hashes were taken from the plain whole-image
// pipeline (render, then convert, then encode), on this system's libraries.
TEST_F(DocumentSave, TenAdjustmentsGiveFixedBytesAsJpegAndTiff) {
    QImage image(1500, 1000, QImage::Format_RGB888);
    uint32_t seed = 11;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            const int stripe = ((x / 7 + y / 5) % 2) * 24;
            image.setPixelColor(x, y, QColor(std::clamp(30 + 180 * x / 1500 + grain + stripe, 0, 255),
                                             std::clamp(50 + 150 * y / 1000 + grain, 0, 255),
                                             std::clamp(170 - 90 * x / 1500 + grain - stripe / 2, 0, 255)));
        }
    const std::filesystem::path source = dir / "textured.png";
    ASSERT_TRUE(image.save(QString::fromStdString(source.string()), "PNG"));
    ASSERT_TRUE(doc->OpenImageFile(Wide(source)));
    GlobalAdjustments& s = doc->settings;
    s.flags = 0xFF;
    s.exposure = 0.4f, s.contrast = 15, s.clarity = 20, s.dehaze = 10, s.saturation = 10, s.vibrance = 20;
    s.levels_highlight = -30, s.levels_shadow = 25, s.sharpen = 40, s.vignetting = -20;
    struct Case {
        const char* name;
        GUID container;
        bool bits16;
        const char* md5;
    } cases[] = {
        {"q90.jpg", ImageFile::GUID_ContainerFormatJpeg, false, "616b436ac7b1d86d73e78c21fcbdfbe6"},
        {"deep.tif", ImageFile::GUID_ContainerFormatTiff, true, "5e9f961469148443ba21f46d190202ab"},
    };
    for (const Case& c : cases) {
        ::SAVE_OPTIONS options;
        options.container = c.container;
        options.bits16 = c.bits16;
        options.quality = 90;
        options.width = options.height = 0;
        ASSERT_TRUE(doc->SaveImage(Wide(dir / c.name), options)) << c.name;
        EXPECT_EQ(HashWithoutProfileDates(dir / c.name), c.md5) << c.name;
    }
}

TEST(DocumentSaveDepth, SixteenBitOutputIsDecidedByBitsPerChannel) {
    using namespace platform::imaging;
    struct Case {
        GUID format;
        bool sixteen;
    } cases[] = {{GUID_WICPixelFormat24bppBGR, false}, {GUID_WICPixelFormat32bppBGRA, false},
                 {GUID_WICPixelFormat48bppRGB, true},  {GUID_WICPixelFormat64bppRGBA, true},
                 {GUID_WICPixelFormat16bppGray, true}, {GUID_WICPixelFormat8bppGray, false},
                 {GUID{}, false}};
    for (const Case& c : cases) EXPECT_EQ(CEditorDocument::HasSixteenBitChannels(c.format), c.sixteen);
}

// Save As draws the watermark step's frame: the file has the framed size, its border the
// frame's colour (within the profile round trip) and its inside the unframed save's
// pixels, and the input's tags stay. A picture of the design that no longer loads is
// named, and Cancel writes nothing.
TEST_F(DocumentSave, SaveAsDrawsTheFrameAndNamesMissingPictures) {
    OpenTaggedPhoto("framed.jpg");
    const auto save_as = [&](const std::filesystem::path& target) {
        ui.choose = [](::SAVE_OPTIONS& o) {
            o.container = ImageFile::GUID_ContainerFormatTiff;
            o.bits16 = false;
            o.width = 120;  // the photo's own size, as the dialog gives it
            o.height = 80;
        };
        ui.option_results = {1019};
        ui.save_paths = {Wide(target)};
        doc->SaveImageAs();
    };
    const auto load = [&](CImageDataInfo& image, const char* name) {
        EXPECT_EQ(ImageFile::LoadImageToBuffer(image, Wide(dir / name).c_str(), nullptr), 0) << name;
    };
    save_as(dir / "plain.tif");
    CImageDataInfo plain, framed;
    load(plain, "plain.tif");
    ASSERT_EQ(plain.width, 120);
    ASSERT_EQ(plain.height, 80);

    WatermarkFrame::FRAME_SETTINGS& frame = doc->wm_history.current.frame;
    frame.top = frame.bottom = frame.left = frame.right = 50;  // 5 % of the short side
    frame.color = 0xFF204060;
    int width = 120, height = 80;
    WatermarkFrame::WFGetFramedSize(width, height);
    ASSERT_EQ(width, 128);
    ASSERT_EQ(height, 88);
    save_as(dir / "framed.tif");
    load(framed, "framed.tif");
    ASSERT_EQ(framed.width, width);
    ASSERT_EQ(framed.height, height);
    ASSERT_EQ(framed.channels, plain.channels);
    const int blue = 0x60, green = 0x40, red = 0x20;  // in the buffer's blue-first order
    for (const auto& [x, y] : {std::pair{0, 0}, {3, 40}, {127, 87}, {60, 86}}) {
        const uint8_t* px = framed.GetPixelPtr(x, y);
        EXPECT_NEAR(px[0], blue, 2) << x << "," << y;
        EXPECT_NEAR(px[1], green, 2) << x << "," << y;
        EXPECT_NEAR(px[2], red, 2) << x << "," << y;
    }
    int off = 0;
    for (int y = 0; y < 80; ++y)
        off += std::memcmp(framed.GetPixelPtr(4, y + 4), plain.GetPixelPtr(0, y), size_t(120) * plain.channels) != 0;
    EXPECT_EQ(off, 0) << "rows of the photo area differ from the unframed save";
    if (HaveExifTool()) {
        EXPECT_EQ(Tags(dir / "framed.tif", {"Make", "Model", "ImageSize"}), "Korvane\nKX-1\n128x88\n");
    }

    frame.type = 1;
    frame.image_file = Wide(dir / "gone.png");
    const size_t asked = ui.messages.size();
    ui.answers = {IDCANCEL};
    save_as(dir / "missing.tif");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.tif"));
    ASSERT_EQ(ui.messages.size(), asked + 1);
    EXPECT_NE(ui.messages.back().find(Wide(dir / "gone.png")), std::wstring::npos);
    ui.answers = {IDOK};
    save_as(dir / "missing.tif");
    EXPECT_TRUE(std::filesystem::exists(dir / "missing.tif"));
}

}  // namespace
}  // namespace LVCTRL::testing_support
