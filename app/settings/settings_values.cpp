// Values of settings.xml; see settings_values.h.
#include "app/settings/settings_values.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "utils/number_text.h"
#include "utils/text_functions.h"
#include "utils/xml_file.h"

namespace LVCTRL::settings_values {

// Converts the text of named child elements to numbers, flags and wide strings, and builds such
// elements for the way back. The typed readers go through ChildText, which gives false for a null
// parent, and they leave their target alone when they return false. A caller can therefore set a
// default first and ignore the result. The writers append in call order, and the parent owns what
// is linked to it.
bool ChildText(const TiXmlElement* parent, const char* name, std::string& text) {
    return parent && GetElementText(text, parent->FirstChildElement(name));
}

bool ReadInt(const TiXmlElement* parent, const char* name, int min, int max, int& value) {
    std::string text;
    long long number = 0;
    if (!ChildText(parent, name, text) || !ReadInteger(text, number)) return false;
    // The clamp works on the 64-bit number. Casting first would turn 4294967297 into 1 instead of
    // max.
    value = static_cast<int>(std::clamp<long long>(number, min, max));
    return true;
}

bool ReadNumber(const TiXmlElement* parent, const char* name, double min, double max, double& value) {
    std::string text;
    double number = 0;
    if (!ChildText(parent, name, text) || !ReadDouble(text, number)) return false;
    value = std::clamp(number, min, max);
    return true;
}

bool ReadFlag(const TiXmlElement* parent, const char* name, bool& value) {
    int number = 0;
    if (!ReadInt(parent, name, INT_MIN, INT_MAX, number)) return false;
    value = number != 0;
    return true;
}

bool ReadWideText(const TiXmlElement* parent, const char* name, std::wstring& value) {
    std::string text;
    if (!ChildText(parent, name, text)) return false;
    Utf8ToWide(text, value);
    return true;
}

void WriteInt(TiXmlElement* parent, const char* name, int value) { parent->LinkEndChild(NewIntElement(value, name)); }

void WriteFlag(TiXmlElement* parent, const char* name, bool value) {
    parent->LinkEndChild(NewBoolElement(value, name));
}

void WriteText(TiXmlElement* parent, const char* name, const std::string& utf8) {
    auto* element = new TiXmlElement(name);
    // Empty text gives an element without a text node: the key is present, yet ChildText returns
    // false for it.
    if (!utf8.empty()) element->LinkEndChild(new TiXmlText(utf8));
    parent->LinkEndChild(element);
}

void WriteWideText(TiXmlElement* parent, const char* name, const std::wstring& text) {
    parent->LinkEndChild(NewTextElement(text.c_str(), name));
}

TiXmlElement* AddChild(TiXmlElement* parent, const char* name) {
    return parent->LinkEndChild(new TiXmlElement(name))->ToElement();
}

std::string FixedText(double value) {
    // The largest double takes 309 digits, a point, six decimals and perhaps a sign, 317
    // characters, so the buffer cannot run out.
    char buffer[400];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6).ptr);
}

}  // namespace LVCTRL::settings_values
