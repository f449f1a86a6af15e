// Watermark preset files made or damaged elsewhere: chunks cut short, a wrong magic, a
// size of 2^64-1, a picture that does not match its digest, references that are not keys
// (a way out of the resource folder, a plain path), odd pictures (grey, 10000 x 1, a PNG
// declaring 60000 x 60000) and 100 000 layers. Earlier chunks extract, the rest show the
// placeholder, and nothing is written outside the resource folder.
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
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


uint32_t Crc32(const uint8_t* data, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void PutBigEndian(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// Everything below the test folder's "cache" folder but inside the resource folder.
std::vector<std::string> Outside(const wmtest::PresetFolder& f) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(f.dir.Path("cache")))
        if (e.path().filename() != "wmcache") names.push_back(e.path().string());
    return names;
}


class PresetHostile : public ::testing::Test {
protected:
    wmtest::PresetFolder folder_;
    std::wstring Path(const std::string& name) const { return folder_.dir.WidePath(name); }
    // A preset with three pictures: the frame's and two layers'; its file's bytes.
    std::string ThreePictures(CWFPreset& preset) {
        preset.model = wmtest::PresetFolder::ImageModel(folder_.Picture("a.png", 40, 30),
                                                        {folder_.Picture("b.png", 20, 10), folder_.Picture("c.png", 9, 9)});
        EXPECT_TRUE(preset.SaveToFile(Path("good.znwmp").c_str()));
        return folder_.dir.ReadFile("good.znwmp");
    }
    // The model a preset read from these bytes gives, with full pictures.
    WF_SETTINGS Apply(const std::string& bytes, const std::string& name = "bad.znwmp") {
        folder_.dir.WriteFile(name, bytes);
        CWFPreset loaded;
        WF_SETTINGS out;
        EXPECT_TRUE(loaded.LoadFromFile(Path(name).c_str(), FALSE));
        CWFPreset::GetModelWithResources(loaded, out, false);
        return out;
    }
    static bool Present(const std::wstring& path) { return !path.empty() && fs::exists(Native(path)); }
};

}  // namespace

TEST_F(PresetHostile, DamagedChunksEndTheWalk) {
    CWFPreset preset;
    const std::string good = ThreePictures(preset);
    const wmtest::ChunkMap map = wmtest::MapChunks(good);
    ASSERT_EQ(map.starts.size(), 3u);
    const size_t second = map.starts[1];
    struct Case {
        const char* what;
        std::function<std::string()> bytes;
    };
    const Case cases[] = {
        {"cut inside the second chunk", [&] { return good.substr(0, second + 100); }},
        {"cut inside the second header", [&] { return good.substr(0, second + 30); }},
        {"bad magic", [&] { std::string s = good; s[second] = 'X'; return s; }},
        {"size 2^64-1", [&] { std::string s = good; memset(&s[second + 8], 0xFF, 8); return s; }},
        {"size just past the end",
         [&] {
             std::string s = good;
             const uint64_t size = good.size() - second;
             memcpy(&s[second + 8], &size, 8);
             return s;
         }},
        {"preview length 2^32-1", [&] { std::string s = good; memset(&s[second + 40], 0xFF, 4); return s; }},
        {"preview length 0", [&] { std::string s = good; memset(&s[second + 40], 0, 4); return s; }},
        {"digest mismatch", [&] { std::string s = good; s[map.ends[1] - 1] ^= 1; return s; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Native(folder_.cache));
        const WF_SETTINGS out = Apply(c.bytes());
        EXPECT_TRUE(Present(out.frame.image_file));
        EXPECT_FALSE(Present(out.layers.items[0].file));
        EXPECT_FALSE(Present(out.layers.items[1].file));
        EXPECT_EQ(std::distance(fs::directory_iterator(Native(folder_.cache)), fs::directory_iterator()), 1);
        EXPECT_TRUE(Outside(folder_).empty());
        EXPECT_TRUE([&] { CImageDataInfo image; return wmtest::Render(out, image); }());
    }
    // A wrong version or nothing after the zero byte extracts nothing.
    for (const std::string& bytes : {good.substr(0, map.zero + 1), [&] {
             std::string s = good;
             s[map.zero + 1] = 2;
             return s;
         }()}) {
        fs::remove_all(Native(folder_.cache));
        const WF_SETTINGS out = Apply(bytes);
        EXPECT_FALSE(Present(out.frame.image_file));
    }
}

TEST_F(PresetHostile, ReferencesThatAreNoKeysAreMissing) {
    CWFPreset preset;
    const std::string good = ThreePictures(preset);
    std::string key;
    WideToUtf8(preset.model.frame.image_file, key);
    const std::wstring secret = folder_.Picture("secret.png", 10, 10);
    for (const std::string& reference :
         {std::string("RES:../x"), std::string("RES:../../secret.png"), Native(secret), std::string("RES:NULL"),
          std::string("RES:") + "/" + Native(secret), key.substr(4)}) {
        SCOPED_TRACE(reference);
        std::string bytes = good;
        bytes.replace(bytes.find(key), key.size(), reference);
        fs::remove_all(Native(folder_.cache));
        const WF_SETTINGS out = Apply(bytes);
        EXPECT_EQ(out.frame.image_file, L"");
        EXPECT_TRUE(Present(out.layers.items[0].file));
        EXPECT_TRUE(Outside(folder_).empty());
        // The plain path is never embedded again: the model cannot be saved.
        CWFPreset again;
        again.model = out;
        EXPECT_FALSE(again.SaveToFile(Path("again.znwmp").c_str()));
    }
}

TEST_F(PresetHostile, OddPicturesExtractAndRender) {
    QImage grey(64, 48, QImage::Format_Grayscale8);
    grey.fill(90);
    ASSERT_TRUE(grey.save(QString::fromStdString(folder_.dir.Path("grey.png"))));
    // A small PNG whose header declares 60000 x 60000 pixels.
    folder_.Picture("small.png", 4, 4);
    std::string huge = folder_.dir.ReadFile("small.png");
    PutBigEndian(huge, 16, 60000);
    PutBigEndian(huge, 20, 60000);
    PutBigEndian(huge, 29, Crc32(reinterpret_cast<const uint8_t*>(huge.data()) + 12, 17));
    folder_.dir.WriteFile("huge.png", huge);
    CWFPreset preset;
    preset.model = wmtest::PresetFolder::ImageModel(
        Path("grey.png"), {folder_.Picture("line.png", 10000, 1), Path("huge.png"), Path("grey.png")});
    preset.model.layers.items[0].scale_mode = 0;
    preset.model.layers.items[0].scale = 100;
    ASSERT_TRUE(preset.SaveToFile(Path("odd.znwmp").c_str()));
    const WF_SETTINGS out = Apply(folder_.dir.ReadFile("odd.znwmp"));
    for (const std::wstring& path : {out.frame.image_file, out.layers.items[0].file, out.layers.items[1].file})
        EXPECT_TRUE(Present(path));
    EXPECT_TRUE([&] { CImageDataInfo image; return wmtest::Render(out, image); }());
}

TEST_F(PresetHostile, AHundredThousandLayers) {
    CWFPreset preset;
    const std::string good = ThreePictures(preset);
    std::string key;
    WideToUtf8(preset.model.layers.items[0].file, key);
    // Short layers, so that the document stays within the reader's size limit.
    const std::string one = "<watermark type=\"image\"><file>" + key + "</file></watermark>";
    std::string many;
    for (int i = 0; i < 100000; ++i) many += one;
    std::string bytes = good;
    const size_t list = bytes.find("<watermarks>") + strlen("<watermarks>");
    bytes.insert(list, many);
    const WF_SETTINGS out = Apply(bytes);
    ASSERT_EQ(out.layers.items.size(), 100002u);
    EXPECT_TRUE(Present(out.layers.items[99999].file));
    EXPECT_EQ(std::distance(fs::directory_iterator(Native(folder_.cache)), fs::directory_iterator()), 3);
}
