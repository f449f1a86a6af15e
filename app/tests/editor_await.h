// The tests' wait for the real program: its state dumped again and again until a
// condition holds, for a bounded time (a failure when it never does).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <source_location>
#include <string>
#include <thread>

#include "app/tests/editor_process.h"

// Dumps until the main window is up and `ready` holds, for at most `seconds` from now. A
// failure names the caller's line: a test waits for many states.
inline rapidjson::Document AwaitDump(EditorProcess& editor,
                                     const std::function<bool(const rapidjson::Document&)>& ready, int seconds = 60,
                                     std::source_location where = std::source_location::current()) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    rapidjson::Document doc;
    while (Clock::now() < end) {
        doc = editor.Request("dump");
        if (doc.IsObject() && doc["window"].IsObject() && ready(doc)) return doc;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE_AT(where.file_name(), int(where.line())) << "the program did not reach the state in time";
    return doc;
}

// Waits for the program to end, answering No to any question that shows meanwhile (a
// question here is a fault the caller checks). The exit code, or -1 when it did not end
// in time; `asked` gets the first question's text.
inline int AwaitExitUnasked(EditorProcess& editor, std::string& asked, int seconds = 60) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        if (editor.Exited()) return editor.WaitExit();
        const rapidjson::Document doc = editor.Request("dump");
        if (doc.IsObject() && doc["dialog"].IsObject()) {
            if (asked.empty())
                asked = doc["dialog"].HasMember("message") ? doc["dialog"]["message"].GetString() : "a dialog";
            editor.Request("dialog 7");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return editor.Exited() ? editor.WaitExit() : -1;
}
