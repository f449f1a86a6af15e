// Writes ip.dat, the data pack of numeric tables, to the path given. The
// bytes depend only on this program: the same build writes the same file.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/datapack_tables.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkdatapack OUTPUT\n");
        return 2;
    }
    const std::vector<uint8_t> pack = datapack::BuildDataPack();
    // Written beside the target and renamed over it, so that a failed run
    // never leaves half a pack.
    const std::string temporary = std::string(argv[1]) + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        std::perror(temporary.c_str());
        return 1;
    }
    const bool written = std::fwrite(pack.data(), pack.size(), 1, file) == 1;
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), argv[1]) != 0) {
        std::perror(argv[1]);
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
