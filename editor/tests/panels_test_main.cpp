// The panel suites share one UI thread, the English dictionary, the history labels and
// the built skin images.
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/history_operations.h"
#include "platform/window/native_path.h"
#include "platform/window/resource_folder.h"
#include "platform/window/ui_loop.h"
#include "ui/framework/language_files.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::window::InitializeUi(argc, argv);
    platform::window::SetResourceFolder(platform::window::WideFromNativePath(LUMIVUE_SKIN_DIR));
    try {
        LoadLanguageFiles(LUMIVUE_DICT_DIR);
    } catch (const char*) {
    }
    LoadHistoryOperationLabels();
    return RUN_ALL_TESTS();
}
