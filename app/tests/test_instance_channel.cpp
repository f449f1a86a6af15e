/*
 * Plays a running instance and a later start in one process: a second thread sends a path while
 * the main thread pumps Qt events so that the channel can answer it. The receiver either refuses
 * with BUSY or queues the open on a zero timer and accepts. Both cases run in turn on the same
 * instance and channel.
 */
#include "app/shell/instance_channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "utils/tests/temp_folder.h"

namespace {

using platform::ipc::Answer;
using platform::ipc::SingleInstance;

// The message loop serves the socket; the receiver queues the open, which runs after the
// answer went back.
TEST(InstanceChannel, TheLoopServesALaterStartAndTheOpenRunsAfterTheAnswer) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TempFolder folder;
    SingleInstance instance(folder.Path(), LVCTRL::kInstanceName);
    ASSERT_EQ(instance.Acquire(), SingleInstance::Role::FIRST);
    std::vector<std::string> opened;
    bool busy = false;
    LVCTRL::InstanceChannel channel(instance, [&](const std::vector<std::string>& args) {
        if (busy) return Answer::BUSY;
        QTimer::singleShot(0, [&opened, args] { opened = args; });
        return Answer::ACCEPTED;
    });

    for (const bool modal : {false, true}) {
        busy = modal;
        opened.clear();
        std::atomic<int> answer{-1};
        std::thread later([&] {
            answer = static_cast<int>(SingleInstance::SendToRunning(folder.Path(), LVCTRL::kInstanceName,
                                                                    {"/photos/a b.jpg"}, 5000));
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Pumping comes before the join because the channel answers from this thread's loop;
        // joining first would leave the request unserved.
        while (answer < 0 && std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        later.join();
        // Runs the zero timer if the answer arrived before it fired.
        QCoreApplication::processEvents();
        EXPECT_EQ(answer, modal ? 'B' : 'A');
        EXPECT_EQ(opened, modal ? std::vector<std::string>{} : std::vector<std::string>{"/photos/a b.jpg"});
    }
}

}  // namespace
