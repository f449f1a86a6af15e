// The language dictionary: every caption, message and tooltip is a key such as
// "IDS_EXPOSURE" looked up here. One process-wide instance is filled from the UTF-16LE
// files of the dict folder at start-up.
#pragma once

#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "utils/text_format.h"

namespace localization {

class dictionary {
public:
    dictionary() = default;
    virtual ~dictionary() = default;
    dictionary(const dictionary&) = delete;
    dictionary& operator=(const dictionary&) = delete;

    // The process-wide instance.
    static dictionary& Global();
    // Load into / look up in the process-wide instance.
    static bool LoadDictionaryFile(const wchar_t* path);
    static const wchar_t* LookupText(const wchar_t* key);
    // The text of key with its placeholders filled by FormatText: the one way a dictionary
    // text is used as a format. An empty text for a null or empty key.
    static std::wstring LookupFormat(const wchar_t* key, std::initializer_list<FormatArg> args);

    // Adds every line of a UTF-16LE key=value file; later keys replace earlier ones. False
    // for a null path or a file that does not exist or may not be read; true otherwise,
    // also when nothing could be added.
    bool Load(const wchar_t* path);
    // Adds the lines of a file already in memory (the bytes of the whole file).
    void LoadFromBytes(const char* data, size_t size);
    // The text of key, with \r and \n already turned into CR and LF; key itself when it is
    // not in the dictionary; null for a null or empty key. The pointer stays valid until
    // the dictionary changes (files load only at start-up). Safe from any thread.
    const wchar_t* Lookup(const wchar_t* key) const;

private:
    std::map<std::wstring, std::wstring, std::less<>> texts_;
    mutable std::shared_mutex lock_;
};

}  // namespace localization
