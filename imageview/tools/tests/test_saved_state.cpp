// The red-eye and blemish tools' state buffers as the history keeps them: round trips,
// and hostile buffers (short, a count that does not match the length, a negative count,
// a count whose byte size wraps in 32 bits, numbers that are no numbers) that must
// leave the tool empty and be refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "imageview/tools/blemish_tool.h"
#include "imageview/tools/redeye_tool.h"

namespace {

using LVCTRL::IMGWND_TOOL::CBlemishTool;
using LVCTRL::IMGWND_TOOL::CRedeyeTool;

// The vector is made at least 12 bytes long so that copying the three header values fits, then cut
// or kept at the asked total. A total of 11 therefore gives a header with its last byte missing,
// and a larger total gives zeroed records after the header.
std::vector<uint8_t> Header(int32_t a, int32_t b, int32_t n, size_t total) {
    std::vector<uint8_t> buffer(std::max<size_t>(total, 12), 0);
    const int32_t h[3] = {a, b, n};
    std::memcpy(buffer.data(), h, 12);
    buffer.resize(total);
    return buffer;
}

// The second eye has a negative x and different numbers from the first, so a wrong sign or a
// record read at the wrong offset shows up. The pupil and darken values set on the tool travel in
// the header, apart from those of each eye.
TEST(RedeyeState, RoundTripKeepsEveryEyeAndTheCurrentValues) {
    CRedeyeTool tool;
    tool.current_pupil = 30;
    tool.current_darken = 70;
    tool.eyes = {{10, 20, 7, 9, 40, 60}, {-5, 3, 11, 11, 50, 100}};
    std::vector<uint8_t> buffer(tool.GetStateSize());
    // A 12-byte header and 24 bytes for each eye: two eyes make 60 bytes.
    ASSERT_EQ(buffer.size(), 12u + 2 * 24);
    tool.SaveState(buffer.data());
    CRedeyeTool copy;
    ASSERT_EQ(copy.LoadState(buffer.data(), buffer.size()), 1);
    ASSERT_EQ(copy.eyes.size(), 2u);
    EXPECT_EQ(copy.eyes[1].x, -5);
    EXPECT_EQ(copy.eyes[0].darken, 60);
    EXPECT_EQ(copy.current_pupil, 30);
    EXPECT_EQ(copy.current_darken, 70);
    // A load that brings eyes selects the first one; a refused load leaves -1, as the next test
    // checks.
    EXPECT_EQ(copy.selected_index, 0);
}

TEST(RedeyeState, HostileBuffersLeaveTheToolEmpty) {
    // The counts are picked for how 12 + 24 n behaves when it overflows. For 0x0AAAAAAB, 24 n is
    // 4294967304, which is 8 in 32 bits, so the sum would be 20, exactly the length of that
    // buffer. Only a wider calculation or a limit on the count tells them apart.
    const struct {
        const char* name;
        std::vector<uint8_t> buffer;
    } cases[] = {
        {"shorter than its header", Header(50, 100, 0, 11)},
        {"one eye announced, none there", Header(50, 100, 1, 12)},
        {"a negative count", Header(50, 100, -1, 12)},
        {"a count of 0x08000000", Header(50, 100, 0x08000000, 12)},
        {"a count whose 24-byte size wraps an int", Header(50, 100, 0x0AAAAAAB, 12 + 8)},
        {"the largest count", Header(50, 100, std::numeric_limits<int32_t>::max(), 12 + 24)},
    };
    for (const auto& c : cases) {
        CRedeyeTool tool;
        // One eye is there before the load, so an empty list afterwards proves that a refused
        // buffer also clears the old state.
        tool.eyes = {{1, 2, 3, 4, 5, 6}};
        EXPECT_EQ(tool.LoadState(c.buffer.data(), c.buffer.size()), 0) << c.name;
        EXPECT_TRUE(tool.eyes.empty()) << c.name;
        EXPECT_EQ(tool.selected_index, -1) << c.name;
    }
    // A negative count with the length 12 + 24 n wraps to in 64 bits: the buffer is not
    // read beyond its 12 bytes.
    CRedeyeTool tool;
    const std::vector<uint8_t> minus_one = Header(50, 100, -1, 12);
    // The length passed is 2^64 - 12, which equals 12 + 24 n for n = -1 in unsigned arithmetic. A
    // comparison of lengths alone would accept it, so the sign of the count must count too.
    EXPECT_EQ(tool.LoadState(minus_one.data(), size_t(12) - 24), 0);
    EXPECT_EQ(tool.LoadState(nullptr, 12), 0);
    // The pupil size read is kept to 1..100.
    const std::vector<uint8_t> big = Header(1000, 100, 0, 12);
    // An out-of-range pupil is no reason to refuse the buffer: 1000 becomes 100 and the load still
    // returns 1.
    EXPECT_EQ(tool.LoadState(big.data(), big.size()), 1);
    EXPECT_EQ(tool.current_pupil, 100);
}

TEST(BlemishState, RoundTripKeepsEverySpot) {
    CBlemishTool tool;
    tool.SetSpotSize(30);
    tool.opacity = 40;
    ImageProcess::BLEMISH a;
    // 7.25 and 0.5 are exact in binary, and the doubles are stored as they are, so the radius can
    // be compared with EXPECT_EQ.
    a.x = 5, a.y = 6, a.source_x = 50, a.source_y = 60, a.radius = 7.25, a.opacity = 0.5;
    tool.spots = {a, a};
    tool.spots[1].x = 99;
    std::vector<uint8_t> buffer(tool.GetStateSize());
    // A spot takes 32 bytes, so two spots and the header make 76.
    ASSERT_EQ(buffer.size(), 12u + 2 * 32);
    tool.SaveState(buffer.data());
    CBlemishTool copy;
    ASSERT_EQ(copy.LoadState(buffer.data(), buffer.size()), 1);
    ASSERT_EQ(copy.spots.size(), 2u);
    EXPECT_EQ(copy.spots[1].x, 99);
    EXPECT_EQ(copy.spots[0].source_y, 60);
    EXPECT_EQ(copy.spots[0].radius, 7.25);
    EXPECT_EQ(copy.size, 30);
    EXPECT_EQ(copy.opacity, 40);
    EXPECT_EQ(copy.selected_index, 0);
    // A count of zero is a valid state: it returns 1 and replaces the two spots already loaded
    // with none.
    const std::vector<uint8_t> none = Header(50, 100, 0, 12);
    EXPECT_EQ(copy.LoadState(none.data(), none.size()), 1);
    EXPECT_TRUE(copy.spots.empty());
}

TEST(BlemishState, HostileBuffersLeaveTheToolEmpty) {
    std::vector<uint8_t> not_a_number = Header(50, 100, 1, 12 + 32);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The radius lies 16 bytes into a spot's record and the opacity 24, after the 12-byte header.
    // Both buffers have the right length for one spot, so only a check of the values themselves
    // can refuse them.
    std::memcpy(not_a_number.data() + 12 + 16, &nan, 8);
    std::vector<uint8_t> infinite = Header(50, 100, 1, 12 + 32);
    std::memcpy(infinite.data() + 12 + 24, &inf, 8);
    const struct {
        const char* name;
        std::vector<uint8_t> buffer;
    } cases[] = {
        {"11 bytes", Header(50, 100, 0, 11)},
        {"a count that does not match", Header(50, 100, 2, 12 + 32)},
        {"a negative count", Header(50, 100, -1, 12)},
        {"a count of 0x08000000 (32 x n wraps to 0 in 32 bits)", Header(50, 100, 0x08000000, 12)},
        {"the largest count", Header(50, 100, std::numeric_limits<int32_t>::max(), 12 + 32)},
        {"a radius that is no number", not_a_number},
        {"an infinite opacity", infinite},
    };
    for (const auto& c : cases) {
        CBlemishTool tool;
        tool.spots.resize(3);
        EXPECT_EQ(tool.LoadState(c.buffer.data(), c.buffer.size()), 0) << c.name;
        EXPECT_TRUE(tool.spots.empty()) << c.name;
        EXPECT_EQ(tool.selected_index, -1) << c.name;
    }
    CBlemishTool tool;
    // 44 is the right length for one spot, so it is the null pointer that gets this refused.
    EXPECT_EQ(tool.LoadState(nullptr, 44), 0);
    // Size and opacity read are kept to 1..100.
    const std::vector<uint8_t> wild = Header(-7, 1 << 30, 0, 12);
    // The size -7 is raised to 1 and the opacity 1 << 30 lowered to 100, with the load accepted.
    EXPECT_EQ(tool.LoadState(wild.data(), wild.size()), 1);
    EXPECT_EQ(tool.size, 1);
    EXPECT_EQ(tool.opacity, 100);
}

}  // namespace
