/*
 * Finds when a picture was taken and converts between the texts, local time, UTC and zone of that
 * moment. GetCaptureTime tries the metadata sources in turn and ends with the file's last write
 * time. The texts go through ParseCaptureTime, which reads digit groups from left to right, then a
 * zone, and computes UTC last. A utc of 0 marks a record without a time, so the parsers reset the
 * record when they fail and refuse a result of 0. Zones are minutes ahead of UTC.
 */
#include "imagefile/capture_time.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "imagefile/image_file.h"
#include "platform/base/file_time.h"
#include "utils/text_functions.h"

namespace ImageFile {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads digit groups of a fixed width, skipping whatever is not a digit before each.
class DigitReader {
public:
    explicit DigitReader(const char* text) : pos_(text) {}

    // True with the value when the next group has exactly `width` digits; the
    // position moves only on success. `stopAtSign`: a "+" or "-" before the group
    // ends the search, as it starts the zone.
    bool ReadGroup(int width, int& value, bool stopAtSign = false) {
        // Works on a copy of the position, so a failed group leaves the reader where it was and
        // the zone search can start from there.
        const char* p = pos_;
        while (*p != 0 && !IsDigit(*p)) {
            if (stopAtSign && (*p == '+' || *p == '-')) return false;
            ++p;
        }
        int v = 0;
        // Takes no more than the width, so groups need no separator: "20240131" reads as 2024, 01
        // and 31. The closing zero is not a digit and ends a short group.
        for (int i = 0; i < width; ++i, ++p) {
            if (!IsDigit(*p)) return false;
            v = v * 10 + (*p - '0');
        }
        value = v;
        pos_ = p;
        return true;
    }

    // A "." directly followed by digits: milliseconds from at most nine digits,
    // rounded to nearest with ties to even, at most 999.
    bool ReadFraction(int& milliseconds) {
        if (pos_[0] != '.' || !IsDigit(pos_[1])) return false;
        const char* p = pos_ + 1;
        uint64_t digits = 0;
        uint64_t scale = 1;
        for (int n = 0; n < 9 && IsDigit(*p); ++n, ++p) {
            digits = digits * 10 + static_cast<uint64_t>(*p - '0');
            scale *= 10;
        }
        while (IsDigit(*p)) ++p;  // digits beyond the ninth carry nothing
        // milliseconds = digits * 1000 / scale, rounded half to even.
        const uint64_t num = digits * 1000;
        // For ".0625" the quotient is 62 with exactly half left over, and 62 is even, so it stays;
        // ".0635" gives 63 and a half and goes up to 64.
        uint64_t q = num / scale;
        const uint64_t r2 = (num % scale) * 2;
        if (r2 > scale || (r2 == scale && (q & 1) != 0)) ++q;
        // ".9996" rounds to 1000, which would need a carry into the seconds; it is held at 999
        // instead.
        milliseconds = static_cast<int>(q > 999 ? 999 : q);
        pos_ = p;
        return true;
    }

    const char* Position() const { return pos_; }

private:
    const char* pos_;
};

// The zone of "+hh[mm]" / "-hh[mm]" in the text: the first "+", else the first "-",
// directly followed by a digit.
bool ReadZone(const char* rest, int& zone) {
    const char* sign = std::strchr(rest, '+');
    if (sign == nullptr) sign = std::strchr(rest, '-');
    if (sign == nullptr || !IsDigit(sign[1])) return false;
    DigitReader reader(sign + 1);
    int hours = 0, minutes = 0;
    if (!reader.ReadGroup(2, hours)) return false;
    // Minutes are optional: "+05" gives 300 and "+0530" gives 330.
    if (!reader.ReadGroup(2, minutes)) minutes = 0;
    const int factor = *sign == '-' ? -1 : 1;
    const int signedHours = factor * hours;
    // The sign covers hours and minutes together, so "-05:30" is -330. The value is stored before
    // the range check below, so callers may use it only when the result is true.
    zone = factor * (hours * 60 + minutes);
    return signedHours >= -12 && signedHours <= 14 && minutes <= 59 && zone >= kMinZoneMinutes &&
           zone <= kMaxZoneMinutes;
}

// UTC of the record's local time: by its zone, else by the machine's zone rules.
bool ComputeUtc(METADATA_CAPTIME& capTime) {
    uint64_t local = 0;
    if (!platform::SystemTimeToFileTime(capTime.local, local)) return false;
    // Completes the day of week.
    platform::FileTimeToSystemTime(local, capTime.local);
    return CaptureLocalToUtc(local, capTime.hasZone, capTime.zone, capTime.utc);
}

// A missing text becomes an empty one, which ParseCaptureTimeParts takes as no date.
std::string NarrowText(const std::wstring* text) {
    std::string narrow;
    if (text != nullptr) WideToOem(text->c_str(), narrow);
    return narrow;
}

// Returns a pointer into the map rather than a copy, null when the key is absent; it holds as long
// as the map is unchanged.
template <typename Map, typename Key>
const std::wstring* Find(const Map& map, const Key& key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

bool ParseTagParts(METADATA_CAPTIME& capTime, const METADATA_DISPLAY_MAPS& maps,
                   unsigned short dateTag, unsigned short subSecTag, unsigned short offsetTag) {
    const std::string dateTime = NarrowText(Find(maps.tags, dateTag));
    const std::string subSec = NarrowText(Find(maps.tags, subSecTag));
    const std::string offset = NarrowText(Find(maps.tags, offsetTag));
    return ParseCaptureTimeParts(capTime, dateTime.c_str(), subSec.c_str(), offset.c_str());
}

}  // namespace

// The zone value counts only when both records have one. The day of week counts too, so a record
// filled in by hand needs it completed, as ComputeUtc does.
bool operator==(const METADATA_CAPTIME& a, const METADATA_CAPTIME& b) {
    const SYSTEMTIME& x = a.local;
    const SYSTEMTIME& y = b.local;
    return x.wYear == y.wYear && x.wMonth == y.wMonth && x.wDayOfWeek == y.wDayOfWeek && x.wDay == y.wDay &&
           x.wHour == y.wHour && x.wMinute == y.wMinute && x.wSecond == y.wSecond &&
           x.wMilliseconds == y.wMilliseconds && a.hasZone == b.hasZone && (!a.hasZone || a.zone == b.zone) &&
           a.utc == b.utc;
}

bool AddMinutesToFileTime(uint64_t fileTime, int64_t minutes, uint64_t& result) {
    int64_t ticks = 0, sum = 0;
    // The builtins report overflow instead of wrapping, and the result is written only on success.
    // A time of 0 moved by -60 minutes gives a negative sum and is refused.
    if (fileTime > kMaxCaptureFileTime ||
        __builtin_mul_overflow(minutes, static_cast<int64_t>(platform::kFileTimeTicksPerMinute), &ticks) ||
        __builtin_add_overflow(static_cast<int64_t>(fileTime), ticks, &sum) || sum < 0 ||
        static_cast<uint64_t>(sum) > kMaxCaptureFileTime)
        return false;
    result = static_cast<uint64_t>(sum);
    return true;
}

bool CaptureLocalToUtc(uint64_t local, bool hasZone, int zone, uint64_t& utc) {
    uint64_t result = 0;
    if (hasZone) {
        // Local time is ahead of UTC by the zone, so the zone is subtracted: 12:00 at +330 is
        // 06:30 UTC.
        if (!AddMinutesToFileTime(local, -static_cast<int64_t>(zone), result)) return false;
    } else if (local > kMaxCaptureFileTime || !platform::LocalToUtcFileTime(local, result) ||
               result > kMaxCaptureFileTime) {
        return false;
    }
    // An utc of 0 would be taken for a record without a time.
    if (result == 0) return false;
    utc = result;
    return true;
}

bool CaptureUtcToLocal(uint64_t utc, bool hasZone, int zone, uint64_t& local) {
    if (hasZone) return AddMinutesToFileTime(utc, zone, local);
    uint64_t result = 0;
    if (utc > kMaxCaptureFileTime || !platform::UtcToLocalFileTime(utc, result) ||
        result > kMaxCaptureFileTime)
        return false;
    local = result;
    return true;
}

bool ParseCaptureTime(METADATA_CAPTIME& capTime, const char* text) {
    capTime = METADATA_CAPTIME{};
    if (text == nullptr) return false;
    DigitReader reader(text);
    int year = 0, month = 0, day = 0;
    // Year, month and day are all required; the separators between them do not matter.
    if (!reader.ReadGroup(4, year) || !reader.ReadGroup(2, month) || !reader.ReadGroup(2, day))
        return false;
    capTime.local.wYear = static_cast<WORD>(year);
    capTime.local.wMonth = static_cast<WORD>(month);
    capTime.local.wDay = static_cast<WORD>(day);
    // A time group is never looked for behind a sign: "12:30-05:00" has no seconds,
    // and its "-05:00" is the zone.
    int hour = 0, minute = 0, second = 0, milliseconds = 0;
    // The time groups are nested because each needs the one before it. Whatever is missing stays
    // zero, so a bare date means midnight.
    if (reader.ReadGroup(2, hour, true)) {
        capTime.local.wHour = static_cast<WORD>(hour);
        if (reader.ReadGroup(2, minute, true)) {
            capTime.local.wMinute = static_cast<WORD>(minute);
            if (reader.ReadGroup(2, second, true)) {
                capTime.local.wSecond = static_cast<WORD>(second);
                if (reader.ReadFraction(milliseconds))
                    capTime.local.wMilliseconds = static_cast<WORD>(milliseconds);
            }
        }
    }
    int zone = 0;
    // The search starts behind the last group read, so the dashes of "2024-01-31" are not taken
    // for a zone. In "12:30-05:00" the seconds are refused at the sign, and the rest gives -300.
    if (ReadZone(reader.Position(), zone)) {
        capTime.hasZone = true;
        capTime.zone = zone;
    }
    if (!ComputeUtc(capTime)) {
        capTime = METADATA_CAPTIME{};
        return false;
    }
    return true;
}

bool ParseCaptureTimeParts(METADATA_CAPTIME& capTime, const char* dateTime, const char* subSec,
                           const char* offset) {
    // Without a date the sub-seconds and the offset mean nothing, so they are not looked at.
    if (dateTime == nullptr || *dateTime == 0) {
        capTime = METADATA_CAPTIME{};
        return false;
    }
    std::string text = dateTime;
    // The fraction has to follow the seconds directly, as ReadFraction looks for its dot at the
    // current position. "2024:01:31 12:30:15" with "25" and "+01:00" gives 250 milliseconds and a
    // zone of 60.
    if (subSec != nullptr && *subSec != 0) text.append(".").append(subSec);
    if (offset != nullptr) text += offset;
    return ParseCaptureTime(capTime, text.c_str());
}

bool CaptureTimeFromFileTime(METADATA_CAPTIME& capTime, uint64_t utcFileTime) {
    capTime = METADATA_CAPTIME{};
    // A file time of 0 is no time at all; it would read as a capture in 1601.
    if (utcFileTime == 0) return false;
    int zone = 0;
    uint64_t local = 0;
    // The machine's offset at that moment is stored as an explicit zone, so local time, zone and
    // UTC agree within the record.
    if (utcFileTime > kMaxCaptureFileTime || !platform::ZoneOffsetAt(utcFileTime, zone) ||
        !CaptureUtcToLocal(utcFileTime, true, zone, local) ||
        !platform::FileTimeToSystemTime(local, capTime.local)) {
        capTime = METADATA_CAPTIME{};
        return false;
    }
    capTime.utc = utcFileTime;
    capTime.hasZone = true;
    capTime.zone = zone;
    return true;
}

// The first source that parses wins, so the order of the attempts is the order of preference. Each
// attempt resets the record, so a failed one leaves nothing behind for the next.
bool GetCaptureTime(METADATA_CAPTIME& capTime, const IMAGE_FILE_DATA& record) {
    const METADATA_DISPLAY_MAPS& maps = record.displayTexts;
    if (ParseTagParts(capTime, maps, 36867, 37521, 36881)) return true;
    const std::string xmpDate = NarrowText(Find(maps.xmp, std::string("XMP-photoshop:DateCreated")));
    if (ParseCaptureTime(capTime, xmpDate.c_str())) return true;
    const std::string iptcDate = NarrowText(Find(maps.iptc, std::string("Date Created")));
    if (iptcDate.size() == 8) {
        std::string text = iptcDate;
        const std::string iptcTime = NarrowText(Find(maps.iptc, std::string("Time Created")));
        // "20240131" and "123015+0100" give 12:30:15 with a zone of 60. A time of five characters
        // or fewer is left out, which leaves midnight.
        if (iptcTime.size() > 5) text.append(" ").append(iptcTime);
        if (ParseCaptureTime(capTime, text.c_str())) return true;
    }
    if (ParseTagParts(capTime, maps, 36868, 37522, 36882)) return true;
    if (ParseTagParts(capTime, maps, 306, 37520, 36880)) return true;
    return CaptureTimeFromFileTime(capTime, platform::FileTimeToUInt64(record.lastWriteTime));
}

int GetDefaultTimeZone(const METADATA_CAPTIME& capTime) {
    if (capTime.hasZone) return capTime.zone;
    // The machine's offset can change over the year, so it is taken at the capture, or at the
    // present moment when the record has no time.
    const uint64_t moment = capTime.utc != 0 ? capTime.utc
                                             : (static_cast<uint64_t>(std::time(nullptr)) +
                                                platform::kFileTimeEpochSeconds) *
                                                   platform::kFileTimeTicksPerSecond;
    int zone = 0;
    return platform::ZoneOffsetAt(moment, zone) ? zone : 0;
}

void FormatTimeZone(std::string& text, int zoneMinutes) {
    if (zoneMinutes < kMinZoneMinutes) zoneMinutes = kMinZoneMinutes;
    if (zoneMinutes > kMaxZoneMinutes) zoneMinutes = kMaxZoneMinutes;
    // The sign is printed apart from the hours, since -30 / 60 is 0 and would lose it: -30 gives
    // "-00:30".
    const int magnitude = std::abs(zoneMinutes);
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%c%.2d:%.2d", zoneMinutes < 0 ? '-' : '+',
                  magnitude / 60, magnitude % 60);
    text = buffer;
}

void FormatCaptureTime(std::string& text, const METADATA_CAPTIME& capTime) {
    text.clear();
    if (capTime.utc == 0) return;
    const SYSTEMTIME& t = capTime.local;
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%d-%.2d-%.2d %.2d:%.2d:%.2d", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    text = buffer;
    // Padding to three digits keeps the value: 50 milliseconds print as ".050", which ReadFraction
    // reads back as 50.
    if (t.wMilliseconds != 0) {
        std::snprintf(buffer, sizeof(buffer), ".%.3d", t.wMilliseconds);
        text += buffer;
    }
    if (capTime.hasZone) {
        std::string zone;
        FormatTimeZone(zone, capTime.zone);
        text += zone;
    }
}

}  // namespace ImageFile
