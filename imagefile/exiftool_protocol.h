// The text protocol spoken with a stay-open ExifTool: argument lines and the ready
// markers that close each answer. Pure functions, no process involved.
#pragma once

#include <cstddef>
#include <string>

namespace ImageFile {

// Marker texts placed in the result exchange instead of an answer.
inline constexpr const char kExifToolQuit[] = "{QUIT}";
inline constexpr const char kExifToolFailed[] = "{FAILED}";
inline constexpr const char kExifToolTimeout[] = "{TIMEOUT}";

// Appends `arg` as one argument line ("...\n") that ExifTool reads back as exactly
// `arg`. Texts it would change (a line break, which would start a new argument or
// option; leading white space or '#', which it strips or ignores) go as a C-string
// line ("#[CSTR]" with backslash escapes). An argument that already starts with
// "#[CSTR]" is taken as escaped by the caller and must hold no raw line break.
// False, `block` untouched, for an empty argument or a malformed escaped one.
bool AppendArgumentLine(std::string& block, const char* arg);

// The escaped form of a value inside a "#[CSTR]" argument: '\' doubled, CR as \r,
// LF as \n.
std::string EscapeCString(const std::string& value);

// The marker ExifTool prints behind the answer of "-execute" (numbered: "-execute<n>").
std::string ReadyMarker(bool numbered, unsigned number);

// When `output` ends with the marker on a line of its own ("<marker>\n" or
// "<marker>\r\n", at the start or behind a line break), `answer` receives the text
// before it less that one line break, and true is returned. Otherwise false (the
// answer is not complete yet). Reads exactly `size` bytes; no terminator needed.
bool ExtractAnswer(const char* output, size_t size, const std::string& marker, std::string& answer);

// ExifTool's failures start with "Error:" (any case).
bool IsErrorAnswer(const std::string& answer);

// A JSON array holding one object becomes that object: an answer longer than 4 bytes
// that starts with "[{" loses its first and last bytes.
void TrimSingleObjectArray(std::string& answer);

}  // namespace ImageFile
