// Every dictionary key the program's code uses has an English text, the built dictionary
// files load with the texts of their sources, and the texts the code formats have the
// placeholders of the arguments it passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "resources/tests/code_files.h"
#include "utils/dictionary.h"
#include "utils/text_format.h"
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

// Keys written as string literals in the program's code.
std::set<std::string> KeysUsedByCode() {
    static const std::regex literal(R"re(L?"(IDS_[A-Z0-9_]+)")re");
    std::set<std::string> keys;
    for (const auto& [path, code] : CodeFiles())
        for (std::sregex_iterator m(code.begin(), code.end(), literal), end; m != end; ++m) keys.insert((*m)[1]);
    return keys;
}

// One call that formats a dictionary text: the key and the argument expressions.
struct FormatCall {
    std::string where;
    std::string key;
    std::vector<std::string> args;
};

// The expressions of a braced list that starts at code[open], split at its top-level
// commas (string and character literals and nested brackets kept whole).
std::vector<std::string> BracedArguments(const std::string& code, size_t open) {
    std::vector<std::string> args;
    std::string current;
    int depth = 0;
    for (size_t i = open; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"' || c == '\'') {
            const size_t start = i;
            for (++i; i < code.size() && code[i] != c; ++i)
                if (code[i] == '\\') ++i;
            current += code.substr(start, i - start + 1);
            continue;
        }
        if (c == '{' || c == '(' || c == '[') {
            if (depth++ == 0) continue;
        } else if (c == '}' || c == ')' || c == ']') {
            if (--depth == 0) break;
        } else if (c == ',' && depth == 1) {
            args.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    if (current.find_first_not_of(" \n\t") != std::string::npos) args.push_back(current);
    for (std::string& a : args) {
        a.erase(0, a.find_first_not_of(" \n\t"));
        a.erase(a.find_last_not_of(" \n\t") + 1);
    }
    return args;
}

std::vector<FormatCall> FormatCalls(const std::string& where, const std::string& code) {
    static const std::regex call(R"re(LookupFormat\(\s*L"(IDS_[A-Z0-9_]+)"\s*,\s*\{)re");
    std::vector<FormatCall> calls;
    for (std::sregex_iterator m(code.begin(), code.end(), call), end; m != end; ++m) {
        const size_t open = static_cast<size_t>(m->position(0) + m->length(0) - 1);
        calls.push_back({where, (*m)[1], BracedArguments(code, open)});
    }
    return calls;
}

// The kind of an argument expression where its spelling tells; false otherwise.
bool LiteralKind(const std::string& arg, localization::FormatKind& kind) {
    static const std::regex integer(R"re(-?(0x[0-9a-fA-F]+|[0-9]+)[uUlL]*)re");
    static const std::regex floating(R"re(-?([0-9]*\.[0-9]+|[0-9]+\.)([eE][-+]?[0-9]+)?[fF]?)re");
    if (arg.starts_with("L\"") || arg.starts_with("\"")) kind = localization::FormatKind::kText;
    else if (std::regex_match(arg, integer) || arg.starts_with("L'")) kind = localization::FormatKind::kInteger;
    else if (std::regex_match(arg, floating)) kind = localization::FormatKind::kFloat;
    else return false;
    return true;
}

// The text the program shows for a source entry's text.
std::wstring ShownText(const std::string& text) {
    std::string shown = std::regex_replace(text, std::regex("%@"), "%s");
    shown = std::regex_replace(shown, std::regex(R"(\\")"), "\"");
    shown = std::regex_replace(shown, std::regex(R"(\\n)"), "\n");
    std::wstring wide;
    Utf8ToWide(shown.c_str(), wide);
    return wide;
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
        std::wstring wkey;
        Utf8ToWide(key.c_str(), wkey);
        EXPECT_EQ(std::wstring(dict.Lookup(wkey.c_str())), ShownText(text)) << key;
    }
}

// Each text formatted by the code has a placeholder for every argument the code passes,
// of the argument's kind where the call spells it out.
TEST(DictionarySources, PlaceholdersMatchTheArgumentsPassed) {
    const auto entries = SourceEntries();
    for (const auto& [path, code] : CodeFiles()) {
        for (const FormatCall& call : FormatCalls(path.string(), code)) {
            auto found = entries.find(call.key);
            ASSERT_NE(found, entries.end()) << call.key << " in " << call.where;
            const auto kinds = localization::ListConversions(ShownText(found->second));
            ASSERT_EQ(kinds.size(), call.args.size()) << call.key << " in " << call.where;
            for (size_t i = 0; i < kinds.size(); ++i) {
                localization::FormatKind kind;
                if (LiteralKind(call.args[i], kind))
                    EXPECT_EQ(kind, kinds[i]) << call.key << " argument " << i << " in " << call.where;
            }
        }
    }
}

// The scan itself: it finds the calls and splits their arguments as the compiler would.
TEST(DictionarySources, FormatCallScan) {
    const std::string code =
        "x = dictionary::LookupFormat(L\"IDS_A\", {name, 3, 2.5, L\"a, b\", Size(w, h), L','});\n"
        "y = dictionary::LookupFormat(\n    L\"IDS_B\",\n    {});\n";
    const auto calls = FormatCalls("snippet", code);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].key, "IDS_A");
    EXPECT_EQ(calls[0].args,
              (std::vector<std::string>{"name", "3", "2.5", "L\"a, b\"", "Size(w, h)", "L','"}));
    EXPECT_EQ(calls[1].key, "IDS_B");
    EXPECT_TRUE(calls[1].args.empty());
    localization::FormatKind kind;
    EXPECT_FALSE(LiteralKind("name", kind));
    ASSERT_TRUE(LiteralKind("2.5", kind));
    EXPECT_EQ(kind, localization::FormatKind::kFloat);
}
