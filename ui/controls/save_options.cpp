/*
 * Formats a number through FormatNumber and replaces the caller's previous text.
 */
#include "ui/controls/save_options.h"

#include "ui/framework/system_texts.h"

void FormatTrimmedNumber(double value, std::wstring& out) { out = FormatNumber(value, 3); }
