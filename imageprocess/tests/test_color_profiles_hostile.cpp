// Damaged ICC profiles: each is refused, or opened and then usable without a
// crash (no transform, or one that runs), never read beyond its bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/tests/color_test_util.h"

namespace {

using namespace ImageProcess::ColorProfile;

// Opens the bytes (from an exact-size heap copy, so that a read past the end
// shows under the address sanitizer) and, when they open, converts a row.
bool OpenAndUse(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> exact(bytes);
    Profile p;
    const bool opened = p.OpenFromMemory(exact.data(), static_cast<uint32_t>(exact.size()));
    if (!opened) {
        // A refused open has to leave no handle behind, so a half-opened profile fails here as
        // well.
        EXPECT_EQ(p.Handle(), nullptr);
        return false;
    }
    const TransformSet* set = GetTransformSet(p, GetBuiltinProfile(BUILTIN_PROFILE_SRGB));
    uint16_t row[3 * 16];
    // The largest sample is 47 * 1365 = 64155, so the ramp covers nearly the whole 16-bit range
    // without wrapping.
    for (int i = 0; i < 48; ++i) row[i] = static_cast<uint16_t>(i * 1365);
    // The same 96-byte row serves as source and destination. The converted values go unchecked,
    // because only surviving the call matters here.
    TransformPixels(set, COLOR_LAYOUT_BGR16, row, row, 16, 1, sizeof row);
    return true;
}

std::vector<uint8_t> Sample() {
    return colortest::MakeProfileBytes("Hostile Sample", cmsSigDisplayClass, 2.2);
}

TEST(DamagedProfiles, EveryTruncationIsRefused) {
    const std::vector<uint8_t> whole = Sample();
    // The intact sample must open first; otherwise the refusals below would prove nothing about
    // truncation.
    ASSERT_TRUE(OpenAndUse(whole));
    for (size_t n = 1; n < whole.size(); ++n) {
        EXPECT_FALSE(OpenAndUse(std::vector<uint8_t>(whole.begin(), whole.begin() + n))) << n;
    }
}

TEST(DamagedProfiles, CorruptedHeadersAndTagTables) {
    const std::vector<uint8_t> whole = Sample();
    // Offsets follow the ICC layout with big-endian numbers: a 128-byte header, the tag count at
    // 128, then the first tag entry at 132 with its signature, its offset at 136 and its size at
    // 140.
    struct Patch {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
    } patches[] = {
        {"declared size beyond the bytes", 0, {0x7F, 0xFF, 0xFF, 0xFF}},
        {"declared size zero", 0, {0, 0, 0, 0}},
        {"wrong magic", 36, {'x', 'x', 'x', 'x'}},
        {"huge tag count", 128, {0x7F, 0xFF, 0xFF, 0xFF}},
        {"first tag offset beyond the end", 136, {0x7F, 0, 0, 0}},
        {"first tag size huge", 140, {0xFF, 0xFF, 0xFF, 0xF0}},
        {"first tag overlapping the header", 136, {0, 0, 0, 4}},
    };
    for (const Patch& patch : patches) {
        std::vector<uint8_t> bytes = whole;
        std::copy(patch.bytes.begin(), patch.bytes.end(), bytes.begin() + patch.offset);
        OpenAndUse(bytes);  // refused or harmless: must not crash
        SUCCEED() << patch.what;
    }
}

TEST(DamagedProfiles, RandomByteFlipsNeverCrash) {
    const std::vector<uint8_t> whole = Sample();
    std::mt19937 rng(2024);
    std::uniform_int_distribution<size_t> where(0, whole.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (int round = 0; round < 600; ++round) {
        std::vector<uint8_t> bytes = whole;
        // Round 0 overwrites one byte and round 7 eight. A position can be drawn twice and a new
        // value can equal the old one, so fewer bytes may really change.
        for (int k = 0; k < 1 + round % 8; ++k) bytes[where(rng)] = static_cast<uint8_t>(value(rng));
        OpenAndUse(bytes);
    }
}

TEST(DamagedProfiles, DamagedFilesAreRefused) {
    const auto path = std::filesystem::temp_directory_path() / ("lv_bad_" + std::to_string(::getpid()) + ".icc");
    const std::vector<uint8_t> whole = Sample();
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the open below. The sample must be longer than 200 bytes for the file to be a truncated one.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), 200);
    Profile p;
    EXPECT_FALSE(p.OpenFromPath(path.c_str()));
    EXPECT_FALSE(p.IsValid());
    std::filesystem::remove(path);
}

}  // namespace
