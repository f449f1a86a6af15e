#include "utils/xml_file.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/base/file_io.h"
#include "platform/base/text_bytes.h"
#include "utils/atomic_file.h"
#include "utils/text_functions.h"

namespace {

constexpr uint8_t kEncTag[4] = {0x65, 0x6E, 0x63, 0x00};  // "enc" and a zero byte
// The system's documents are a few kilobytes. A parsed tree takes some fifty times its
// text, so a larger file is refused before it can exhaust the memory.
constexpr size_t kMaxFileSize = 16 * 1024 * 1024;
// The parser, the element copy and the printer recurse per level; the system's documents
// nest a few levels, so a deeper file is refused before it can exhaust the stack.
constexpr int kMaxNesting = 256;
// TinyXML looks for a duplicate among all earlier attributes of an element, a time that grows
// with the square of their number; the system's elements have a handful.
constexpr int kMaxAttributes = 1024;

int ScrambleModulus(size_t n) {
    if (n % 7 == 0) return 7;
    if (n % 6 == 0) return 6;
    if (n % 5 == 0) return 5;
    return 4;
}

uint8_t RotateLeft(uint8_t b, int bits) { return static_cast<uint8_t>((b << bits) | (b >> (8 - bits))); }
uint8_t RotateRight(uint8_t b, int bits) { return static_cast<uint8_t>((b >> bits) | (b << (8 - bits))); }

bool ReadDocumentFile(const wchar_t* path, std::string& out) {
    out.clear();
    std::string utf8;
    if (!path || !*path || WideToUtf8(path, utf8) == -1) return false;
    return platform::ReadWholeFile(utf8, out, kMaxFileSize) && !out.empty();
}

// A plain document ends at its first zero byte; what follows it (the pictures a watermark
// preset carries) is neither read nor counted against the size limit.
bool ReadDocumentText(const wchar_t* path, std::string& out) {
    out.clear();
    std::string utf8;
    if (!path || !*path || WideToUtf8(path, utf8) == -1) return false;
    const bool ok = platform::ReadFileBlocks(utf8, [&](const char* data, size_t n) {
        if (!data) return 1;
        const char* zero = static_cast<const char*>(memchr(data, 0, n));
        const size_t take = zero ? static_cast<size_t>(zero - data) : n;
        if (take > kMaxFileSize - out.size()) return -1;
        out.append(data, take);
        return zero ? 0 : 1;
    });
    if (!ok) out.clear();
    return ok && !out.empty();
}

// ---- checking a text before TinyXML sees it ----

// Characters a document may hold, raw or as a reference. U+FFFE and U+FFFF are no XML
// characters, and TinyXML skips them (and U+FEFF) like blanks where a blank may stand.
bool IsDocumentCharacter(uint32_t c) {
    return c != 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF) && c != 0xFFFE && c != 0xFFFF;
}

// A file name that is not UTF-8 travels inside the system with each stray byte b as the
// character U+DC00 + b and reaches a document as the raw byte again; a save writes it as a
// reference to that character, which a load turns back into the byte.
using platform::IsEscapedByte;
using platform::kEscapedByteBase;

// The length of the well-formed UTF-8 sequence of a document character at s[0] (n bytes
// left), or 0 when none starts there.
size_t Utf8SequenceLength(const unsigned char* s, size_t n) {
    const unsigned char lead = s[0];
    if (lead < 0x80) return 1;
    size_t length;
    uint32_t c, minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (n < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((s[k] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (s[k] & 0x3F);
    }
    return c >= minimum && IsDocumentCharacter(c) ? length : 0;
}

// TinyXML steps over a whole UTF-8 sequence once it sees its lead byte, past the end of
// the text when the sequence is cut short; only well-formed sequences may reach it.
bool IsWellFormedUtf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0, n = text.size(); i < n;) {
        const size_t length = Utf8SequenceLength(s + i, n - i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// TinyXML has turned each reference to an escaped byte into that character's UTF-8
// bytes (ED B2 80 .. ED B3 BF); they become the raw byte again.
void RestoreEscapedBytes(std::string& value) {
    size_t at = value.find('\xED');
    if (at == std::string::npos) return;
    std::string out(value, 0, at);
    for (const size_t n = value.size(); at < n; ++at) {
        const auto* s = reinterpret_cast<const unsigned char*>(value.data()) + at;
        if (s[0] == 0xED && n - at >= 3 && (s[1] == 0xB2 || s[1] == 0xB3) && (s[2] & 0xC0) == 0x80) {
            out += static_cast<char>(((s[1] & 0x01) << 6 | (s[2] & 0x3F)) + 0x80);
            at += 2;
        } else {
            out += value[at];
        }
    }
    value = std::move(out);
}

void RestoreEscapedBytes(TiXmlNode* node) {
    if (TiXmlText* text = node->ToText()) {
        std::string value = text->ValueStr();
        RestoreEscapedBytes(value);
        text->SetValue(value);
    } else if (TiXmlElement* element = node->ToElement()) {
        for (TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
            std::string value = a->ValueStr();
            RestoreEscapedBytes(value);
            a->SetValue(value);
        }
    }
    for (TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) RestoreEscapedBytes(child);
}

bool StartsWith(const std::string& text, size_t at, const char* prefix) {
    return text.compare(at, strlen(prefix), prefix) == 0;
}

// Copies the reference at text[at] ('&') to out and returns the position behind it.
// A well-formed reference is copied; one that names no document character refuses the
// text (npos); a '&' that starts no reference is a literal one.
size_t CopyReference(const std::string& text, size_t at, std::string& out) {
    for (const char* entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
        if (StartsWith(text, at, entity)) {
            out += entity;
            return at + strlen(entity);
        }
    }
    if (!StartsWith(text, at, "&#")) {
        out += "&amp;";
        return at + 1;
    }
    size_t end = at + 2;
    const bool hex = end < text.size() && text[end] == 'x';
    if (hex) ++end;
    uint32_t c = 0;
    size_t digits = 0;
    for (; end < text.size(); ++end, ++digits) {
        const char d = text[end];
        uint32_t value;
        if (d >= '0' && d <= '9') {
            value = d - '0';
        } else if (hex && d >= 'a' && d <= 'f') {
            value = d - 'a' + 10;
        } else if (hex && d >= 'A' && d <= 'F') {
            value = d - 'A' + 10;
        } else {
            break;
        }
        c = std::min<uint32_t>(c * (hex ? 16 : 10) + value, 0x110000);  // saturates beyond the range
    }
    if (digits == 0 || end >= text.size() || text[end] != ';' || !(IsDocumentCharacter(c) || IsEscapedByte(c)))
        return std::string::npos;
    out.append(text, at, end + 1 - at);
    return end + 1;
}

bool IsNameCharacter(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':';
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the "<?xml" markup at text[at] when it is plain: blank-separated name="value"
// pairs whose values hold no '<', '>' or '&', closed by "?>" or ">". TinyXML honours quotes
// in a declaration only around some values and otherwise ends it at the first '>'; in a plain
// one both rules end at the same place. npos for any other.
size_t PlainDeclarationEnd(const std::string& text, size_t at) {
    const size_t n = text.size();
    size_t p = at + 5;
    while (p < n && IsNameCharacter(text[p])) ++p;  // "<?xml-stylesheet"
    for (;;) {
        const size_t blanks = p;
        while (p < n && IsBlank(text[p])) ++p;
        if (StartsWith(text, p, "?>")) return p + 2;
        if (StartsWith(text, p, ">")) return p + 1;
        if (p == blanks || p >= n || !IsNameCharacter(text[p])) return std::string::npos;
        while (p < n && IsNameCharacter(text[p])) ++p;
        while (p < n && IsBlank(text[p])) ++p;
        if (p >= n || text[p] != '=') return std::string::npos;
        ++p;
        while (p < n && IsBlank(text[p])) ++p;
        if (p >= n || (text[p] != '"' && text[p] != '\'')) return std::string::npos;
        const char quote[] = {text[p], '<', '>', '&', '\0'};
        const size_t close = text.find_first_of(quote, p + 1);
        if (close == std::string::npos || text[close] != text[p]) return std::string::npos;
        p = close + 1;
    }
}

// Copies text from `from` up to and including the first `terminator` at or after `after`
// (to the end when there is none); returns the position behind it.
size_t CopyThrough(const std::string& text, size_t from, size_t after, const char* terminator, std::string& out) {
    const size_t found = text.find(terminator, after);
    const size_t stop = found == std::string::npos ? text.size() : found + strlen(terminator);
    out.append(text, from, stop - from);
    return stop;
}

// The structure as TinyXML reads it: comments, CDATA sections, declarations and other
// "<?", "<!" or unknown markup end at their terminator; a start tag opens a level unless
// it closes itself, and its quoted attribute values hold references like text does.
// False for a text that nests or holds more than the limits allow.
bool PrepareStructure(const std::string& text, std::string& out) {
    out.clear();
    out.reserve(text.size() + text.size() / 16);
    int depth = 0;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && i != std::string::npos) {
        const char c = text[i];
        if (c == '&') {
            i = CopyReference(text, i, out);
        } else if (c != '<') {
            out += c;
            ++i;
        } else if (StartsWith(text, i, "<!--")) {
            i = CopyThrough(text, i, i + 4, "-->", out);
        } else if (StartsWith(text, i, "<![CDATA[")) {
            i = CopyThrough(text, i, i + 9, "]]>", out);
        } else if (i + 1 < n && text[i + 1] == '?') {
            if (strncasecmp(text.c_str() + i + 2, "xml", 3) != 0) {
                i = CopyThrough(text, i, i + 2, ">", out);
                continue;
            }
            // TinyXML takes any "<?xml" for a declaration. Inside an element it cannot be one,
            // and TinyXML prints it back in a form that need not load again.
            const size_t end = depth == 0 ? PlainDeclarationEnd(text, i) : std::string::npos;
            if (end == std::string::npos) return false;
            out.append(text, i, end - i);
            i = end;
        } else if (i + 1 < n && text[i + 1] == '/') {
            if (depth > 0) --depth;
            i = CopyThrough(text, i, i + 2, ">", out);
        } else {
            const unsigned char first = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : 0;
            if (!(first >= 0x7F || isalpha(first) || first == '_')) {  // "<!..." and other unknown markup
                i = CopyThrough(text, i, i + 1, ">", out);
                continue;
            }
            out += c;
            ++i;
            char quote = 0, last = 0;
            int attributes = 0;
            while (i < n && (quote || text[i] != '>')) {
                const char t = text[i];
                if (quote && t == '&') {
                    i = CopyReference(text, i, out);
                    if (i == std::string::npos) return false;
                    continue;
                }
                if (quote) {
                    if (t == quote) quote = 0;
                } else if (t == '"' || t == '\'') {
                    quote = t;
                } else if (t == '=' && ++attributes > kMaxAttributes) {
                    return false;
                }
                last = t;
                out += t;
                ++i;
            }
            if (i < n) {
                out += '>';
                ++i;
                if (last != '/' && ++depth > kMaxNesting) return false;
            }
        }
    }
    return i != std::string::npos;
}

// Both forms are parsed as UTF-8, whatever a declaration names: only UTF-8 passes the
// checks, and a reference read in another encoding would become a byte that is not UTF-8,
// which the next load of the saved document refuses.
TiXmlElement* ParseFirstElement(std::string text) {
    if (!PrepareXmlText(text)) return nullptr;
    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) return nullptr;
    const TiXmlElement* root = doc.FirstChildElement();
    if (!root) return nullptr;
    TiXmlElement* copy = root->Clone()->ToElement();
    RestoreEscapedBytes(copy);
    return copy;
}

// ---- printing ----

// TinyXML's escaping: markup characters as entities, characters below 32 as hexadecimal
// references. In condensed text (element content, which the reader trims and whose runs
// of blanks it folds) every blank the reader would drop or fold, and U+FEFF, go as
// references too.
void AppendEscaped(std::string& out, const std::string& value, bool condensed) {
    const size_t n = value.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        switch (c) {
            case '&': out += "&amp;"; continue;
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            case '"': out += "&quot;"; continue;
            case '\'': out += "&apos;"; continue;
            default: break;
        }
        if (c < 32) {
            char reference[8];
            snprintf(reference, sizeof(reference), "&#x%02X;", c);
            out += reference;
        } else if (const size_t length = c < 0x80 ? 1 : Utf8SequenceLength(
                       reinterpret_cast<const unsigned char*>(value.data()) + i, n - i);
                   length == 0) {
            char reference[12];
            snprintf(reference, sizeof(reference), "&#x%X;", static_cast<unsigned>(kEscapedByteBase + c));
            out += reference;
        } else if (length > 1 && !(condensed && value.compare(i, 3, "\xEF\xBB\xBF") == 0)) {
            out.append(value, i, length);
            i += length - 1;
        } else if (condensed && c == ' ' && (i == 0 || i + 1 == n || value[i - 1] == ' ' || value[i + 1] == ' ')) {
            out += "&#x20;";
        } else if (condensed && value.compare(i, 3, "\xEF\xBB\xBF") == 0) {
            out += "&#xFEFF;";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
}

// TinyXML's printer (TiXmlPrinter), node for node, with the escaping above.
class DocumentPrinter : public TiXmlVisitor {
public:
    DocumentPrinter(const char* indent, const char* lineBreak) : indent_(indent), lineBreak_(lineBreak) {}

    bool VisitEnter(const TiXmlElement& element, const TiXmlAttribute* attribute) override {
        Indent();
        text += '<';
        text += element.ValueStr();
        for (; attribute; attribute = attribute->Next()) {
            text += ' ';
            AppendEscaped(text, attribute->NameTStr(), false);
            const char quote = attribute->ValueStr().find('"') == std::string::npos ? '"' : '\'';
            text += '=';
            text += quote;
            AppendEscaped(text, attribute->ValueStr(), false);
            text += quote;
        }
        const TiXmlNode* child = element.FirstChild();
        if (!child) {
            text += " />";
            text += lineBreak_;
        } else {
            text += '>';
            inlineText_ = child->ToText() && child == element.LastChild() && !child->ToText()->CDATA();
            if (!inlineText_) text += lineBreak_;
        }
        ++depth_;
        return true;
    }

    bool VisitExit(const TiXmlElement& element) override {
        --depth_;
        if (element.FirstChild()) {
            if (inlineText_) {
                inlineText_ = false;
            } else {
                Indent();
            }
            text += "</";
            text += element.ValueStr();
            text += '>';
            text += lineBreak_;
        }
        return true;
    }

    bool Visit(const TiXmlText& node) override {
        if (node.CDATA()) {
            Indent();
            text += "<![CDATA[";
            text += node.ValueStr();
            text += "]]>";
            text += lineBreak_;
        } else if (inlineText_) {
            AppendEscaped(text, node.ValueStr(), true);
        } else {
            Indent();
            AppendEscaped(text, node.ValueStr(), true);
            text += lineBreak_;
        }
        return true;
    }

    bool Visit(const TiXmlDeclaration& node) override {
        Indent();
        node.Print(nullptr, 0, &text);
        text += lineBreak_;
        return true;
    }

    bool Visit(const TiXmlComment& node) override { return Line("<!--", node.ValueStr(), "-->"); }
    bool Visit(const TiXmlUnknown& node) override { return Line("<", node.ValueStr(), ">"); }

    std::string text;

private:
    void Indent() {
        for (int i = 0; i < depth_; ++i) text += indent_;
    }
    bool Line(const char* open, const std::string& value, const char* close) {
        Indent();
        text += open;
        text += value;
        text += close;
        text += lineBreak_;
        return true;
    }

    const char* indent_;
    const char* lineBreak_;
    int depth_ = 0;
    bool inlineText_ = false;
};

bool CanSave(const TiXmlElement* root, const wchar_t* path) {
    return root && !root->ValueStr().empty() && path && *path;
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

bool PrepareXmlText(std::string& text) {
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    if (!IsWellFormedUtf8(text)) return false;
    std::string prepared;
    if (!PrepareStructure(text, prepared)) return false;
    text = std::move(prepared);
    return true;
}

TiXmlElement* LoadXmlFromFile(const wchar_t* path) {
    std::string text;
    if (!ReadDocumentText(path, text)) return nullptr;
    return LoadXmlFromText(text.data(), text.size());
}

TiXmlElement* LoadXmlFromText(const char* data, size_t size) {
    if (!data || size == 0 || size > kMaxFileSize) return nullptr;
    // CR LF and lone CR become LF.
    std::string normalised;
    normalised.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\r') {
            normalised += '\n';
            if (i + 1 < size && data[i + 1] == '\n') ++i;
        } else {
            normalised += data[i];
        }
    }
    return ParseFirstElement(std::move(normalised));
}

bool SaveXmlToFile(const TiXmlElement* root, const wchar_t* path) {
    if (!CanSave(root, path)) return false;
    const std::string printed = PrintXmlDocument(root);
    return WriteDocument(path, printed.data(), printed.size());
}

TiXmlElement* LoadXmlFileEx(const wchar_t* path, bool scrambled) {
    if (!scrambled) return LoadXmlFromFile(path);
    std::string file;
    if (!ReadDocumentFile(path, file)) return nullptr;
    return LoadScrambledXml(file.data(), file.size());
}

TiXmlElement* LoadScrambledXml(const void* data, size_t size) {
    std::vector<uint8_t> payload;
    if (size > kMaxFileSize || !UnscrambleData(data, size, payload)) return nullptr;
    return ParseFirstElement(std::string(payload.begin(), payload.end()));
}

bool SaveXmlFileEx(const wchar_t* path, const TiXmlElement* root, bool scrambled) {
    if (!scrambled) return SaveXmlToFile(root, path);
    if (!CanSave(root, path)) return false;
    const std::string printed = PrintXmlDocument(root);
    std::vector<uint8_t> file;
    // The terminating zero byte is part of the payload.
    if (!ScrambleData(printed.c_str(), printed.size() + 1, file)) return false;
    return WriteDocument(path, file.data(), file.size());
}

std::string PrintXmlDocument(const TiXmlElement* root) {
    DocumentPrinter printer("    ", "\n");
    printer.text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
    if (root) root->Accept(&printer);
    return std::move(printer.text);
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
