// The folder browser in the real program on an X server, driven with a real pointer: the
// opened photo's folder in natural order with its thumbnails, the folder followed as files
// are copied in, moved, removed and replaced, clicks with Ctrl and Shift, the side buttons,
// and the item commands (trash, rename, rotate) from the strip's menu.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "app/tests/real_input_fixture.h"
#include "browser/thumbnail_thread.h"
#include "tests/support/dng_writer.h"

namespace {

using namespace real_input;
namespace fs = std::filesystem;

class EditorBrowserInput : public RealInputTest {
protected:
    std::string folder_;

    void SetUp() override {
        RealInputTest::SetUp();
        if (IsSkipped()) return;
        folder_ = home_.Path("photos");
        ASSERT_TRUE(Shell(std::string(LUMIVUE_TOOLS_DIR) + "/photo_folder '" + folder_ + "' 40 320 240"));
        for (const char* name : {"sub1", "sub2", "sub3"}) fs::create_directory(folder_ + "/" + name);
        fs::copy_file(folder_ + "/img1.jpg", folder_ + "/A.jpg");
        fs::copy_file(folder_ + "/img2.jpg", folder_ + "/a.jpg");
        home_.WriteFile("photos/damaged.jpg", "\xFF\xD8\xFF\xE0 not a photo");
        dng_test::DngContent raw;
        raw.width = raw.height = 64;
        raw.cfa.assign(64 * 64, 1000);
        home_.WriteFile("photos/shot.dng", dng_test::MakeDng(raw));
        // The trash of this session: on the photos' file system, so files move there.
        setenv("XDG_DATA_HOME", home_.Path("data").c_str(), 1);
    }

    static const Json& Browser(const rapidjson::Document& d) { return d["state"]["browser"]; }
    static std::string Status(const rapidjson::Document& d) { return Browser(d)["status"].GetString(); }
    static int Count(const rapidjson::Document& d) { return int(Browser(d)["items"].Size()); }
    static const Json* Item(const rapidjson::Document& d, const std::string& name) {
        for (const Json& item : Browser(d)["items"].GetArray())
            if (name == item["name"].GetString()) return &item;
        return nullptr;
    }
    static std::vector<std::string> Names(const rapidjson::Document& d) {
        std::vector<std::string> names;
        for (const Json& item : Browser(d)["items"].GetArray()) names.push_back(item["name"].GetString());
        return names;
    }
    static std::string CellCentre(const Json& item) { return Centre(item); }
    // The dump's digest of a thumbnail's pixels (FNV-1a, 16 hex digits).
    static std::string Digest(const std::vector<uint8_t>& bytes) {
        uint64_t h = 1469598103934665603ull;
        for (const uint8_t byte : bytes) h = (h ^ byte) * 1099511628211ull;
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
        return text;
    }
    // Turns the wheel over the strip until the cell is whole in view.
    void ShowCell(EditorProcess& editor, const std::string& name) {
        for (int turns = 0; turns < 40; ++turns) {
            const rapidjson::Document d = editor.Request("dump");
            const Json* strip = FindWindow(d["window"], [](const Json& w) { return ClassEndsWith(w, "CFolderPhotoList"); });
            const Json* item = Item(d, name);
            ASSERT_TRUE(strip && item) << name;
            const int left = ScreenX(*item), right = left + Width(*item);
            if (left >= ScreenX(*strip) && right <= ScreenX(*strip) + Width(*strip)) return;
            const int64_t first = Browser(d)["first_visible"].GetInt64();
            ASSERT_TRUE(Xdo("mousemove " + Centre(*strip) + " click " + (left < ScreenX(*strip) ? "4" : "5")));
            Await(editor, [&](const auto& d) { return Browser(d)["first_visible"].GetInt64() != first; });
        }
        ADD_FAILURE() << name << " did not come into view";
    }
    void ClickCell(EditorProcess& editor, const std::string& name, const std::string& keys = "") {
        ShowCell(editor, name);
        const rapidjson::Document d = editor.Request("dump");
        const Json* item = Item(d, name);
        ASSERT_NE(item, nullptr) << name;
        std::string command = "mousemove " + CellCentre(*item) + " sleep 0.1 ";
        if (!keys.empty()) command += "keydown " + keys + " ";
        command += "click 1";
        if (!keys.empty()) command += " keyup " + keys;
        ASSERT_TRUE(Xdo(command));
    }
    // The strip's menu on a cell, and the item with that text chosen.
    void MenuCommand(EditorProcess& editor, const std::string& cell, const std::string& text) {
        ShowCell(editor, cell);
        const rapidjson::Document d = editor.Request("dump");
        const Json* item = Item(d, cell);
        ASSERT_NE(item, nullptr) << cell;
        ASSERT_TRUE(Xdo("mousemove " + CellCentre(*item) + " sleep 0.1 click 3"));
        const rapidjson::Document menu = Await(editor, [](const auto& d) { return d["popup_items"].Size() > 0; });
        for (const Json& entry : menu["popup_items"].GetArray())
            if (text == entry["text"].GetString()) {
                ASSERT_TRUE(Xdo("mousemove " + std::to_string(entry["x"].GetInt()) + " " + std::to_string(entry["y"].GetInt()) +
                                " sleep 0.2 click 1"));
                return;
            }
        ADD_FAILURE() << "no menu item " << text;
        Xdo("key Escape");
    }
};

TEST_F(EditorBrowserInput, TheOpenPhotosFolderIsShownFollowedAndWorkedOn) {
    EditorProcess editor(home_.Path(), {folder_ + "/img3.jpg"}, LUMIVUE_BIN_DIR, true, "", "xcb");
    ASSERT_TRUE(editor.DumpWithWindow().IsObject());
    FillScreen(editor);
    // 1 up-level cell + 3 folders + 40 + A, a, damaged, shot.
    rapidjson::Document d = Await(editor, [&](const auto& d) {
        return Browser(d)["folder"].GetString() == folder_ && Count(d) == 48 && Item(d, "img3.jpg") &&
               (*Item(d, "img3.jpg"))["current"].GetBool();
    });
    ASSERT_EQ(Count(d), 48);
    const std::vector<std::string> names = Names(d);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.begin() + 4),
              (std::vector<std::string>{"sub1", "sub2", "sub3"}));
    const auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(at("img2.jpg"), at("img10.jpg"));
    EXPECT_LT(at("A.jpg"), int(names.size()));
    EXPECT_LT(at("a.jpg"), int(names.size()));
    EXPECT_TRUE((*Item(d, "img3.jpg"))["selected"].GetBool());
    EXPECT_EQ(Status(d), " | 3 Subfolders | 44 Photos | 1 Selected | img3.jpg");
    // Thumbnails fill in, the damaged file keeps its skin.
    d = Await(editor, [&](const auto& d) {
        for (const Json& item : Browser(d)["items"].GetArray())
            if (item["kind"].GetInt() == 0 && item["screen"][0].GetInt() < 1500 && !item["thumbnail"].GetBool() &&
                std::string(item["name"].GetString()) != "damaged.jpg")
                return false;
        return true;
    });
    EXPECT_FALSE((*Item(d, "damaged.jpg"))["thumbnail"].GetBool());

    // Changes made by other programs show within two seconds.
    const std::string staging = home_.Path("staging");
    ASSERT_TRUE(Shell(std::string(LUMIVUE_TOOLS_DIR) + "/photo_folder '" + staging + "' 200 64 48"));
    for (int i = 1; i <= 200; ++i) fs::rename(staging + "/img" + std::to_string(i) + ".jpg", staging + "/new" + std::to_string(i) + ".jpg");
    auto within = [&](const std::string& what, const std::function<bool(const rapidjson::Document&)>& ready) {
        const auto start = std::chrono::steady_clock::now();
        rapidjson::Document now = Await(editor, ready);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << what;
        return now;
    };
    ASSERT_TRUE(Shell("cp '" + staging + "'/*.jpg '" + folder_ + "/'"));
    within("cp of 200", [](const auto& d) { return Count(d) == 248; });
    ASSERT_TRUE(Shell("mv '" + folder_ + "/new1.jpg' '" + folder_ + "/moved.jpg'"));
    within("mv", [](const auto& d) { return Item(d, "moved.jpg") && !Item(d, "new1.jpg"); });
    ASSERT_TRUE(Shell("cd '" + folder_ + "' && rm new1?.jpg new1??.jpg new2?.jpg new3?.jpg new4?.jpg new5?.jpg new6?.jpg new7?.jpg new8?.jpg new9?.jpg new2.jpg new3.jpg new4.jpg new5.jpg new6.jpg new7.jpg new8.jpg new9.jpg"));
    // All but moved.jpg and new200.jpg of the copied ones go.
    within("rm of 198", [](const auto& d) { return Count(d) == 50; });
    // An atomic save over a shown photo: its cell shows the new picture, as a fresh decode
    // of the file gives it.
    ASSERT_TRUE(Shell("cp '" + folder_ + "/img7.jpg' '" + folder_ + "/.img5.tmp' && mv '" + folder_ + "/.img5.tmp' '" +
                      folder_ + "/img5.jpg'"));
    std::wstring replaced;
    Utf8ToWide(folder_ + "/img5.jpg", replaced);
    const auto fresh = LVCTRL::DecodeThumbnail(replaced);
    ASSERT_NE(fresh, nullptr);
    const std::string expected = Digest(fresh->bgra);
    within("atomic replace", [&](const auto& d) {
        return Item(d, "img5.jpg") && (*Item(d, "img5.jpg"))["thumbnail_digest"].GetString() == expected;
    });

    // Click, Shift and Ctrl: three selected.
    ClickCell(editor, "img1.jpg");
    ClickCell(editor, "img4.jpg", "shift");
    ClickCell(editor, "img2.jpg", "ctrl");
    ClickCell(editor, "img6.jpg", "ctrl");
    d = Await(editor, [](const auto& d) { return Status(d).find(" | 4 Selected") != std::string::npos; });
    EXPECT_NE(Status(d).find(" | 4 Selected"), std::string::npos) << Status(d);

    // A double click enters a folder; the side buttons walk back and forward.
    const Json* sub = Item(d, "sub2");
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(Xdo("mousemove " + CellCentre(*sub) + " sleep 0.1 click --repeat 2 --delay 80 1"));
    Await(editor, [&](const auto& d) { return Browser(d)["folder"].GetString() == folder_ + "/sub2"; });
    ASSERT_TRUE(Xdo("click 8"));
    d = Await(editor, [&](const auto& d) { return Browser(d)["folder"].GetString() == folder_; });
    EXPECT_TRUE(Browser(d)["forward_enabled"].GetBool());
    ASSERT_TRUE(Xdo("click 9"));
    Await(editor, [&](const auto& d) { return Browser(d)["folder"].GetString() == folder_ + "/sub2"; });
    ASSERT_TRUE(Xdo("click 8"));
    Await(editor, [&](const auto& d) { return Browser(d)["folder"].GetString() == folder_ && Count(d) > 40; });

    // Two photos to the trash from the menu: asked once; they lie in the trash with their
    // information, and moved back they are the same bytes.
    const std::string before8 = home_.ReadFile("photos/img8.jpg"), before9 = home_.ReadFile("photos/img9.jpg");
    ClickCell(editor, "img8.jpg");
    ClickCell(editor, "img9.jpg", "ctrl");
    MenuCommand(editor, "img9.jpg", "Move to Trash");
    d = Await(editor, [](const auto& d) { return d["dialog"].IsObject(); });
    EXPECT_NE(std::string(d["dialog"]["message"].GetString()).find("2 items"), std::string::npos);
    editor.Request("dialog 6");
    Await(editor, [](const auto& d) { return !Item(d, "img8.jpg") && !Item(d, "img9.jpg") && Idle(d); });
    const std::string trash = home_.Path("data/Trash");
    for (const char* name : {"img8.jpg", "img9.jpg"}) {
        EXPECT_TRUE(fs::exists(trash + "/files/" + name)) << name;
        std::ifstream info(trash + "/info/" + name + ".trashinfo");
        std::string text((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
        // The path is written escaped as a URI path; the name is plain here.
        EXPECT_NE(text.find("Path=/"), std::string::npos) << text;
        EXPECT_NE(text.find("/photos/" + std::string(name) + "\n"), std::string::npos) << text;
    }
    fs::rename(trash + "/files/img8.jpg", folder_ + "/img8.jpg");
    EXPECT_TRUE(home_.ReadFile("photos/img8.jpg") == before8);
    fs::rename(trash + "/files/img9.jpg", folder_ + "/img9.jpg");
    EXPECT_TRUE(home_.ReadFile("photos/img9.jpg") == before9);

    // Rotate right on a JPEG and the raw file: the raw is asked about and left alone.
    Await(editor, [](const auto& d) { return Item(d, "img9.jpg") != nullptr; });
    const std::string raw_before = home_.ReadFile("photos/shot.dng");
    ClickCell(editor, "img10.jpg");
    ClickCell(editor, "shot.dng", "ctrl");
    MenuCommand(editor, "shot.dng", "Rotate Right");
    Await(editor, [](const auto& d) { return d["dialog"].IsObject(); });
    editor.Request("dialog 6");
    Await(editor, [](const auto& d) { return Idle(d); });
    std::string orientation;
    {
        FILE* pipe = popen(("exiftool -n -s3 -Orientation '" + folder_ + "/img10.jpg'").c_str(), "r");
        char line[64] = {};
        if (pipe && fgets(line, sizeof line, pipe)) orientation = line;
        if (pipe) pclose(pipe);
    }
    EXPECT_EQ(orientation, "6\n");
    EXPECT_TRUE(home_.ReadFile("photos/shot.dng") == raw_before);

    // Rename keeps the extension.
    ClickCell(editor, "img11.jpg");
    MenuCommand(editor, "img11.jpg", "Rename\u2026");
    d = Await(editor, [](const auto& d) { return d["dialog"].IsObject(); });
    const Json& dialog = d["dialog"]["tree"];
    ASSERT_TRUE(Xdo("mousemove " + Centre(dialog) + " click 1 key ctrl+a type renamed"));
    ASSERT_TRUE(Xdo("key Return"));
    Await(editor, [](const auto& d) { return Item(d, "renamed.jpg") && !Item(d, "img11.jpg"); });
    EXPECT_TRUE(fs::exists(folder_ + "/renamed.jpg"));

    // The browse button's folder picker, answered with a path as the file dialogs are.
    editor.Request("file " + folder_ + "/sub3");
    {
        const rapidjson::Document now = editor.Request("dump");
        const Json* browse = FindWindow(now["window"], [](const Json& w) {
            return ClassEndsWith(w, "CImagePushButton") && w["id"].GetInt() == 1003 && w["visible"].GetBool() &&
                   ScreenY(w) > 700;
        });
        ASSERT_NE(browse, nullptr);
        ASSERT_TRUE(Xdo("mousemove " + Centre(*browse) + " click 1"));
    }
    const rapidjson::Document in_sub3 =
        Await(editor, [&](const auto& d) { return Browser(d)["folder"].GetString() == folder_ + "/sub3"; });
    const Json* strip = FindWindow(in_sub3["window"], [](const Json& w) { return ClassEndsWith(w, "CFolderPhotoList"); });
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(Xdo("mousemove " + Centre(*strip) + " click 8"));
    Await(editor, [&](const auto& d) { return Browser(d)["folder"].GetString() == folder_ && Count(d) > 40; });

    // A double click opens the photo; the strip stays where it is.
    ShowCell(editor, "img12.jpg");
    d = editor.Request("dump");
    const int64_t first = Browser(d)["first_visible"].GetInt64();
    const Json* photo = Item(d, "img12.jpg");
    ASSERT_NE(photo, nullptr);
    ASSERT_TRUE(Xdo("mousemove " + CellCentre(*photo) + " sleep 0.1 click --repeat 2 --delay 80 1"));
    d = Await(editor, [&](const auto& d) {
        return std::string(d["state"]["open_file"].GetString()) == folder_ + "/img12.jpg" && Idle(d);
    });
    EXPECT_EQ(Browser(d)["first_visible"].GetInt64(), first);
    EXPECT_TRUE((*Item(d, "img12.jpg"))["current"].GetBool());
    editor.Request("command 107");
    EXPECT_EQ(editor.WaitExit(), 0);
}

// On a volume whose trash folder belongs to another user nothing can be trashed: the
// question names the file and the volume's missing trash, and answering No keeps it.
TEST_F(EditorBrowserInput, AVolumeWithoutAUsableTrashIsNamedAndTheFileKept) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: a mount of its own and a folder of another owner";
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace here";
    const std::string volume = home_.Path("volume");
    fs::create_directory(volume);
    ASSERT_EQ(mount("lv-browser-trash", volume.c_str(), "tmpfs", 0, "mode=0755"), 0);
    const std::string photos = volume + "/photos";
    ASSERT_TRUE(Shell(std::string(LUMIVUE_TOOLS_DIR) + "/photo_folder '" + photos + "' 3 320 240"));
    const std::string trash = volume + "/.Trash-0";
    ASSERT_EQ(mkdir(trash.c_str(), 0700), 0);
    ASSERT_EQ(chown(trash.c_str(), 65534, 65534), 0);
    {
        EditorProcess editor(home_.Path(), {photos + "/img1.jpg"}, LUMIVUE_BIN_DIR, true, "", "xcb");
        ASSERT_TRUE(editor.DumpWithWindow().IsObject());
        FillScreen(editor);
        Await(editor, [&](const auto& d) { return Browser(d)["folder"].GetString() == photos && Count(d) == 4; });
        ClickCell(editor, "img2.jpg");
        MenuCommand(editor, "img2.jpg", "Move to Trash");
        Await(editor, [](const auto& d) { return d["dialog"].IsObject(); });
        editor.Request("dialog 6");
        const rapidjson::Document d = Await(editor, [](const auto& d) {
            return d["dialog"].IsObject() && std::string(d["dialog"]["message"].GetString()).find("trash you can use") !=
                                                 std::string::npos;
        });
        EXPECT_NE(std::string(d["dialog"]["message"].GetString()).find("img2.jpg"), std::string::npos);
        editor.Request("dialog 7");
        Await(editor, [](const auto& d) { return Idle(d); });
        EXPECT_TRUE(fs::exists(photos + "/img2.jpg"));
        EXPECT_TRUE(Item(editor.Request("dump"), "img2.jpg"));
        editor.Request("command 107");
        EXPECT_EQ(editor.WaitExit(), 0);
    }
    umount(volume.c_str());
}

// A shown photo truncated and written again, whole or in part, for a minute (a writer that
// keeps failing, an upload retried): the program lives through it, and once the writes end
// the cell shows the file's last content as a fresh decode gives it.
class EditorBrowserHostileInput : public EditorBrowserInput {};

TEST_F(EditorBrowserHostileInput, AShownFileRewrittenForAMinuteKeepsTheProgramAliveAndTheStripCurrent) {
    EditorProcess editor(home_.Path(), {folder_ + "/img3.jpg"}, LUMIVUE_BIN_DIR, true, "", "xcb");
    ASSERT_TRUE(editor.DumpWithWindow().IsObject());
    FillScreen(editor);
    Await(editor, [&](const auto& d) {
        return Browser(d)["folder"].GetString() == folder_ && Item(d, "img2.jpg") && (*Item(d, "img2.jpg"))["thumbnail"].GetBool();
    });
    const std::string target = folder_ + "/img2.jpg";
    const std::string contents[] = {home_.ReadFile("photos/img7.jpg"), home_.ReadFile("photos/img11.jpg")};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::mt19937 random(30);
        while (!stop) {
            const std::string& content = contents[random() % 2];
            const int fd = open(target.c_str(), O_WRONLY | O_TRUNC);
            if (fd < 0) continue;
            // A part first, sometimes the rest after a pause: readers meet every length.
            const size_t part = random() % content.size();
            bool written = write(fd, content.data(), part) == ssize_t(part);
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 20));
            if (written && random() % 2) written = write(fd, content.data() + part, content.size() - part) > 0;
            close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int answers = 0;
    while (std::chrono::steady_clock::now() < end && !editor.Exited()) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const rapidjson::Document d = editor.Request("dump");
        if (d.IsObject() && Item(d, "img2.jpg")) ++answers;
    }
    stop = true;
    writer.join();
    ASSERT_FALSE(editor.Exited());
    EXPECT_GE(answers, 25);
    // The last write is whole: the cell follows it.
    home_.WriteFile("photos/img2.jpg", contents[1]);
    std::wstring wide;
    Utf8ToWide(target, wide);
    const auto fresh = LVCTRL::DecodeThumbnail(wide);
    ASSERT_NE(fresh, nullptr);
    const std::string expected = Digest(fresh->bgra);
    const auto start = std::chrono::steady_clock::now();
    const rapidjson::Document d = Await(editor, [&](const auto& d) {
        return Item(d, "img2.jpg") && (*Item(d, "img2.jpg"))["thumbnail_digest"].GetString() == expected;
    });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(Count(d), 48);
    editor.Request("command 107");
    EXPECT_EQ(editor.WaitExit(), 0);
}

}  // namespace
