// The controls' suites share one UI thread, application and English dictionary.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/window/ui_loop.h"
#include "ui/framework/language_files.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::window::InitializeUi(argc, argv);
    try {
        LoadLanguageFiles(LUMIVUE_DICT_DIR);
    } catch (const char*) {
    }
    return RUN_ALL_TESTS();
}
