// The program's own code files, for the tests that check what the code asks of its data
// (dictionary keys, images, cursors).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// Every .cpp and .h under the source folder outside build trees, hidden folders and test
// folders, each as its text with the line comments removed.
inline std::vector<std::pair<std::filesystem::path, std::string>> CodeFiles() {
    namespace fs = std::filesystem;
    std::vector<std::pair<fs::path, std::string>> files;
    for (auto it = fs::recursive_directory_iterator(fs::path(LUMIVUE_SOURCE_DIR));
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        if (it->is_directory() && (name.rfind("build", 0) == 0 || name == "tests" || name[0] == '.')) {
            it.disable_recursion_pending();
            continue;
        }
        if (p.extension() != ".cpp" && p.extension() != ".h") continue;
        std::ifstream in(p);
        std::string line, code;
        while (std::getline(in, line)) code += line.substr(0, line.find("//")) + "\n";
        files.emplace_back(p, std::move(code));
    }
    return files;
}
