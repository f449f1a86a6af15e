// The capture date and time of a photo: parsing from EXIF, IPTC and XMP texts,
// derivation from the file time, and the display form.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/file_time.h"
#include "platform/base/win_types.h"

namespace ImageFile {

struct IMAGE_FILE_DATA;

struct METADATA_CAPTIME {
    SYSTEMTIME local;  // wall-clock time where the photo was taken
    bool hasZone;      // the offset from UTC is known
    int zone;          // minutes east of UTC
    uint64_t utc;      // file time of the same moment; 0 = no capture time
};

// The same capture time: the same local date and time, the same moment, and, where
// there is one, the same zone (a zone-less time's zone field holds nothing).
bool operator==(const METADATA_CAPTIME& a, const METADATA_CAPTIME& b);
inline bool operator!=(const METADATA_CAPTIME& a, const METADATA_CAPTIME& b) { return !(a == b); }

// Zone limits in minutes east of UTC (UTC-12:00 .. UTC+14:00).
constexpr int kMinZoneMinutes = -720;
constexpr int kMaxZoneMinutes = 840;

// The last moment a capture time can hold, 30827-12-31 23:59:59.9999999, as a file time.
constexpr uint64_t kMaxCaptureFileTime =
    static_cast<uint64_t>(platform::detail::DaysFromCivil(30828, 1, 1) * 86400 +
                          platform::kFileTimeEpochSeconds) *
        platform::kFileTimeTicksPerSecond -
    1;

// fileTime moved by `minutes`; false when the result leaves 0..kMaxCaptureFileTime
// (so no shift can overflow, however large).
bool AddMinutesToFileTime(uint64_t fileTime, int64_t minutes, uint64_t& result);

// The UTC moment of a local file time: by `zone` (minutes east) when hasZone, else by
// the machine's zone rules on that date. False when it falls outside the range above
// or on 0, which means no capture time.
bool CaptureLocalToUtc(uint64_t local, bool hasZone, int zone, uint64_t& utc);
// The inverse: the local wall-clock file time of a UTC moment.
bool CaptureUtcToLocal(uint64_t utc, bool hasZone, int zone, uint64_t& local);

// Reads "YYYY?MM?DD[?hh[?mm[?ss[.fraction]]]][±hh[mm]]" in any separator style
// (EXIF, compact IPTC, ISO). False for a missing or impossible date.
bool ParseCaptureTime(METADATA_CAPTIME& capTime, const char* text);

// The date-time text, then "." and the sub-second text, then the offset text;
// null or empty parts are left out. False when the date-time text is empty.
bool ParseCaptureTimeParts(METADATA_CAPTIME& capTime, const char* dateTime, const char* subSec,
                           const char* offset);

// The moment of a UTC file time, in the machine's zone as it was at that moment.
bool CaptureTimeFromFileTime(METADATA_CAPTIME& capTime, uint64_t utcFileTime);

// From the record's display texts (EXIF original, XMP, IPTC, EXIF digitized, EXIF
// DateTime, in this order), else from its last-write time.
bool GetCaptureTime(METADATA_CAPTIME& capTime, const IMAGE_FILE_DATA& record);

// The zone to propose for a capture time (minutes east): its own when it has one, else
// the machine's offset in force at its moment (daylight saving included), or now when
// there is no capture time.
int GetDefaultTimeZone(const METADATA_CAPTIME& capTime);

// "+hh:mm" / "-hh:mm", the zone clamped to -720..840.
void FormatTimeZone(std::string& text, int zoneMinutes);

// "YYYY-MM-DD hh:mm:ss[.mmm][±hh:mm]"; empty when there is no capture time.
void FormatCaptureTime(std::string& text, const METADATA_CAPTIME& capTime);

}  // namespace ImageFile
