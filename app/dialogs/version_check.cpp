/*
 * Fetches one line over the network on a background thread, reads a packed version number from it
 * and remembers whether it is newer than the running one. Start launches Run, and the two sides
 * meet only in a reference-counted State: Run writes the result under its lock and signals the
 * end, while Stop, WaitDone and NewVersion read it. Because Run holds its own reference, the State
 * outlives the object when Stop gives the thread up.
 */
#include "app/dialogs/version_check.h"

#include <pthread.h>
#include <sys/resource.h>

#include <chrono>
#include <cwchar>
#include <cwctype>

#include "ui/controls/dialog_controls.h"
#include "ui/framework/http_requests.h"

namespace LVCTRL {

namespace {

constexpr size_t kLineCut = 4095;  // the line reader's buffer, without its terminator

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

}  // namespace

uint32_t ReadVersionAnswer(const std::wstring& line) {
    // The size test comes first, so back() is never called on an empty line.
    if (line.size() >= kLineCut && line.back() != L'\n') return 0;
    size_t i = 0;
    while (i < line.size() && std::iswspace(static_cast<wint_t>(line[i]))) ++i;
    // The prefix is skipped only when a hexadecimal digit follows it; "0xg" is read as the digit 0
    // and ends at the x.
    if (line.size() - i >= 3 && line[i] == L'0' && (line[i + 1] == L'x' || line[i + 1] == L'X') &&
        HexDigit(line[i + 2]) >= 0)
        i += 2;
    uint32_t value = 0;
    // Unsigned arithmetic wraps, so of more than eight digits the last eight remain: 123456789
    // gives 0x23456789.
    for (; i < line.size() && HexDigit(line[i]) >= 0; ++i) value = value * 16u + static_cast<uint32_t>(HexDigit(line[i]));
    return value;
}

// For example 0x05010200 gives "5.1.2". The lowest byte is not shown, though it counts in Run's
// comparison.
std::wstring PackedVersionText(uint32_t packed) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%d.%d.%d", static_cast<int>(packed >> 24), static_cast<int>((packed >> 16) & 0xFF),
                  static_cast<int>((packed >> 8) & 0xFF));
    return text;
}

CNewVersionCheck::CNewVersionCheck(uint32_t running_version)
    : running_(running_version), state_(std::make_shared<State>()) {}

CNewVersionCheck::~CNewVersionCheck() { Stop(); }

bool CNewVersionCheck::Start(const std::wstring& agent, const std::string& address) {
    if (started_) return false;
    started_ = true;
    {
        std::lock_guard<std::mutex> hold(state_->lock);
        // Cleared before the thread exists, so a WaitDone right after Start really waits. The flag
        // begins as true, which lets a wait on a check that was never started return at once.
        state_->done = false;
    }
    try {
        thread_ = std::thread(Run, state_, running_, agent, address);
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> hold(state_->lock);
        // Without this a later WaitDone would sit out its whole time for a thread that does not
        // exist. started_ stays set, so there is no second attempt.
        state_->done = true;
        return false;
    }
    return true;
}

// Static and with its arguments taken by value, so a detached run needs nothing of the object
// itself.
void CNewVersionCheck::Run(std::shared_ptr<State> state, uint32_t running, std::wstring agent, std::string address) {
    // Below normal, so the check never competes with the editor's work (on Linux the
    // nice value of "process 0" is the calling thread's).
    setpriority(PRIO_PROCESS, 0, 5);
    std::wstring wide_address(address.begin(), address.end());  // an escaped address is ASCII
    const uint32_t v = ReadVersionAnswer(GetHttpLine(agent.c_str(), wide_address.c_str(), &state->cancel));
    std::lock_guard<std::mutex> hold(state->lock);
    if (v != 0 && running < v) {
        state->found = true;
        state->text = PackedVersionText(v);
    }
    state->done = true;
    state->done_changed.notify_all();
}

// The join follows only after done was seen, so it waits for no more than the thread's last
// instructions. After a join or a detach the thread is no longer joinable, and the destructor's
// call returns at once.
bool CNewVersionCheck::Stop(int wait_ms) {
    if (!thread_.joinable()) return true;
    state_->cancel = true;
    if (WaitDone(wait_ms)) {
        thread_.join();
        return true;
    }
    thread_.detach();
    return false;
}

bool CNewVersionCheck::WaitDone(int wait_ms) const {
    std::unique_lock<std::mutex> hold(state_->lock);
    // The condition is tested before sleeping and after each wake-up, so an end signalled earlier
    // is not missed.
    return state_->done_changed.wait_for(hold, std::chrono::milliseconds(wait_ms), [this] { return state_->done; });
}

bool CNewVersionCheck::NewVersion(std::wstring* text) const {
    std::lock_guard<std::mutex> hold(state_->lock);
    if (state_->found && text) *text = state_->text;
    return state_->found;
}

std::wstring CNewVersionCheck::TooltipText() const {
    std::wstring version;
    if (!NewVersion(&version)) return L"";
    return DictText(L"IDS_TOOLTIP_NEWVERSION") + L" (" + version + L")";
}

}  // namespace LVCTRL
