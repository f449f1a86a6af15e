// Text conversions, string splitting and replacing, file helpers and the diagnostic trace
// functions shared by the whole system. Wide strings are UTF-32 here; every narrow text
// that reaches the OS (paths) is UTF-8, and goes through WideToUtf8 / Utf8ToWide.
#pragma once

#include <string>
#include <vector>

// Conversions: the output is emptied first. Result: -1 for a null source (or a text that
// converts to nothing), 1 for an empty source, otherwise the converted length plus one
// (the terminator, as the platform counted it). Callers only test for -1.
// Lossless for every byte string: a byte that is not part of valid UTF-8 becomes
// U+DC80..U+DCFF ("surrogate escape") and WideToUtf8 turns it back into that byte, so a
// file name that is not UTF-8 still opens, saves and renames. Other lone surrogates and
// values above U+10FFFF become U+FFFD; a UTF-16 surrogate pair is merged.
int WideToUtf8(const wchar_t* source, std::string& out);
int Utf8ToWide(const char* source, std::wstring& out);
// The text as it is shown: every escaped byte becomes U+FFFD.
std::wstring DisplayText(const std::wstring& text);
// There is no OEM or ANSI code page on Linux: both are UTF-8, like every path.
int WideToOem(const wchar_t* source, std::string& out);
int AnsiToWide(const char* source, std::wstring& out);
inline int WideToUtf8(const std::wstring& source, std::string& out) { return WideToUtf8(source.c_str(), out); }
inline int Utf8ToWide(const std::string& source, std::wstring& out) { return Utf8ToWide(source.c_str(), out); }

// Replaces every occurrence of find by replacement, searching on behind each inserted
// replacement. Returns the number of replacements; 0 for an empty string, a null text or
// an empty find.
int ReplaceAllA(std::string& text, const char* find, const char* replacement);
// Cuts text at every '-', dropping empty pieces. The list is emptied first. Returns the
// number of pieces.
int SplitStringAtDash(std::vector<std::string>& list, const char* text);
// Cuts text at every occurrence of separator (not empty), dropping empty pieces. The list
// is emptied first. Returns the number of pieces.
int SplitString(std::vector<std::wstring>& list, const wchar_t* text, const wchar_t* separator);

// path = folder + '/' (unless it ends in one) + a decimal number 0..32767 from the
// system's random source + suffix, drawn again until a file of that name could be
// created exclusively: the file exists (empty, private to the user) when this returns
// true, so no other thread or process can receive the same name. False, path untouched,
// for a null folder, one that is not an existing folder, or one where no file can be
// created.
bool MakeRandomFileName(std::wstring& path, const wchar_t* folder, const wchar_t* suffix = nullptr);

// Copies source to target in chunks of at most 16 MiB. False when the source is not
// readable, the target exists and overwrite is false, or anything fails while copying.
// The target appears (or is replaced) only once the copy is complete and flushed, so a
// failed copy leaves no partial target and an existing target untouched.
bool CopyFileChunked(const wchar_t* source, const wchar_t* target, bool overwrite);

// Deletes every entry of an existing folder, depth first; failures are skipped. Symbolic
// links inside are deleted themselves, never followed. With removeFolder the folder itself
// goes last; a folder path that is itself a symbolic link then only loses the link.
void DeleteFolderTree(const wchar_t* folder, bool removeFolder);

// Diagnostic trace: "[Class::Method] text\n" lines that this system discards unformatted.
template <typename... Args>
inline void DebugTrace(const char*, const Args&...) {}
template <typename... Args>
inline void DebugTrace(const wchar_t*, const Args&...) {}
template <typename... Args>
inline void DebugTraceTagged(const char*, const char*, const Args&...) {}
template <typename... Args>
inline void DebugTraceTagged(const char*, const wchar_t*, const Args&...) {}
