// Small shared texts: the system version (for the HTTP user agent), the user's name,
// the XML form of a colour, numbers with a count of decimals and no trailing zeros.
#pragma once

#include <tinyxml.h>

#include <string>

#include "platform/base/win_types.h"

// "Linux(major.minor.patch)" of the running kernel, made once (any thread).
std::wstring GetOsVersionText();
// The user's full name, else the login name, else the dictionary text of "IDS_NAME".
std::wstring GetUserDisplayName();
// A new element with the byte attributes "a" (only with alpha), "r", "g", "b" of an
// ARGB colour; the caller links it into a document.
TiXmlElement* WriteColorElement(DWORD argb, const char* element_name, bool with_alpha);
// Opaque black changed by the attributes present (each's low byte); false for null.
bool ReadColorElement(DWORD& argb, const TiXmlElement* element);
// decimals < 0: "%f"; 0: "%.0f"; more: that many decimals without trailing zeros.
std::wstring FormatNumber(double value, int decimals);
