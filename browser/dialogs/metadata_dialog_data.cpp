/*
 * Turns an image record into the texts of the metadata fields and holds them for the dialog. The
 * field table and the source table are both keyed by field number, which ties a field's title,
 * edit slot and sources together. FillMetadataDlgData looks up the sources, then works out the
 * flash and the capture time separately. The comparison of capture-time changes at the end tells
 * whether two corrections would have the same effect.
 */
#include "browser/dialogs/metadata_dialog_data.h"

#include <cstdlib>
#include <cwchar>
#include <variant>
#include <vector>

#include "ui/controls/dialog_controls.h"

namespace LVCTRL {

using namespace ImageFile;

// The position in the table is the field number used across the dialog, so rows cannot be moved
// without changing the numbers in kSources, the constructor and the pages. A slot of -1 makes a
// field display-only. Rows with a null title need a case in MetadataFieldTitle.
const METADATA_FIELD kMetadataFields[kMetadataFieldCount] = {
    {L"IDS_METADATA_ITEM_CREATOR", MODIFY_CREATORS, false},
    {L"IDS_METADATA_ITEM_COPYRIGHT", MODIFY_COPYRIGHT, true},
    {L"IDS_METADATA_ITEM_CAPTURE_TIME", MODIFY_CAPTIME, false},
    {L"IDS_METADATA_ITEM_MAKE", -1, false},
    {L"IDS_METADATA_ITEM_MODEL", -1, false},
    {L"IDS_METADATA_ITEM_SN", -1, false},
    {L"IDS_METADATA_ITEM_LENS", -1, false},
    {L"IDS_METADATA_ITEM_SOFTWARE", -1, false},
    {L"IDS_METADATA_ITEM_EXPOSURE", -1, false},
    {L"IDS_METADATA_ITEM_APERTURE", -1, false},
    {L"IDS_METADATA_ITEM_ISO", -1, false},
    {L"IDS_METADATA_ITEM_EXP_BIAS", -1, false},
    {L"IDS_METADATA_ITEM_FOCALLENGTH", -1, false},
    {nullptr, -1, false},  // the focal length in 35 mm
    {L"IDS_METADATA_ITEM_FLASH", -1, false},
    {nullptr, -1, false},  // GPS
    {L"IDS_METADATA_ITEM_TITLE", MODIFY_TITLE, false},
    {L"IDS_METADATA_ITEM_HEADLINE", MODIFY_HEADLINE, true},
    {L"IDS_METADATA_ITEM_DESC", MODIFY_DESCRIPTION, true},
    {L"IDS_METADATA_ITEM_COUNTRY", MODIFY_COUNTRY, false},
    {L"IDS_METADATA_ITEM_STATE", MODIFY_STATE, false},
    {L"IDS_METADATA_ITEM_CITY", MODIFY_CITY, false},
    {L"IDS_METADATA_ITEM_SUBLOCATION", MODIFY_LOCATION, false},
    {L"IDS_METADATA_ITEM_KEYWORDS", MODIFY_KEYWORDS, false},
    {L"IDS_METADATA_ITEM_COMMENT", MODIFY_COMMENT, true},
};

namespace {

// One place a value is read from: an EXIF tag number, an IPTC name or a composite name.
using Source = std::variant<unsigned short, const char*>;
struct FieldSources {
    int field;
    bool composite;  // names are composite tags, not IPTC
    // For the creator, if tag 40093 holds "A", tag 315 holds "B" and By-line is absent, the result
    // is "B".
    std::vector<Source> sources;  // later ones replace earlier ones
};

// Fields 2 and 14, the capture time and the flash, are absent because FillMetadataDlgData computes
// them.
const FieldSources kSources[] = {
    {0, false, {static_cast<unsigned short>(40093), static_cast<unsigned short>(315), "By-line"}},
    {1, false, {static_cast<unsigned short>(33432), "Copyright Notice"}},
    {3, false, {static_cast<unsigned short>(271)}},
    {4, false, {static_cast<unsigned short>(272)}},
    {5, false, {static_cast<unsigned short>(42033)}},
    {6, true, {"LensID"}},
    {7, false, {static_cast<unsigned short>(305)}},
    {8, false, {static_cast<unsigned short>(33434)}},
    {9, false, {static_cast<unsigned short>(33437)}},
    {10, false, {static_cast<unsigned short>(34855)}},
    {11, false, {static_cast<unsigned short>(37380)}},
    {12, false, {static_cast<unsigned short>(37386)}},
    {13, false, {static_cast<unsigned short>(41989)}},
    {15, false, {static_cast<unsigned short>(34853)}},
    {16, false, {static_cast<unsigned short>(40091), static_cast<unsigned short>(269), "Object Name"}},
    {17, false, {"Headline"}},
    {18, false, {static_cast<unsigned short>(40095), static_cast<unsigned short>(270), "Caption"}},
    {19, false, {"Country/Primary Location Name"}},
    {20, false, {"Province/State"}},
    {21, false, {"City"}},
    {22, false, {"Sub-location"}},
    {23, false, {static_cast<unsigned short>(40094), "Keywords"}},
    {24, false, {static_cast<unsigned short>(40092), static_cast<unsigned short>(37510)}},
};

// Treats an empty text like a missing one, so an empty later source does not replace a filled
// earlier one. The pointer leads into maps and is good only while the record stays unchanged.
const std::wstring* Find(const METADATA_DISPLAY_MAPS& maps, const Source& source, bool composite) {
    if (const auto* tag = std::get_if<unsigned short>(&source)) {
        auto it = maps.tags.find(*tag);
        return it != maps.tags.end() && !it->second.empty() ? &it->second : nullptr;
    }
    const auto& names = composite ? maps.composite : maps.iptc;
    auto it = names.find(std::get<const char*>(source));
    return it != names.end() && !it->second.empty() ? &it->second : nullptr;
}

}  // namespace

std::wstring MetadataFieldTitle(int field) {
    if (field == 13) return DictText(L"IDS_METADATA_ITEM_FOCALLENGTH") + L"(35mm)";
    if (field == 15) return L"GPS";
    return DictText(kMetadataFields[field].title_key);
}

// Item types depend on the field number alone, so two objects hold matching types at the same
// index. CopyFrom and the Equals calls in the dialog rely on that pairing.
MetadataDlgData::MetadataDlgData() {
    for (int i = 0; i < kMetadataFieldCount; ++i) {
        if (i == 0) values[i] = std::make_unique<MetadataItemStringList>();
        else if (i == 23) values[i] = std::make_unique<MetadataItemKeywords>();
        else values[i] = std::make_unique<MetadataItemString>(kMetadataFields[i].multi_line);
    }
}

// Copies the contents into the existing items; the two objects share none of them, and later edits
// to one leave the other alone.
void MetadataDlgData::CopyFrom(const MetadataDlgData& other) {
    change = other.change;
    for (int i = 0; i < kMetadataFieldCount; ++i) values[i]->Copy(*other.values[i]);
}

void FillMetadataDlgData(const IMAGE_FILE_DATA& record, MetadataDlgData& data, METADATA_CAPTIME& capture_time) {
    // The caller reuses one object for several records, so values of the previous record must go
    // first. The change member is left as it is.
    for (auto& value : data.values) value->Clear();
    const METADATA_DISPLAY_MAPS& maps = record.displayTexts;
    for (const FieldSources& f : kSources) {
        const std::wstring* found = nullptr;
        for (const Source& s : f.sources)
            if (const std::wstring* text = Find(maps, s, f.composite)) found = text;
        if (found) data.values[f.field]->SetText(*found);
    }
    if (auto it = maps.tags.find(37385); it != maps.tags.end() && !it->second.empty()) {
        wchar_t* end = nullptr;
        const long flash = std::wcstol(it->second.c_str(), &end, 10);
        // Bit 0 of the EXIF flash value says whether the flash fired: 25 is odd and reads as
        // fired, 16 as not fired. Text without a leading number counts as not fired, while a
        // missing tag leaves the field empty.
        const bool fired = end != it->second.c_str() && (flash & 1) != 0;
        data.values[kFieldFlash]->SetText(DictText(fired ? L"IDS_METADATA_VALUE_FLASH_FIRED" : L"IDS_METADATA_VALUE_NOT_FIRED"));
    }
    // Reset first, so a record without a capture time yields the default value and not that of an
    // earlier record.
    capture_time = METADATA_CAPTIME{};
    if (GetCaptureTime(capture_time, record)) {
        std::string text;
        FormatCaptureTime(text, capture_time);
        data.values[kFieldCaptureTime]->SetText(std::wstring(text.begin(), text.end()));
    }
}

// Compares only the parts the flags switch on; leftovers in other members are ignored. Two changes
// that only set the zone to 60 are the same even if their dates differ.
bool SameCapTimeModify(const CapTimeModify& a, const CapTimeModify& b) {
    if (a.flags != b.flags) return false;
    if ((a.flags & CAPTIME_SET_DATE) &&
        (a.dateTime.wYear != b.dateTime.wYear || a.dateTime.wMonth != b.dateTime.wMonth || a.dateTime.wDay != b.dateTime.wDay))
        return false;
    // setTime decides what counts: the time of day when it is set, the shift otherwise.
    if (a.flags & CAPTIME_CHANGE_TIME) {
        if (a.setTime != b.setTime) return false;
        if (a.setTime ? (a.dateTime.wHour != b.dateTime.wHour || a.dateTime.wMinute != b.dateTime.wMinute ||
                         a.dateTime.wSecond != b.dateTime.wSecond)
                      : a.shift != b.shift)
            return false;
    }
    return !(a.flags & CAPTIME_SET_ZONE) || a.zone == b.zone;
}

}  // namespace LVCTRL
