/*
 * Carries a set of metadata changes to and from XML and works out what a capture-time change does
 * to a date. The set functions walk the slots by index, take the element name at the same index,
 * and leave the content to each item's own ToXml and FromXml. Inactive items are not written, and
 * reading resets a slot before filling it, so a missing element comes back as no change. A
 * capture-time change is range-checked when read and later applied to a copy, so a failing step
 * leaves the caller's time as it was.
 */
#include "imagefile/metadata_edit.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/file_time.h"
#include "utils/text_functions.h"
#include "utils/xml_file.h"

namespace ImageFile {

// Indexed by METADATA_MODIFY_INDEX, so the order must follow that enum. Writing and reading share
// these names: a renamed entry would no longer be found in XML written before.
const char* const kMetadataModifyItemNames[MODIFY_ITEM_COUNT] = {
    "capTime",      "creators",   "copyright",  "title",        "headline", "description",
    "imageCountry", "imageState", "imageCity",  "imageLocation", "keywords", "comment",
};

namespace {

constexpr int kMaxShiftMinutes = 1440;
constexpr int kSecondsPerDay = 86400;

// Leading decimal integer of the element's text (as atol); 0 without text.
long long ElementNumber(const TiXmlElement* element) {
    // Text that does not start with a number also gives 0, and strtoll stops at the limits of long
    // long on overflow, so the callers' range checks still see a huge number as huge.
    std::string text;
    GetElementText(text, element);
    return std::strtoll(text.c_str(), nullptr, 10);
}

// A "YYYY-MM-DD" date whose year lies in 1800..9999 and that exists.
bool ParseXmlDate(const std::string& text, SYSTEMTIME& date) {
    std::vector<std::string> pieces;
    if (SplitStringAtDash(pieces, text.c_str()) != 3) return false;
    long values[3];
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        values[i] = std::strtol(pieces[i].c_str(), &end, 10);
        // Rejects an empty piece and one with trailing characters, such as "05x".
        if (end == pieces[i].c_str() || *end != 0) return false;
    }
    // A negative month or day turns into a huge unsigned number, which no month has.
    if (values[0] < 1800 || values[0] > 9999 ||
        !platform::IsValidDate(static_cast<unsigned>(values[0]), static_cast<unsigned>(values[1]),
                               static_cast<unsigned>(values[2])))
        return false;
    // Written only after every check has passed, so a refused date leaves the output untouched.
    date.wYear = static_cast<WORD>(values[0]);
    date.wMonth = static_cast<WORD>(values[1]);
    date.wDay = static_cast<WORD>(values[2]);
    return true;
}

// The zone brought into -720..840 by whole days: the fewest that reach the range.
int ZoneWithinLimits(int zone) {
    // 64 bits keep the subtractions from overflowing for an extreme int. Adding 1439 rounds the
    // day count up: 900 is 60 over the limit, (60 + 1439) / 1440 = 1 day, giving -540. The allowed
    // range is wider than a day, so the result cannot overshoot its other end.
    int64_t minutes = zone;
    if (minutes < kMinZoneMinutes) minutes += (kMinZoneMinutes - minutes + 1439) / 1440 * 1440;
    else if (minutes > kMaxZoneMinutes) minutes -= (minutes - kMaxZoneMinutes + 1439) / 1440 * 1440;
    return static_cast<int>(minutes);
}

// LinkEndChild hands ownership to the parent, so nothing is freed here.
void LinkTextChild(TiXmlElement* parent, const char* name, const char* text) {
    TiXmlElement* child = new TiXmlElement(name);
    child->LinkEndChild(new TiXmlText(text));
    parent->LinkEndChild(child);
}

}  // namespace

// ---- text edits ----

void MetadataModifyString::Reset() {
    MetadataModifyItem::Reset();
    deleteField = false;
    value->Clear();
}

void MetadataModifyString::Assign(const MetadataModifyItem& other) {
    // The cast comes before anything is copied, so an item of another class does not even change
    // the enabled flag.
    const auto* source = dynamic_cast<const MetadataModifyString*>(&other);
    if (source == nullptr) return;
    MetadataModifyItem::Assign(other);
    deleteField = source->deleteField;
    value->Copy(*source->value);
}

TiXmlElement* MetadataModifyString::ToXml(const char* name) const {
    // The empty element is what FromXml reads back as a removal.
    if (deleteField) return new TiXmlElement(name);
    return NewTextElement(value->GetText(), name);
}

bool MetadataModifyString::FromXml(const TiXmlElement* element) {
    if (element == nullptr) {
        Reset();
        return false;
    }
    std::string utf8;
    GetElementText(utf8, element);
    std::wstring text;
    Utf8ToWide(utf8, text);
    value->SetText(text);
    // Judged on the stored value rather than the raw text, so text that SetText reduces to nothing
    // counts as a removal too.
    deleteField = value->text.empty();
    return true;
}

// ---- capture-time edit ----

void MetadataModifyCapTime::Reset() {
    MetadataModifyItem::Reset();
    change = CapTimeModify();
}

void MetadataModifyCapTime::Assign(const MetadataModifyItem& other) {
    const auto* source = dynamic_cast<const MetadataModifyCapTime*>(&other);
    if (source == nullptr) return;
    MetadataModifyItem::Assign(other);
    change = source->change;
}

TiXmlElement* MetadataModifyCapTime::ToXml(const char* name) const {
    TiXmlElement* element = new TiXmlElement(name);
    char buffer[32];
    if (change.flags & CAPTIME_SET_DATE) {
        // Zero padding gives ten characters for a four-digit year, the only length
        // ReadCapTimeModifyXml accepts as a date.
        std::snprintf(buffer, sizeof(buffer), "%.4d-%.2d-%.2d", change.dateTime.wYear,
                      change.dateTime.wMonth, change.dateTime.wDay);
        LinkTextChild(element, "date", buffer);
    }
    if (change.flags & CAPTIME_CHANGE_TIME) {
        if (change.setTime) {
            // The time of day travels as seconds since midnight: 13:45:30 is 46800 + 2700 + 30 =
            // 49530. Milliseconds are not kept.
            const int seconds = change.dateTime.wHour * 3600 + change.dateTime.wMinute * 60 +
                                change.dateTime.wSecond;
            element->LinkEndChild(NewIntElement(seconds, "time"));
        } else {
            element->LinkEndChild(NewIntElement(change.shift, "timeShift"));
        }
    }
    if (change.flags & CAPTIME_SET_ZONE) element->LinkEndChild(NewIntElement(change.zone, "timeZone"));
    return element;
}

bool MetadataModifyCapTime::FromXml(const TiXmlElement* element) {
    // Success does not enable the item; ReadMetadataModifyItemsXml does that. Failure also clears
    // the enabled flag through Reset.
    if (!ReadCapTimeModifyXml(change, element)) {
        Reset();
        return false;
    }
    return true;
}

bool ReadCapTimeModifyXml(CapTimeModify& change, const TiXmlElement* element) {
    // Cleared first and filled from a local only at the end, so a refusal halfway never leaves
    // part of a change behind. An element without usable children still succeeds, with no flags
    // set.
    change = CapTimeModify();
    if (element == nullptr) return false;
    CapTimeModify read;
    if (const TiXmlElement* date = element->FirstChildElement("date")) {
        std::string text;
        GetElementText(text, date);
        // A date of another length is passed over and the rest is still read, while a
        // ten-character one that does not parse refuses the whole element.
        if (text.size() == 10) {
            if (!ParseXmlDate(text, read.dateTime)) return false;
            read.flags |= CAPTIME_SET_DATE;
        }
    }
    // The presence of "time" alone rules out "timeShift": a negative time changes nothing, yet the
    // shift is still not looked at.
    if (const TiXmlElement* time = element->FirstChildElement("time")) {
        const long long seconds = ElementNumber(time);
        if (seconds >= kSecondsPerDay) return false;
        // 0 is midnight, a time a preset may well set.
        if (seconds >= 0) {
            read.flags |= CAPTIME_CHANGE_TIME;
            read.setTime = true;
            read.dateTime.wHour = static_cast<WORD>(seconds / 3600);
            read.dateTime.wMinute = static_cast<WORD>(seconds % 3600 / 60);
            read.dateTime.wSecond = static_cast<WORD>(seconds % 60);
        }
    } else if (const TiXmlElement* shift = element->FirstChildElement("timeShift")) {
        const long long minutes = ElementNumber(shift);
        // Checked before the cast to int, which could otherwise bring an oversized number back
        // into range.
        if (minutes < -kMaxShiftMinutes || minutes > kMaxShiftMinutes) return false;
        read.flags |= CAPTIME_CHANGE_TIME;
        read.setTime = false;
        read.shift = static_cast<int>(minutes);
    }
    if (const TiXmlElement* zone = element->FirstChildElement("timeZone")) {
        const long long minutes = ElementNumber(zone);
        if (minutes < kMinZoneMinutes || minutes > kMaxZoneMinutes) return false;
        read.flags |= CAPTIME_SET_ZONE;
        read.zone = static_cast<int>(minutes);
    }
    change = read;
    return true;
}

bool ApplyCapTimeModify(METADATA_CAPTIME& capTime, const CapTimeModify& change) {
    if (change.flags == 0) return true;
    METADATA_CAPTIME result = capTime;
    if (change.flags & CAPTIME_SET_DATE) {
        result.local.wYear = change.dateTime.wYear;
        result.local.wMonth = change.dateTime.wMonth;
        result.local.wDayOfWeek = change.dateTime.wDayOfWeek;
        result.local.wDay = change.dateTime.wDay;
    }
    // The shift waits until the date and time are one number, so it carries over midnight and
    // month ends: 23:30 plus 60 minutes becomes 00:30 the next day.
    const bool shiftTime = (change.flags & CAPTIME_CHANGE_TIME) && !change.setTime;
    if ((change.flags & CAPTIME_CHANGE_TIME) && change.setTime) {
        result.local.wHour = change.dateTime.wHour;
        result.local.wMinute = change.dateTime.wMinute;
        result.local.wSecond = change.dateTime.wSecond;
        result.local.wMilliseconds = change.dateTime.wMilliseconds;
    }
    if (change.flags & CAPTIME_SET_ZONE) {
        result.hasZone = true;
        // A change filled in by code has not passed the XML range check, so the zone is wrapped
        // here rather than refused.
        result.zone = ZoneWithinLimits(change.zone);
    }
    uint64_t local = 0;
    if (!platform::SystemTimeToFileTime(result.local, local)) return false;
    // A shift moves the photo's own clock by exactly its minutes: that clock knew
    // nothing of this machine's daylight-saving changes. A shift of any size is
    // refused rather than wrapped when it leaves the range of capture times.
    if (shiftTime && !AddMinutesToFileTime(local, change.shift, local)) return false;
    // Must follow the shift and the zone change, since the moment is derived from both. Setting
    // only a zone therefore keeps the local clock and moves the moment.
    if (!CaptureLocalToUtc(local, result.hasZone, result.zone, result.utc)) return false;
    // Rebuilt from the file time, so that the day of week matches the date.
    if (!platform::FileTimeToSystemTime(local, result.local)) return false;
    capTime = result;
    return true;
}

// ---- the set ----

MetadataModifyItems& CreateMetadataModifyItems(MetadataModifyItems& items) {
    const auto text = [](bool multiLine) {
        return new MetadataModifyString(std::make_unique<MetadataItemString>(multiLine));
    };
    // The slots are overwritten without freeing what they held, so the array must not own items on
    // entry.
    items[MODIFY_CAPTIME] = new MetadataModifyCapTime();
    items[MODIFY_CREATORS] = new MetadataModifyString(std::make_unique<MetadataItemStringList>());
    items[MODIFY_COPYRIGHT] = text(true);
    items[MODIFY_TITLE] = text(false);
    items[MODIFY_HEADLINE] = text(true);
    items[MODIFY_DESCRIPTION] = text(true);
    items[MODIFY_COUNTRY] = text(false);
    items[MODIFY_STATE] = text(false);
    items[MODIFY_CITY] = text(false);
    items[MODIFY_LOCATION] = text(false);
    items[MODIFY_KEYWORDS] = new MetadataModifyString(std::make_unique<MetadataItemKeywords>());
    items[MODIFY_COMMENT] = text(true);
    return items;
}

void DeleteMetadataModifyItems(MetadataModifyItems& items) {
    for (MetadataModifyItem*& item : items) {
        delete item;
        // A cleared slot makes a second call harmless, and the other set functions skip it.
        item = nullptr;
    }
}

MetadataModifyItems& AssignMetadataModifyItems(MetadataModifyItems& target,
                                               const MetadataModifyItems& source) {
    // Contents are copied between existing objects; no pointer changes hands, so each set still
    // frees its own items.
    for (int i = 0; i < MODIFY_ITEM_COUNT; ++i)
        if (target[i] != nullptr && source[i] != nullptr) target[i]->Assign(*source[i]);
    return target;
}

void WriteMetadataModifyItemsXml(const MetadataModifyItems& items, TiXmlNode* node) {
    if (node == nullptr) return;
    for (int i = 0; i < MODIFY_ITEM_COUNT; ++i)
        if (items[i] != nullptr && items[i]->IsActive())
            node->LinkEndChild(items[i]->ToXml(kMetadataModifyItemNames[i]));
}

void ReadMetadataModifyItemsXml(MetadataModifyItems& items, const TiXmlNode* node) {
    for (int i = 0; i < MODIFY_ITEM_COUNT; ++i) {
        if (items[i] == nullptr) continue;
        // Done before the lookup, so a null node or a missing element leaves the slot disabled
        // instead of keeping its earlier edit.
        items[i]->Reset();
        const TiXmlElement* element =
            node != nullptr ? node->FirstChildElement(kMetadataModifyItemNames[i]) : nullptr;
        if (element != nullptr && items[i]->FromXml(element)) items[i]->enabled = true;
    }
}

bool HasActiveTextEdit(const MetadataModifyItems& items) {
    // Starting at MODIFY_CREATORS skips the capture time only because that is slot 0.
    for (int i = MODIFY_CREATORS; i < MODIFY_ITEM_COUNT; ++i)
        if (items[i] != nullptr && items[i]->IsActive()) return true;
    return false;
}

}  // namespace ImageFile
