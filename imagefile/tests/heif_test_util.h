// HEIF files for the HEIF suites, written by the make_heif_fixture program (its path
// comes from the build) in a child process.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace heif_test {

// Runs make_heif_fixture with the arguments after the output path; true when it wrote
// the file.
inline bool MakeHeif(const std::string& out, const std::vector<std::string>& args) {
    std::vector<std::string> all = {LUMIVUE_MAKE_HEIF, out};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace heif_test
