/*
 * Turns a record's raw metadata into the texts shown to the user. BuildMetadataDisplayTexts
 * empties the maps, fills them from the EXIF directories, the profile, IPTC and GPS, and then gets
 * XMP values either from ExifTool's JSON answer or, under an InProcessDisplayTexts guard, from the
 * tree already read. ApplyExifToolTexts merges that answer and must come last, because the lens
 * name is chosen against the EXIF text and XMP values replace IPTC ones. An empty text means not
 * shown, so such entries are mostly left out of the maps.
 */
#include "imagefile/metadata_texts.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstdio>

#include "imagefile/metadata_item.h"
#include "imagefile/metadata_writer.h"
#include "utils/text_functions.h"

namespace ImageFile {

namespace {

enum : unsigned short {
    TAG_X_RESOLUTION = 282,
    TAG_Y_RESOLUTION = 283,
    TAG_DATE_TIME = 306,
    // TagText treats 40091 to 40095 as one range, so only its two ends are named.
    TAG_XP_TITLE = 40091,
    TAG_XP_SUBJECT = 40095,
    TAG_EXPOSURE_TIME = 33434,
    TAG_F_NUMBER = 33437,
    TAG_FOCAL_LENGTH = 37386,
    TAG_FOCAL_LENGTH_35MM = 41989,
    TAG_EXPOSURE_BIAS = 37380,
    TAG_ISO = 34855,
    TAG_COLOR_SPACE = 40961,
    TAG_GPS_POSITION = 34853,
    TAG_LENS_MODEL = 42036,
    GPS_LATITUDE_REF = 1,
    GPS_LATITUDE = 2,
    GPS_LONGITUDE_REF = 3,
    GPS_LONGITUDE = 4,
    GPS_ALTITUDE_REF = 5,
    GPS_ALTITUDE = 6,
};

// Tags shown as their plain text.
constexpr unsigned short kPlainTags[] = {
    256,   257,   269,   270,   271,   272,   305,   315,   33432, 36867, 36868, 36880,
    36881, 36882, 37385, 37510, 37520, 37521, 37522, 42032, 42033, 42035, 42036, 42037,
};

// Says which entry of the xmp map replaces which entry of the iptc map; the xmp string must match
// the "group:tag" key that AddExifToolGroups builds.
struct IptcFromXmp {
    const char* iptc;
    const char* xmp;
    bool list;  // the XMP text is normalised as a list first
};

constexpr IptcFromXmp kIptcFromXmp[] = {
    {"Object Name", "XMP-dc:Title", false},
    {"Category", "XMP-photoshop:Category", false},
    {"Supplemental Category", "XMP-photoshop:SupplementalCategories", true},
    {"Keywords", "XMP-dc:Subject", true},
    {"Special Instructions", "XMP-photoshop:Instructions", false},
    {"By-line", "XMP-dc:Creator", true},
    {"By-line Title", "XMP-photoshop:AuthorsPosition", true},
    {"City", "XMP-photoshop:City", false},
    {"Sub-location", "XMP-iptcCore:Location", false},
    {"Province/State", "XMP-photoshop:State", false},
    {"Country/Primary Location Code", "XMP-iptcCore:CountryCode", false},
    {"Country/Primary Location Name", "XMP-photoshop:Country", false},
    {"Original Transmission Reference", "XMP-photoshop:TransmissionReference", false},
    {"Headline", "XMP-photoshop:Headline", false},
    {"Credit", "XMP-photoshop:Credit", false},
    {"Source", "XMP-photoshop:Source", false},
    {"Copyright Notice", "XMP-dc:Rights", false},
    {"Caption", "XMP-dc:Description", false},
    {"Writer/Editor", "XMP-photoshop:CaptionWriter", true},
};

// The g1 entry is ExifTool's grouping by specific location, which yields group names such as
// XMP-dc that the table above relies on.
constexpr const char* kQueriedTags[] = {
    "g1", "XMP-dc:all", "XMP-iptcCore:all", "XMP-photoshop:all", "XMP-xmpRights:all", "LensID",
};

template <typename... Args>
std::wstring Format(const char* format, Args... args) {
    // Longer output is cut at 127 bytes. The bytes are read as UTF-8, so formats may contain
    // escaped multi-byte characters.
    char buffer[128];
    std::snprintf(buffer, sizeof(buffer), format, args...);
    std::wstring text;
    Utf8ToWide(buffer, text);
    return text;
}

void RemoveAll(std::wstring& text, const std::wstring& find) {
    // The search resumes where the text was removed, so directly repeated occurrences go as well.
    for (size_t pos = text.find(find); pos != std::wstring::npos; pos = text.find(find, pos))
        text.erase(pos, find.size());
}

// A rational (VT_UI8 unsigned, VT_I8 signed: numerator low, denominator high 32 bits).
bool RationalValue(const PROPVARIANT& value, double& result) {
    if (value.vt == VT_UI8) {
        const uint32_t den = static_cast<uint32_t>(value.uhVal >> 32);
        if (den == 0) return false;
        // For example, low half 1 and high half 250 give 0.004.
        result = static_cast<double>(static_cast<uint32_t>(value.uhVal)) / den;
        return true;
    }
    if (value.vt == VT_I8) {
        const uint64_t bits = static_cast<uint64_t>(value.hVal);
        const int32_t den = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
        if (den == 0) return false;
        // Each half is narrowed to 32 bits before it is read as signed, so the sign of one cannot
        // spill into the other: low 0xFFFFFFFF and high 3 give -1/3.
        result = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(bits))) / den;
        return true;
    }
    return false;
}

// UTF-16LE bytes up to the first zero character; surrogate pairs joined, strays U+FFFD.
std::wstring DecodeUtf16Le(const std::vector<uint8_t>& bytes) {
    std::wstring text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t unit = bytes[i] | (bytes[i + 1] << 8);
        if (unit == 0) break;
        // The bounds test comes first because the second unit of a pair may be cut off at the end;
        // a lone half then becomes U+FFFD below.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const uint32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step of two skips
                // the low half.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
        text += static_cast<wchar_t>(unit);
    }
    return text;
}

std::wstring ExposureTimeText(double seconds) {
    if (seconds >= 1) return Format("%.1f sec", seconds);
    // 64 bits: a hostile 1/4294967295 must not overflow the conversion.
    return Format("1/%lld sec", static_cast<long long>(std::nearbyint(1 / seconds)));
}

std::wstring ExposureBiasText(double ev) {
    const wchar_t sign = ev > 0.01 ? L'+' : L'-';
    std::wstring text = Format("%.2f", std::fabs(ev));
    // Trailing zeros go first and then a bare point: 1.00 becomes "1." and then "1", shown as "+1
    // EV", while -0.50 becomes "-0.5 EV". Zero ends as "0" and gets no sign.
    text.erase(text.find_last_not_of(L'0') + 1);
    if (!text.empty() && text.back() == L'.') text.pop_back();
    if (text != L"0") text.insert(text.begin(), sign);
    return text + L" EV";
}

// The text of one IFD0 or EXIF tag; empty when the tag is not shown.
std::wstring TagText(unsigned short tag, const PROPVARIANT& value) {
    std::wstring text;
    double number = 0;
    switch (tag) {
        case TAG_DATE_TIME:
            PropVariantToText(value, text);
            // Nineteen characters is the length of the full EXIF date and time, whose date parts
            // are joined by colons at positions 4 and 7. A text of another length is shown as
            // read.
            if (text.size() == 19) text[4] = text[7] = L'/';
            return text;
        case TAG_EXPOSURE_TIME:
            // A zero or unreadable time gives an empty text; the test also keeps ExposureTimeText
            // from dividing by zero.
            return RationalValue(value, number) && number > 0 ? ExposureTimeText(number) : text;
        case TAG_F_NUMBER:
            // The two escaped bytes are U+0192 in UTF-8. A whole number still ends in ".0" here,
            // which BuildMetadataDisplayTexts removes, so 8 is finally shown after the slash as
            // "8".
            return RationalValue(value, number) && number > 0 ? Format("\xC6\x92/%.1f", number) : text;
        case TAG_FOCAL_LENGTH:
            return RationalValue(value, number) && number > 0
                       ? Format("%lld mm", static_cast<long long>(std::nearbyint(number)))
                       : text;
        case TAG_FOCAL_LENGTH_35MM:
            return value.vt == VT_UI2 && value.uiVal != 0 ? Format("%d mm", value.uiVal) : text;
        case TAG_EXPOSURE_BIAS:
            // Unlike the tags above, zero and negative values are valid here, so only a missing
            // denominator hides the text.
            return RationalValue(value, number) ? ExposureBiasText(number) : text;
        case TAG_ISO:
            return PropVariantToText(value, text) && !text.empty() ? L"ISO-" + text : text;
        default:
            break;
    }
    if (tag >= TAG_XP_TITLE && tag <= TAG_XP_SUBJECT) {
        // These tags are normally stored as raw UTF-16LE bytes; an odd length or another type
        // falls through to the general conversion.
        if ((value.vt == (VT_VECTOR | VT_UI1) || value.vt == (VT_VECTOR | VT_I1)) &&
            value.caub.size() >= 2 && value.caub.size() % 2 == 0)
            return DecodeUtf16Le(value.caub);
        PropVariantToText(value, text);
        return text;
    }
    // A tag found neither here nor in the switch keeps its empty text and is therefore not shown.
    for (unsigned short plain : kPlainTags) {
        if (plain == tag) {
            PropVariantToText(value, text);
            break;
        }
    }
    return text;
}

void AddTagTexts(METADATA_DISPLAY_MAPS& maps, const METADATA_ITEMS<unsigned short>* list) {
    if (list == nullptr) return;
    for (const auto& [tag, value] : list->items) {
        std::wstring text = TagText(tag, value);
        // EXIF is added after IFD0, so a tag number present in both ends with the EXIF text, but
        // an empty text never erases an earlier one.
        if (!text.empty()) maps.tags[tag] = std::move(text);
    }
}

const PROPVARIANT* FindGps(const METADATA_SET& metadata, unsigned short tag) {
    if (!metadata.gps) return nullptr;
    const auto it = metadata.gps->items.find(tag);
    return it == metadata.gps->items.end() ? nullptr : &it->second;
}

// The first character of a narrow reference text when it is one of `accepted`.
char GpsReference(const PROPVARIANT* value, const char* accepted) {
    if (value == nullptr || value->vt != VT_LPSTR || value->pszVal.empty()) return 0;
    const char c = value->pszVal[0];
    // The string passed as accepted must hold at least two characters, as both are read; 0 means
    // no usable reference.
    return (c == accepted[0] || c == accepted[1]) ? c : 0;
}

// Decimal degrees of a vector of three rationals, unsigned or signed (phones write
// both); false when the value is missing, of another kind, or has no part with a
// denominator, so that no coordinate is shown as a false zero.
bool GpsCoordinate(const PROPVARIANT* value, double& degrees) {
    if (value == nullptr || value->cauh.size() != 3) return false;
    const bool isSigned = value->vt == (VT_VECTOR | VT_I8);
    if (!isSigned && value->vt != (VT_VECTOR | VT_UI8)) return false;
    const double scale[3] = {1, 60, 3600};
    bool any = false;
    degrees = 0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t num = static_cast<uint32_t>(value->cauh[i]);
        const uint32_t den = static_cast<uint32_t>(value->cauh[i] >> 32);
        // A part without a denominator counts as zero: 48/1, 30/1 and 0/0 give 48 + 30/60 = 48.5
        // degrees.
        if (den == 0) continue;
        any = true;
        degrees += (isSigned ? static_cast<double>(static_cast<int32_t>(num)) / static_cast<int32_t>(den)
                             : static_cast<double>(num) / den) /
                   scale[i];
    }
    return any;
}

std::wstring GpsText(const METADATA_SET& metadata) {
    const char latRef = GpsReference(FindGps(metadata, GPS_LATITUDE_REF), "NS");
    const char lonRef = GpsReference(FindGps(metadata, GPS_LONGITUDE_REF), "WE");
    // Both references and both coordinates are required; if one is missing, the altitude is not
    // shown either.
    if (latRef == 0 || lonRef == 0) return std::wstring();
    double degrees[2];
    if (!GpsCoordinate(FindGps(metadata, GPS_LATITUDE), degrees[0]) ||
        !GpsCoordinate(FindGps(metadata, GPS_LONGITUDE), degrees[1]))
        return std::wstring();
    // Degrees, minutes and seconds of the magnitude; a negative value keeps its sign
    // in front rather than being floored into other minutes.
    std::string parts[2];
    for (int i = 0; i < 2; ++i) {
        const double magnitude = std::fabs(degrees[i]);
        const double whole = std::floor(magnitude);
        // 48.5125 gives 48 whole degrees, 30.75 minutes and so 30 whole minutes, and 0.75 * 60 =
        // 45 seconds.
        const double minutes = (magnitude - whole) * 60;
        const double wholeMinutes = std::floor(minutes);
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%s%.0f\xC2\xB0%.0f'%.2f\"", degrees[i] < 0 ? "-" : "",
                      whole, wholeMinutes, (minutes - wholeMinutes) * 60);
        parts[i] = buffer;
    }
    std::wstring text = Format("%s%c, %s%c", parts[0].c_str(), latRef, parts[1].c_str(), lonRef);
    double altitude = 0;
    if (const PROPVARIANT* alt = FindGps(metadata, GPS_ALTITUDE); alt && RationalValue(*alt, altitude)) {
        const PROPVARIANT* ref = FindGps(metadata, GPS_ALTITUDE_REF);
        // Reference 1 is EXIF's mark for an altitude below sea level; a missing reference leaves
        // the sign alone.
        if (ref != nullptr && ref->vt == VT_UI1 && ref->bVal == 1) altitude = -altitude;
        text += Format(" | %.2fm", altitude);
    }
    // Each decimal printed above has exactly two places, so this matches only whole numbers: 45.00
    // seconds become 45.
    RemoveAll(text, L".00");
    return text;
}

void AddIptcTexts(METADATA_DISPLAY_MAPS& maps, const METADATA_ITEMS<std::string>* list) {
    if (list == nullptr) return;
    for (const auto& [name, value] : list->items) {
        std::wstring text;
        // Values that are not wide texts, or vectors with no filled item, count 0 and are skipped.
        if (PropVariantToListText(text, value) < 1) continue;
        TrimMetadataText(text);
        if (!text.empty()) maps.iptc[name] = std::move(text);
    }
}

bool IsBareScalarChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '+' || c == '.';
}

// ExifTool leaves every value that looks like a number or a boolean unquoted, whatever
// the tag holds: a title "2019", a keyword "1984", Marked false, and "1e999", which no
// JSON parser takes as a number. Each bare token but null becomes a string of its
// exact text, so such values are shown as they were answered.
std::string QuoteBareScalars(const std::string& json) {
    std::string quoted;
    quoted.reserve(json.size() + 64);
    bool inString = false;
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            quoted += c;
            // The character after a backslash is copied with it, so an escaped quote does not end
            // the string and text behind it is not mistaken for a bare token.
            if (c == '\\' && i + 1 < json.size()) quoted += json[++i];
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        if (!IsBareScalarChar(c)) {
            quoted += c;
            continue;
        }
        size_t end = i;
        while (end < json.size() && IsBareScalarChar(json[end])) ++end;
        const std::string token = json.substr(i, end - i);
        if (token == "null") quoted += token;
        else quoted.append("\"").append(token).append("\"");
        // The loop's own increment then lands on the first character after the token.
        // {"Title":2019} comes out as {"Title":"2019"}.
        i = end - 1;
    }
    return quoted;
}

// Every string member of every object group of the answer.
void AddExifToolGroups(METADATA_DISPLAY_MAPS& maps, const std::string& json) {
    if (json.empty()) return;
    const std::string quoted = QuoteBareScalars(json);
    rapidjson::Document document;
    // Iterative: a deeply nested answer must not exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(quoted.c_str(), quoted.size());
    // An answer that does not parse adds nothing; the texts taken from the file's own metadata
    // stay.
    if (document.HasParseError() || !document.IsObject()) return;
    for (const auto& group : document.GetObject()) {
        // Top-level members that are plain values rather than groups are passed over.
        if (!group.value.IsObject()) continue;
        const std::string groupName = group.name.GetString();
        for (const auto& tag : group.value.GetObject()) {
            if (!tag.value.IsString()) continue;
            std::wstring text;
            Utf8ToWide(std::string(tag.value.GetString(), tag.value.GetStringLength()), text);
            const std::string tagName = tag.name.GetString();
            // Composite values get a map of their own and are not trimmed below; DeriveLensName
            // cleans the lens entry itself.
            if (groupName == "Composite") maps.composite[tagName] = std::move(text);
            else maps.xmp[groupName + ":" + tagName] = std::move(text);
        }
    }
    // Goes over the whole map, including a date that AddXmpCaptureDate stored earlier. Erasing
    // returns the next iterator, so the loop does not advance a second time.
    for (auto it = maps.xmp.begin(); it != maps.xmp.end();) {
        TrimMetadataText(it->second);
        it = it->second.empty() ? maps.xmp.erase(it) : std::next(it);
    }
}

bool MentionsUnknown(const std::wstring& text) {
    return text.size() > 6 && text.find(L"Unknown") != std::wstring::npos;
}

// LensID, tidied, or LensModel when that is longer.
void DeriveLensName(METADATA_DISPLAY_MAPS& maps) {
    std::wstring lens;
    if (const auto it = maps.composite.find("LensID"); it != maps.composite.end()) {
        // LensID is taken out of the map first and put back at the end only if some text remains,
        // so an unusable name leaves no entry.
        lens = std::move(it->second);
        maps.composite.erase(it);
    }
    if (MentionsUnknown(lens)) {
        lens.clear();
    } else {
        // When there is no bracket, find gives npos and substr keeps the whole text.
        lens = lens.substr(0, lens.find(L'('));
        // ExifTool joins candidate lenses with " or "; only the first is kept, so "Lens A or Lens
        // B" becomes "Lens A".
        if (lens.size() > 3) lens = lens.substr(0, lens.find(L" or "));
    }
    if (const auto model = maps.tags.find(TAG_LENS_MODEL); model != maps.tags.end()) {
        // An unknown model is removed from the shown tags too. Otherwise the model wins only when
        // strictly longer; on equal length the LensID text stays.
        if (MentionsUnknown(model->second)) maps.tags.erase(model);
        else if (lens.size() < model->second.size()) lens = model->second;
    }
    // Strips dashes used as filler: for a text of dashes alone npos erases everything, and the
    // next line then works on an empty string.
    lens.erase(0, lens.find_first_not_of(L'-'));
    lens.erase(lens.find_last_not_of(L'-') + 1);
    // Shortens apertures and focal lengths, for example "f/4.0-5.6" to "f/4-5.6".
    RemoveAll(lens, L".0");
    TrimMetadataText(lens);
    if (!lens.empty()) maps.composite["LensID"] = lens;
}

// XMP values replace their IPTC counterparts.
void OverrideIptcWithXmp(METADATA_DISPLAY_MAPS& maps) {
    for (const IptcFromXmp& pair : kIptcFromXmp) {
        const auto it = maps.xmp.find(pair.xmp);
        if (it == maps.xmp.end()) continue;
        // Normalises the xmp entry in place, so both maps show the same list: "a;b" becomes "a, b"
        // in each.
        if (pair.list) NormalizeListText(it->second);
        // An XMP entry that normalises to nothing leaves the IPTC text standing.
        if (!it->second.empty()) maps.iptc[pair.iptc] = it->second;
    }
}

// Per thread, so a guard on one thread does not change how texts are built on another.
thread_local bool t_inProcessOnly = false;

// The XMP creation date as read in-process, under the name ExifTool answers it with.
void AddXmpCaptureDate(METADATA_DISPLAY_MAPS& maps, const METADATA_XMP_ITEM* root) {
    if (!root) return;
    for (const METADATA_XMP_ITEM& item : root->children) {
        // Only direct children of the root with a wide text are considered; the leading slash is
        // part of the stored name.
        if (item.kind != XMP_ITEM_VALUE || item.name != L"/photoshop:DateCreated" || item.value.vt != VT_LPWSTR)
            continue;
        std::wstring text = item.value.pwszVal;
        TrimMetadataText(text);
        if (!text.empty()) maps.xmp["XMP-photoshop:DateCreated"] = std::move(text);
    }
}

}  // namespace

// The earlier state is remembered and restored, so guards can be nested. A guard must be destroyed
// on the thread that created it, since the flag belongs to that thread.
InProcessDisplayTexts::InProcessDisplayTexts() : previous_(t_inProcessOnly) { t_inProcessOnly = true; }
InProcessDisplayTexts::~InProcessDisplayTexts() { t_inProcessOnly = previous_; }

// Returns how many items were taken: 1 for a single text even if it is empty, the number of filled
// entries for a vector, and 0 for other types. The entries "a", "" and "b" give "a, b" and 2.
int PropVariantToListText(std::wstring& text, const PROPVARIANT& value) {
    text.clear();
    // A single text is passed on as it is; only vectors go through NormalizeListText.
    if (value.vt == VT_LPWSTR || value.vt == VT_BSTR) {
        text = value.pwszVal;
        return 1;
    }
    if (value.vt != (VT_VECTOR | VT_LPWSTR)) return 0;
    int count = 0;
    for (const std::wstring& item : value.calpwstr) {
        if (item.empty()) continue;
        if (count++ > 0) text += L',';
        text += item;
    }
    NormalizeListText(text);
    return count;
}

double GpsRationalsToDegrees(const PROPVARIANT& value) {
    double degrees = 0;
    // A missing coordinate also gives 0, so the caller cannot tell it from a real zero.
    return GpsCoordinate(&value, degrees) ? degrees : 0;
}

// Expects the tags and iptc maps to be filled already. An empty json is allowed: the lens name can
// still come from LensModel, and XMP entries already in the map are still applied.
void ApplyExifToolTexts(METADATA_DISPLAY_MAPS& maps, const std::string& json) {
    AddExifToolGroups(maps, json);
    DeriveLensName(maps);
    OverrideIptcWithXmp(maps);
}

int IMAGE_FILE_DATA::BuildMetadataDisplayTexts(IMAGE_FILE_DATA& record) {
    METADATA_DISPLAY_MAPS& maps = record.displayTexts;
    maps.Clear();
    try {
        // Dots per centimetre times 2.54 gives dots per inch: 118.11 becomes 300.0.
        const double dpi = record.resolutionUnit == RESOLUTION_UNIT_CM ? record.resolution * 2.54
                                                                         : record.resolution;
        // TagText gives no text for these two tags, so the lists added next cannot overwrite the
        // figure.
        maps.tags[TAG_X_RESOLUTION] = maps.tags[TAG_Y_RESOLUTION] = Format("%.1f dpi", dpi);
        AddTagTexts(maps, record.metadata.ifd0.get());
        AddTagTexts(maps, record.metadata.exif.get());
        if (const auto it = maps.tags.find(TAG_F_NUMBER); it != maps.tags.end())
            RemoveAll(it->second, L".0");
        if (record.colorProfile.IsValid()) {
            std::wstring name;
            AnsiToWide(record.colorProfile.Name(), name);
            // The profile's name is the only source for this entry, because TagText shows nothing
            // for the ColorSpace tag itself.
            if (!name.empty()) maps.tags[TAG_COLOR_SPACE] = name;
        }
        AddIptcTexts(maps, record.metadata.iptc.get());
        std::wstring gps = GpsText(record.metadata);
        if (!gps.empty()) maps.tags[TAG_GPS_POSITION] = std::move(gps);
        std::string json;
        // Under the guard ExifTool is not queried and json stays empty. A record without a path
        // skips the query as well, and after a failed query any partial answer is discarded.
        if (t_inProcessOnly) AddXmpCaptureDate(maps, record.metadata.xmp.get());
        else if (!record.path.empty() &&
                 !QueryTagsJson(record.path.c_str(), kQueriedTags, static_cast<int>(std::size(kQueriedTags)), json))
            json.clear();
        ApplyExifToolTexts(maps, json);
    } catch (...) {
        // The maps keep what was stored before the failure.
    }
    // The sum covers all four maps, including the two resolution entries that are set for every
    // record.
    return static_cast<int>(maps.tags.size() + maps.iptc.size() + maps.xmp.size() +
                            maps.composite.size());
}

}  // namespace ImageFile
