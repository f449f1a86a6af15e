// Language files (UTF-16LE key=value lines), which users install and edit.
#include <cstdint>
#include <cwchar>
#include <string>

#include "fuzz/fuzz_check.h"
#include "utils/dictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    localization::dictionary dictionary;
    dictionary.LoadFromBytes(reinterpret_cast<const char*>(data), size);
    // The key part of the first line, so that a lookup also finds what was loaded.
    std::wstring key;
    for (size_t i = 2; i + 1 < size && key.size() < 32; i += 2) {
        const wchar_t c = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        if (c == L'=' || c == L'\r' || c == L'\n') break;
        key += c;
    }
    if (key.size() >= 2 && key.front() == L'"' && key.back() == L'"') key = key.substr(1, key.size() - 2);
    for (const wchar_t* probe : {key.c_str(), L"x", L"\"x\"", L""}) {
        const wchar_t* text = dictionary.Lookup(probe);
        if (!*probe) {
            FUZZ_CHECK(text == nullptr);
            continue;
        }
        FUZZ_CHECK(text != nullptr);
        FUZZ_CHECK(text == probe || wcslen(text) <= size / 2);
    }
    return 0;
}
