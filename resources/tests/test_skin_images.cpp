// Every image and cursor the program's code asks for exists in the built skin folder at
// every DPI step, at its size for that step, and loads through the program's loaders: a
// missing one would silently draw nothing.
#include <gtest/gtest.h>

#include <QCursor>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/window/cursors.h"
#include "platform/window/native_path.h"
#include "platform/window/resource_folder.h"
#include "platform/window/ui_loop.h"
#include "resources/tests/code_files.h"
#include "ui/framework/dpi_images.h"

namespace fs = std::filesystem;

namespace {

// The resource names ("icon_btn_x", "cursor_1105" ...) a code text asks for. A check
// button's image may be its "_chk" image or, without one, its "_hot" image: each entry
// lists the names any one of which satisfies it.
std::vector<std::vector<std::string>> RequestedImages(const std::string& code) {
    struct Pattern {
        std::regex call;
        std::vector<std::string> names;  // "%" stands for the captured name
        bool alternatives;
    };
    static const std::vector<Pattern> patterns = {
        {std::regex(R"re(GetSkinImage\(\s*L"([^"]+)")re"), {"skin_%"}, false},
        {std::regex(R"re(GetIconImage\(\s*L"([^"]+)")re"), {"icon_%"}, false},
        {std::regex(R"re(LoadButtonImages\(\s*L"([^"]+)")re"), {"icon_btn_%", "icon_btn_%_hot"}, false},
        {std::regex(R"re(LoadCheckButtonImages\(\s*L"([^"]+)")re"), {"icon_btn_%_chk", "icon_btn_%_hot"}, true},
        // an image button or image radio button made with its image name (a lower-case
        // name; captions of text buttons come from the dictionary)
        {std::regex(R"re(\.Create\(\s*L"([a-z][a-z0-9_]*)"\s*,)re"), {"icon_btn_%", "icon_btn_%_hot"}, false},
        {std::regex(R"re(LoadCursor\(\s*[^,;]*,\s*MAKEINTRESOURCE\(\s*([0-9]+)\s*\)\s*\))re"), {"cursor_%"}, false},
        // a step named in full, such as "icon_help_tip[96]"
        {std::regex(R"re("/?((?:icon|skin|cursor)_[A-Za-z0-9_]+)\[)re"), {"%"}, false},
    };
    std::vector<std::vector<std::string>> requested;
    for (const Pattern& p : patterns) {
        for (std::sregex_iterator m(code.begin(), code.end(), p.call), end; m != end; ++m) {
            std::vector<std::string> names;
            for (std::string name : p.names) names.push_back(name.replace(name.find('%'), 1, (*m)[1].str()));
            if (p.alternatives) {
                requested.push_back(names);
            } else {
                for (const std::string& name : names) requested.push_back({name});
            }
        }
    }
    return requested;
}

fs::path StepFile(const std::string& name, int dpi) {
    return fs::path(LUMIVUE_SKIN_DIR) / (name + "[" + std::to_string(dpi) + "].png");
}

bool Exists(const std::string& name) { return fs::exists(StepFile(name, 96)); }

// Every step of the image decodes at the 96-DPI size scaled by DPI / 96; a cursor's
// steps name a hot spot inside them.
void ExpectEveryStep(const std::string& name) {
    const QImage base(QString::fromStdString(StepFile(name, 96).string()));
    ASSERT_FALSE(base.isNull()) << name;
    for (int dpi : platform::window::kImageDpiSteps) {
        const QImage image(QString::fromStdString(StepFile(name, dpi).string()));
        ASSERT_FALSE(image.isNull()) << name << " at " << dpi;
        EXPECT_EQ(image.width(), std::lrint(base.width() * dpi / 96.0)) << name << " at " << dpi;
        EXPECT_EQ(image.height(), std::lrint(base.height() * dpi / 96.0)) << name << " at " << dpi;
        if (name.starts_with("cursor_")) {
            const QStringList hot = image.text("HotSpot").split(',');
            ASSERT_EQ(hot.size(), 2) << name << " at " << dpi;
            EXPECT_TRUE(image.rect().contains(hot[0].toInt(), hot[1].toInt())) << name << " at " << dpi;
        }
    }
}

// The image through the loader the program uses for it.
void ExpectLoads(const std::string& name) {
    const std::wstring wide(name.begin(), name.end());
    if (name.starts_with("cursor_")) {
        const unsigned id = static_cast<unsigned>(std::stoul(name.substr(7)));
        EXPECT_NE(LoadCursor(nullptr, MAKEINTRESOURCE(id)), nullptr) << name;
        return;
    }
    LVCTRL::CDpiAwareImage* image = name.starts_with("skin_") ? GetSkinImage(wide.substr(5).c_str())
                                                               : GetIconImage(wide.substr(5).c_str());
    ASSERT_NE(image, nullptr) << name;
    EXPECT_EQ(image->entries.size(), std::size(platform::window::kImageDpiSteps)) << name;
}

struct SkinImages : ::testing::Test {
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_skin_images";
        static char* argv[] = {name, nullptr};
        platform::window::InitializeUi(argc, argv);
        platform::window::SetResourceFolder(platform::window::WideFromNativePath(LUMIVUE_SKIN_DIR));
    }
};

TEST_F(SkinImages, EveryImageTheCodeAsksForExistsAtEveryStep) {
    std::set<std::string> checked;
    for (const auto& [path, code] : CodeFiles()) {
        for (const std::vector<std::string>& names : RequestedImages(code)) {
            auto present = std::find_if(names.begin(), names.end(), Exists);
            ASSERT_NE(present, names.end()) << names.front() << ", asked for by " << path << ", is not in the skin";
            if (!checked.insert(*present).second) continue;
            ExpectEveryStep(*present);
            ExpectLoads(*present);
        }
    }
}

// Images drawn for code that is still to come are complete as well.
TEST_F(SkinImages, EverySourceIsRenderedAtEveryStep) {
    size_t sources = 0;
    for (const auto& file : fs::directory_iterator(fs::path(LUMIVUE_SOURCE_DIR) / "resources" / "skin")) {
        if (file.path().extension() != ".svg") continue;
        ++sources;
        const std::string name = file.path().stem().string();
        ExpectEveryStep(name);
        ExpectLoads(name);
    }
    EXPECT_GT(sources, 0u);
}

// The scan itself finds what each loader would look up.
TEST_F(SkinImages, CodeScan) {
    const std::string code =
        "a = GetSkinImage(L\"black_cross\");\n"
        "LoadButtonImages(L\"subpanel_help\", &normal, &hot);\n"
        "b = LoadCheckButtonImages(L\"mode\");\n"
        "cursor = LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(1105));\n"
        "QFile icon(folder + L\"/icon_help_tip[96].png\");\n"
        "arrow = LoadCursor(nullptr, IDC_ARROW);\n"
        "help.Create(L\"subpanel_help\", rect, this, 2004);\n"
        "apply.Create(L\"Apply\", rect, this, 2001);\n";
    EXPECT_EQ(RequestedImages(code), (std::vector<std::vector<std::string>>{{"skin_black_cross"},
                                                                            {"icon_btn_subpanel_help"},
                                                                            {"icon_btn_subpanel_help_hot"},
                                                                            {"icon_btn_mode_chk", "icon_btn_mode_hot"},
                                                                            {"icon_btn_subpanel_help"},
                                                                            {"icon_btn_subpanel_help_hot"},
                                                                            {"cursor_1105"},
                                                                            {"icon_help_tip"}}));
}

}  // namespace
