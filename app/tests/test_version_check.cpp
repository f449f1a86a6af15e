// The new-version check against a local server: the answer read as the packed version,
// newer or not, garbage, a huge answer and a server that never answers (exit is not held
// up); the request's address escaped.
#include "app/dialogs/version_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/dialogs/web_pages.h"
#include "tests/support/local_http_server.h"
#include "ui/framework/system_texts.h"

namespace {

using LVCTRL::CNewVersionCheck;
using LVCTRL::ReadVersionAnswer;
using testsupport::HttpResponse;
using testsupport::LocalHttpServer;
using testsupport::SendAll;

constexpr uint32_t kRunning = 0x05100500;

TEST(VersionAnswer, ReadAsHexadecimal) {
    struct Case {
        std::wstring line;
        uint32_t value;
    } cases[] = {
        {L"05100600\n", 0x05100600},
        {L"  0x05100600\r\n", 0x05100600},
        {L"0X5100600", 0x05100600},
        {L"5100500 and more", 0x05100500},
        {L"123456789A\n", 0x3456789A},  // the low 32 bits
        {L"g5100600", 0},
        {L"0x", 0},
        {L"", 0},
        {L"<html>", 0},
        {std::wstring(4095, L'f'), 0},             // cut off by the line reader: no version
        {std::wstring(4094, L'0') + L"1\n", 1},  // a whole line that long is still read
    };
    for (const Case& c : cases) EXPECT_EQ(ReadVersionAnswer(c.line), c.value) << c.line.size();
    EXPECT_EQ(LVCTRL::PackedVersionText(0x05100600), L"5.16.6");
    EXPECT_FALSE(LVCTRL::NewVersionCheckDue(5));
    EXPECT_FALSE(LVCTRL::NewVersionCheckDue(6));
    EXPECT_TRUE(LVCTRL::NewVersionCheckDue(7));
    EXPECT_TRUE(LVCTRL::NewVersionCheckDue(30));  // the first start ever
}

void Answer(int fd, const std::string& request) {
    auto is = [&request](const char* path) { return request.find(std::string(" /") + path + "/") != std::string::npos; };
    if (is("current")) SendAll(fd, HttpResponse(200, "05100500\r\n"));
    else if (is("newer")) SendAll(fd, HttpResponse(200, "05100600\r\nignored\r\n"));
    else if (is("older")) SendAll(fd, HttpResponse(200, "0x05090000"));
    else if (is("garbage")) SendAll(fd, HttpResponse(200, "<html><body>Not found</body></html>"));
    else if (is("error")) SendAll(fd, HttpResponse(500, "05100600\r\n"));
    else if (is("huge")) SendAll(fd, HttpResponse(200, std::string(10u << 20, 'f')));
    else if (is("stalled")) {
        // Accepts and never answers, until the client goes away.
        pollfd p{fd, POLLIN, 0};
        char byte;
        while (::poll(&p, 1, 30000) > 0 && ::recv(fd, &byte, 1, 0) > 0) {
        }
    }
}

// The check's address on the local server, below a folder that names the answer.
std::string CheckAddress(const LocalHttpServer& server, const char* kind) {
    const std::string site = server.Url(std::string("/") + kind);
    const LVCTRL::CWebPages pages(std::wstring(site.begin(), site.end()), L"lumivue", L"5.10.5", L"");
    return pages.VersionCheckAddress(GetOsVersionText());
}

TEST(VersionCheck, AnswersOfTheLocalServer) {
    LocalHttpServer server(Answer);
    struct Case {
        const char* kind;
        bool newer;
        std::wstring version;
    } cases[] = {
        {"current", false, L""}, {"newer", true, L"5.16.6"}, {"older", false, L""},
        {"garbage", false, L""}, {"error", false, L""},      {"huge", false, L""},
    };
    for (const Case& c : cases) {
        CNewVersionCheck check(kRunning);
        ASSERT_TRUE(check.Start(L"lumivue", CheckAddress(server, c.kind)));
        EXPECT_FALSE(check.Start(L"lumivue", CheckAddress(server, c.kind))) << "one check per start";
        ASSERT_TRUE(check.WaitDone(60000)) << c.kind;
        std::wstring version;
        EXPECT_EQ(check.NewVersion(&version), c.newer) << c.kind;
        EXPECT_EQ(version, c.version) << c.kind;
        EXPECT_EQ(check.TooltipText(), c.newer ? L"A new version is available (" + c.version + L")" : L"") << c.kind;
    }
    // The request: the escaped system text and product, the agent with the system.
    const std::string request = server.LastRequest();
    EXPECT_EQ(request.rfind("GET /huge/upgrade-detect.php?os=Linux%28", 0), 0u) << request;
    EXPECT_NE(request.find("%29&product=lumivue HTTP/1.1\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("User-Agent: lumivue Linux("), std::string::npos) << request;
}

TEST(VersionCheck, AStalledServerDoesNotHoldUpExit) {
    LocalHttpServer server(Answer);
    auto check = std::make_unique<CNewVersionCheck>(kRunning);
    ASSERT_TRUE(check->Start(L"lumivue", CheckAddress(server, "stalled")));
    EXPECT_FALSE(check->WaitDone(300));  // still waiting for the answer
    const auto start = std::chrono::steady_clock::now();
    check.reset();  // what exit does
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(VersionCheck, NothingStartedNothingFound) {
    CNewVersionCheck check(kRunning);
    EXPECT_TRUE(check.WaitDone(0));
    EXPECT_FALSE(check.NewVersion());
    EXPECT_TRUE(check.Stop());
    // An address of no web kind fails at once.
    ASSERT_TRUE(check.Start(L"lumivue", "file:///etc/passwd"));
    EXPECT_TRUE(check.WaitDone(60000));
    EXPECT_FALSE(check.NewVersion());
}

}  // namespace
