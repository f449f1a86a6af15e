/*
 * Runs ReadWholeFile over a table of paths and limits, using files made in a fresh temporary
 * folder plus a device and /proc entries. Each row states the result and the content expected, and
 * the folder is removed at the end.
 */
#include "platform/base/file_io.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

TEST(ReadWholeFile, ContentOrFailure) {
    char dir[] = "/tmp/lv_file_io_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string folder = dir;
    // 200000 bytes need several 64 KiB reads. i * 7 alone repeats every 256 bytes and would make
    // the full blocks identical; i / 251 makes them differ, so a lost or swapped block shows.
    std::string binary(200000, '\0');
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7 + i / 251);
    auto write = [&](const std::string& name, const std::string& bytes) {
        FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    write("binary", binary);
    write("empty", "");
    write("ten", "0123456789");
    // Nothing opens the write end, so an opening that blocked would hang the test here.
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);

    struct Case {
        const char* what;
        std::string path;
        size_t max_size;
        bool ok;
        std::string expected;
    } cases[] = {
        {"bytes with zeros, longer than one read", folder + "/binary", SIZE_MAX, true, binary},
        {"empty file", folder + "/empty", SIZE_MAX, true, ""},
        {"exactly the limit", folder + "/ten", 10, true, "0123456789"},
        {"over the limit", folder + "/ten", 9, false, ""},
        {"missing", folder + "/missing", SIZE_MAX, false, ""},
        {"a folder", folder, SIZE_MAX, false, ""},
        {"a FIFO, without waiting for a writer", folder + "/fifo", SIZE_MAX, false, ""},
        {"a device", "/dev/zero", SIZE_MAX, false, ""},
        {"a /proc file that states no size", "/proc/self/cmdline", SIZE_MAX, true, "<any>"},
        {"a /proc file over the limit while read", "/proc/self/maps", 16, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Old content must be gone in every case, failures included.
        std::string out = "stale";
        EXPECT_EQ(platform::ReadWholeFile(c.path, out, c.max_size), c.ok);
        // The content of a /proc file varies from run to run, so only its presence is checked.
        if (c.expected == "<any>")
            EXPECT_FALSE(out.empty());
        else
            EXPECT_EQ(out, c.expected);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
