// The new-version check: once per start, at most once a week, a background thread
// fetches one line from the maker's site naming the newest released version; when it is
// newer than the running one the top panel shows its new-version button. Exit never
// waits for the network: stopping cancels the transfer and gives up the thread after a
// bound.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace LVCTRL {

// The answer read as a hexadecimal number (leading blanks skipped, an optional "0x",
// reading stops at the first other character), its low 32 bits. 0 for an empty or
// non-hexadecimal answer, and for a line the reader cut off (4095 bytes without a line
// feed): a truncated answer names no version.
uint32_t ReadVersionAnswer(const std::wstring& line);
// "%d.%d.%d" of the top three bytes.
std::wstring PackedVersionText(uint32_t packed);
// The check runs when the previous launch lies at least seven whole days back.
inline bool NewVersionCheckDue(int days_since_previous_launch) { return days_since_previous_launch > 6; }

class CNewVersionCheck {
public:
    explicit CNewVersionCheck(uint32_t running_version);
    ~CNewVersionCheck();  // Stop()
    CNewVersionCheck(const CNewVersionCheck&) = delete;
    CNewVersionCheck& operator=(const CNewVersionCheck&) = delete;

    // Starts the thread for the address with the agent name (once; later calls do
    // nothing). False when it was already started or could not start.
    bool Start(const std::wstring& agent, const std::string& address);
    // Cancels the transfer and waits for the thread at most wait_ms; a thread still
    // stuck then is left to end on its own (it touches only state it shares with this
    // object's owner by reference count). True when the thread had ended.
    bool Stop(int wait_ms = 2000);
    // Waits until the check has ended (true) or wait_ms passed.
    bool WaitDone(int wait_ms) const;

    // The new-version flag; with it, *text (when given) receives the newer version.
    bool NewVersion(std::wstring* text = nullptr) const;
    // "<tooltip text> (<version>)" while a newer version is known, else empty.
    std::wstring TooltipText() const;

private:
    struct State {
        std::mutex lock;
        std::condition_variable done_changed;
        bool done = true;
        bool found = false;
        std::wstring text;
        std::atomic<bool> cancel{false};
    };
    static void Run(std::shared_ptr<State> state, uint32_t running, std::wstring agent, std::string address);

    const uint32_t running_;
    std::shared_ptr<State> state_;
    std::thread thread_;
    bool started_ = false;
};

}  // namespace LVCTRL
