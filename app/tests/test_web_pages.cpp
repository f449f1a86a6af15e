// The maker's page addresses: https, every value escaped (a value cannot add a parameter,
// end the query or start a fragment), the language before any further parameter; and
// the page opened through xdg-open with the address as one argument.
#include "app/dialogs/web_pages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/read_file.h"

namespace fs = std::filesystem;

namespace {

using LVCTRL::CWebPages;

TEST(WebPages, AddressesCarryEscapedValues) {
    const CWebPages plain(LVCTRL::kWebSite, L"lumivue", L"5.10.5", L"");
    const CWebPages hostile(L"https://example.org", L"lumi&vue=1", L"5.10 #5", L"pt-BR&x=\u00e9");
    struct Case {
        const CWebPages* pages;
        const wchar_t* target;
        LVCTRL::WebQuery extra;
        std::string address;
    } cases[] = {
        {&plain, L"home", {}, "https://www.znlumivue.com/visit-from-product.php?product=lumivue&ver=5.10.5&target=home"},
        {&plain, L"help", {{L"section", L"shortcuts"}},
         "https://www.znlumivue.com/visit-from-product.php?product=lumivue&ver=5.10.5&target=help&section=shortcuts"},
        {&plain, L"share", {{L"platform", L"twitter"}},
         "https://www.znlumivue.com/visit-from-product.php?product=lumivue&ver=5.10.5&target=share&platform=twitter"},
        // The language comes before the further parameter; nothing in a value survives as syntax.
        {&hostile, L"follow", {{L"platform", L"a&b=c?d"}},
         "https://example.org/visit-from-product.php?product=lumi%26vue%3D1&ver=5.10%20%235&target=follow"
         "&lang=pt-BR%26x%3D%C3%A9&platform=a%26b%3Dc%3Fd"},
        {&plain, L"x y+z", {}, "https://www.znlumivue.com/visit-from-product.php?product=lumivue&ver=5.10.5&target=x%20y%2Bz"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.pages->PageAddress(c.target, c.extra), c.address);
    EXPECT_EQ(plain.VersionCheckAddress(L"Linux(6.1.0)"),
              "https://www.znlumivue.com/upgrade-detect.php?os=Linux%286.1.0%29&product=lumivue");
}

TEST(WebPages, OpenReportsWhetherTheBrowserStarted) {
    CWebPages pages(LVCTRL::kWebSite, L"lumivue", L"5.10.5", L"en");
    std::vector<std::string> opened;
    pages.opener = [&opened](const std::string& address) {
        opened.push_back(address);
        return address.find("target=contact") == std::string::npos;  // the contact page "fails"
    };
    EXPECT_TRUE(pages.OpenHomePage());
    EXPECT_TRUE(pages.OpenDownloadPage());
    EXPECT_FALSE(pages.OpenContactPage());
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_NE(opened[1].find("&target=download&lang=en"), std::string::npos);
    pages.opener = nullptr;
    EXPECT_FALSE(pages.OpenHomePage());
}

// The real opener: xdg-open from PATH gets the address as its one argument.
TEST(WebPages, XdgOpenGetsTheAddressAsOneArgument) {
    const fs::path bin = fs::temp_directory_path() / ("web_pages_" + std::to_string(getpid()));
    fs::create_directories(bin);
    const fs::path record = bin / "args.txt";
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" << record.string()
               << ".part'\nmv '" << record.string() << ".part' '" << record.string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    const CWebPages pages(L"https://example.org", L"lumivue", L"5.10.5", L"");
    EXPECT_TRUE(pages.OpenWebPage(L"help", {{L"section", L"a b;$(touch x)"}}));
    // xdg-open runs on its own; its record appears when it is done.
    for (int i = 0; i < 1000 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadFile(record),
              "[https://example.org/visit-from-product.php?product=lumivue&ver=5.10.5&target=help"
              "&section=a%20b%3B%24%28touch%20x%29]");
    // Without xdg-open nothing could be started.
    setenv("PATH", bin.string().c_str(), 1);
    fs::remove(bin / "xdg-open");
    EXPECT_FALSE(pages.OpenHomePage());
    setenv("PATH", saved_path.c_str(), 1);
    fs::remove_all(bin);
}

}  // namespace
