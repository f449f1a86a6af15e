// View > Metadata on the open photo, driven by the real pointer and keyboard: the
// copyright typed into the metadata dialog is written by the photo's next save, and the
// tags the edit does not touch keep their values.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <thread>
#include <memory>
#include <string>

#include "app/tests/real_input_fixture.h"

namespace {

using namespace real_input;

// One tag of the file as exiftool prints it (-s3: the value alone).
std::string ToolTag(const std::string& path, const std::string& tag) {
    // The single quotes keep spaces in the path together for the shell, so the path itself must
    // not contain a single quote.
    const std::string command = "exiftool -s3 -" + tag + " '" + path + "'";
    std::string out;
    // When the pipe cannot be opened the result is an empty string, the same as for a tag the file
    // lacks, and the caller's comparison with an expected value fails.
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
    // Hidden controls are passed over, and null means that no visible one has the id. The pointer
    // leads into the caller's document, so it is valid only while that document lives and is not
    // assigned anew.
    return FindWindow(tree, [id](const Json& w) { return w["id"].GetInt() == id && w["visible"].GetBool(); });
}

// The tests share the fixture's home folder between the photos and the editor, so an editor
// started again on that folder finds what an earlier one stored there.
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
    // There is no window manager to hand out the focus, and the keys that open the photo go to
    // whichever window has it.
    ASSERT_TRUE(Shell("xdotool search --sync --name 'ZN Lumivue' | head -1 | xargs -I{} xdotool windowfocus --sync {}"));
    OpenWithKeys(*editor, photo);

    editor->Request("command 314");
    rapidjson::Document d = Await(*editor, [](const auto& d) { return d["dialog"].IsObject(); });
    ASSERT_TRUE(d["dialog"].IsObject());
    EXPECT_STREQ(d["dialog"]["title"].GetString(), "Metadata");
    // This reference and the control pointers below lead into d, so they must not be used after d
    // is assigned again.
    const Json& tree = d["dialog"]["tree"];
    const Json* creators = ControlById(tree, 2000);
    const Json* copyright = ControlById(tree, 2001);
    const Json* ok = ControlById(tree, 1007);
    ASSERT_TRUE(creators && copyright && ok);
    EXPECT_STREQ((*creators)["text"].GetString(), "Ann");
    EXPECT_STREQ((*copyright)["text"].GetString(), "Old");
    // The copyright typed over, with the real keyboard.
    ASSERT_TRUE(Xdo("mousemove " + Centre(*copyright) + " click 1"));
    // Ctrl+A selects the old text, so typing replaces "Old" instead of adding to it.
    ASSERT_TRUE(Xdo("key ctrl+a type --delay 30 'Studio 2023'"));
    d = Await(*editor, [](const auto& d) {
        // The button is clicked only once it is enabled. HasMember comes first because rapidjson
        // asserts when operator[] is asked for a member that is absent.
        const Json* save = d["dialog"].IsObject() ? ControlById(d["dialog"]["tree"], 1007) : nullptr;
        return save && save->HasMember("enabled") && (*save)["enabled"].GetBool();
    });
    // The button is looked up again because the wait above replaced the document that the earlier
    // pointer led into.
    const std::string ok_centre = Centre(*ControlById(d["dialog"]["tree"], 1007));
    ASSERT_TRUE(Xdo("mousemove " + ok_centre + " click 1"));
    Await(*editor, [](const auto& d) { return Idle(d); });
    // Nothing is written before the photo is saved.
    EXPECT_EQ(ToolTag(photo, "Copyright"), "Old");

    editor->Request("command 102");
    d = Await(*editor, [](const auto& d) { return d["dialog"].IsObject(); });
    editor->Request("dialog 6");  // Yes, replace the file
    // Waiting for the modified flag to clear, and not just for the dialog to close, ties the tag
    // checks below to a completed save.
    Await(*editor, [](const auto& d) { return Idle(d) && !d["state"]["modified"].GetBool(); });
    EXPECT_EQ(ToolTag(photo, "Copyright"), "Studio 2023");
    EXPECT_EQ(ToolTag(photo, "Artist"), "Ann");
    EXPECT_EQ(ToolTag(photo, "Make"), "Maker");
    // The photo has no unsaved changes now, so the quit is expected to end the program without a
    // question to answer.
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);
}

// Every tag exiftool reads (-a -G1), "group:tag" -> value text.
std::map<std::string, std::string> AllTags(const std::string& path) {
    // With -G1 -s: one "[Group] Tag : value" line per tag.
    std::map<std::string, std::string> tags;
    const std::string command = "exiftool -a -G1 -s -n '" + path + "'";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        // A line of more than 4095 characters arrives in pieces. A later piece that does not start
        // with a bracket is skipped below, so the map keeps the first part of such a value.
        char buffer[4096];
        while (fgets(buffer, sizeof buffer, pipe)) {
            std::string line(buffer);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            // "[Group]   Tag   : value"
            const size_t colon = line.find(" : ");
            const size_t close = line.find(']');
            // Lines that are not tags are skipped. A missing bracket needs no test of its own:
            // find then gives npos, which is greater than the colon's position.
            if (colon == std::string::npos || line.empty() || line[0] != '[' || close > colon) continue;
            // For "[IFD0]  Artist   : Ann" this takes the padded text between the bracket and the
            // colon; after trimming, the key is "IFD0:Artist" and the value "Ann".
            std::string name = line.substr(close + 1, colon - close - 1);
            // For a name of blanks only, find_first_not_of gives npos and the erase empties the
            // string.
            name.erase(0, name.find_first_not_of(' '));
            while (!name.empty() && name.back() == ' ') name.pop_back();
            const std::string key = line.substr(1, close - 1) + ":" + name;
            // Duplicates (-a) keep their order by a counter.
            std::string unique = key;
            // The first occurrence keeps the plain key, the second becomes "key#2" and the third
            // "key#3". The comparison in the last test cuts the suffix off again at the '#'.
            for (int n = 2; tags.count(unique); ++n) unique = key + "#" + std::to_string(n);
            tags[unique] = line.substr(colon + 3);
        }
        pclose(pipe);
    }
    return tags;
}

// The innermost dialog's control with the id, once the dialog titled `title` is in front.
rapidjson::Document AwaitDialog(EditorProcess& editor, const std::string& title, int id) {
    // The title must match exactly, so "Metadata" does not match "Metadata (3)". Requiring the
    // control as well keeps callers from acting on a dialog that does not show it yet.
    return AwaitDump(editor, [&](const auto& d) {
        return d["dialog"].IsObject() && title == d["dialog"]["title"].GetString() &&
               ControlById(d["dialog"]["tree"], id);
    });
}

// The keyboard to the dialog titled `title` (there is no window manager to give it).
bool FocusDialog(const std::string& title) {
    // xdotool reads the name as a regular expression, so a title with parentheses must come
    // escaped, unlike the plain title that AwaitDialog and ClickControl compare. The anchors keep
    // longer titles out, and --sync waits until such a window exists.
    return Shell("xdotool search --sync --name '^" + title + "$' | tail -1 | xargs -I{} xdotool windowfocus --sync {}");
}

bool ClickControl(EditorProcess& editor, const std::string& title, int id) {
    // The position comes from a fresh dump for each click, so a dialog that has moved or been laid
    // out anew is still hit.
    const rapidjson::Document d = AwaitDialog(editor, title, id);
    // The dialog is checked again so that a wait that ended without it gives false here instead of
    // a read from a missing tree.
    const Json* control = d["dialog"].IsObject() ? ControlById(d["dialog"]["tree"], id) : nullptr;
    return control && Xdo("mousemove " + Centre(*control) + " click 1");
}

// The first run stores a preset and leaves the metadata dialog without applying it, so the preset
// file is what carries the value to the second run. That also leaves the photo unmodified, and
// both quits pass without a question.
TEST_F(EditorMetadataInput, APresetMadeFromTheDialogIsFoundAfterARestartAndApplied) {
    const std::string photo = home_.Path("harbour.jpg");
    {
        QImage image(300, 200, QImage::Format_RGB888);
        image.fill(QColor(70, 110, 150));
        ASSERT_TRUE(image.save(QString::fromStdString(photo), "JPEG"));
    }
    // The editor is handed back through the parameter because gtest's ASSERT macros return from
    // the enclosing function without a value, so the lambda has to return void.
    const auto open_metadata = [&](std::unique_ptr<EditorProcess>& editor) {
        editor = std::make_unique<EditorProcess>(home_.Path(), std::vector<std::string>{}, LUMIVUE_BIN_DIR, true, "",
                                                 "xcb");
        ASSERT_TRUE(editor->DumpWithWindow().IsObject());
        ASSERT_TRUE(Shell("xdotool search --sync --name 'ZN Lumivue' | head -1 | xargs -I{} xdotool windowfocus --sync {}"));
        OpenWithKeys(*editor, photo);
        editor->Request("command 314");
        ASSERT_TRUE(AwaitDialog(*editor, "Metadata", 2001)["dialog"].IsObject());
        ASSERT_TRUE(FocusDialog("Metadata"));
    };
    std::unique_ptr<EditorProcess> editor;
    open_metadata(editor);
    ASSERT_TRUE(ClickControl(*editor, "Metadata", 2001));
    ASSERT_TRUE(Xdo("key ctrl+a type --delay 30 'Studio'"));
    ASSERT_TRUE(ClickControl(*editor, "Metadata", 1001));
    // The name, typed into the name prompt.
    rapidjson::Document d = AwaitDump(*editor, [](const auto& d) {
        // The metadata dialog has a control 1000 of its own, the preset list, so the id alone
        // would match before the prompt opens; the different title tells the two apart.
        return d["dialog"].IsObject() && std::string(d["dialog"]["title"].GetString()) != "Metadata" &&
               ControlById(d["dialog"]["tree"], 1000);
    });
    ASSERT_TRUE(d["dialog"].IsObject());
    // The title is read from the dump, so the test does not depend on the prompt's wording.
    // FocusDialog uses it as a pattern.
    const std::string prompt = d["dialog"]["title"].GetString();
    ASSERT_TRUE(FocusDialog(prompt));
    ASSERT_TRUE(ClickControl(*editor, prompt, 1000));
    ASSERT_TRUE(Xdo("key ctrl+a type --delay 30 'Studio set'"));
    ASSERT_TRUE(ClickControl(*editor, prompt, 1));
    // The fields to keep: the copyright, ticked.
    ASSERT_TRUE(ClickControl(*editor, "Create Preset", 1));
    d = AwaitDialog(*editor, "Metadata", 2001);
    // The typed name becomes the file name, inside the home folder that the second start uses too.
    EXPECT_TRUE(home_.Exists("MetaPresets/Studio set.znmp"));
    ASSERT_TRUE(ClickControl(*editor, "Metadata", 2));
    Await(*editor, [](const auto& d) { return Idle(d); });
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);

    // A later start lists it; chosen from the list, it fills the copyright.
    open_metadata(editor);
    ASSERT_TRUE(ClickControl(*editor, "Metadata", 1000));
    ASSERT_TRUE(Xdo("key --delay 100 Down Return"));
    d = AwaitDump(*editor, [](const auto& d) {
        const Json* field = d["dialog"].IsObject() ? ControlById(d["dialog"]["tree"], 2001) : nullptr;
        return field && std::string((*field)["text"].GetString()) == "Studio";
    });
    EXPECT_TRUE(d["dialog"].IsObject());
    ASSERT_TRUE(ClickControl(*editor, "Metadata", 2));
    Await(*editor, [](const auto& d) { return Idle(d); });
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);
}

TEST_F(EditorMetadataInput, ThreeFilesGetACopyrightAndAShiftAndRetryWritesTheFailedOne) {
    if (!Shell("command -v exiftool >/dev/null 2>&1")) GTEST_SKIP() << "needs exiftool";
    std::vector<std::string> photos;
    const char* creators[] = {"Ann", "Bob", "Ann"};
    for (int i = 0; i < 3; ++i) {
        photos.push_back(home_.Path(std::string(1, char('a' + i)) + ".jpg"));
        QImage image(300, 200, QImage::Format_RGB888);
        image.fill(QColor(40 + 60 * i, 90, 140));
        ASSERT_TRUE(image.save(QString::fromStdString(photos.back()), "JPEG"));
        // The tags are spread over EXIF, XMP and IPTC, and those that the test does not edit, such
        // as Model, ISO, Title and City, show whether a rewrite keeps each of these groups.
        ASSERT_TRUE(Shell(std::string("exiftool -q -overwrite_original -Artist=") + creators[i] +
                          " -Copyright=Old -Make=Maker -Model=M7 -ISO=200 '-DateTimeOriginal=2023:03:26 01:15:00'"
                          " -XMP-dc:Title=Harbour -IPTC:City=Berlin '" + photos.back() + "'"));
    }
    std::vector<std::map<std::string, std::string>> before;
    // The snapshot is taken after the tags are set and before the editor starts, so later
    // differences come from the editor's writes.
    for (const std::string& p : photos) before.push_back(AllTags(p));

    auto editor = std::make_unique<EditorProcess>(home_.Path(), std::vector<std::string>{}, LUMIVUE_BIN_DIR, true, "",
                                                  "xcb");
    ASSERT_TRUE(editor->DumpWithWindow().IsObject());
    // A damaged file among them is named, and the rest are edited.
    const std::string damaged = home_.Path("damaged.jpg");
    // The space ends the last hex escape; a hex digit in its place would be read as part of the
    // same character.
    home_.WriteFile("damaged.jpg", "\xFF\xD8\xFF\xE1 not a picture");
    // The paths are separated by tabs. The damaged file stands second, so the count of 3 in the
    // dialog's title shows that loading went on past it.
    editor->Request("metadata " + photos[0] + "\t" + damaged + "\t" + photos[1] + "\t" + photos[2]);
    rapidjson::Document d = AwaitDump(*editor, [](const auto& d) {
        // The message member tells the notice about the damaged file from the metadata dialog that
        // follows it.
        return d["dialog"].IsObject() && d["dialog"].HasMember("message");
    });
    ASSERT_TRUE(d["dialog"].IsObject());
    EXPECT_NE(std::string(d["dialog"]["message"].GetString()).find(damaged + ": "), std::string::npos);
    editor->Request("dialog 1");
    d = AwaitDialog(*editor, "Metadata (3)", 2000);
    ASSERT_TRUE(d["dialog"].IsObject());
    EXPECT_STREQ((*ControlById(d["dialog"]["tree"], 2000))["text"].GetString(), "<Mixed values>");
    EXPECT_STREQ((*ControlById(d["dialog"]["tree"], 2001))["text"].GetString(), "Old");

    // The copyright typed over; a shift of +01:30 in the capture-time dialog.
    ASSERT_TRUE(FocusDialog("Metadata \\(3\\)"));
    ASSERT_TRUE(ClickControl(*editor, "Metadata (3)", 2001));
    ASSERT_TRUE(Xdo("key ctrl+a type --delay 30 'Studio 2023'"));
    ASSERT_TRUE(ClickControl(*editor, "Metadata (3)", 2075));
    ASSERT_TRUE(ClickControl(*editor, "Correct Capture time", 1002));
    d = AwaitDialog(*editor, "Correct Capture time", 1006);
    const Json* shift = ControlById(d["dialog"]["tree"], 1006);
    ASSERT_TRUE(shift);
    ASSERT_TRUE(FocusDialog("Correct Capture time"));
    // One hour up in the hours, then (three characters on) thirty minutes up in the minutes.
    const std::string row = std::to_string(ScreenY(*shift) + Height(*shift) / 2);
    // A click 4 pixels from the left edge puts the caret into the hours, so Up there adds one
    // hour.
    ASSERT_TRUE(Xdo("mousemove " + std::to_string(ScreenX(*shift) + 4) + " " + row + " click 1 key Up"));
    ASSERT_TRUE(Xdo("key --delay 40 Right Right Right"));
    // Thirty presses in the minutes bring the shift to 01:30, which takes 01:15:00 to the 02:45:00
    // awaited below.
    ASSERT_TRUE(Xdo("key --repeat 30 --delay 20 Up"));
    d = AwaitDump(*editor, [](const auto& d) {
        return d["dialog"].IsObject() && FindWindow(d["dialog"]["tree"], [](const Json& w) {
                   // In central Europe the clocks jump from 02:00 to 03:00 on that day, so 02:45
                   // does not exist there as local time; a shift calculated through local time
                   // could end at another hour.
                   return std::string(w["text"].GetString()) == "2023-03-26 02:45:00";
               });
    });
    ASSERT_TRUE(d["dialog"].IsObject());
    ASSERT_TRUE(ClickControl(*editor, "Correct Capture time", 1));
    d = AwaitDialog(*editor, "Metadata (3)", 2002);
    EXPECT_STREQ((*ControlById(d["dialog"]["tree"], 2002))["text"].GetString(), "2023-03-26 02:45:00");

    // The second file cannot be written: listed, and Retry writes it alone.
    const std::string away = photos[1] + ".away";
    // The file is moved away while the dialog is open, after its tags were loaded, so only the
    // writing fails for it.
    ASSERT_EQ(std::rename(photos[1].c_str(), away.c_str()), 0);
    ASSERT_TRUE(ClickControl(*editor, "Metadata (3)", 1007));
    d = AwaitDialog(*editor, "Metadata", 4);
    ASSERT_TRUE(d["dialog"].IsObject());
    // The file has to be back before its tags are read below and before Retry is clicked.
    ASSERT_EQ(std::rename(away.c_str(), photos[1].c_str()), 0);
    // The times are taken between the two runs. If they are still the same at the end, Retry did
    // not rewrite the files that had succeeded.
    const std::string written_a = AllTags(photos[0])["System:FileModifyDate"];
    const std::string written_c = AllTags(photos[2])["System:FileModifyDate"];
    EXPECT_EQ(AllTags(photos[0])["IFD0:Copyright"], "Studio 2023");
    EXPECT_EQ(AllTags(photos[1])["IFD0:Copyright"], "Old");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a rewrite would show in the seconds
    ASSERT_TRUE(ClickControl(*editor, "Metadata", 4));
    // The retry's notes stay listed until Close, once the run has ended.
    d = AwaitDump(*editor, [](const auto& d) {
        const Json* close = d["dialog"].IsObject() ? ControlById(d["dialog"]["tree"], 2) : nullptr;
        return close && std::string((*close)["text"].GetString()) == "Close";
    });
    ASSERT_TRUE(ClickControl(*editor, "Metadata", 2));
    Await(*editor, [](const auto& d) { return Idle(d); });
    EXPECT_EQ(AllTags(photos[0])["System:FileModifyDate"], written_a);
    EXPECT_EQ(AllTags(photos[2])["System:FileModifyDate"], written_c);

    // Only the edited fields and the writer's bookkeeping changed.
    const std::set<std::string> may_change = {
        "IFD0:Copyright", "XMP-dc:Rights", "IPTC:CopyrightNotice", "ExifIFD:DateTimeOriginal",
        "XMP-photoshop:DateCreated", "IPTC:DateCreated", "IPTC:TimeCreated", "XMP-x:XMPToolkit",
        "IPTC:CodedCharacterSet", "System:FileModifyDate", "System:FileAccessDate", "System:FileInodeChangeDate",
        "System:FileSize", "File:CurrentIPTCDigest", "Photoshop:IPTCDigest", "IPTC:ApplicationRecordVersion",
        "IPTC:EnvelopeRecordVersion"};
    for (int i = 0; i < 3; ++i) {
        const auto after = AllTags(photos[i]);
        // at() throws for a missing key, which gtest reports as a failure, so a lost tag cannot
        // pass as an empty value.
        EXPECT_EQ(after.at("IFD0:Copyright"), "Studio 2023") << i;
        EXPECT_EQ(after.at("IFD0:Artist"), creators[i]) << i;
        EXPECT_EQ(after.at("ExifIFD:DateTimeOriginal"), "2023:03:26 02:45:00") << i;
        // The loop goes over the tags from before the edit, so one that was lost or altered fails
        // the test, while tags the writer adds are not compared.
        for (const auto& [key, value] : before[i]) {
            const std::string base = key.substr(0, key.find('#'));
            if (may_change.count(base)) continue;
            // The full key with its counter is used here, so each duplicate is compared with the
            // one in the same place in the order.
            auto it = after.find(key);
            EXPECT_TRUE(it != after.end() && it->second == value) << i << " " << key << ": " << value;
        }
    }
    // The dialog wrote the files itself and no photo was opened for editing, so the quit has
    // nothing to ask about.
    editor->Request("command 107");
    EXPECT_EQ(editor->WaitExit(), 0);
}

}  // namespace
