// The window layer's suites share one UI thread and application.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/window/ui_loop.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A desktop that asks for another style: the controls must not follow it.
    setenv("QT_STYLE_OVERRIDE", "Windows", 0);
    platform::window::InitializeUi(argc, argv);
    return RUN_ALL_TESTS();
}
