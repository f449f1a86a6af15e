// The main window on a small screen (a laptop's 1366 x 768 or 1280 x 720 at 96 DPI, 1920 x
// 1080 at 144 DPI) under a window manager: maximised, it fills the work area and no more,
// and the folder strip's row of thumbnails stays whole on the screen. The screen is the X
// server's; the test starts openbox on it. Skipped without an X display, xdotool or openbox.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QImage>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/tests/real_input_fixture.h"

extern char** environ;

namespace {

using namespace real_input;

class EditorSmallScreen : public RealInputTest {
protected:
    void SetUp() override {
        RealInputTest::SetUp();
        if (IsSkipped()) return;
        if (!Shell("command -v openbox >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1"))
            GTEST_SKIP() << "needs openbox and xprop";
        char program[] = "openbox";
        char* argv[] = {program, nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        ASSERT_EQ(posix_spawnp(&wm_, program, &quiet, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&quiet);
        // The manager announces itself on the root window once it runs.
        ASSERT_TRUE(Shell("for i in $(seq 200); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | "
                          "grep -q 'window id' && exit 0; sleep 0.05; done; exit 1"));
        folder_ = home_.Path("photos");
        ASSERT_TRUE(Shell(std::string(LUMIVUE_TOOLS_DIR) + "/photo_folder '" + folder_ + "' 6 320 240"));
    }
    void TearDown() override {
        if (wm_ > 0) {
            kill(wm_, SIGTERM);
            waitpid(wm_, nullptr, 0);
        }
    }

    // The work area of the first desktop (x, y, width, height) as the window manager gives it.
    static std::vector<int> WorkArea() {
        std::vector<int> area;
        FILE* p = popen("xprop -root _NET_WORKAREA", "r");
        if (!p) return area;
        char line[512] = {};
        if (std::fgets(line, sizeof line, p)) {
            const char* values = std::strchr(line, '=');
            int x, y, w, h;
            if (values && std::sscanf(values + 1, " %d, %d, %d, %d", &x, &y, &w, &h) == 4) area = {x, y, w, h};
        }
        pclose(p);
        return area;
    }

    pid_t wm_ = -1;
    std::string folder_;
};

TEST_F(EditorSmallScreen, TheMaximisedWindowFitsTheWorkAreaWithTheStripWhole) {
    EditorProcess editor(home_.Path(), {folder_ + "/img1.jpg"}, LUMIVUE_BIN_DIR, true, "", "xcb");
    ASSERT_TRUE(editor.DumpWithWindow().IsObject());
    const std::vector<int> area = WorkArea();
    ASSERT_EQ(area.size(), 4u) << "no work area";
    const int area_bottom = area[1] + area[3];
    // Opened, the thumbnails drawn, the maximised window settled where the manager put it.
    const auto strip_items = [](const rapidjson::Document& d) {
        const Json& browser = d["state"]["browser"];
        return browser.IsObject() && browser.HasMember("items") ? int(browser["items"].Size()) : 0;
    };
    rapidjson::Document d = Await(editor, [&](const rapidjson::Document& d) {
        const Json& w = d["window"];
        return Idle(d) && strip_items(d) >= 6 && ScreenY(w) + Height(w) <= area_bottom && Width(w) == area[2];
    });
    const Json& frame = d["window"];
    SCOPED_TRACE("window " + std::to_string(Width(frame)) + " x " + std::to_string(Height(frame)) + " at " +
                 std::to_string(ScreenX(frame)) + ", " + std::to_string(ScreenY(frame)));
    // The width is the work area's; the height the work area's less the manager's title bar.
    EXPECT_EQ(ScreenX(frame), area[0]);
    EXPECT_EQ(Width(frame), area[2]);
    EXPECT_GE(ScreenY(frame), area[1]);
    EXPECT_EQ(ScreenY(frame) + Height(frame), area_bottom);
    // The program's picture of itself (with the manager's frame) is the work area.
    const std::string file = home_.Path("screen.png");
    ASSERT_TRUE(editor.Request("screenshot " + file).HasMember("ok"));
    const QImage shot(QString::fromStdString(file));
    EXPECT_EQ(shot.width(), area[2]);
    EXPECT_EQ(shot.height(), area[3]);

    // The strip keeps a whole row of cells, all on the screen.
    const Json* strip = FindWindow(d["window"], [](const Json& w) { return ClassEndsWith(w, "CFolderPhotoList"); });
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE((*strip)["visible"].GetBool());
    EXPECT_LE(ScreenY(*strip) + Height(*strip), area_bottom);
    int whole = 0;
    for (const Json& item : d["state"]["browser"]["items"].GetArray()) {
        const int left = ScreenX(item), right = left + Width(item);
        if (right <= ScreenX(*strip) || left >= ScreenX(*strip) + Width(*strip)) continue;  // scrolled out sideways
        SCOPED_TRACE(item["name"].GetString());
        EXPECT_GE(ScreenY(item), ScreenY(*strip));
        EXPECT_LE(ScreenY(item) + Height(item), ScreenY(*strip) + Height(*strip));
        EXPECT_LE(ScreenY(item) + Height(item), area_bottom);
        whole += ScreenY(item) + Height(item) <= area_bottom;
    }
    EXPECT_GE(whole, 6) << "cells cut or missing";
    editor.Request("command 107");
    EXPECT_EQ(editor.WaitExit(), 0);
}

}  // namespace
