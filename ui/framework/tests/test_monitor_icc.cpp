// Monitor profiles come from the desktop (X11 root-window properties): whatever they
// hold, a monitor without a usable RGB profile falls back to built-in sRGB and the
// global colours.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstdint>
#include <vector>

#include "imageprocess/builtin_profiles.h"
#include "platform/window/monitors.h"
#include "ui/framework/monitor_profile.h"

namespace {

namespace cp = ImageProcess::ColorProfile;

// Makes a well-formed profile of the wrong kind: it opens without trouble but describes grey and
// not RGB, so it has to be turned down for its colour space and not for damage.
std::vector<uint8_t> GreyProfile() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    // The profile holds its own copy of the curve, so this one can be freed before the profile is
    // saved.
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    // With no buffer the call reports just the size needed; the second call fills the vector made
    // to that size.
    cmsSaveProfileToMem(grey, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(grey, bytes.data(), &size);
    cmsCloseProfile(grey);
    return bytes;
}

TEST(MonitorIcc, DamagedOrUnusableProfilesFallBackToSrgb) {
    const std::vector<uint8_t>& p3 = cp::GetBuiltinProfileBytes(cp::BUILTIN_PROFILE_DISPLAYP3);
    // Keeps the whole 128-byte ICC header but cuts off in what follows, so a check of the header
    // alone would not notice.
    std::vector<uint8_t> truncated(p3.begin(), p3.begin() + 200);
    std::vector<uint8_t> wrong_size = p3;
    // The size is the header's first field, big-endian, so this top byte makes it at least
    // 0x7F000000, about two billion.
    wrong_size[0] = 0x7F;  // the header claims far more bytes than there are
    std::vector<uint8_t> zeros(p3.size(), 0);
    std::vector<uint8_t> unnamed = p3;
    // Starts behind the 128-byte header. The bound i + 4 keeps the four-byte look-ahead inside the
    // vector.
    for (size_t i = 128; i + 4 < unnamed.size(); ++i)  // every tag signature of "desc" broken
        if (unnamed[i] == 'd' && unnamed[i + 1] == 'e' && unnamed[i + 2] == 's' && unnamed[i + 3] == 'c') unnamed[i] = 'x';
    const struct Case {
        const char* what;
        std::vector<uint8_t> icc;
    } cases[] = {{"three bytes", {9, 9, 9}}, {"truncated", truncated}, {"size past the end", wrong_size},
                 {"zeros", zeros}, {"no description", unnamed}, {"grey", GreyProfile()}};
    for (const Case& c : cases) {
        platform::window::SetSimulatedMonitors({{{0, 0, 800, 600}, {0, 0, 800, 560}, 96, L"odd", c.icc, true}});
        const HMONITOR monitor = EnumDisplayMonitors()[0];
        const LVCTRL::MONITOR_PROFILE_INFO* info = LVCTRL::GetMonitorProfileInfo(monitor, TRUE);
        // Adds the case's name to every failure reported below in this round.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(info->profile_path, L"<sRGB>");
        EXPECT_TRUE(info->profile.IsSameAs(cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_SRGB)));
        // A null transform means that nothing was converted, so the colours have to equal the
        // global table's.
        EXPECT_EQ(info->colors.transform, nullptr);
        EXPECT_EQ(info->colors.data[3].g, GetThemeColorTable().data[3].g);
        // Even the fallback must supply a colour context for drawing.
        EXPECT_NE(info->color_context.Get(), nullptr);
    }
    platform::window::SetSimulatedMonitors({});
}

}  // namespace
