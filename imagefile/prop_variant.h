// Metadata values as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/prop_variant.h"

namespace ImageFile {

// The value as display text. The text is emptied first; numbers use the C
// library's formats, strings are trimmed of blanks, tabs and line breaks at both
// ends, vectors of strings are joined with one blank (empty elements skipped).
// False, with an empty text, for VT_EMPTY and kinds without a text form.
bool PropVariantToText(const PROPVARIANT& value, std::wstring& text);

// Removes blanks, line feeds, carriage returns and tabs at both ends.
void TrimMetadataText(std::wstring& text);

}  // namespace ImageFile
