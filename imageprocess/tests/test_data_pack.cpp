// The data pack reader on crafted packs: every check with its exact text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imageprocess/data_pack.h"
#include "imageprocess/data_tables.h"

namespace {

// An entry takes 4 + 8 + 4 = 16 bytes in the pack. The struct itself may hold padding around the
// 64-bit offset, so Pack writes it field by field instead of copying its memory.
struct Entry {
    uint32_t id;
    uint64_t offset;
    uint32_t size;
};

// Writes the low `bytes` bytes of v, lowest first, whatever the byte order of the machine: 0x0102
// with bytes = 4 gives 02 01 00 00. Higher bits of v are dropped.
void Put(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Header, `blob_bytes` bytes of blob area (value = offset & 0xFF), entries.
std::vector<uint8_t> Pack(size_t blob_bytes, const std::vector<Entry>& entries,
                          uint32_t magic = DATA_PACK_MAGIC, int64_t index_offset = -1) {
    std::vector<uint8_t> out;
    Put(out, magic, 4);
    // A negative index_offset stands for the true start of the index, right behind the blobs: with
    // 8 blob bytes it is 12 + 8 = 20. A value of 0 or more is written as given, even if it is
    // wrong, and moves nothing else in the pack.
    Put(out, index_offset >= 0 ? uint64_t(index_offset) : 12 + blob_bytes, 8);
    for (size_t i = 0; i < blob_bytes; ++i) out.push_back(uint8_t(12 + i));
    for (const Entry& e : entries) {
        Put(out, e.id, 4);
        Put(out, e.offset, 8);
        Put(out, e.size, 4);
    }
    return out;
}

// Opens the bytes; returns what the reader wrote to standard output.
std::string OpenText(DataPackReader& reader, const std::vector<uint8_t>& bytes, bool* opened) {
    // data() of an empty vector may be null. The address of this byte with size 0 makes the empty
    // case a test of the length and not of a null pointer.
    static const uint8_t none = 0;
    // GoogleTest allows one capture of standard output at a time, so this call and
    // GetCapturedStdout must stay paired around the open.
    testing::internal::CaptureStdout();
    *opened = reader.OpenMemory(bytes.empty() ? &none : bytes.data(), bytes.size());
    return testing::internal::GetCapturedStdout();
}

TEST(DataPack, EveryCheckRefusesWithItsText) {
    // One 16-byte entry plus a stray byte gives an index of 17 bytes, which is no whole number of
    // entries.
    std::vector<uint8_t> seventeen = Pack(0, {{100, 12, 0}});
    seventeen.push_back(0);
    // With no blobs and no entries the pack is just the 12-byte header, so dropping one byte
    // leaves it one short.
    std::vector<uint8_t> eleven = Pack(0, {});
    eleven.pop_back();
    // Limits are tried from both sides. With 8 blob bytes the index starts at 20: a blob at 16 of
    // size 4 ends at 20 and opens, size 5 ends at 21 and is refused. The wrapping case starts at
    // 2^64 - 2, where adding 4 in 64 bits gives 2, so a plain test of offset + size against the
    // limit would let it through.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* text;  // null: opens
    } cases[] = {
        {"11 bytes", eleven, "no header"},
        {"empty", {}, "no header"},
        {"12 bytes, empty index", Pack(0, {}), nullptr},
        {"index offset 11", Pack(0, {}, DATA_PACK_MAGIC, 11), "invalid header"},
        {"index offset beyond the end", Pack(4, {}, DATA_PACK_MAGIC, 17), "invalid header"},
        {"index offset at the end", Pack(4, {}, DATA_PACK_MAGIC, 16), nullptr},
        {"wrong magic", Pack(0, {}, 0x646E7A6Cu), "invalid header"},
        {"index of 17 bytes", seventeen, "invalid index table length"},
        {"same id twice", Pack(8, {{7, 12, 4}, {9, 16, 4}, {7, 12, 4}}),
         "duplicated index ID is not allowed"},
        {"blob offset 11", Pack(8, {{7, 11, 4}}), "data out of range"},
        {"blob past the index", Pack(8, {{7, 16, 5}}), "data out of range"},
        {"blob ending at the index", Pack(8, {{7, 16, 4}}), nullptr},
        {"offset wrapping around", Pack(8, {{7, ~uint64_t(0) - 1, 4}}), "data out of range"},
        {"offset far beyond", Pack(8, {{7, uint64_t(1) << 40, 1}}), "data out of range"},
        {"blob of size 0", Pack(8, {{7, 12, 0}}), nullptr},
    };
    for (const Case& c : cases) {
        DataPackReader reader;
        bool opened = false;
        const std::string text = OpenText(reader, c.bytes, &opened);
        if (c.text) {
            EXPECT_FALSE(opened) << c.what;
            // The whole output is compared, so a second message after the first would fail too.
            EXPECT_EQ(text, std::string("DataPackReader::open: ") + c.text + "\n") << c.what;
            EXPECT_FALSE(reader.IsOpen()) << c.what;
            // A refusal must also drop entries that were good. In the duplicate case ids 7 and 9
            // come before the repeated 7, yet none may stay in the index.
            EXPECT_TRUE(reader.Index().empty()) << c.what;
        } else {
            EXPECT_TRUE(opened) << c.what;
            EXPECT_EQ(text, "") << c.what;
        }
    }
}

TEST(DataPack, UnreadableAndMissingFiles) {
    DataPackReader reader;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(reader.Open("/nonexistent/ip.dat"));
    // A folder opens as a stream whose reads fail.
    const bool folder = reader.Open(std::filesystem::temp_directory_path().string());
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(folder);
    // Two opens fail but one message is expected: the missing file is refused silently, and the
    // folder gets as far as the header read.
    EXPECT_EQ(text, "DataPackReader::open: read header failed\n");
}

TEST(DataPack, LoadingCachingAndClosing) {
    // Blob bytes equal their offsets, so contents can be told from the index: 105 holds 12 to 15
    // and 101 holds 16 to 21. The ids are deliberately not in ascending order.
    const std::vector<uint8_t> bytes = Pack(10, {{105, 12, 4}, {101, 16, 6}});
    DataPackReader reader;
    bool opened = false;
    OpenText(reader, bytes, &opened);
    ASSERT_TRUE(opened);
    // Before LoadAll, a blob is read on request.
    uint32_t size = 99;
    const uint8_t* lazy = reader.GetData(101, &size);
    ASSERT_NE(lazy, nullptr);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(lazy[0], 16);
    size = 99;
    EXPECT_EQ(reader.GetData(102, &size), nullptr);
    EXPECT_EQ(size, 99u) << "the size is written only for a found blob";
    // LoadAll has to come before Close here: it puts the blobs in memory, and that is what GetData
    // answers from once the pack is closed.
    ASSERT_TRUE(reader.LoadAll());
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    const uint8_t* kept = reader.GetData(105, &size);
    ASSERT_NE(kept, nullptr) << "blobs stay after Close";
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(kept[3], 15);
    EXPECT_FALSE(reader.LoadAll()) << "nothing open";

    // A blob of size 0 opens but cannot be loaded; the cache is emptied.
    DataPackReader empty_blob;
    const std::vector<uint8_t> with_empty = Pack(4, {{100, 12, 4}, {200, 12, 0}});
    OpenText(empty_blob, with_empty, &opened);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(empty_blob.LoadAll());
    // Closing first rules out a read on request. The null for id 100, a good blob, then shows that
    // the failed LoadAll left nothing in the cache.
    empty_blob.Close();
    EXPECT_EQ(empty_blob.GetData(100, &size), nullptr);
}

TEST(DataPack, OpenByPathKeepsAnOpenPackAndReopensAnother) {
    // The process id in the name keeps test runs that overlap in time out of each other's files.
    const auto folder = std::filesystem::temp_directory_path() / ("lv_pack_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::vector<uint8_t> one = Pack(4, {{100, 12, 4}});
    const std::vector<uint8_t> two = Pack(4, {{101, 12, 4}});
    // The stream is a temporary, destroyed at the end of the statement. That flushes and closes
    // the file before the reader opens it.
    std::ofstream((folder / "a.dat").string(), std::ios::binary).write(reinterpret_cast<const char*>(one.data()), one.size());
    std::ofstream((folder / "b.dat").string(), std::ios::binary).write(reinterpret_cast<const char*>(two.data()), two.size());
    DataPackReader reader;
    ASSERT_TRUE(reader.Open((folder / "a.dat").string()));
    ASSERT_TRUE(reader.Open((folder / "a.dat").string()));
    EXPECT_EQ(reader.Index().count(100), 1u);
    ASSERT_TRUE(reader.Open((folder / "b.dat").string()));
    // The second pack replaces the index of the first; the two are not merged.
    EXPECT_EQ(reader.Index().count(100), 0u);
    EXPECT_EQ(reader.Index().count(101), 1u);
    std::filesystem::remove_all(folder);
}

// Damaged packs: any bytes are refused or read within their bounds.
TEST(DataPack, RandomDamageIsRefusedOrReadInBounds) {
    // The intact pack has 100 bytes: header to 12, blobs to 52, then three entries of 16 bytes.
    const std::vector<uint8_t> valid = Pack(40, {{100, 12, 8}, {101, 20, 16}, {300, 36, 16}});
    // A fixed seed and unsigned arithmetic modulo 2^32 repeat the same damage in each run, so a
    // failing round can be reproduced.
    uint32_t state = 7;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = valid;
        // One to six bytes are overwritten, possibly the same one twice. The new value comes from
        // the top 8 bits because the low bits of such a generator repeat after short periods.
        for (int k = 0; k < 1 + round % 6; ++k) bytes[next() % bytes.size()] = uint8_t(next() >> 24);
        // Every seventh round also cuts the pack to between 0 and 99 bytes.
        if (round % 7 == 0) bytes.resize(next() % bytes.size());
        // An exact-size heap copy: a read past the end shows under the sanitizer.
        std::vector<uint8_t> exact(bytes);
        DataPackReader reader;
        bool opened = false;
        OpenText(reader, exact, &opened);
        if (!opened) continue;
        // The result is ignored on purpose: damage may make loading fail, for instance through a
        // blob of size 0, and the lookups below must stay within bounds either way.
        reader.LoadAll();
        for (const auto& [id, entry] : reader.Index()) {
            uint32_t size = 0;
            if (const uint8_t* data = reader.GetData(id, &size)) {
                ASSERT_EQ(size, entry.size);
                ASSERT_LE(entry.offset + size, exact.size());
                // volatile keeps the compiler from dropping a read whose value is unused. The last
                // byte is the one that would lie outside if the size were too large.
                volatile uint8_t last = data[size - 1];
                (void)last;
            }
        }
    }
}

TEST(DataTables, SlotsHoldTheirIds) {
    // The rows follow runs of ids: from slot 11 the even ids 200 + 2 x (slot - 11), so 37 gives
    // 252; from slot 38 the odd ids 201 + 2 x (slot - 38), so 62 gives 249. The 400s are split the
    // same way at slot 71. Slots -1 and 74 lie outside and give 0.
    struct Case {
        int slot;
        uint32_t id;
    } cases[] = {{0, 100}, {10, 110}, {11, 200}, {12, 202}, {15, 208}, {37, 252}, {38, 201},
                 {40, 205}, {42, 209}, {62, 249}, {63, 251}, {64, 253}, {65, 300}, {67, 302},
                 {68, 400}, {69, 402}, {70, 404}, {71, 401}, {72, 403}, {73, 405}, {74, 0}, {-1, 0}};
    for (const Case& c : cases) EXPECT_EQ(ImageProcess::DataTableId(c.slot), c.id) << c.slot;
}

TEST(DataTables, AnAbsentIdLeavesItsSlotEmpty) {
    // The reader is shared and outlives this test, so the bytes are static to outlive it as well.
    static const std::vector<uint8_t> bytes = Pack(8, {{100, 12, 4}, {249, 16, 4}});
    DataPackReader& reader = GetDataPackReader();
    ASSERT_TRUE(reader.OpenMemory(bytes.data(), bytes.size()));
    ASSERT_TRUE(reader.LoadAll());
    ImageProcess::DataTables tables;
    ImageProcess::LoadImageProcessData(tables);
    EXPECT_NE(tables.table[0], nullptr);
    EXPECT_NE(tables.table[62], nullptr);
    // Slot 40 belongs to id 205 and slot 1 to id 101, neither of which is in the pack; the ids
    // present, 100 and 249, fill slots 0 and 62.
    EXPECT_EQ(tables.table[40], nullptr);
    EXPECT_EQ(tables.table[1], nullptr);
    // The reader is obtained by reference from a shared place, so it is not left open on this
    // test's pack.
    reader.Close();
}

}  // namespace
