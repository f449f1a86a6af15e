// View > Metadata on the open photo, driven by the real pointer and keyboard: the
// copyright typed into the metadata dialog is written by the photo's next save, and the
// tags the edit does not touch keep their values.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <memory>
#include <string>

#include "app/tests/real_input_fixture.h"

namespace {

using namespace real_input;

// One tag of the file as exiftool prints it (-s3: the value alone).
std::string ToolTag(const std::string& path, const std::string& tag) {
    const std::string command = "exiftool -s3 -" + tag + " '" + path + "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The window of the dialog's tree with the control id.
const Json* ControlById(const Json& tree, int id) {
    return FindWindow(tree, [id](const Json& w) { return w["id"].GetInt() == id && w["visible"].GetBool(); });
}

class EditorMetadataInput : public RealInputTest {};

TEST_F(EditorMetadataInput, ViewMetadataEditsTheOpenPhotoAndItsSaveWritesThem) {
    if (!Shell("command -v exiftool >/dev/null 2>&1")) GTEST_SKIP() << "needs exiftool";
    const std::string photo = home_.Path("harbour.jpg");
    {
        QImage image(600, 400, QImage::Format_RGB888);
        image.fill(QColor(70, 110, 150));
        ASSERT_TRUE(image.save(QString::fromStdString(photo), "JPEG"));
    }
    ASSERT_TRUE(Shell("exiftool -q -overwrite_original -Artist=Ann -Copyright=Old -Make=Maker '" + photo + "'"));
    auto editor = std::make_unique<EditorProcess>(home_.Path(), std::vector<std::string>{}, LUMIVUE_BIN_DIR, true, "",
                                                  "xcb");
    ASSERT_TRUE(editor->DumpWithWindow().IsObject());
    ASSERT_TRUE(Shell("xdotool search --sync --name 'ZN Lumivue' | head -1 | xargs -I{} xdotool windowfocus --sync {}"));
    OpenWithKeys(*editor, photo);

    editor->Request("command 314");
    rapidjson::Document d = Await(*editor, [](const auto& d) { return d["dialog"].IsObject(); });
    ASSERT_TRUE(d["dialog"].IsObject());
    EXPECT_STREQ(d["dialog"]["title"].GetString(), "Metadata");
    const Json& tree = d["dialog"]["tree"];
    const Json* creators = ControlById(tree, 2000);
    const Json* copyright = ControlById(tree, 2001);
    const Json* ok = ControlById(tree, 1007);
    ASSERT_TRUE(creators && copyright && ok);
    EXPECT_STREQ((*creators)["text"].GetString(), "Ann");
    EXPECT_STREQ((*copyright)["text"].GetString(), "Old");
    // The copyright typed over, with the real keyboard.
    ASSERT_TRUE(Xdo("mousemove " + Centre(*copyright) + " click 1"));
    ASSERT_TRUE(Xdo("key ctrl+a type --delay 30 'Studio 2023'"));
    d = Await(*editor, [](const auto& d) {
        const Json* save = d["dialog"].IsObject() ? ControlById(d["dialog"]["tree"], 1007) : nullptr;
        return save && save->HasMember("enabled") && (*save)["enabled"].GetBool();
    });
    const std::string ok_centre = Centre(*ControlById(d["dialog"]["tree"], 1007));
    ASSERT_TRUE(Xdo("mousemove " + ok_centre + " click 1"));
    Await(*editor, [](const auto& d) { return Idle(d); });
    // Nothing is written before the photo is saved.
    EXPECT_EQ(ToolTag(photo, "Copyright"), "Old");

    editor->Request("command 102");
    d = Await(*editor, [](const auto& d) { return d["dialog"].IsObject(); });
    editor->Request("dialog 6");  // Yes, replace the file
    Await(*editor, [](const auto& d) { return Idle(d) && !d["state"]["modified"].GetBool(); });
    EXPECT_EQ(ToolTag(photo, "Copyright"), "Studio 2023");
    EXPECT_EQ(ToolTag(photo, "Artist"), "Ann");
    EXPECT_EQ(ToolTag(photo, "Make"), "Maker");
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);
}

}  // namespace
