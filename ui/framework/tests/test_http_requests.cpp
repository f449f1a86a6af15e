// The framework's HTTP functions against a local server: one line, a whole body, the
// user agent, error statuses, a body cut short.
#include "ui/framework/http_requests.h"

#include <gtest/gtest.h>

#include "tests/support/local_http_server.h"
#include "ui/framework/system_texts.h"

namespace {

using testsupport::HttpResponse;
using testsupport::LocalHttpServer;
using testsupport::SendAll;

// Picks a canned reply by the path in the request line, so a test chooses its scenario just by the
// URL it asks for. A path that is not listed gets a 400 with an empty body.
void Answer(int fd, const std::string& request) {
    // rfind from position 0 can match only at the very start, which makes this a prefix test. The
    // space after the path keeps "/two" from matching a longer path such as "/twofold".
    auto is = [&request](const char* path) { return request.rfind(std::string("GET ") + path + " ", 0) == 0; };
    if (is("/two")) SendAll(fd, HttpResponse(200, "2.1.0\r\nnotes\r\n"));
    else if (is("/bare")) SendAll(fd, HttpResponse(200, "1.0"));
    else if (is("/utf8")) SendAll(fd, HttpResponse(200, "caf\xC3\xA9\n"));
    else if (is("/empty")) SendAll(fd, HttpResponse(200, ""));
    else if (is("/gone")) SendAll(fd, HttpResponse(404, "<html>page not found</html>\n"));
    else if (is("/cut")) SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n<xml>partial");
    else SendAll(fd, HttpResponse(400, ""));
}

// Widens byte by byte, which holds for plain ASCII URLs like the ones built here.
std::wstring Url(const LocalHttpServer& s, const char* path) {
    const std::string u = s.Url(path);
    return std::wstring(u.begin(), u.end());
}

// The line keeps its break, but as a single "\n": "2.1.0\r\n" comes back as "2.1.0\n", while
// "/bare" gains none. The two bytes C3 A9 become one character. An empty body and a 404 both give
// an empty string, even though the 404 carries a page.
TEST(HttpRequests, FirstLines) {
    LocalHttpServer server(Answer);
    struct Case {
        const char* path;
        std::wstring line;
    } cases[] = {{"/two", L"2.1.0\n"}, {"/bare", L"1.0"}, {"/utf8", L"caf\u00E9\n"}, {"/empty", L""}, {"/gone", L""}};
    for (const Case& c : cases) EXPECT_EQ(LVCTRL::GetHttpLine(L"Lumivue", Url(server, c.path).c_str()), c.line) << c.path;
    // The last request is the one for "/gone", so an error reply was asked for with the same
    // agent.
    EXPECT_NE(server.LastRequest().find("User-Agent: " + std::string("Lumivue Linux(")), std::string::npos);
}

TEST(HttpRequests, WholeBodies) {
    LocalHttpServer server(Answer);
    // Starts with bytes in it, so the exact comparison would fail if the body were appended to
    // them.
    std::vector<uint8_t> body{1, 2, 3};
    EXPECT_TRUE(LVCTRL::GetHttpData(body, L"Lumivue", Url(server, "/two").c_str()));
    EXPECT_EQ(std::string(body.begin(), body.end()), "2.1.0\r\nnotes\r\n");
    EXPECT_FALSE(LVCTRL::GetHttpData(body, L"Lumivue", Url(server, "/empty").c_str()));
    // The vector still held the "/two" body before this call, so a failed request has to empty it.
    EXPECT_TRUE(body.empty());
    EXPECT_FALSE(LVCTRL::GetHttpData(body, L"Lumivue", Url(server, "/gone").c_str()));
    // The reply announces 50 bytes and sends 12, so a true result does not prove that the body is
    // complete.
    EXPECT_TRUE(LVCTRL::GetHttpData(body, L"Lumivue", Url(server, "/cut").c_str()));  // what arrived
    EXPECT_EQ(std::string(body.begin(), body.end()), "<xml>partial");
}

TEST(HttpRequests, MissingArgumentsTouchNoNetwork) {
    LocalHttpServer server(Answer);
    // Filled beforehand, to show that the early return for a missing agent clears it too.
    std::vector<uint8_t> body{1};
    EXPECT_EQ(LVCTRL::GetHttpLine(nullptr, Url(server, "/two").c_str()), L"");
    EXPECT_FALSE(LVCTRL::GetHttpData(body, nullptr, Url(server, "/two").c_str()));
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(LVCTRL::GetHttpLine(L"a", nullptr), L"");
    // Checked after the three calls above, so none of them opened a connection before looking at
    // its arguments.
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_EQ(MakeHttpUserAgent(L"Agent"), L"Agent " + GetOsVersionText());
}

}  // namespace
