// Calls that must not wait on a FIFO: the call runs on a thread of its own; one
// still running after a generous bound fails the test and is released by
// opening the FIFO's writing end, again for each open it makes. For tests.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

template <class Call>
auto WithoutWaitingOn(const std::string& fifo, Call call) {
    auto result = std::async(std::launch::async, call);
    if (result.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
        ADD_FAILURE() << "waits on " << fifo;
        while (result.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout) {
            const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) close(writer);
        }
    }
    return result.get();
}
