#include "utils/dictionary.h"

#include <mutex>

#include <unistd.h>

#include "platform/base/file_io.h"
#include "utils/text_functions.h"

namespace localization {

namespace {

// The language files are a few hundred kilobytes; a larger file is not one of them.
constexpr size_t kMaxFileSize = 64L * 1024 * 1024;

// UTF-16LE after the two bytes of the byte-order mark, which are skipped whatever they
// hold; a trailing odd byte is ignored. Pairs become one character, lone surrogates U+FFFD.
std::wstring DecodeUtf16Le(const unsigned char* data, size_t size) {
    std::wstring out;
    if (size < 2) return out;
    const size_t units = (size - 2) / 2;
    out.reserve(units);
    auto unit = [data](size_t i) { return static_cast<char32_t>(data[2 + 2 * i] | (data[3 + 2 * i] << 8)); };
    for (size_t i = 0; i < units; ++i) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        out += static_cast<wchar_t>(c);
    }
    return out;
}

void ReplaceAll(std::wstring& text, std::wstring_view find, std::wstring_view with) {
    for (size_t pos = text.find(find); pos != std::wstring::npos; pos = text.find(find, pos + with.size()))
        text.replace(pos, find.size(), with);
}

// The text between the first and the last double quote, with \" unescaped and the "%@"
// placeholders in printf form. False when there is no such text.
bool Unquote(std::wstring_view part, std::wstring& out) {
    size_t first = part.find(L'"');
    size_t last = part.rfind(L'"');
    if (first == std::wstring_view::npos || first == last || last == first + 1) return false;
    out.assign(part.substr(first + 1, last - first - 1));
    ReplaceAll(out, L"\\\"", L"\"");
    ReplaceAll(out, L"%@", L"%s");
    return true;
}

// Line-break escapes become real line breaks; done once, while loading, so that lookups
// only read.
void ExpandLineBreaks(std::wstring& text) {
    ReplaceAll(text, L"\\r", L"\r");
    ReplaceAll(text, L"\\n", L"\n");
}

}  // namespace

dictionary& dictionary::Global() {
    static dictionary instance;
    return instance;
}

bool dictionary::LoadDictionaryFile(const wchar_t* path) { return Global().Load(path); }

const wchar_t* dictionary::LookupText(const wchar_t* key) { return Global().Lookup(key); }

std::wstring dictionary::LookupFormat(const wchar_t* key, std::initializer_list<FormatArg> args) {
    const wchar_t* text = LookupText(key);
    return text ? FormatText(text, args) : std::wstring();
}

bool dictionary::Load(const wchar_t* path) {
    std::string utf8;
    if (!path || WideToUtf8(path, utf8) == -1 || access(utf8.c_str(), R_OK) != 0) return false;
    std::string bytes;
    platform::ReadWholeFile(utf8, bytes, kMaxFileSize);
    LoadFromBytes(bytes.data(), bytes.size());
    return true;
}

void dictionary::LoadFromBytes(const char* data, size_t size) {
    if (!data) return;
    const std::wstring text = DecodeUtf16Le(reinterpret_cast<const unsigned char*>(data), size);
    std::unique_lock guard(lock_);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of(L"\r\n", pos);
        if (end == std::wstring::npos) end = text.size();
        if (end > pos) {
            std::wstring_view line(text.data() + pos, end - pos);
            std::wstring key, value;
            size_t equals = line.find(L'=');
            if (equals == std::wstring_view::npos) {
                key.assign(line);
            } else if (!Unquote(line.substr(0, equals), key) || !Unquote(line.substr(equals + 1), value)) {
                key.assign(line);
                value.assign(line.substr(equals + 1));
            }
            ExpandLineBreaks(value);
            texts_.insert_or_assign(std::move(key), std::move(value));
        }
        pos = end + 1;
    }
}

const wchar_t* dictionary::Lookup(const wchar_t* key) const {
    if (!key || !*key) return nullptr;
    std::shared_lock guard(lock_);
    auto found = texts_.find(std::wstring_view(key));
    return found == texts_.end() ? key : found->second.c_str();
}

}  // namespace localization
