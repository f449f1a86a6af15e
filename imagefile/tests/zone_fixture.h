// Tests that depend on the machine's time zone run in one with daylight saving:
// Europe/Berlin, UTC+1 in winter and UTC+2 in summer.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <string>

#include "platform/base/file_time.h"

class BerlinTimeZone : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = getenv("TZ");
        hadZone_ = old != nullptr;
        if (hadZone_) oldZone_ = old;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override {
        if (hadZone_) setenv("TZ", oldZone_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool hadZone_ = false;
    std::string oldZone_;
};

// The file time of a UTC date and time.
inline uint64_t UtcFileTime(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    st.wMilliseconds = static_cast<WORD>(ms);
    uint64_t ft = 0;
    EXPECT_TRUE(platform::SystemTimeToFileTime(st, ft));
    return ft;
}
