// The thin layer through which every document of the system is read and written:
// plain XML files, the scrambled "enc" form of the settings file, and small element
// constructors. TinyXML in STL mode; all texts UTF-8; paths are wide and go to the OS as
// UTF-8. No function throws for a bad file; failure is the null or false result.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads a plain XML file up to its first zero byte, the end of its document (CR LF and
// lone CR become LF; parsed as UTF-8, a UTF-8 BOM is accepted); bytes after the zero are
// not read, so a file that carries data there may be of any length. Returns a new copy of the document's first element, owned by the caller, or
// null for a null or empty path, an unreadable, empty, oversized or unparsable file, or a
// text PrepareXmlText refuses.
TiXmlElement* LoadXmlFromFile(const wchar_t* path);
// The same for the bytes of a whole file already in memory.
TiXmlElement* LoadXmlFromText(const char* data, size_t size);

// Writes the declaration (1.0, UTF-8) and a copy of root, indented by four blanks with "\n"
// line ends and no BOM. The target is replaced only once the new file is complete: a failed
// save leaves the previous file as it was. False for a null root, an empty root name, a null
// or empty path, or any write failure.
bool SaveXmlToFile(const TiXmlElement* root, const wchar_t* path);

// scrambled = false: LoadXmlFromFile. Otherwise only an "enc" file is accepted (a plain
// XML file gives null); its text is read as UTF-8 like a plain file.
TiXmlElement* LoadXmlFileEx(const wchar_t* path, bool scrambled);
// The scrambled loader for the bytes of a whole "enc" file already in memory.
TiXmlElement* LoadScrambledXml(const void* data, size_t size);

// scrambled = false: SaveXmlToFile. Otherwise the printed document with its terminating
// zero byte is written in the "enc" form, with the same replace-when-complete rule.
bool SaveXmlFileEx(const wchar_t* path, const TiXmlElement* root, bool scrambled);

// The text a save writes: the declaration and root, laid out as TinyXML prints them, with
// every value escaped so that the loaders read it back unchanged (blanks that the reader
// would condense, and U+FEFF, which it skips like a blank, go as character references).
std::string PrintXmlDocument(const TiXmlElement* root);

// What the loaders do to a document text before TinyXML sees it, which protects TinyXML
// from texts it mishandles: the text ends at its first zero byte; it must be valid UTF-8
// without U+FFFE and U+FFFF, nest at most 256 elements deep, give an element at most 1024
// attributes, hold only plain XML declarations (name="value" pairs without markup in the
// values) and none inside an element, and name only such characters in its numeric references. A '&' that starts
// no reference is a literal '&' (TinyXML would drop it) and is written as "&amp;". False
// when the text is refused.
bool PrepareXmlText(std::string& text);

// out = the tag "enc\0" followed by the scrambled bytes; false (out empty) for null data
// or length 0.
bool ScrambleData(const void* data, size_t length, std::vector<uint8_t>& out);
// The reverse: data is a whole "enc" file (tag and payload); out receives the payload.
// False (out empty) when data is null, not longer than the tag, or lacks the tag.
bool UnscrambleData(const void* data, size_t length, std::vector<uint8_t>& out);

// New unlinked elements (the caller links them into its tree, which then owns them).
// Null for a null or empty name; NewTextElement also for a null text (an empty text
// gives an empty text child).
TiXmlElement* NewTextElement(const wchar_t* text, const char* name);
TiXmlElement* NewIntElement(int value, const char* name);      // "%d"
TiXmlElement* NewFloatElement(double value, const char* name); // "%f", six decimals
TiXmlElement* NewBoolElement(bool value, const char* name);    // "1" / "0"

// out = the UTF-8 text of the element's first child; false (out empty) when the element
// is null or its first child is not a text node.
bool GetElementText(std::string& out, const TiXmlElement* element);

// The one writer of floating-point attributes: "%.12g", independent of the C and C++
// locales. Does nothing for a null element or name.
void SetDoubleAttribute(TiXmlElement* element, const char* name, double value);
