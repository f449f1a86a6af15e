// Build-time converter of a dictionary source (UTF-8, one "KEY"="text" line per entry,
// '#' comments and blank lines allowed) into the UTF-16LE file the program loads.
// Refuses malformed lines and repeated keys, so a bad source fails the build.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Appends the UTF-16LE form of a UTF-8 line; false for an invalid sequence.
bool AppendUtf16(const std::string& in, std::string& out) {
    for (size_t i = 0; i < in.size();) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        // The lead byte tells how many bytes follow, 0 to 3; -1 marks a byte that cannot start a
        // character.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // The last byte of a longer sequence must still lie inside the line, so a cut-off
        // character is refused before it is read.
        if (extra < 0 || i + extra >= in.size() + (extra == 0 ? 1 : 0)) return false;
        // The mask keeps the lead byte's payload, five bits for one extra byte. C3 A9 gives 3,
        // then 3 * 64 + 0x29 = 0xE9.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(in[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        i += extra + 1;
        // Surrogate values are not characters of their own and may not come from UTF-8.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        auto put = [&out](char16_t u) {
            out.push_back(static_cast<char>(u & 0xFF));
            out.push_back(static_cast<char>(u >> 8));
        };
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into the pair D83D DE00.
            cp -= 0x10000;
            put(static_cast<char16_t>(0xD800 + (cp >> 10)));
            put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            put(static_cast<char16_t>(cp));
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mkdict SOURCE.txt OUTPUT.lc\n";
        return 2;
    }
    std::ifstream source(argv[1], std::ios::binary);
    if (!source) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    // The text part is greedy up to the last quote, so quotes inside it are kept.
    static const std::regex entry(R"re(^"(IDS_[A-Z0-9_]+)"="(.*)"$)re");
    // The byte order mark of UTF-16LE.
    std::string out = "\xFF\xFE";
    std::set<std::string> keys;
    std::string line;
    // Skipped lines are counted too, so messages give the source's own line numbers.
    for (int number = 1; std::getline(source, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::smatch m;
        if (!std::regex_match(line, m, entry)) {
            std::cerr << argv[1] << ":" << number << ": not a \"IDS_KEY\"=\"text\" line\n";
            return 1;
        }
        if (!keys.insert(m[1]).second) {
            std::cerr << argv[1] << ":" << number << ": key " << m[1] << " repeated\n";
            return 1;
        }
        // The whole line goes out, key and quotes included, with CR LF whatever the source used.
        if (!AppendUtf16(line + "\r\n", out)) {
            std::cerr << argv[1] << ":" << number << ": invalid UTF-8\n";
            return 1;
        }
    }
    // Opened only after the entire source was accepted, so a bad line leaves an existing output
    // untouched.
    std::ofstream target(argv[2], std::ios::binary | std::ios::trunc);
    target.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!target.flush()) {
        std::cerr << argv[2] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
