// HTTP GET over libcurl: http and https only (redirects too), connect and total
// time-outs, a cap on the body, and the status code checked. Blocking; any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::net {

struct HttpOptions {
    std::string user_agent;
    long connect_timeout_ms = 10000;
    long total_timeout_ms = 30000;
    size_t max_body_bytes = 16u << 20;
    long max_redirects = 5;
    // Stop once the body holds a line feed, or max_line_bytes without one (reading one line).
    bool stop_after_line = false;
    size_t max_line_bytes = 4096;
    // Polled during the transfer (at least about once a second, also while the peer is
    // silent): once true, the transfer ends with kCancelled.
    const std::atomic<bool>* cancel = nullptr;
};

enum class HttpError {
    kNone,
    kBadRequest,  // an empty URL, a scheme other than http or https
    kConnect,     // name resolution or connection failed
    kTimeout,
    kTooLarge,    // the body passed max_body_bytes
    kStatus,      // the final response's status is not 2xx
    kTransfer,    // the transfer broke off after the response had begun
    kCancelled,   // the caller's cancel flag was set
};

struct HttpResult {
    HttpError error = HttpError::kNone;
    long status = 0;            // of the final response; 0 when none arrived
    std::vector<uint8_t> body;  // what arrived (cut off for kTooLarge: emptied)
};

HttpResult HttpGet(const std::string& url, const HttpOptions& options);

}  // namespace platform::net
