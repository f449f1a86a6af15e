/*
 * Collects texts about a photo (names, capture time, camera data) into a table of values and puts
 * them in place of tokens such as {(ISO)} in a watermark text. WFFillFileInfo clears the table,
 * then fills it from the path, the capture time and the metadata, with pending edits taking
 * precedence over what the file holds. Its last pass cleans each value and gives empty ones a
 * placeholder, so it has to stay behind all the other steps. WFExpandFileInfoTokens then only
 * reads the table. Slots are addressed by plain numbers throughout, and these must agree with the
 * order of the token list.
 */
#include "watermark/render/file_info.h"

#include <cwchar>
#include <cwctype>
#include <ctime>

#include "imagefile/image_file.h"
#include "utils/dictionary.h"

namespace WatermarkFrame {

// The position of a token is the index of its value in FILE_INFO::values. Moving an entry means
// changing the numbers in the functions below as well. Case matters: {(M)} is the month, {(m)} the
// minute.
const wchar_t* const kFileInfoTokens[FILE_INFO_COUNT] = {
    L"{(FILE)}", L"{(FOLDER)}", L"{(OUTFILE)}", L"{(OUTFOLDER)}", L"{(TITLE)}", L"{(DESC)}",
    L"{(ARTIST)}", L"{(COPYRIGHT)}", L"{(MAKE)}", L"{(MODEL)}", L"{(LENS)}", L"{(Y)}",
    L"{(M)}", L"{(MM)}", L"{(MMM)}", L"{(MMMM)}", L"{(D)}", L"{(DD)}",
    L"{(w)}", L"{(W)}", L"{(h)}", L"{(hh)}", L"{(H)}", L"{(HH)}",
    L"{(m)}", L"{(mm)}", L"{(s)}", L"{(ss)}", L"{(AP)}", L"{(+hh)}",
    L"{(+hhmm)}", L"{(+hh:mm)}", L"{(FOCLEN)}", L"{(APERT)}", L"{(EXPO)}", L"{(ISO)}"};

namespace {

// A key without a text gives "<>", so the result is never empty.
std::wstring Placeholder(const wchar_t* key) {
    const wchar_t* text = localization::dictionary::LookupText(key);
    return L"<" + std::wstring(text ? text : L"") + L">";
}

// Control characters dropped, the length cut, blanks at both ends trimmed.
std::wstring Clean(const std::wstring& raw) {
    // Line breaks are control characters and vanish without a blank in their place, so "a", a line
    // break and "b" become "ab"; tabs stay. Dropped characters do not count towards the limit, and
    // trimming after the cut can make the value shorter still.
    std::wstring v;
    for (wchar_t c : raw) {
        if (std::iswcntrl(static_cast<wint_t>(c)) && c != L'\t') continue;
        if (v.size() >= kMaxFileInfoValue) break;
        v.push_back(c);
    }
    size_t end = v.size();
    while (end > 0 && std::iswspace(static_cast<wint_t>(v[end - 1]))) --end;
    size_t begin = 0;
    while (begin < end && std::iswspace(static_cast<wint_t>(v[begin]))) ++begin;
    return v.substr(begin, end - begin);
}

std::wstring Number(const wchar_t* format, int value) {
    wchar_t buf[32];
    std::swprintf(buf, 32, format, value);
    return buf;
}

// Month, weekday and AM/PM names follow the C locale in force. The weekday is taken from
// wDayOfWeek, not worked out from the date, so the caller must have set it.
std::wstring TimeText(const wchar_t* format, const SYSTEMTIME& d) {
    std::tm tm{};
    // tm counts years from 1900 and months from 0.
    tm.tm_year = d.wYear - 1900;
    tm.tm_mon = d.wMonth - 1;
    tm.tm_mday = d.wDay;
    tm.tm_wday = d.wDayOfWeek;
    tm.tm_hour = d.wHour;
    tm.tm_min = d.wMinute;
    tm.tm_sec = d.wSecond;
    wchar_t buf[128];
    // wcsftime returns 0 when the text does not fit or is empty, and the result is then an empty
    // string.
    const size_t n = std::wcsftime(buf, 128, format, &tm);
    return std::wstring(buf, n);
}

// Later sources replace the value when they are present.
template <typename Map, typename Key>
void Take(std::wstring& value, const Map& map, const Key& key) {
    const auto it = map.find(key);
    if (it != map.end() && !it->second.empty()) value = it->second;
}

// An inactive or absent edit keeps the value, a deletion empties it, and any other string edit
// replaces it, even with an empty text. An edit of another type is ignored.
void TakeEdit(std::wstring& value, const ImageFile::MetadataModifyItems* edits, int slot) {
    if (!edits || !(*edits)[slot] || !(*edits)[slot]->IsActive()) return;
    const auto* s = dynamic_cast<const ImageFile::MetadataModifyString*>((*edits)[slot]);
    if (s && !s->deleteField) value = s->GetValueText();
    else if (s) value.clear();
}

int DayOfWeek(int y, int m, int d) {
    // Sakamoto's method: 0 Sunday.
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as part of the year before, which puts the leap day at the end of
    // the counted year.
    if (m < 3) y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

}  // namespace

// The name loses only its last extension and the folder is the innermost one: "/a/b/c.tar.gz"
// gives "c.tar" and "b". A path without a slash or ending in one leaves both empty.
void WFSplitFileNameAndFolder(std::wstring& name, std::wstring& folder, const std::wstring& path) {
    name.clear();
    folder.clear();
    const size_t last = path.rfind(L'/');
    if (path.empty() || last == std::wstring::npos || last + 1 == path.size()) return;
    name = path.substr(last + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) name.erase(dot);
    // For a file directly under the root, last - 1 would wrap around; the check leaves the folder
    // empty instead.
    const size_t before = last == 0 ? std::wstring::npos : path.rfind(L'/', last - 1);
    folder = before == std::wstring::npos ? path.substr(0, last) : path.substr(before + 1, last - before - 1);
}

// Changes only slots 0 to 3. Output names that are not known get their own placeholders here,
// while empty input names wait for the general one in WFFillFileInfo.
void WFFileInfoSetFileNames(FILE_INFO& info, const std::wstring& input_path, const std::wstring* output_path) {
    for (int i = 0; i < 4; ++i) info.values[i].clear();
    WFSplitFileNameAndFolder(info.values[0], info.values[1], input_path);
    if (output_path) WFSplitFileNameAndFolder(info.values[2], info.values[3], *output_path);
    for (int i = 0; i < 4; ++i) info.values[i] = Clean(info.values[i]);
    if (info.values[2].empty()) info.values[2] = Placeholder(L"IDS_WATERMARKEPANEL_FILEINFO_FILENAME");
    if (info.values[3].empty()) info.values[3] = Placeholder(L"IDS_WATERMARKEPANEL_FILEINFO_FOLDERNAME");
}

// Owns slots 11 to 28 and empties them first, so an invalid date leaves no remains of an earlier
// one.
void WFFormatFileInfoDateTime(FILE_INFO& info, const SYSTEMTIME& d, bool valid) {
    for (int i = 11; i <= 28; ++i) info.values[i].clear();
    if (!valid) return;
    // Hour 0 becomes 12, 12 stays and 13 becomes 1.
    const int hour12 = d.wHour == 0 ? 12 : (d.wHour <= 12 ? d.wHour : d.wHour - 12);
    info.values[11] = Number(L"%d", d.wYear);
    info.values[12] = Number(L"%d", d.wMonth);
    info.values[13] = Number(L"%.2d", d.wMonth);
    info.values[14] = TimeText(L"%b", d);
    info.values[15] = TimeText(L"%B", d);
    info.values[16] = Number(L"%d", d.wDay);
    info.values[17] = Number(L"%.2d", d.wDay);
    info.values[18] = TimeText(L"%a", d);
    info.values[19] = TimeText(L"%A", d);
    info.values[20] = Number(L"%d", hour12);
    info.values[21] = Number(L"%.2d", hour12);
    info.values[22] = Number(L"%d", d.wHour);
    info.values[23] = Number(L"%.2d", d.wHour);
    info.values[24] = Number(L"%d", d.wMinute);
    info.values[25] = Number(L"%.2d", d.wMinute);
    info.values[26] = Number(L"%d", d.wSecond);
    info.values[27] = Number(L"%.2d", d.wSecond);
    info.values[28] = TimeText(L"%p", d);
}

// Takes the offset from UTC in minutes, positive to the east: -330 gives "-05", "-0530" and
// "-05:30".
void WFFormatFileInfoTimeZone(FILE_INFO& info, int minutes) {
    const wchar_t* sign = minutes < 0 ? L"-" : L"+";
    // Widened before the sign change because the smallest int has no positive counterpart.
    const long long a = minutes < 0 ? -static_cast<long long>(minutes) : minutes;
    const int h = int(a / 60), m = int(a % 60);
    wchar_t buf[64];
    std::swprintf(buf, 64, L"%ls%.2d", sign, h);
    info.values[29] = buf;
    std::swprintf(buf, 64, L"%ls%.2d%.2d", sign, h, m);
    info.values[30] = buf;
    std::swprintf(buf, 64, L"%ls%.2d:%.2d", sign, h, m);
    info.values[31] = buf;
}

void WFFillFileInfo(FILE_INFO& info, const ImageFile::IMAGE_FILE_DATA& record, const std::wstring* output_path,
                    const ImageFile::MetadataModifyItems* edits) {
    for (std::wstring& v : info.values) v.clear();
    WFFileInfoSetFileNames(info, record.path, output_path);

    ImageFile::METADATA_CAPTIME cap{};
    bool have = ImageFile::GetCaptureTime(cap, record);
    // A change of the capture time is applied to an existing time only; without one there is
    // nothing to shift and the date stays invalid.
    if (edits && (*edits)[ImageFile::MODIFY_CAPTIME] && (*edits)[ImageFile::MODIFY_CAPTIME]->IsActive()) {
        const auto* c = dynamic_cast<const ImageFile::MetadataModifyCapTime*>((*edits)[ImageFile::MODIFY_CAPTIME]);
        if (c && have) ImageFile::ApplyCapTimeModify(cap, c->change);
    }
    SYSTEMTIME d = cap.local;
    // A date counts only when it is a real calendar date and time of day.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (d.wYear % 4 == 0 && d.wYear % 100 != 0) || d.wYear % 400 == 0;
    // The month is tested before it indexes kDays, so this order matters. The table gives February
    // 29 days and one is taken off outside leap years.
    const bool valid = have && cap.utc != 0 && d.wYear >= 1 && d.wMonth >= 1 && d.wMonth <= 12 && d.wDay >= 1 &&
                       d.wDay <= kDays[d.wMonth - 1] - (d.wMonth == 2 && !leap ? 1 : 0) && d.wHour < 24 &&
                       d.wMinute < 60 && d.wSecond < 60;
    // Worked out anew, since an edit may have moved the date and the weekday names depend on it.
    if (valid) d.wDayOfWeek = WORD(DayOfWeek(d.wYear, d.wMonth, d.wDay));
    WFFormatFileInfoDateTime(info, d, valid);
    if (valid) {
        int zone = cap.zone;
        if (!cap.hasZone) {
            // The machine's offset at that moment.
            const time_t t = time_t(cap.utc / 10000000ULL) - time_t(11644473600LL);
            std::tm local{};
            zone = localtime_r(&t, &local) ? int(local.tm_gmtoff / 60) : 0;
        }
        WFFormatFileInfoTimeZone(info, zone);
    }

    const ImageFile::METADATA_DISPLAY_MAPS& maps = record.displayTexts;
    // For each slot the last source that has a text wins, so the order of these calls is the order
    // of precedence, lowest first. If the title's two tags hold "A" and "B" and IPTC has none, "B"
    // stays unless an edit follows.
    Take(info.values[10], maps.composite, std::string("LensID"));
    Take(info.values[4], maps.tags, (unsigned short)40091);
    Take(info.values[4], maps.tags, (unsigned short)269);
    Take(info.values[4], maps.iptc, std::string("Object Name"));
    TakeEdit(info.values[4], edits, ImageFile::MODIFY_TITLE);
    Take(info.values[5], maps.tags, (unsigned short)40095);
    Take(info.values[5], maps.tags, (unsigned short)270);
    Take(info.values[5], maps.iptc, std::string("Caption"));
    TakeEdit(info.values[5], edits, ImageFile::MODIFY_DESCRIPTION);
    Take(info.values[6], maps.tags, (unsigned short)40093);
    Take(info.values[6], maps.tags, (unsigned short)315);
    Take(info.values[6], maps.iptc, std::string("By-line"));
    TakeEdit(info.values[6], edits, ImageFile::MODIFY_CREATORS);
    Take(info.values[7], maps.tags, (unsigned short)33432);
    Take(info.values[7], maps.iptc, std::string("Copyright Notice"));
    TakeEdit(info.values[7], edits, ImageFile::MODIFY_COPYRIGHT);
    Take(info.values[8], maps.tags, (unsigned short)271);
    Take(info.values[9], maps.tags, (unsigned short)272);
    Take(info.values[32], maps.tags, (unsigned short)37386);
    Take(info.values[33], maps.tags, (unsigned short)33437);
    Take(info.values[34], maps.tags, (unsigned short)33434);
    Take(info.values[35], maps.tags, (unsigned short)34855);

    // From here on no value is empty, so a token without data shows a visible placeholder instead
    // of disappearing.
    const std::wstring empty = Placeholder(L"IDS_WATERMARKEPANEL_EMPTY");
    for (std::wstring& v : info.values) {
        v = Clean(v);
        if (v.empty()) v = empty;
    }
}

// Works in one pass from left to right into a new string. Inserted values are not scanned again,
// so a title that itself contains "{(ISO)}" appears as it is.
void WFExpandFileInfoTokens(std::wstring& text, const FILE_INFO& info) {
    if (text.find(L"{(") == std::wstring::npos || text.find(L")}") == std::wstring::npos) return;
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find(L"{(", i);
        if (open == std::wstring::npos) break;
        out.append(text, i, open - i);
        int hit = -1;
        size_t length = 0;
        // Each token ends in ")}", so none is the beginning of another and the first match is the
        // only one.
        for (int k = 0; k < FILE_INFO_COUNT && hit < 0; ++k) {
            const size_t n = std::wcslen(kFileInfoTokens[k]);
            if (text.compare(open, n, kFileInfoTokens[k]) == 0) hit = k, length = n;
        }
        // A second spelling for the artist slot, 11 characters long.
        if (hit < 0 && text.compare(open, 11, L"{(CREATOR)}") == 0) hit = 6, length = 11;
        if (hit < 0) {
            // An unknown token stays in the text: only its opening two characters are copied here
            // and the search goes on right behind them.
            out.append(L"{(");
            i = open + 2;
            continue;
        }
        out.append(info.values[hit]);
        i = open + length;
    }
    // Copies what follows the last opening mark that was handled.
    if (i < text.size()) out.append(text, i, std::wstring::npos);
    text.swap(out);
}

}  // namespace WatermarkFrame
