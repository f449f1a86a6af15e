// Watermark preset files with their pictures: the plain form, save-load-save giving the
// same bytes, one chunk per path, previews, extraction into a private folder, the render
// after the pictures are gone, export and import keeping the pictures, and failed saves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "watermark/presets/resource_file.h"
#include "watermark/presets/wf_preset.h"
#include "watermark/render/drawing.h"
#include "watermark/render/image_cache.h"
#include "watermark/render/render_model.h"
#include "watermark/tests/preset_fixture.h"
#include "watermark/tests/render_fixture.h"

using namespace WatermarkFrame;
namespace fs = std::filesystem;
using wmtest::Native;

namespace {


std::string Bytes(const std::wstring& path) { return ReadFile(Native(path)); }

// Cuts four characters, the length of the "RES:" prefix. A plain path gives an empty string, which
// is not a valid key, so a path left in a model cannot pass for a reference.
std::wstring KeyOf(const std::wstring& reference) {
    return reference.starts_with(kResourcePrefix) ? reference.substr(4) : L"";
}


// GoogleTest builds a new fixture for each test, so every test starts with its own folder and its
// own resource folder.
class PresetFile : public ::testing::Test {
protected:
    wmtest::PresetFolder folder_;
    std::wstring Path(const std::string& name) const { return folder_.dir.WidePath(name); }
    // Saving replaces the picture paths in the preset's model with references. The preset is
    // returned so that tests can read those keys, while the caller's model keeps its plain paths.
    CWFPreset Saved(const WF_SETTINGS& model, const std::string& name) {
        CWFPreset preset;
        preset.model = model;
        EXPECT_TRUE(preset.SaveToFile(Path(name).c_str()));
        return preset;
    }
};

}  // namespace

TEST_F(PresetFile, WithoutPicturesIsThePlainDocument) {
    WF_SETTINGS model;
    model.frame.top = model.frame.left = 50;
    model.layers.items.emplace_back();  // text
    CWFPreset preset = Saved(model, "plain.znwmp");
    const std::string bytes = Bytes(Path("plain.znwmp"));
    // Pictures are stored behind a zero byte that ends the document, so a file without any zero
    // byte has no picture part.
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
    EXPECT_NE(bytes.find("<zn_watermark_preset>"), std::string::npos);
    CWFPreset loaded;
    ASSERT_TRUE(loaded.LoadFromFile(Path("plain.znwmp").c_str(), FALSE));
    EXPECT_EQ(loaded.model, model);
    EXPECT_EQ(loaded.id, preset.id);
}

TEST_F(PresetFile, SaveLoadSaveGivesTheSameBytes) {
    const std::wstring frame = folder_.Picture("frame.png", 90, 60);
    const std::wstring logo = folder_.Picture("Logo.png", 30, 20);
    // Four references to two files: the frame picture is also the second layer, and the logo is
    // used twice.
    const WF_SETTINGS model = wmtest::PresetFolder::ImageModel(frame, {logo, frame, logo});
    CWFPreset first = Saved(model, "a.znwmp");
    // The references name keys; the paths are gone from the file.
    EXPECT_TRUE(WFIsResourceKey(KeyOf(first.model.frame.image_file)));
    EXPECT_EQ(first.model.layers.items[1].file, first.model.frame.image_file);
    EXPECT_EQ(Bytes(Path("a.znwmp")).find("Logo.png"), std::string::npos);
    // One chunk per distinct path: frame, logo.
    const std::string a = Bytes(Path("a.znwmp"));
    EXPECT_EQ(wmtest::MapChunks(a).starts.size(), 2u);

    CWFPreset loaded;
    ASSERT_TRUE(loaded.LoadFromFile(Path("a.znwmp").c_str(), FALSE));
    EXPECT_EQ(loaded.model, first.model);
    // Saving the loaded preset (references, no pictures of its own) needs its pictures:
    // they come from the resource folder, as after applying it.
    WF_SETTINGS applied;
    // Extracts the pictures and puts the paths of the extracted files in place of the references.
    // The last argument, false, asks for the full pictures instead of previews.
    CWFPreset::GetModelWithResources(loaded, applied, false);
    CWFPreset again;
    // The id is stored in the document, so the two files could not be equal byte for byte without
    // it.
    again.id = loaded.id;
    again.model = applied;
    ASSERT_TRUE(again.SaveToFile(Path("b.znwmp").c_str()));
    EXPECT_EQ(again.model, first.model);
    // This holds only if extraction restores content and last-write time, since both go into the
    // keys.
    EXPECT_EQ(Bytes(Path("b.znwmp")), a);
}

TEST_F(PresetFile, EqualFilesUnderTwoNamesAreTwoChunksExtractedOnce) {
    const std::wstring logo = folder_.Picture("logo.png", 30, 20);
    // The names differ only in case, so this needs a file system that tells them apart.
    const std::wstring copy = Path("LOGO.png");
    fs::copy_file(Native(logo), Native(copy));
    // A copied file gets a new time of its own. Size, time and digest make the key, so the times
    // must be made equal for both files to share one.
    fs::last_write_time(Native(copy), fs::last_write_time(Native(logo)));
    CWFPreset preset = Saved(wmtest::PresetFolder::ImageModel(L"", {logo, copy}), "p.znwmp");
    EXPECT_EQ(wmtest::MapChunks(Bytes(Path("p.znwmp"))).starts.size(), 2u);
    // Chunks are counted per path but keys come from the file itself: two chunks carry one key,
    // and extraction, which names files by key, leaves a single file.
    EXPECT_EQ(preset.model.layers.items[0].file, preset.model.layers.items[1].file);
    WF_SETTINGS out;
    CWFPreset::GetModelWithResources(preset, out, false);
    EXPECT_EQ(std::distance(fs::directory_iterator(Native(folder_.cache)), fs::directory_iterator()), 1);
}

TEST_F(PresetFile, RendersAfterItsPicturesAreDeleted) {
    const std::wstring frame = folder_.Picture("frame.png", 90, 60);
    const std::wstring logo = folder_.Picture("logo.png", 30, 20);
    const WF_SETTINGS model = wmtest::PresetFolder::ImageModel(frame, {logo});
    CImageDataInfo before;
    // The reference picture has to be rendered while the source files still exist.
    ASSERT_TRUE(wmtest::Render(model, before));
    WF_RESOURCE_INFO frame_info;
    // The key is taken from the original before it is deleted, to be compared with the stored
    // reference and with the extracted file.
    ASSERT_TRUE(WFGetResourceFileInfo(frame.c_str(), frame_info, nullptr));
    std::wstring frame_key;
    WFMakeResourceKey(frame_info, frame_key);
    Saved(model, "p.znwmp");
    fs::remove(Native(frame));
    fs::remove(Native(logo));

    // A later run: the preset read from its file.
    CWFPreset loaded;
    ASSERT_TRUE(loaded.LoadFromFile(Path("p.znwmp").c_str(), FALSE));
    WF_SETTINGS applied;
    CWFPreset::GetModelWithResources(loaded, applied, false);
    EXPECT_EQ(applied.frame.image_file, folder_.cache + L"/" + KeyOf(loaded.model.frame.image_file));
    // Size, last-write time and digest of the extracted file make the original's key.
    EXPECT_EQ(KeyOf(loaded.model.frame.image_file), frame_key);
    WF_RESOURCE_INFO extracted;
    ASSERT_TRUE(WFGetResourceFileInfo(applied.frame.image_file.c_str(), extracted, nullptr));
    std::wstring extracted_key;
    WFMakeResourceKey(extracted, extracted_key);
    EXPECT_EQ(extracted_key, frame_key);
    struct stat st {};
    ASSERT_EQ(stat(Native(folder_.cache).c_str(), &st), 0);
    // The folder and the files in it must be accessible to their owner alone: 0700 for the folder,
    // 0600 for a picture.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(Native(applied.layers.items[0].file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    CImageDataInfo after;
    ASSERT_TRUE(wmtest::Render(applied, after));
    // Equal pixels show that the extracted pictures were really drawn, since a placeholder would
    // differ.
    EXPECT_TRUE(wmtest::SamePixels(before, after));
}

TEST_F(PresetFile, PreviewsHoldAboutSixtyFiveThousandPixels) {
    struct Case {
        int w, h, preview_w, preview_h;
    };
    // The limit is 256 * 256 = 65536 pixels, applied to the area and not to a side. 400 x 300 is
    // 120000 pixels, so both sides shrink by sqrt(65536 / 120000), about 0.739, to 295.6 and
    // 221.7, rounded to 296 x 222. 10000 x 1 is below the limit and keeps its size.
    for (const Case& c : {Case{400, 300, 296, 222}, Case{256, 256, 256, 256}, Case{10000, 1, 10000, 1}, Case{1000, 1000, 256, 256}}) {
        SCOPED_TRACE(c.w);
        const std::wstring picture = folder_.Picture("pic" + std::to_string(c.w) + ".png", c.w, c.h);
        CWFPreset preset = Saved(wmtest::PresetFolder::ImageModel(L"", {picture}), "p.znwmp");
        WF_SETTINGS out;
        CWFPreset::GetModelWithResources(preset, out, true);
        // The prefix keeps a preview apart from the full picture, whose file name is the bare key.
        ASSERT_EQ(out.layers.items[0].file, folder_.cache + L"/PREV_" + KeyOf(preset.model.layers.items[0].file));
        CWFImage preview;
        ASSERT_EQ(preview.Load(out.layers.items[0].file, wmtest::Srgb()), 0);
        EXPECT_EQ(preview.Pixels().width, c.preview_w);
        EXPECT_EQ(preview.Pixels().height, c.preview_h);
        // Previews only: the picture itself stays in the file.
        EXPECT_FALSE(fs::exists(Native(folder_.cache + L"/" + KeyOf(preset.model.layers.items[0].file))));
    }
}

TEST_F(PresetFile, ExportAndImportKeepEveryByteAfterTheDocument) {
    // A picture far above the document size limit: the preset still loads.
    const std::wstring big = Path("big.bin");
    {
        std::string bytes(20 * 1024 * 1024, '\0');
        // A repeatable, varied pattern, so that shifted or missing blocks would show in the
        // comparison. It is no picture format: saving embeds the file's bytes without needing to
        // decode them.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 13);
        folder_.dir.WriteFile("big.bin", bytes);
    }
    const std::wstring logo = folder_.Picture("logo.png", 30, 20);
    Saved(wmtest::PresetFolder::ImageModel(big, {logo}), "p.znwmp");
    const std::string source = Bytes(Path("p.znwmp"));
    UniqueID id;
    id.Generate();
    ASSERT_TRUE(WritePresetFileWithId(Path("p.znwmp").c_str(), Path("copy.znwmp").c_str(), id, false));
    const std::string copy = Bytes(Path("copy.znwmp"));
    // Must stop the test here, because substr with npos would throw below.
    ASSERT_NE(copy.find('\0'), std::string::npos);
    // Only the part from the first zero byte on is compared; the document before it differs by its
    // id.
    EXPECT_EQ(copy.substr(copy.find('\0')), source.substr(source.find('\0')));
    CWFPreset imported;
    ASSERT_TRUE(imported.LoadFromFile(Path("copy.znwmp").c_str(), FALSE));
    EXPECT_EQ(imported.id, id);
    // The id patched in place keeps them too.
    UniqueID other;
    other.Generate();
    // Source and target are the same file, and the last argument is true for this overwrite.
    ASSERT_TRUE(WritePresetFileWithId(Path("copy.znwmp").c_str(), Path("copy.znwmp").c_str(), other, true));
    const std::string patched = Bytes(Path("copy.znwmp"));
    EXPECT_EQ(patched.substr(patched.find('\0')), source.substr(source.find('\0')));
    WF_SETTINGS out;
    // The preset was loaded before the patch, and its pictures must still come out complete
    // afterwards.
    CWFPreset::GetModelWithResources(imported, out, false);
    EXPECT_EQ(Bytes(out.frame.image_file), Bytes(big));
}

TEST_F(PresetFile, AFailedSaveKeepsTheFileAndThePaths) {
    const std::wstring logo = folder_.Picture("logo.png", 30, 20);
    const WF_SETTINGS good = wmtest::PresetFolder::ImageModel(L"", {logo});
    Saved(good, "p.znwmp");
    const std::string before = Bytes(Path("p.znwmp"));
    folder_.dir.WriteFile("empty.png", "");
    // Three ways for a picture to fail: no such file, a file of zero bytes, and an empty path.
    for (const std::wstring& bad : {Path("missing.png"), Path("empty.png"), std::wstring()}) {
        SCOPED_TRACE(Native(bad));
        CWFPreset preset;
        // The frame's picture is good and only the layer's is bad, so the save fails after part of
        // the model could already have been converted.
        preset.model = wmtest::PresetFolder::ImageModel(logo, {bad});
        const WF_SETTINGS plain = preset.model;
        EXPECT_FALSE(preset.SaveToFile(Path("p.znwmp").c_str()));
        // A model left with references after a failed save would have lost its paths without any
        // file holding the pictures.
        EXPECT_EQ(preset.model, plain);
        EXPECT_EQ(Bytes(Path("p.znwmp")), before);
    }
    // Nothing was left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.dir.Path()), fs::directory_iterator()), 4);
}

// The key is size, time and digest joined by underscores, in upper-case hex. 1234 becomes 4D2 and
// the time loses its leading zero, while each digest byte keeps two digits: i * 17 runs 00, 11, up
// to FF.
TEST(ResourceKey, FormAndCheck) {
    WF_RESOURCE_INFO info;
    std::wstring key;
    WFMakeResourceKey(info, key);
    EXPECT_EQ(key, L"NULL");
    info.size = 1234;
    info.time = 0x01D2ABCDEF012345ull;
    for (int i = 0; i < 16; ++i) info.digest[i] = static_cast<uint8_t>(i * 17);
    WFMakeResourceKey(info, key);
    EXPECT_EQ(key, L"4D2_1D2ABCDEF012345_00112233445566778899AABBCCDDEEFF");
    EXPECT_TRUE(WFIsResourceKey(key));
    // A key is used as a file name in the resource folder, so the check must refuse separators and
    // anything after the digest. It also refuses lower case, empty fields, a size of zero, a
    // digest one digit short or long, and a size too long for 64 bits.
    for (const wchar_t* bad :
         {L"NULL", L"", L"../x", L"4d2_1_00112233445566778899AABBCCDDEEFF", L"4D2_1_00112233445566778899AABBCCDDEEF",
          L"4D2_1_00112233445566778899AABBCCDDEEFF0", L"0_1_00112233445566778899AABBCCDDEEFF",
          L"_1_00112233445566778899AABBCCDDEEFF", L"4D2__00112233445566778899AABBCCDDEEFF",
          L"11111111111111111_1_00112233445566778899AABBCCDDEEFF", L"4D2_1_0011223344556677/899AABBCCDDEEFF",
          L"4D2_1_00112233445566778899AABBCCDDEEFF/../../x"})
        EXPECT_FALSE(WFIsResourceKey(bad)) << Native(bad);
}

TEST(BuiltinPresets, EveryOneLoadsWithItsPictures) {
    wmtest::PresetFolder folder;
    int count = 0, with_pictures = 0;
    // Every entry of the folder must be a loadable preset; the first that is not ends the test.
    for (const auto& entry : fs::directory_iterator(LUMIVUE_WM_PRESETS_DIR)) {
        SCOPED_TRACE(entry.path().string());
        CWFPreset preset;
        std::wstring path;
        Utf8ToWide(entry.path().string(), path);
        ASSERT_TRUE(preset.LoadFromFile(path.c_str(), FALSE));
        ++count;
        WF_SETTINGS model;
        CWFPreset::GetModelWithResources(preset, model, false);
        ForEachPicturePath(model, [&](const std::wstring& picture) {
            CWFImage image;
            EXPECT_EQ(image.Load(picture, wmtest::Srgb()), 0);
            ++with_pictures;
        });
    }
    // Lower bounds let presets be added freely, and they keep an empty folder from passing. The
    // second counter counts pictures, not presets.
    EXPECT_GE(count, 6);
    EXPECT_GE(with_pictures, 3);
}
