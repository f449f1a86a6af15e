/*
 * Fetches one URL with a blocking libcurl transfer and reduces the outcome to an error code, a
 * status and a body. HttpGet checks the scheme, sets up the handle and runs it; meanwhile libcurl
 * calls Write for arriving bytes and Progress for cancellation. Both reach the call's options
 * through a Transfer on HttpGet's stack, and the flags Write leaves there tell HttpGet why the
 * transfer was cut.
 */
#include "platform/net/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace platform::net {

namespace {

struct Transfer {
    const HttpOptions* options;
    std::vector<uint8_t>* body;
    bool too_large = false;
    bool stopped = false;  // stopped on purpose after a line
};

size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Checked before appending, so the body never passes the cap: with a cap of 1000 and 900 bytes
    // held, 100 more are taken and 101 end the transfer.
    if (t->body->size() + n > t->options->max_body_bytes) {
        t->too_large = true;
        return 0;  // aborts the transfer
    }
    t->body->insert(t->body->end(), data, data + n);
    // Searching the new piece is enough, since a line feed in an earlier piece would have ended
    // the transfer then. The piece is kept whole, so bytes after the line can follow it in the
    // body.
    if (t->options->stop_after_line &&
        (std::memchr(data, '\n', n) || t->body->size() >= t->options->max_line_bytes)) {
        t->stopped = true;
        return 0;
    }
    return n;
}

bool AllowedScheme(const std::string& url) {
    // The prefix must be lower case, as only the URL's side is lowered.
    auto starts = [&url](const char* prefix) {
        const size_t n = std::strlen(prefix);
        if (url.size() < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* t = static_cast<Transfer*>(user);
    return t->options->cancel && t->options->cancel->load() ? 1 : 0;
}

}  // namespace

HttpResult HttpGet(const std::string& url, const HttpOptions& options) {
    static std::once_flag init;
    // Global initialization must come before any handle and run once, even when several threads
    // make their first call together.
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    HttpResult result;
    if (url.empty() || !AllowedScheme(url)) {
        result.error = HttpError::kBadRequest;
        return result;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = HttpError::kConnect;
        return result;
    }
    Transfer transfer{&options, &result.body};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // Only web addresses, also where a redirect points.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.max_redirects);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.total_timeout_ms);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    if (options.cancel) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_cleanup(curl);

    // The order matters: both ways Write stops end in the same curl error, so its flags are tested
    // before that error could be taken for a broken transfer.
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        result.error = HttpError::kCancelled;
        result.body.clear();
    } else if (transfer.too_large) {
        result.error = HttpError::kTooLarge;
        result.body.clear();
    } else if (code == CURLE_OK || transfer.stopped) {
        result.error = result.status >= 200 && result.status < 300 ? HttpError::kNone : HttpError::kStatus;
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        result.error = HttpError::kTimeout;
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT) {
        result.error = HttpError::kBadRequest;  // also a redirect to a scheme that is not allowed
        result.body.clear();
    } else if (result.status == 0) {
        result.error = HttpError::kConnect;
    } else {
        // A redirect loop that hits the limit ends here with status 302 and reports kStatus; a 200
        // cut short reports kTransfer and keeps its partial body.
        result.error = result.status >= 200 && result.status < 300 ? HttpError::kTransfer : HttpError::kStatus;
    }
    if (result.error == HttpError::kStatus) result.body.clear();
    return result;
}

}  // namespace platform::net
