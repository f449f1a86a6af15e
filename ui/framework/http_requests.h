// One line or a whole body fetched by URL over HTTP, for the new-version check and the
// content pages; blocking, on the caller's background thread. The endpoint is the
// caller's. Bodies of error responses are not data: a status outside 2xx fails.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace LVCTRL {

// The first line of the body (up to 4095 bytes), carriage returns dropped and the line
// feed kept, from UTF-8; empty on any failure or a null argument. The transfer ends after
// the line (or 4096 bytes without one), or soon after *cancel becomes true.
std::wstring GetHttpLine(const wchar_t* agent, const wchar_t* url, const std::atomic<bool>* cancel = nullptr);
// The whole body; true when at least one byte arrived. A transfer that breaks off keeps
// what arrived; a body over 16 MiB or an error status gives false and nothing.
bool GetHttpData(std::vector<uint8_t>& body, const wchar_t* agent, const wchar_t* url);

}  // namespace LVCTRL

// "<agent> <system version>".
std::wstring MakeHttpUserAgent(const wchar_t* agent);
