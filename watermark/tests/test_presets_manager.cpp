// The watermark presets manager with the editor behind it: presets made from the current
// model, applying with the font check (one information box, the preset applied all the
// same), updating with pictures, and restoring the built-ins without overwriting the
// user's own presets unasked.
#include <gtest/gtest.h>

#include <filesystem>

#include "ui/controls/tests/modal_script.h"
#include "utils/dictionary.h"
#include "watermark/presets/wf_presets_manager.h"
#include "watermark/tests/preset_fixture.h"

using namespace WatermarkFrame;
using namespace ctest;
namespace fs = std::filesystem;

namespace {

// Keeps the applied model along with its name, and counts clears and change notices, so the tests
// can check what reached the editor and not only that something did.
class Host : public IWFPresetHost {
public:
    WF_SETTINGS current;
    std::vector<std::pair<std::wstring, WF_SETTINGS>> applied;
    int clears = 0, changes = 0;
    const WF_SETTINGS& CurrentModel() const override { return current; }
    void ApplyPresetModel(const WF_SETTINGS& model, const std::wstring& name) override {
        applied.emplace_back(name, model);
    }
    void ClearCurrentModel() override { ++clears; }
    void PresetsChanged() override { ++changes; }
};

// A text layer whose font name the caller picks; the missing-font check in ApplyPreset is tested
// through that name.
WATERMARK_SETTINGS TextLayer(const std::wstring& font) {
    WATERMARK_SETTINGS layer;
    layer.type = 1;
    layer.text = L"Hello";
    layer.font_name = font;
    return layer;
}

// Sets up two folders: "user" belongs to the manager, and "builtin" is only the source handed to
// WFInstallBuiltinPresets. The manager is declared last, so it is destroyed before the host and
// folder it refers to.
class WFPresets : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder_.dir.Path("user"));
        fs::create_directories(folder_.dir.Path("builtin"));
        manager_.folder = folder_.dir.WidePath("user");
        manager_.host = &host_;
    }
    UniqueID Create(const std::wstring& name) {
        UniqueID id;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns an id.
        EXPECT_EQ(manager_.CreatePreset(name.c_str(), &id), 1);
        return id;
    }
    wmtest::PresetFolder folder_;
    Host host_;
    CWFPresetsManager manager_;
};

}  // namespace

TEST_F(WFPresets, CreatedFromTheCurrentModelWithItsPictures) {
    host_.current = wmtest::PresetFolder::ImageModel(folder_.Picture("frame.png", 40, 30), {});
    host_.current.layers.items.push_back(TextLayer(L"DejaVu Sans"));
    // A selected layer is set on purpose: selection is a state of the editor, and the stored
    // preset must come back with -1.
    host_.current.layers.selected = 0;
    const UniqueID id = Create(L"Framed");
    EXPECT_EQ(host_.changes, 1);
    const std::string file = folder_.dir.ReadFile("user/Framed.znwmp");
    // The one picture of the frame gives one chunk in the file, and the model then refers to it by
    // the resource prefix instead of by its path on disk.
    EXPECT_EQ(wmtest::MapChunks(file).starts.size(), 1u);
    auto* preset = dynamic_cast<CWFPreset*>(manager_.presets->Find(id));
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->model.layers.selected, -1);
    EXPECT_TRUE(preset->model.frame.image_file.starts_with(kResourcePrefix));
    // The update through the framework rewrites the file from the current model.
    host_.current.frame.type = 0;
    ASSERT_TRUE(manager_.UpdatePreset(id));
    EXPECT_EQ(folder_.dir.ReadFile("user/Framed.znwmp").find('\0'), std::string::npos);
}

TEST_F(WFPresets, ApplyingNamesMissingFontsOnceAndApplies) {
    struct Case {
        std::vector<std::wstring> fonts;
        std::wstring listed;  // empty: no box
    };
    // In the second case "No Such Face" is used by two layers but listed once, the names come
    // sorted and not in layer order, and the font that is present is not named.
    const Case cases[] = {
        {{L"DejaVu Sans", L"Arial"}, L""},
        {{L"No Such Face", L"DejaVu Sans", L"No Such Face", L"Another Missing"}, L"Another Missing\nNo Such Face"},
    };
    int n = 0;
    for (const Case& c : cases) {
        host_.current = WF_SETTINGS();
        for (const std::wstring& font : c.fonts) host_.current.layers.items.push_back(TextLayer(font));
        // The counter gives each case a preset name of its own, Fonts0 and Fonts1, so the second
        // does not collide with the first.
        const std::wstring name = L"Fonts" + std::to_wstring(n++);
        const UniqueID id = Create(name);
        // Emptied right before the apply, so that the size of 1 checked below counts this apply
        // alone.
        host_.applied.clear();
        {
            // The script may be named in its own initializer because the step only needs to know
            // which object it belongs to. An empty script stands for the case where no box may
            // appear.
            ModalScript boxes(c.listed.empty() ? std::vector<Step>{} : std::vector<Step>{Answer(boxes, IDOK)});
            EXPECT_EQ(manager_.ApplyPreset(id), 1);
            if (!c.listed.empty()) {
                ASSERT_EQ(boxes.messages.size(), 1u);
                EXPECT_EQ(boxes.messages[0],
                          localization::dictionary::LookupFormat(L"IDS_MSG_PRESET_FONT_MISSING", {name, c.listed}));
            }
        }
        ASSERT_EQ(host_.applied.size(), 1u);
        EXPECT_EQ(host_.applied[0].first, name);
        // Layers with a missing font are not dropped: four fonts in the case give four layers in
        // the applied model.
        EXPECT_EQ(host_.applied[0].second.layers.items.size(), c.fonts.size());
        // The layers keep the names they have.
        EXPECT_EQ(host_.applied[0].second.layers.items[0].font_name, c.fonts[0]);
    }
    UniqueID unknown;
    // A freshly generated id matches no preset. It and the zero id both make ApplyPreset return 0.
    unknown.Generate();
    EXPECT_EQ(manager_.ApplyPreset(unknown), 0);
    EXPECT_EQ(manager_.ApplyPreset(ZeroUniqueID), 0);
    manager_.ClearAll();
    EXPECT_EQ(host_.clears, 1);
}

TEST_F(WFPresets, RestoringAsksBeforeReplacingTheUsersOwn) {
    // Built-ins: "Same" equals the user's file, "Mine" differs from it, "New" is not there.
    for (const char* name : {"Same", "Mine", "New"}) {
        CWFPreset preset;
        preset.model.layers.items.push_back(TextLayer(L"DejaVu Sans"));
        ASSERT_TRUE(preset.SaveToFile(folder_.dir.WidePath(std::string("builtin/") + name + ".znwmp").c_str()));
    }
    // A byte-for-byte copy, so "Same" has nothing to replace and must not turn up in the question.
    fs::copy_file(folder_.dir.Path("builtin/Same.znwmp"), folder_.dir.Path("user/Same.znwmp"));
    // A preset without layers, while the built-in "Mine" has one text layer; this is the only name
    // for which the two folders disagree.
    CWFPreset mine;
    ASSERT_TRUE(mine.SaveToFile(folder_.dir.WidePath("user/Mine.znwmp").c_str()));
    const std::string own = folder_.dir.ReadFile("user/Mine.znwmp");
    const std::wstring builtin = folder_.dir.WidePath("builtin");
    {
        ModalScript script({Answer(script, IDNO)});
        // The result is true even though the answer was No: the refusal covers only "Mine", and
        // "New" is still installed.
        EXPECT_TRUE(WFInstallBuiltinPresets(manager_, builtin));
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_EQ(script.messages[0],
                  localization::dictionary::LookupFormat(L"IDS_MSG_PRESET_RESTORE_REPLACE", {std::wstring(L"Mine")}));
    }
    EXPECT_EQ(folder_.dir.ReadFile("user/Mine.znwmp"), own);
    EXPECT_EQ(folder_.dir.ReadFile("user/New.znwmp"), folder_.dir.ReadFile("builtin/New.znwmp"));
    // Same, Mine and New: the manager has picked up the new file and holds no name twice.
    EXPECT_EQ(manager_.presets->presets.size(), 3u);
    {
        ModalScript script({Answer(script, IDYES)});
        // The same call again with Yes. "New" now equals its built-in, so "Mine" is the only file
        // left to settle.
        EXPECT_TRUE(WFInstallBuiltinPresets(manager_, builtin));
    }
    EXPECT_EQ(folder_.dir.ReadFile("user/Mine.znwmp"), folder_.dir.ReadFile("builtin/Mine.znwmp"));
    // Nothing differs now: no question.
    {
        ModalScript script({});
        EXPECT_TRUE(WFInstallBuiltinPresets(manager_, builtin));
    }
    // A folder that does not exist gives false, which the panel's restore command takes as a
    // reason not to reload its list.
    EXPECT_FALSE(WFInstallBuiltinPresets(manager_, folder_.dir.WidePath("none")));
}
