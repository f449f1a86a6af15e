#include "utils/xml_file.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "utils/atomic_file.h"
#include "utils/text_functions.h"

namespace {

constexpr uint8_t kEncTag[4] = {0x65, 0x6E, 0x63, 0x00};  // "enc" and a zero byte
// The system's documents are small; anything larger is not one of them.
constexpr long kMaxFileSize = 256L * 1024 * 1024;
// The parser and the element copy recurse per level; the system's documents nest a few
// levels, so a deeper file is refused before it can exhaust the stack.
constexpr int kMaxNesting = 256;

int ScrambleModulus(size_t n) {
    if (n % 7 == 0) return 7;
    if (n % 6 == 0) return 6;
    if (n % 5 == 0) return 5;
    return 4;
}

uint8_t RotateLeft(uint8_t b, int bits) { return static_cast<uint8_t>((b << bits) | (b >> (8 - bits))); }
uint8_t RotateRight(uint8_t b, int bits) { return static_cast<uint8_t>((b >> bits) | (b << (8 - bits))); }

bool ReadWholeFile(const wchar_t* path, std::string& out) {
    out.clear();
    if (!path || !*path) return false;
    std::string utf8;
    if (WideToUtf8(path, utf8) == -1) return false;
    FILE* f = fopen(utf8.c_str(), "rb");
    if (!f) return false;
    bool ok = fseek(f, 0, SEEK_END) == 0;
    long size = ok ? ftell(f) : -1;
    ok = size > 0 && size <= kMaxFileSize && fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize(static_cast<size_t>(size));
        ok = fread(out.data(), 1, out.size(), f) == out.size();
    }
    fclose(f);
    return ok;
}

const char* SkipPast(const char* s, const char* end) {
    const char* found = strstr(s, end);
    return found ? found + strlen(end) : s + strlen(s);
}

bool NestingWithinLimit(const char* s) {
    int depth = 0;
    while (*s) {
        if (*s != '<') {
            ++s;
        } else if (strncmp(s, "<!--", 4) == 0) {
            s = SkipPast(s + 4, "-->");
        } else if (strncmp(s, "<![CDATA[", 9) == 0) {
            s = SkipPast(s + 9, "]]>");
        } else if (s[1] == '?' || s[1] == '!') {
            s = SkipPast(s + 2, ">");
        } else if (s[1] == '/') {
            if (depth > 0) --depth;
            s = SkipPast(s + 2, ">");
        } else {
            const char* p = s + 1;
            char quote = 0;
            for (; *p && (quote || *p != '>'); ++p) {
                if (quote) {
                    if (*p == quote) quote = 0;
                } else if (*p == '"' || *p == '\'') {
                    quote = *p;
                }
            }
            bool selfClosing = p[-1] == '/';
            if (!selfClosing && ++depth > kMaxNesting) return false;
            s = *p ? p + 1 : p;
        }
    }
    return true;
}

TiXmlElement* ParseFirstElement(const char* text, TiXmlEncoding encoding) {
    if (!NestingWithinLimit(text)) return nullptr;
    TiXmlDocument doc;
    doc.Parse(text, nullptr, encoding);
    if (doc.Error()) return nullptr;
    const TiXmlElement* root = doc.FirstChildElement();
    return root ? root->Clone()->ToElement() : nullptr;
}

bool CanSave(const TiXmlElement* root, const wchar_t* path) {
    return root && !root->ValueStr().empty() && path && *path;
}

std::string PrintDocument(const TiXmlElement* root) {
    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    doc.LinkEndChild(root->Clone());
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    doc.Accept(&printer);
    return printer.Str();
}

bool WriteDocument(const wchar_t* path, const void* data, size_t size) {
    std::string utf8;
    return WideToUtf8(path, utf8) != -1 && WriteFileAtomically(utf8, data, size);
}

TiXmlElement* NewElementWithText(const char* name, const char* text) {
    TiXmlElement* element = new TiXmlElement(name);
    element->LinkEndChild(new TiXmlText(text));
    return element;
}

}  // namespace

TiXmlElement* LoadXmlFromFile(const wchar_t* path) {
    std::string text;
    if (!ReadWholeFile(path, text)) return nullptr;
    // CR LF and lone CR become LF, up to the first zero byte, where parsing ends anyway.
    std::string normalised;
    normalised.reserve(text.size());
    for (size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
        if (text[i] == '\r') {
            normalised += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            normalised += text[i];
        }
    }
    return ParseFirstElement(normalised.c_str(), TIXML_ENCODING_UTF8);
}

bool SaveXmlToFile(const TiXmlElement* root, const wchar_t* path) {
    if (!CanSave(root, path)) return false;
    const std::string printed = PrintDocument(root);
    return WriteDocument(path, printed.data(), printed.size());
}

TiXmlElement* LoadXmlFileEx(const wchar_t* path, bool scrambled) {
    if (!scrambled) return LoadXmlFromFile(path);
    std::string file;
    std::vector<uint8_t> payload;
    if (!ReadWholeFile(path, file) || !UnscrambleData(file.data(), file.size(), payload)) return nullptr;
    payload.push_back(0);
    return ParseFirstElement(reinterpret_cast<const char*>(payload.data()), TIXML_ENCODING_UNKNOWN);
}

bool SaveXmlFileEx(const wchar_t* path, const TiXmlElement* root, bool scrambled) {
    if (!scrambled) return SaveXmlToFile(root, path);
    if (!CanSave(root, path)) return false;
    const std::string printed = PrintDocument(root);
    std::vector<uint8_t> file;
    // The terminating zero byte is part of the payload.
    if (!ScrambleData(printed.c_str(), printed.size() + 1, file)) return false;
    return WriteDocument(path, file.data(), file.size());
}

bool ScrambleData(const void* data, size_t length, std::vector<uint8_t>& out) {
    out.clear();
    if (!data || length == 0) return false;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    const int k = ScrambleModulus(length);
    out.resize(length + sizeof(kEncTag));
    memcpy(out.data(), kEncTag, sizeof(kEncTag));
    for (size_t i = 0; i < length; ++i)
        out[sizeof(kEncTag) + i] = RotateLeft(in[i], static_cast<int>(i % k) + 1);
    return true;
}

bool UnscrambleData(const void* data, size_t length, std::vector<uint8_t>& out) {
    out.clear();
    if (!data || length <= sizeof(kEncTag) || memcmp(data, kEncTag, sizeof(kEncTag)) != 0) return false;
    const uint8_t* in = static_cast<const uint8_t*>(data) + sizeof(kEncTag);
    const size_t n = length - sizeof(kEncTag);
    const int k = ScrambleModulus(n);
    out.resize(n);
    for (size_t i = 0; i < n; ++i) out[i] = RotateRight(in[i], static_cast<int>(i % k) + 1);
    return true;
}

TiXmlElement* NewTextElement(const wchar_t* text, const char* name) {
    if (!text || !name || !*name) return nullptr;
    std::string utf8;
    WideToUtf8(text, utf8);
    return NewElementWithText(name, utf8.c_str());
}

TiXmlElement* NewIntElement(int value, const char* name) {
    if (!name || !*name) return nullptr;
    char buffer[16];
    *std::to_chars(buffer, buffer + sizeof(buffer) - 1, value).ptr = '\0';
    return NewElementWithText(name, buffer);
}

TiXmlElement* NewFloatElement(double value, const char* name) {
    if (!name || !*name) return nullptr;
    // "%f" without the locale; large enough for any double, not only the 19 characters of
    // the values the documents hold.
    char buffer[400];
    *std::to_chars(buffer, buffer + sizeof(buffer) - 1, value, std::chars_format::fixed, 6).ptr = '\0';
    return NewElementWithText(name, buffer);
}

TiXmlElement* NewBoolElement(bool value, const char* name) {
    if (!name || !*name) return nullptr;
    return NewElementWithText(name, value ? "1" : "0");
}

bool GetElementText(std::string& out, const TiXmlElement* element) {
    out.clear();
    const TiXmlNode* child = element ? element->FirstChild() : nullptr;
    const TiXmlText* text = child ? child->ToText() : nullptr;
    if (!text) return false;
    out = text->ValueStr();
    return true;
}

void SetDoubleAttribute(TiXmlElement* element, const char* name, double value) {
    if (!element || !name || !*name) return;
    char buffer[32];
    *std::to_chars(buffer, buffer + sizeof(buffer) - 1, value, std::chars_format::general, 12).ptr = '\0';
    element->SetAttribute(name, buffer);
}
