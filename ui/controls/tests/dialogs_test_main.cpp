// The common dialogs' suites share one UI thread, application and English dictionary.
// With --screenshots DIR the program shows each dialog at the screen's DPI and saves
// pictures of them instead (tools/uidemo/screenshots.sh runs it at 96 and 144 DPI).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/window/ui_loop.h"
#include "ui/controls/tests/dialog_screenshots.h"
#include "ui/framework/language_files.h"

int main(int argc, char** argv) {
    const char* shots = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--screenshots") == 0) shots = argv[i + 1];
    if (!shots) {
        ::testing::InitGoogleTest(&argc, argv);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    platform::window::InitializeUi(argc, argv);
    // The application's own dictionary is not part of these tests: com and lvctrl load first.
    try {
        LoadLanguageFiles(LUMIVUE_DICT_DIR);
    } catch (const char*) {
    }
    return shots ? ctest::SaveDialogScreenshots(shots) : RUN_ALL_TESTS();
}
