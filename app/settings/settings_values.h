// Reading and writing the values of settings.xml: each a child element of its parent,
// found by name; numbers through the locale-free reader. A value that is missing, no
// number, not finite or beyond any range leaves the target as it was (its default); a
// number outside its range is clamped.
#pragma once

#include <tinyxml.h>

#include <string>

namespace LVCTRL::settings_values {

// The child's text; false when the child is missing or has no text.
bool ChildText(const TiXmlElement* parent, const char* name, std::string& text);
// Decimal integer, clamped to min..max.
bool ReadInt(const TiXmlElement* parent, const char* name, int min, int max, int& value);
// Decimal number, clamped to min..max.
bool ReadNumber(const TiXmlElement* parent, const char* name, double min, double max, double& value);
// A decimal number, non-zero meaning true.
bool ReadFlag(const TiXmlElement* parent, const char* name, bool& value);
// The UTF-8 text as a wide string (names that are not UTF-8 keep their bytes).
bool ReadWideText(const TiXmlElement* parent, const char* name, std::wstring& value);

void WriteInt(TiXmlElement* parent, const char* name, int value);
void WriteFlag(TiXmlElement* parent, const char* name, bool value);
void WriteText(TiXmlElement* parent, const char* name, const std::string& utf8);
void WriteWideText(TiXmlElement* parent, const char* name, const std::wstring& text);
// A new empty child element, appended.
TiXmlElement* AddChild(TiXmlElement* parent, const char* name);
// "%f": six decimals, '.' whatever the locale.
std::string FixedText(double value);

}  // namespace LVCTRL::settings_values
