/*
 * Builds the addresses of the site's pages and hands them to the opener. Each address starts with
 * the site and a fixed script path, and Append then adds the pairs, with key and value both
 * escaped, the first after a question mark and the rest after an ampersand.
 */
#include "app/dialogs/web_pages.h"

#include "platform/shell/file_manager.h"
#include "platform/shell/path_uri.h"
#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

std::string Narrow(const std::wstring& text) {
    std::string utf8;
    WideToUtf8(text.c_str(), utf8);
    return utf8;
}

void Append(std::string& address, const char* separator, const std::wstring& key, const std::wstring& value) {
    address += separator;
    address += EscapeQueryValue(key);
    address += '=';
    address += EscapeQueryValue(value);
}

}  // namespace

// The text becomes UTF-8 first, so one character can give several escapes: ü becomes %C3%BC.
std::string EscapeQueryValue(const std::wstring& value) { return platform::PercentEncodePath(Narrow(value)); }

CWebPages::CWebPages(std::wstring site, std::wstring product, std::wstring version, std::wstring language)
    : opener(platform::OpenWithDesktop),
      site_(std::move(site)),
      product_(std::move(product)),
      version_(std::move(version)),
      language_(std::move(language)) {}

// With product p, version 1.0, target home and no language the query reads
// product=p&ver=1.0&target=home.
std::string CWebPages::PageAddress(const std::wstring& target, const WebQuery& extra) const {
    std::string address = Narrow(site_) + "/visit-from-product.php";
    Append(address, "?", L"product", product_);
    Append(address, "&", L"ver", version_);
    Append(address, "&", L"target", target);
    if (!language_.empty()) Append(address, "&", L"lang", language_);
    for (const auto& [key, value] : extra) Append(address, "&", key, value);
    return address;
}

std::string CWebPages::VersionCheckAddress(const std::wstring& os) const {
    std::string address = Narrow(site_) + "/upgrade-detect.php";
    Append(address, "?", L"os", os);
    Append(address, "&", L"product", product_);
    return address;
}

bool CWebPages::OpenWebPage(const std::wstring& target, const WebQuery& extra) const {
    // An empty opener counts as a browser that could not be started.
    return opener && opener(PageAddress(target, extra));
}

}  // namespace LVCTRL
