#include "imagefile/metadata_item.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <vector>

#include "platform/shell/natural_compare.h"
#include "utils/text_functions.h"

namespace ImageFile {

namespace {

// Replaces every occurrence of find, repeating until none is left (so runs collapse).
void ReplaceUntilGone(std::wstring& text, const std::wstring& find, const std::wstring& with) {
    for (size_t pos = text.find(find); pos != std::wstring::npos; pos = text.find(find, pos)) {
        text.replace(pos, find.size(), with);
        pos = pos > 0 ? pos - 1 : 0;
    }
}

// CR LF and then a lone LF each become `lineBreak`; a lone CR stays. Done in one scan,
// so no text of the user's can be mistaken for a marker.
std::wstring ReplaceLineBreaks(const wchar_t* source, const wchar_t* lineBreak) {
    std::wstring result;
    for (const wchar_t* p = source; *p != 0; ++p) {
        if (*p == L'\r' && p[1] == L'\n') {
            result += lineBreak;
            ++p;
        } else if (*p == L'\n') {
            result += lineBreak;
        } else {
            result += *p;
        }
    }
    return result;
}

const MetadataItemString* AsString(const MetadataItemValue& value) {
    return dynamic_cast<const MetadataItemString*>(&value);
}

}  // namespace

void NormalizeListText(std::wstring& text) {
    for (wchar_t& c : text) {
        if (c == L';' || c == 0xFF0C || c == 0xFF1B || c == 0x3002 || c == 0x3001) c = L',';
        else if (c == L'\t') c = L' ';
    }
    text = ReplaceLineBreaks(text.c_str(), L",");
    ReplaceUntilGone(text, L"  ", L" ");
    ReplaceUntilGone(text, L", ", L",");
    // A blank before a separator goes too: "tree , Tree" is two spellings of one
    // keyword, and the result must come out the same when normalised again.
    ReplaceUntilGone(text, L" ,", L",");
    const size_t last = text.find_last_not_of(L", ");
    text.erase(last == std::wstring::npos ? 0 : last + 1);
    text.erase(0, text.find_first_not_of(L", "));
    std::wstring separated;
    for (wchar_t c : text) {
        if (c == L',') separated += L", ";
        else separated += c;
    }
    text.swap(separated);
}

void MetadataItemValue::Clear() { text.clear(); }

void MetadataItemValue::Copy(const MetadataItemValue& other) {
    Clear();
    kind = other.kind;
    text = other.text;
}

bool MetadataItemValue::Equals(const MetadataItemValue& other) const {
    return kind == other.kind && text == other.text;
}

void MetadataItemValue::SetText(const wchar_t*) {}

void MetadataItemString::Copy(const MetadataItemValue& other) {
    MetadataItemValue::Copy(other);
    if (const MetadataItemString* s = AsString(other)) multiLine = s->multiLine;
}

bool MetadataItemString::Equals(const MetadataItemValue& other) const {
    const MetadataItemString* s = AsString(other);
    return s != nullptr && MetadataItemValue::Equals(other) && multiLine == s->multiLine;
}

void MetadataItemString::SetText(const wchar_t* value) {
    text = ReplaceLineBreaks(value != nullptr ? value : L"", multiLine ? L"\r\n" : L" ");
}

void MetadataItemStringList::SetText(const wchar_t* value) {
    MetadataItemString::SetText(value);
    NormalizeListText(text);
}

void MetadataItemKeywords::SetText(const wchar_t* value) {
    MetadataItemString::SetText(value);
    NormalizeListText(text);
    std::vector<std::wstring> pieces;
    SplitString(pieces, text.c_str(), L", ");
    // Keyed by the lower-case form; a later spelling replaces an earlier one.
    std::map<std::wstring, std::wstring> byKey;
    for (const std::wstring& piece : pieces) {
        std::wstring key = piece;
        for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        byKey[key] = piece;
    }
    std::vector<std::pair<std::wstring, std::wstring>> sorted(byKey.begin(), byKey.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return platform::NaturalCompare(a.first, b.first) < 0;
    });
    text.clear();
    for (const auto& entry : sorted) {
        if (!text.empty()) text += L", ";
        text += entry.second;
    }
}

}  // namespace ImageFile
