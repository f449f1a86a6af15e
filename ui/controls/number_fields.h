// Numbers as the dialogs' edits show and take them, always with '.' whatever the
// language: fixed decimals out, a whole trimmed text in (NaN and infinity refused). A
// number field holds no thousands separator, so a typed ',' is the decimal point, as a
// German keyboard's keypad gives it.
#pragma once

#include <string>

// The value with exactly `decimals` decimals (0 .. 9).
std::wstring FormatFixed(double value, int decimals);
// The text without white space at either end.
std::wstring TrimBlanks(const std::wstring& text);
// The text with each ',' read as the decimal point.
std::wstring WithDecimalPoint(std::wstring text);
// The whole text as a decimal floating-point number ('.' or ',' as its point); false,
// value untouched, otherwise.
bool ReadNumberText(const std::wstring& text, double& value);
// The whole text as a decimal integer within int's range; false, value untouched, otherwise.
bool ReadIntegerText(const std::wstring& text, int& value);
