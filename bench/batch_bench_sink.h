// What the batch benchmarks share: a progress sink that counts failures (and can ask the
// run to stop), and the conversion of a generated path to the task's wide text.
#pragma once

#include <atomic>
#include <string>

#include "batch/batch_task_interfaces.h"
#include "utils/text_functions.h"

namespace bench {

class BatchSink : public LVCTRL::IBatchProgressSink {
public:
    bool IsStopRequested() override { return stop; }
    void ItemStarted(int, int, int, const std::wstring&) override {}
    void ItemStep(int) override {}
    void ItemFinished(int, bool ok) override { failed += !ok; }
    void AddMessage(const std::wstring&) override {}
    std::atomic<bool> stop{false};
    std::atomic<int> failed{0};
};

inline std::wstring Wide(const std::string& text) {
    std::wstring out;
    Utf8ToWide(text, out);
    return out;
}

}  // namespace bench
