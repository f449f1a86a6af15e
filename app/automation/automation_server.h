// The test-only automation hook: with LUMIVUE_AUTOMATION=PATH set, the program listens on
// a Unix socket at PATH; without it nothing listens. Only a process of the same user is
// served (SO_PEERCRED). Each request is one line of text (at most kMaxLine bytes), each
// answer one line of JSON; a connection may carry several. The handler runs on the UI
// thread, inside whichever loop runs (a modal dialog's too).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

class QSocketNotifier;

namespace LVCTRL {

class AutomationServer {
public:
    static constexpr size_t kMaxLine = 4096;
    using Handler = std::function<std::string(const std::string& request)>;

    explicit AutomationServer(Handler handler);
    ~AutomationServer();  // closes every connection and removes the socket
    AutomationServer(const AutomationServer&) = delete;
    AutomationServer& operator=(const AutomationServer&) = delete;

    // Listens at the path (mode 0600). A socket a dead run left there is replaced; a
    // socket that still takes connections, or any other file, is left alone and refused.
    // False when it cannot listen.
    bool Listen(const std::string& path);

private:
    struct Client;
    void Accept();
    void Read(int fd);
    void Drop(int fd);

    Handler handler_;
    std::string path_;
    int listen_fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<int, std::unique_ptr<Client>> clients_;
};

}  // namespace LVCTRL
