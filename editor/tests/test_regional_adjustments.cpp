// The values of one mask effect: comparison of every value, copying, and the lock a
// copy takes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

#include "editor/regional_adjustments.h"

namespace {

// One value of the adjustments and a function that changes it. A plain function pointer is enough
// because the lambdas in the table capture nothing.
struct Field {
    const char* name;
    void (*change)(RegionalAdjustments&);
};

// Each row must set just its own field, and to something other than the default, or the test below
// fails. A value added to RegionalAdjustments needs a row here; without one, a comparison or copy
// that forgets it goes unnoticed.
const Field kFields[] = {
    {"amount", [](RegionalAdjustments& r) { r.amount = 99; }},
    {"temp", [](RegionalAdjustments& r) { r.temp = 1; }},
    {"tint", [](RegionalAdjustments& r) { r.tint = 1; }},
    {"exposure", [](RegionalAdjustments& r) { r.exposure = 0.05f; }},
    {"contrast", [](RegionalAdjustments& r) { r.contrast = 1; }},
    {"clarity", [](RegionalAdjustments& r) { r.clarity = 1; }},
    {"texture", [](RegionalAdjustments& r) { r.texture = 1; }},
    {"dehaze", [](RegionalAdjustments& r) { r.dehaze = 1; }},
    {"highlight", [](RegionalAdjustments& r) { r.highlight = 1; }},
    {"shadow", [](RegionalAdjustments& r) { r.shadow = 1; }},
    {"midtone", [](RegionalAdjustments& r) { r.midtone = 1; }},
    {"white", [](RegionalAdjustments& r) { r.white = 1; }},
    {"black", [](RegionalAdjustments& r) { r.black = 1; }},
    {"saturation", [](RegionalAdjustments& r) { r.saturation = 1; }},
    {"vibrance", [](RegionalAdjustments& r) { r.vibrance = 1; }},
    {"color_hue", [](RegionalAdjustments& r) { r.color_hue = 1; }},
    {"color_opacity", [](RegionalAdjustments& r) { r.color_opacity = 1; }},
    {"sharpen", [](RegionalAdjustments& r) { r.sharpen = 1; }},
    {"denoise", [](RegionalAdjustments& r) { r.denoise = 1; }},
    {"defringe", [](RegionalAdjustments& r) { r.defringe = 1; }},
};

}  // namespace

TEST(RegionalAdjustments, EveryValueTakesPartInComparisonAndCopy) {
    // Two default objects must be equal first, otherwise the differences found below would prove
    // nothing.
    EXPECT_FALSE(RegionalAdjustments() != RegionalAdjustments());
    for (const Field& field : kFields) {
        SCOPED_TRACE(field.name);
        RegionalAdjustments base, changed;
        field.change(changed);
        EXPECT_TRUE(base != changed);
        EXPECT_TRUE(changed != base);
        // Covers assignment; the temporary two lines further down covers the copy constructor.
        base = changed;
        EXPECT_FALSE(base != changed);
        EXPECT_FALSE(RegionalAdjustments(changed) != changed);
    }
}

TEST(RegionalAdjustments, NanExposureDiffers) {
    RegionalAdjustments a, b;
    // NaN is unequal even to itself, so two objects that match in everything else still count as
    // different.
    a.exposure = b.exposure = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(a != b);
}

TEST(RegionalAdjustments, CopyWaitsForTheTargetsLock) {
    RegionalAdjustments target, source;
    source.exposure = 1.5f;
    std::atomic<bool> copied{false};
    target.Lock();
    // The assignment needs its own thread, since this one holds the target's lock. The flag is set
    // after the assignment and so tells that the copy is complete.
    std::thread writer([&] {
        target = source;
        copied = true;
    });
    // Gives the writer time to reach the lock. If it starts later than that, the checks still
    // hold, so a slow machine cannot fail the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(copied.load());  // the holder of the lock sees no change
    EXPECT_EQ(target.exposure, 0.0f);
    // Must come before join, which would otherwise wait forever for a writer that waits for the
    // lock.
    target.Unlock();
    writer.join();
    EXPECT_TRUE(copied.load());
    EXPECT_EQ(target.exposure, 1.5f);
}
