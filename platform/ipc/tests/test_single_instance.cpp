// The running instance is this test process; each later start is a real process
// (lv_instance_sender, built beside this program).
#include "platform/ipc/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "utils/tests/temp_folder.h"

// Tests the lock and the hand-over with this process as the running instance and spawned senders
// or raw sockets as its clients. A test acquires the lock, starts a client, serves on its own
// thread and then reads the answer from the sender's exit code or the socket. Serving has to come
// before AnswerOf, which blocks until the sender ends, and the sender is itself waiting for its
// answer.
extern char** environ;

namespace {

using platform::ipc::Answer;
using platform::ipc::SingleInstance;

constexpr char kName[] = "zn-lumivue";

// Found through the running program's own path, so the working directory does not matter.
std::string SenderPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "lv_instance_sender").string();
}

// Starts a later instance that hands `args` over; returns its process id.
pid_t StartSender(const std::string& folder, const std::vector<std::string>& args, int timeout_ms = 5000) {
    std::vector<std::string> all = {SenderPath(), folder, kName, std::to_string(timeout_ms)};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, which must not change or grow until the spawn
    // is done.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // EXPECT, since ASSERT cannot be used in a function that returns a value; a failed spawn goes
    // on with -1.
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

// The sender's answer, from its exit code.
int AnswerOf(pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    // A sender ended by a signal gives -1, which keeps it apart from exit code 0, no answer.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Serves until `count` requests reached the receiver (at most ten seconds).
void Serve(SingleInstance& instance, const SingleInstance::Receiver& received, int count) {
    // ServePending counts accepted requests only, so a receiver that answers BUSY would keep this
    // loop going for all 100 rounds; such tests use ServeOnce.
    for (int handled = 0, rounds = 0; handled < count && rounds < 100; ++rounds) {
        pollfd p{instance.ListenFd(), POLLIN, 0};
        if (poll(&p, 1, 100) > 0) handled += instance.ServePending(received);
    }
}

// Waits for one connection (at most ten seconds) and serves what is waiting.
void ServeOnce(SingleInstance& instance, const SingleInstance::Receiver& received) {
    pollfd p{instance.ListenFd(), POLLIN, 0};
    // A timeout fails the test but returns from this helper only, so the caller's next lines still
    // run.
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    instance.ServePending(received);
}

// Each test gets a new fixture, and with it its own record of received arguments. The receiver
// from Accept points back to the fixture and must not outlive it.
class Instance : public ::testing::Test {
protected:
    std::vector<std::vector<std::string>> received_;
    SingleInstance::Receiver Accept() {
        return [this](const std::vector<std::string>& args) {
            received_.push_back(args);
            return Answer::ACCEPTED;
        };
    }
    TempFolder folder_;
};

TEST_F(Instance, ALaterStartHandsOverItsArgumentsUnchanged) {
    SingleInstance first(folder_.Path(), kName);
    ASSERT_EQ(first.Acquire(), SingleInstance::Role::FIRST);
    // flock ties the lock to the opened file, not to the process, so a second object conflicts
    // with the first even here.
    SingleInstance second(folder_.Path(), kName);
    EXPECT_EQ(second.Acquire(), SingleInstance::Role::SECOND);
    EXPECT_EQ(second.ListenFd(), -1);

    // The blank after \xFF also ends the escape; digits directly behind it would be read as part
    // of it.
    const std::string path = "/photos/summer trip/IMG \xE9\xFF 01.jpg";  // blanks, not UTF-8
    const pid_t sender = StartSender(folder_.Path(), {path, "--flag", ""});
    Serve(first, Accept(), 1);
    EXPECT_EQ(AnswerOf(sender), 'A');
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0], (std::vector<std::string>{path, "--flag", ""}));

    const pid_t empty = StartSender(folder_.Path(), {});  // a start without arguments
    Serve(first, Accept(), 1);
    EXPECT_EQ(AnswerOf(empty), 'A');
    ASSERT_EQ(received_.size(), 2u);
    // A payload of length 0 must arrive as an empty list, not as one empty argument.
    EXPECT_TRUE(received_[1].empty());
}

TEST_F(Instance, ABusyInstanceSaysSoAndTakesNothing) {
    SingleInstance first(folder_.Path(), kName);
    ASSERT_EQ(first.Acquire(), SingleInstance::Role::FIRST);
    const pid_t sender = StartSender(folder_.Path(), {"/photos/a.jpg"});
    int asked = 0;
    // The comma counts the call and then returns BUSY.
    ServeOnce(first, [&](const std::vector<std::string>&) { return ++asked, Answer::BUSY; });
    EXPECT_EQ(AnswerOf(sender), 'B');
    EXPECT_EQ(asked, 1);
}

TEST_F(Instance, TwoStartsAtOnceAreBothAnswered) {
    SingleInstance first(folder_.Path(), kName);
    ASSERT_EQ(first.Acquire(), SingleInstance::Role::FIRST);
    const pid_t a = StartSender(folder_.Path(), {"/a.jpg"});
    const pid_t b = StartSender(folder_.Path(), {"/b.jpg"});
    // Both requests may come in one ServePending call or in two, and in either order, so only
    // their difference is checked below.
    Serve(first, Accept(), 2);
    EXPECT_EQ(AnswerOf(a), 'A');
    EXPECT_EQ(AnswerOf(b), 'A');
    ASSERT_EQ(received_.size(), 2u);
    EXPECT_NE(received_[0], received_[1]);
}

TEST_F(Instance, AfterTheFirstIsKilledTheNextStartIsFirst) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstance dying(folder_.Path(), kName);
        // SIGKILL lets no destructor run: the kernel drops the lock but the socket file stays.
        // Exit code 2 means the lock was not won, and the WIFSIGNALED check then fails.
        _exit(dying.Acquire() == SingleInstance::Role::FIRST ? (raise(SIGKILL), 1) : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(std::filesystem::exists(folder_.Path(std::string(kName) + ".sock")));  // left behind

    // Nobody listens on the stale socket: a later start is not answered, and ends.
    EXPECT_EQ(SingleInstance::SendToRunning(folder_.Path(), kName, {"/a.jpg"}, 200), Answer::NO_ANSWER);

    SingleInstance next(folder_.Path(), kName);
    // Only works if Acquire removes the stale socket, as bind fails on a path that exists.
    ASSERT_EQ(next.Acquire(), SingleInstance::Role::FIRST);
    const pid_t sender = StartSender(folder_.Path(), {"/a.jpg"});
    Serve(next, Accept(), 1);
    EXPECT_EQ(AnswerOf(sender), 'A');
}

// The sender's answer; -1 when it has not ended after ten seconds (it is killed then).
int AnswerWithin10s(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
        int status = 0;
        // WNOHANG returns at once while the sender still runs, so the loop makes 1000 checks 10 ms
        // apart.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    // Collects the killed process so that no zombie is left.
    waitpid(pid, nullptr, 0);
    return -1;
}

// A running instance that hangs: more starts than its socket queues, and each ends
// unanswered rather than waiting for it.
TEST_F(Instance, StartsNobodyAnswersEnd) {
    SingleInstance first(folder_.Path(), kName);
    ASSERT_EQ(first.Acquire(), SingleInstance::Role::FIRST);  // listens, never serves
    std::vector<pid_t> senders;
    // The socket listens with a backlog of 16, so of 24 senders some connect and wait for an
    // answer while others keep retrying the connect. Both kinds must give up after 300 ms.
    for (int i = 0; i < 24; ++i) senders.push_back(StartSender(folder_.Path(), {"/a.jpg"}, 300));
    for (const pid_t sender : senders) EXPECT_EQ(AnswerWithin10s(sender), 0);
}

// Raw requests from a client of our own.
int Connect(const std::string& folder) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = folder + "/" + kName + ".sock";
    std::memcpy(address.sun_path, path.c_str(), path.size());
    // A blocking socket, so a later recv waits for the answer. The connect completes from the
    // backlog before anyone accepts, which lets one thread play both sides.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    return fd;
}

// The length is whatever the caller claims, so a case can announce more than it sends.
std::string Header(const char* magic, uint32_t length) {
    std::string h(magic, 4);
    for (int shift = 0; shift < 32; shift += 8) h += static_cast<char>((length >> shift) & 0xFF);
    return h;
}

struct RawCase {
    const char* name;
    std::string bytes;  // everything the client sends
    bool foreignUser;
};

// Each case is stopped by a different check or value. 1u << 20 is 1048576, over the limit of
// 65536, and must be refused from the header alone. "abc" has a valid length but no zero byte at
// its end. The last message is well formed and fails on the user id only. Strings with zero bytes
// inside need their explicit length, or they would stop at the first one.
const RawCase kRawCases[] = {
    {"BadMagic", Header("HTTP", 4) + std::string("a\0b\0", 4), false},
    {"OversizedLengthWithoutPayload", Header("LVI1", 1u << 20), false},
    {"LengthBeyondAnyBuffer", Header("LVI1", 0xFFFFFFFFu), false},
    {"PayloadNotEnded", Header("LVI1", 3) + "abc", false},
    {"ForeignUser", Header("LVI1", 2) + std::string("a\0", 2), true},
};

class InstanceRaw : public Instance, public ::testing::WithParamInterface<RawCase> {};

TEST_P(InstanceRaw, IsRefusedAndReachesNobody) {
    SingleInstance first(folder_.Path(), kName);
    ASSERT_EQ(first.Acquire(), SingleInstance::Role::FIRST);
    if (GetParam().foreignUser)
        first.SetCredentialReader([](int, platform::ipc::PeerCredentials& peer) {
            // One above our own id, so it differs whoever runs the test.
            peer = {1, geteuid() + 1, 0};
            return true;
        });
    const int fd = Connect(folder_.Path());
    // Sent before anything is served: these few bytes fit in the socket buffer, so send does not
    // block.
    ASSERT_EQ(send(fd, GetParam().bytes.data(), GetParam().bytes.size(), 0),
              static_cast<ssize_t>(GetParam().bytes.size()));
    ServeOnce(first, Accept());
    char answer = 0;
    EXPECT_EQ(recv(fd, &answer, 1, 0), 1);
    EXPECT_EQ(answer, 'R');
    close(fd);
    EXPECT_TRUE(received_.empty());
}

// The names become part of the test names, where GoogleTest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Requests, InstanceRaw, ::testing::ValuesIn(kRawCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A client that connects and sends nothing costs the running instance a short wait only.
TEST_F(Instance, ASilentClientIsDroppedAndTheNextIsServed) {
    SingleInstance first(folder_.Path(), kName);
    ASSERT_EQ(first.Acquire(), SingleInstance::Role::FIRST);
    // Connects before the sender starts, so it is first in the queue. Its 250 ms must run out
    // before the sender is served, well within that one's 5000 ms.
    const int silent = Connect(folder_.Path());
    const pid_t sender = StartSender(folder_.Path(), {"/a.jpg"});
    Serve(first, Accept(), 1);
    EXPECT_EQ(AnswerOf(sender), 'A');
    close(silent);
}

// No instance runs here. 70000 bytes exceed the payload limit and the inner zero byte would split
// the argument, so both are refused before a socket is made. The 200-character folder gives a path
// too long for a socket address, hence NO_ANSWER.
TEST_F(Instance, ASenderRefusesWhatCannotPass) {
    EXPECT_EQ(SingleInstance::SendToRunning(folder_.Path(), kName, {std::string(70000, 'x')}), Answer::REFUSED);
    EXPECT_EQ(SingleInstance::SendToRunning(folder_.Path(), kName, {std::string("a\0b", 3)}), Answer::REFUSED);
    EXPECT_EQ(SingleInstance::SendToRunning(std::string(200, 'd'), kName, {"a"}), Answer::NO_ANSWER);
}

}  // namespace
