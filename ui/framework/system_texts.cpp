/*
 * Turns system data, numbers and colours into short texts or XML attributes, and reads colours
 * back. The functions are independent of each other. Input that cannot be used gives a default
 * rather than an error: zeros in the version, a dictionary text for the name, the preset value for
 * a colour channel.
 */
#include "ui/framework/system_texts.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "utils/dictionary.h"
#include "utils/number_text.h"
#include "utils/text_functions.h"

std::wstring GetOsVersionText() {
    // A release such as "6.8.0-45-generic" gives 6.8.0, as scanning ends after the third number;
    // parts that are not found stay 0.
    static const std::wstring text = [] {
        int major = 0, minor = 0, patch = 0;
        utsname name{};
        if (uname(&name) == 0) std::sscanf(name.release, "%d.%d.%d", &major, &minor, &patch);
        wchar_t buf[64];
        std::swprintf(buf, 64, L"Linux(%d.%d.%d)", major, minor, patch);
        return std::wstring(buf);
    }();
    return text;
}

std::wstring GetUserDisplayName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // The strings in pw point into this buffer, so it must live until the names are converted.
    // 16384 serves when the system states no size.
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found) {
        // The full name is the first field of the comment.
        std::string full = found->pw_gecos ? found->pw_gecos : "";
        // "Full Name,Room 4" becomes "Full Name"; without a comma the whole text is kept.
        full = full.substr(0, full.find(','));
        std::wstring wide;
        if (!full.empty() && Utf8ToWide(full, wide) > 0 && !wide.empty()) return wide;
        if (found->pw_name && *found->pw_name && Utf8ToWide(found->pw_name, wide) > 0) return wide;
    }
    const wchar_t* name = localization::dictionary::LookupText(L"IDS_NAME");
    return name ? name : L"";
}

TiXmlElement* WriteColorElement(DWORD argb, const char* element_name, bool with_alpha) {
    auto* element = new TiXmlElement(element_name ? element_name : "");
    if (with_alpha) element->SetAttribute("a", static_cast<int>((argb >> 24) & 0xFF));
    element->SetAttribute("r", static_cast<int>((argb >> 16) & 0xFF));
    element->SetAttribute("g", static_cast<int>((argb >> 8) & 0xFF));
    element->SetAttribute("b", static_cast<int>(argb & 0xFF));
    return element;
}

bool ReadColorElement(DWORD& argb, const TiXmlElement* element) {
    if (!element) return false;
    // Alpha starts at 255, so an element without "a" reads as opaque. Only the low byte of a
    // number counts: 300 becomes 44.
    DWORD channels[4] = {255, 0, 0, 0};  // a, r, g, b
    const char* names[4] = {"a", "r", "g", "b"};
    // A text that is not a whole decimal number leaves its channel as it was.
    for (int i = 0; i < 4; ++i) {
        long long value = 0;
        if (const char* text = element->Attribute(names[i]); text && ReadInteger(text, value))
            channels[i] = static_cast<DWORD>(value) & 0xFF;
    }
    argb = (channels[0] << 24) | (channels[1] << 16) | (channels[2] << 8) | channels[3];
    return true;
}

std::wstring FormatNumber(double value, int decimals) {
    wchar_t buf[512];
    if (decimals < 0) {
        std::swprintf(buf, 512, L"%f", value);
        return buf;
    }
    std::swprintf(buf, 512, L"%.*f", decimals, value);
    std::wstring text = buf;
    // With two decimals 2.50 becomes "2.5" and 3.00 becomes "3". The test for a point protects
    // texts without one, such as "inf", and ends the zero loop at the point at the latest.
    if (decimals > 0 && text.find(L'.') != std::wstring::npos) {
        while (text.back() == L'0') text.pop_back();
        if (text.back() == L'.') text.pop_back();
    }
    return text;
}
