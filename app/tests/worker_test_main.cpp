// The worker's suites share one UI thread, application and English dictionary. With
// --screenshots DIR the program instead shows the progress popup over a plain frame
// window and saves the screen under it (run under xvfb-run, tools/screenshots.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "app/tests/popup_screenshot.h"
#include "platform/window/ui_loop.h"
#include "ui/framework/language_files.h"

int main(int argc, char** argv) {
    const char* shots = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--screenshots") == 0) shots = argv[i + 1];
    ::testing::InitGoogleTest(&argc, argv);
    if (!shots) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::window::InitializeUi(argc, argv);
    try {
        LoadLanguageFiles(LUMIVUE_DICT_DIR);
    } catch (const char*) {
    }
    if (shots) return SaveProgressPopupScreenshot(shots) ? 0 : 1;
    return RUN_ALL_TESTS();
}
