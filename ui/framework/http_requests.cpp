/*
 * Fetches text or bytes over HTTP with one blocking GET per call. Both fetchers turn the wide URL
 * into UTF-8 and take their options from the same helper, so they send the same user agent. They
 * differ in how they treat a broken transfer: the line fetcher gives up on any error, while the
 * body fetcher keeps the part that came.
 */
#include "ui/framework/http_requests.h"

#include "platform/net/http.h"
#include "ui/framework/system_texts.h"
#include "utils/text_functions.h"

namespace {

constexpr size_t kLineBuffer = 4096;

platform::net::HttpOptions Options(const wchar_t* agent) {
    platform::net::HttpOptions options;
    WideToUtf8(MakeHttpUserAgent(agent).c_str(), options.user_agent);
    return options;
}

}  // namespace

std::wstring MakeHttpUserAgent(const wchar_t* agent) {
    return std::wstring(agent ? agent : L"") + L" " + GetOsVersionText();
}

namespace LVCTRL {

std::wstring GetHttpLine(const wchar_t* agent, const wchar_t* url, const std::atomic<bool>* cancel) {
    if (!agent || !url) return L"";
    std::string narrow_url;
    WideToUtf8(url, narrow_url);
    DebugTrace("[LVCTRL::GetHttpLine]Connect to url: %s\n", narrow_url.c_str());
    platform::net::HttpOptions options = Options(agent);
    options.stop_after_line = true;
    options.max_line_bytes = kLineBuffer;
    options.cancel = cancel;
    const platform::net::HttpResult result = platform::net::HttpGet(narrow_url, options);
    if (result.error != platform::net::HttpError::kNone) return L"";
    // One line, as far as it fits the buffer; carriage returns dropped, the line feed kept.
    std::string line;
    for (uint8_t b : result.body) {
        // Stops at 4095 bytes: with 4095 held, 4095 + 1 reaches 4096. Dropped carriage returns
        // don't count towards this.
        if (line.size() + 1 >= kLineBuffer) break;
        if (b == '\r') continue;
        line += static_cast<char>(b);
        if (b == '\n') break;
    }
    std::wstring text;
    if (!line.empty()) Utf8ToWide(line, text);
    return text;
}

bool GetHttpData(std::vector<uint8_t>& body, const wchar_t* agent, const wchar_t* url) {
    body.clear();
    if (!agent || !url) return false;
    std::string narrow_url;
    WideToUtf8(url, narrow_url);
    DebugTrace("[LVCTRL::GetHttpData]Connect to url: %s\n", narrow_url.c_str());
    platform::net::HttpResult result = platform::net::HttpGet(narrow_url, Options(agent));
    using platform::net::HttpError;
    // A broken or timed-out transfer passes on to the move below with the bytes that came; any
    // other error leaves the body empty, as cleared above.
    if (result.error != HttpError::kNone && result.error != HttpError::kTransfer && result.error != HttpError::kTimeout)
        return false;
    body = std::move(result.body);
    return !body.empty();
}

}  // namespace LVCTRL
