// Every dictionary key the program's code uses has an English text, and the built
// dictionary files load with the texts of their sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "utils/dictionary.h"
#include "utils/text_functions.h"

namespace fs = std::filesystem;

namespace {

fs::path SourceDir() { return fs::path(LUMIVUE_SOURCE_DIR); }

// key -> text of every "KEY"="text" line of the dictionary sources.
std::map<std::string, std::string> SourceEntries() {
    static const std::regex entry(R"re(^"(IDS_[A-Z0-9_]+)"="(.*)"$)re");
    std::map<std::string, std::string> entries;
    for (const auto& file : fs::directory_iterator(SourceDir() / "resources" / "dict")) {
        std::ifstream in(file.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_match(line, m, entry)) entries[m[1]] = m[2];
    }
    return entries;
}

// Keys written as string literals in the program's code (tests excluded).
std::set<std::string> KeysUsedByCode() {
    static const std::regex literal(R"re(L?"(IDS_[A-Z0-9_]+)")re");
    std::set<std::string> keys;
    for (auto it = fs::recursive_directory_iterator(SourceDir()); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path& p = it->path();
        std::string name = p.filename().string();
        if (it->is_directory() && (name.rfind("build", 0) == 0 || name == "tests" || name[0] == '.')) {
            it.disable_recursion_pending();
            continue;
        }
        if (p.extension() != ".cpp" && p.extension() != ".h") continue;
        std::ifstream in(p);
        std::string line;
        while (std::getline(in, line)) {
            line = line.substr(0, line.find("//"));
            for (std::sregex_iterator m(line.begin(), line.end(), literal), end; m != end; ++m)
                keys.insert((*m)[1]);
        }
    }
    return keys;
}

}  // namespace

TEST(DictionarySources, EveryKeyTheCodeUsesHasAText) {
    auto entries = SourceEntries();
    for (const auto& key : KeysUsedByCode()) {
        auto found = entries.find(key);
        ASSERT_NE(found, entries.end()) << key << " has no English text in resources/dict";
        EXPECT_FALSE(found->second.empty()) << key;
    }
}

TEST(DictionarySources, BuiltFilesHoldTheSourceTexts) {
    localization::dictionary dict;
    for (const auto& file : fs::directory_iterator(LUMIVUE_DICT_DIR))
        ASSERT_TRUE(dict.Load(file.path().wstring().c_str())) << file.path();
    for (const auto& [key, text] : SourceEntries()) {
        std::wstring wkey, wtext;
        Utf8ToWide(key.c_str(), wkey);
        // The loader turns the source's escapes into the texts the program shows.
        std::string shown = std::regex_replace(text, std::regex("%@"), "%s");
        shown = std::regex_replace(shown, std::regex(R"(\\")"), "\"");
        shown = std::regex_replace(shown, std::regex(R"(\\n)"), "\n");
        Utf8ToWide(shown.c_str(), wtext);
        EXPECT_EQ(std::wstring(dict.Lookup(wkey.c_str())), wtext) << key;
    }
}
