// The maker's web pages the program opens in the desktop's browser (home, download,
// contact, help, follow, share ...): one address form that carries the product, the
// version, the page wanted and the interface language, every value escaped, sent over
// https and opened through xdg-open with the address as one argument.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace LVCTRL {

// Scheme and host of the maker's site.
inline constexpr const wchar_t kWebSite[] = L"https://www.znlumivue.com";

// key=value pairs a page takes after the target, in order.
using WebQuery = std::vector<std::pair<std::wstring, std::wstring>>;

// A query value percent-encoded from its UTF-8 bytes: only unreserved characters and
// '/' stay as they are, so '&', '=', '#', '+' and blanks cannot change the address.
std::string EscapeQueryValue(const std::wstring& value);

class CWebPages {
public:
    // The program that opens an address (xdg-open unless a test sets another); true
    // when it could be started.
    using Opener = std::function<bool(const std::string& address)>;

    // site: scheme and host without a trailing slash; product id and version text as the
    // program names itself; language: the dictionary's IDS_LANGID, empty for none.
    CWebPages(std::wstring site, std::wstring product, std::wstring version, std::wstring language);

    // site/visit-from-product.php?product=..&ver=..&target=..[&lang=..][&key=value ...]
    std::string PageAddress(const std::wstring& target, const WebQuery& extra = {}) const;
    // site/upgrade-detect.php?os=..&product=..
    std::string VersionCheckAddress(const std::wstring& os) const;

    // Opens the page; true when the browser could be started.
    bool OpenWebPage(const std::wstring& target, const WebQuery& extra = {}) const;
    bool OpenHomePage() const { return OpenWebPage(L"home"); }
    bool OpenDownloadPage() const { return OpenWebPage(L"download"); }
    bool OpenContactPage() const { return OpenWebPage(L"contact"); }

    const std::wstring& Product() const { return product_; }
    const std::wstring& Version() const { return version_; }

    Opener opener;

private:
    std::wstring site_, product_, version_, language_;
};

}  // namespace LVCTRL
