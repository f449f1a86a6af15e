// Conversions between SYSTEMTIME fields, 64-bit file times (100-ns units since
// 1601-01-01) and the local time zone of the machine, with the validation rules
// the system relies on (an impossible date is refused, not normalised).
#pragma once

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/base/win_types.h"

namespace platform {

constexpr uint64_t kFileTimeTicksPerSecond = 10000000ull;
constexpr uint64_t kFileTimeTicksPerMinute = 60 * kFileTimeTicksPerSecond;
constexpr uint64_t kFileTimeTicksPerDay = 1440 * kFileTimeTicksPerMinute;
// Seconds from 1601-01-01 to the Unix epoch 1970-01-01.
constexpr int64_t kFileTimeEpochSeconds = 11644473600ll;

inline uint64_t FileTimeToUInt64(const FILETIME& ft) {
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

inline FILETIME UInt64ToFileTime(uint64_t v) {
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

// A file's time stamp (st_mtim) as a file time; false before 1601.
inline bool TimespecToFileTime(const timespec& ts, uint64_t& ft) {
    const int64_t seconds = static_cast<int64_t>(ts.tv_sec) + kFileTimeEpochSeconds;
    if (seconds < 0) return false;
    ft = static_cast<uint64_t>(seconds) * kFileTimeTicksPerSecond + static_cast<uint64_t>(ts.tv_nsec) / 100;
    return true;
}

// The reverse, for setting a file's time stamp (utimensat).
inline timespec FileTimeToTimespec(uint64_t ft) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(static_cast<int64_t>(ft / kFileTimeTicksPerSecond) - kFileTimeEpochSeconds);
    ts.tv_nsec = static_cast<long>(ft % kFileTimeTicksPerSecond) * 100;
    return ts;
}

namespace detail {

// Days from 1970-01-01 to the given proleptic Gregorian date (may be negative).
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil.
constexpr void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

constexpr bool IsLeapYear(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace detail

constexpr unsigned DaysInMonth(unsigned year, unsigned month) {
    constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && detail::IsLeapYear(year) ? 29 : kDays[month - 1];
}

// A calendar date that exists (years 1601..30827, as file times can hold).
constexpr bool IsValidDate(unsigned year, unsigned month, unsigned day) {
    return year >= 1601 && year <= 30827 && day >= 1 && day <= DaysInMonth(year, month);
}

// Fails for an impossible date or time of day; the day of week is not read.
inline bool SystemTimeToFileTime(const SYSTEMTIME& st, uint64_t& ft) {
    if (!IsValidDate(st.wYear, st.wMonth, st.wDay) || st.wHour > 23 || st.wMinute > 59 ||
        st.wSecond > 59 || st.wMilliseconds > 999)
        return false;
    const int64_t days = detail::DaysFromCivil(st.wYear, st.wMonth, st.wDay);
    const int64_t seconds = (days * 86400 + kFileTimeEpochSeconds) + st.wHour * 3600 +
                            st.wMinute * 60 + st.wSecond;
    ft = static_cast<uint64_t>(seconds) * kFileTimeTicksPerSecond + st.wMilliseconds * 10000ull;
    return true;
}

// Fills every field, the day of week included; fails above the file-time range.
inline bool FileTimeToSystemTime(uint64_t ft, SYSTEMTIME& st) {
    if (ft >= 0x8000000000000000ull) return false;
    const uint64_t totalSeconds = ft / kFileTimeTicksPerSecond;
    const int64_t days = static_cast<int64_t>(totalSeconds / 86400) -
                         kFileTimeEpochSeconds / 86400;
    const unsigned secOfDay = static_cast<unsigned>(totalSeconds % 86400);
    int64_t y = 0;
    unsigned m = 0, d = 0;
    detail::CivilFromDays(days, y, m, d);
    if (y > 30827) return false;
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    // 1970-01-01 was a Thursday (4).
    st.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);
    st.wHour = static_cast<WORD>(secOfDay / 3600);
    st.wMinute = static_cast<WORD>(secOfDay / 60 % 60);
    st.wSecond = static_cast<WORD>(secOfDay % 60);
    st.wMilliseconds = static_cast<WORD>(ft % kFileTimeTicksPerSecond / 10000);
    return true;
}

namespace detail {

// The machine's local calendar fields of a UTC instant, tm_gmtoff included.
inline bool LocalParts(uint64_t utc, tm& parts) {
    const time_t t = static_cast<time_t>(static_cast<int64_t>(utc / kFileTimeTicksPerSecond) -
                                         kFileTimeEpochSeconds);
    return localtime_r(&t, &parts) != nullptr;
}

}  // namespace detail

// Offset of the machine's time zone from UTC, in minutes east, in force at the
// given UTC instant (daylight saving included).
inline bool ZoneOffsetAt(uint64_t utc, int& minutesEast) {
    tm parts{};
    if (!detail::LocalParts(utc, parts)) return false;
    minutesEast = static_cast<int>(parts.tm_gmtoff / 60);
    return true;
}

// The local wall-clock time of a UTC instant.
inline bool UtcToLocalFileTime(uint64_t utc, uint64_t& local) {
    tm parts{};
    if (!detail::LocalParts(utc, parts)) return false;
    const int64_t shifted = static_cast<int64_t>(utc) +
                            static_cast<int64_t>(parts.tm_gmtoff) *
                                static_cast<int64_t>(kFileTimeTicksPerSecond);
    if (shifted < 0) return false;
    local = static_cast<uint64_t>(shifted);
    return true;
}

// The UTC instant of a local wall-clock time, by the zone rules in force on that
// date; a time inside a daylight-saving gap or overlap resolves as the C library does.
inline bool LocalToUtcFileTime(uint64_t local, uint64_t& utc) {
    SYSTEMTIME st{};
    if (!FileTimeToSystemTime(local, st)) return false;
    tm parts{};
    parts.tm_year = st.wYear - 1900;
    parts.tm_mon = st.wMonth - 1;
    parts.tm_mday = st.wDay;
    parts.tm_hour = st.wHour;
    parts.tm_min = st.wMinute;
    parts.tm_sec = st.wSecond;
    parts.tm_isdst = -1;
    errno = 0;
    const time_t t = mktime(&parts);
    if (t == static_cast<time_t>(-1) && errno != 0) return false;
    const int64_t seconds = static_cast<int64_t>(t) + kFileTimeEpochSeconds;
    if (seconds < 0) return false;
    utc = static_cast<uint64_t>(seconds) * kFileTimeTicksPerSecond + local % kFileTimeTicksPerSecond;
    return true;
}

}  // namespace platform
