// HTTP GET against a local server: status codes, redirects (web ones only), a slow
// server hitting the time-out, a body over the cap, a body cut short, one line, a
// transfer cancelled by its caller.
#include "platform/net/http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/local_http_server.h"

namespace {

using platform::net::HttpError;
using platform::net::HttpGet;
using platform::net::HttpOptions;
using testsupport::HttpResponse;
using testsupport::LocalHttpServer;
using testsupport::SendAll;

std::string Body(const platform::net::HttpResult& r) { return std::string(r.body.begin(), r.body.end()); }

// Paths of the test server and what they answer.
void Answer(int fd, const std::string& request) {
    auto is = [&request](const char* path) { return request.rfind(std::string("GET ") + path + " ", 0) == 0; };
    if (is("/ok")) SendAll(fd, HttpResponse(200, "1.2.3\r\nsecond line\r\n"));
    else if (is("/missing")) SendAll(fd, HttpResponse(404, "<html>not here</html>"));
    else if (is("/error")) SendAll(fd, HttpResponse(500, "oops"));
    else if (is("/moved")) SendAll(fd, HttpResponse(301, "", "Location: /ok\r\n"));
    else if (is("/to-file")) SendAll(fd, HttpResponse(302, "", "Location: file:///etc/passwd\r\n"));
    else if (is("/loop")) SendAll(fd, HttpResponse(302, "", "Location: /loop\r\n"));
    else if (is("/big")) SendAll(fd, HttpResponse(200, std::string(5000, 'x')));
    else if (is("/huge")) SendAll(fd, HttpResponse(200, std::string(1u << 20, 'x')));
    else if (is("/silent")) {
        // Answers nothing until the client gives up and closes the connection.
        pollfd p{fd, POLLIN, 0};
        char byte;
        while (::poll(&p, 1, 30000) > 0 && ::recv(fd, &byte, 1, 0) > 0) {
        }
    }
    else if (is("/cut")) SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
    else if (is("/slow")) {
        // Never finishes: holds the connection until the client gives up and closes it.
        SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01");
        pollfd p{fd, POLLIN, 0};
        char byte;
        while (::poll(&p, 1, 30000) > 0 && ::recv(fd, &byte, 1, 0) > 0) {
        }
    } else SendAll(fd, HttpResponse(400, ""));
}

TEST(Http, StatusCodesRedirectsAndCaps) {
    LocalHttpServer server(Answer);
    HttpOptions options;
    options.user_agent = "agent Linux(1.2.3)";
    options.max_body_bytes = 1000;
    struct Case {
        const char* path;
        HttpError error;
        long status;
        std::string body;
    } cases[] = {
        {"/ok", HttpError::kNone, 200, "1.2.3\r\nsecond line\r\n"},
        {"/missing", HttpError::kStatus, 404, ""},  // an error page is not data
        {"/error", HttpError::kStatus, 500, ""},
        {"/moved", HttpError::kNone, 200, "1.2.3\r\nsecond line\r\n"},
        {"/to-file", HttpError::kBadRequest, 302, ""},
        {"/loop", HttpError::kStatus, 302, ""},  // too many redirects
        {"/big", HttpError::kTooLarge, 200, ""},
        {"/cut", HttpError::kTransfer, 200, "0123456789"},
    };
    for (const Case& c : cases) {
        const auto r = HttpGet(server.Url(c.path), options);
        EXPECT_EQ(r.error, c.error) << c.path;
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(Body(r), c.body) << c.path;
    }
    EXPECT_NE(server.LastRequest().find("User-Agent: agent Linux(1.2.3)\r\n"), std::string::npos);
}

TEST(Http, ASlowServerHitsTheTotalTimeOut) {
    LocalHttpServer server(Answer);
    HttpOptions options;
    options.total_timeout_ms = 300;
    const auto start = std::chrono::steady_clock::now();
    const auto r = HttpGet(server.Url("/slow"), options);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // What arrives before the time-out depends on the scheduler; the time-out itself does not.
    EXPECT_EQ(r.error, HttpError::kTimeout);
    EXPECT_GE(elapsed, std::chrono::milliseconds(300));
    EXPECT_LT(elapsed, std::chrono::seconds(20));
}

TEST(Http, OneLineStopsTheTransferEarly) {
    LocalHttpServer server(Answer);
    HttpOptions options;
    options.stop_after_line = true;
    const auto r = HttpGet(server.Url("/ok"), options);
    EXPECT_EQ(r.error, HttpError::kNone);
    EXPECT_EQ(Body(r).substr(0, 7), "1.2.3\r\n");
}

TEST(Http, ALineWithoutLineFeedStopsAtItsCap) {
    LocalHttpServer server(Answer);
    HttpOptions options;
    options.stop_after_line = true;
    options.max_line_bytes = 100;
    const auto r = HttpGet(server.Url("/huge"), options);
    EXPECT_EQ(r.error, HttpError::kNone);
    // It stops with the piece that reached the cap, long before the end of the body.
    EXPECT_GE(r.body.size(), 100u);
    EXPECT_LE(r.body.size(), 64u << 10);
}

TEST(Http, TheCancelFlagEndsATransferToASilentServer) {
    LocalHttpServer server(Answer);
    std::atomic<bool> cancel{false};
    HttpOptions options;
    options.cancel = &cancel;
    std::thread setter([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    const auto r = HttpGet(server.Url("/silent"), options);
    setter.join();
    // Without the flag the 30-s time-out would end it.
    EXPECT_EQ(r.error, HttpError::kCancelled);
    EXPECT_TRUE(r.body.empty());
}

TEST(Http, OnlyWebAddressesAreFetched) {
    HttpOptions options;
    for (const char* url : {"", "file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://x"})
        EXPECT_EQ(HttpGet(url, options).error, HttpError::kBadRequest) << url;
    // Nothing listens on port 1: the connection fails.
    EXPECT_EQ(HttpGet("http://127.0.0.1:1/x", options).error, HttpError::kConnect);
}

}  // namespace
