/*
 * Writes presets to XML files, reads them back, and works out which settings a preset carries. Key
 * tables tie an element name to a field, a group bit and a range; writing, reading, comparing and
 * copying share them, so a change to a table reaches all of these. Save has a new empty preset
 * read the text before anything goes to disk. Load checks the extension, size, root and type,
 * takes the name from the path and leaves the values to ReadContent. In a global preset the group
 * bits decide which fields are written and copied.
 */
#include "editor/presets/adjustment_preset.h"

#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "editor/presets/preset_names.h"
#include "utils/number_text.h"
#include "utils/text_functions.h"
#include "utils/xml_file.h"

namespace {

// Indexed by the preset type, 0 or 1. The same words go into the file's "type" element, where Load
// compares them.
constexpr const char* kTypeNames[2] = {"global", "regional"};

std::string Utf8(const std::wstring& text) {
    std::string out;
    WideToUtf8(text, out);
    return out;
}

// ---- reading one value ----

enum class ValueRead { absent, ok, refused };

// Asked only after ReadDouble has failed, to tell a mangled number from a plain word: "12abc"
// holds a digit and "-INF" holds "inf" once lowered, so both refuse the file, while "none" holds
// neither and reads as 0.
bool HasDigitOrNonFinite(const char* text) {
    std::string lower;
    for (const char* p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9') return true;
        lower += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    }
    return lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos;
}

// The "value" attribute of the first child named key. A missing attribute or a word that
// is no number reads as 0, as older writers left them; a number that is not finite, does
// not fit the type (beyond limit) or is mangled (digits around garbage) refuses the file.
ValueRead ReadNumber(const TiXmlElement* values, const char* key, double limit, double& out) {
    const TiXmlElement* element = values->FirstChildElement(key);
    // Leaves before out is touched, so the caller can tell a missing key from a value of 0.
    if (!element) return ValueRead::absent;
    out = 0.0;
    const char* text = element->Attribute("value");
    if (!text) return ValueRead::ok;
    double value = 0.0;
    if (!ReadDouble(text, value)) return HasDigitOrNonFinite(text) ? ValueRead::refused : ValueRead::ok;
    // Beyond the limit the file is refused, not clamped: 3000000000 for an integer key fails here,
    // while 250 passes and is clamped by ReadInt. This also keeps the later casts to int and float
    // in range.
    if (!std::isfinite(value) || std::fabs(value) > limit) return ValueRead::refused;
    out = value;
    return ValueRead::ok;
}

// An integer value, read as "%d" would (toward zero), then clamped to its panel's range.
ValueRead ReadInt(const TiXmlElement* values, const char* key, int min, int max, int& out) {
    double value = 0.0;
    const ValueRead r = ReadNumber(values, key, static_cast<double>(INT_MAX), value);
    // Truncation turns 12.9 into 12 and -12.9 into -12. The target is written only on ok, so an
    // absent or refused key leaves the field with the value it had.
    if (r == ValueRead::ok) out = std::clamp(static_cast<int>(std::trunc(value)), min, max);
    return r;
}

ValueRead ReadFloat(const TiXmlElement* values, const char* key, float min, float max, float& out) {
    double value = 0.0;
    const ValueRead r = ReadNumber(values, key, static_cast<double>(FLT_MAX), value);
    if (r == ValueRead::ok) out = std::clamp(static_cast<float>(value), min, max);
    return r;
}

// Exposure: a real number in stops from version 10.0.0.1 on, before that an integer in
// twentieths of a stop.
ValueRead ReadExposure(const TiXmlElement* values, uint32_t appver, float& out) {
    if (appver > 0x10000000u) return ReadFloat(values, "exposure", -5.0f, 5.0f, out);
    int twentieths = 0;
    // The integer takes the full int range because the limit is in stops and applies after
    // scaling: 30 gives 1.5, and -130 gives -6.5, which becomes -5.
    const ValueRead r = ReadInt(values, "exposure", INT_MIN, INT_MAX, twentieths);
    if (r == ValueRead::ok) out = std::clamp(static_cast<float>(twentieths) * 0.05f, -5.0f, 5.0f);
    return r;
}

// ---- writing ----

void AddInt(TiXmlElement* values, const char* key, int value) {
    TiXmlElement element(key);
    element.SetAttribute("value", value);
    // InsertEndChild adds a copy, so the local element may end with the function.
    values->InsertEndChild(element);
}

void AddReal(TiXmlElement* values, const char* key, double value) {
    TiXmlElement element(key);
    SetDoubleAttribute(&element, "value", value);
    values->InsertEndChild(element);
}

void AddWord(TiXmlElement* values, const char* key, const char* word) {
    TiXmlElement element(key);
    element.SetAttribute("value", word);
    values->InsertEndChild(element);
}

void AddText(TiXmlElement* parent, const char* key, const std::string& text) {
    TiXmlElement element(key);
    // LinkEndChild, unlike InsertEndChild, takes over the node itself, so the new text node
    // belongs to the element and must not be deleted here.
    element.LinkEndChild(new TiXmlText(text));
    parent->InsertEndChild(element);
}

// ---- the global keys ----

// An integer value of the record with its group bit and its panel's range.
struct IntKey {
    const char* key;
    int GlobalAdjustments::*field;
    // The member of PRESET_GROUPS that holds the bit. Several keys may share one bit, as temp and
    // tint do; they are then written and copied together.
    uint32_t PRESET_GROUPS::*word;
    uint32_t bit;
    int min, max;
};

using G = GlobalAdjustments;
using W = PRESET_GROUPS;

// The order matters: WriteContent puts the exposure after the first two entries, and
// GetChangedSettingsGroups starts its loop at index 2 because temp and tint share a bit. Bit 0x02
// is missing here since the exposure is a float and is handled by itself.
const IntKey kBasicKeys[] = {
    {"temp", &G::temp, &W::basic, 0x01, -100, 100},         {"tint", &G::tint, &W::basic, 0x01, -100, 100},
    {"contrast", &G::contrast, &W::basic, 0x04, -100, 100}, {"clarity", &G::clarity, &W::basic, 0x08, -100, 100},
    {"texture", &G::texture, &W::basic, 0x10, -100, 100},   {"dehaze", &G::dehaze, &W::basic, 0x20, -100, 100},
    {"saturation", &G::saturation, &W::basic, 0x40, -100, 100},
    {"vibrance", &G::vibrance, &W::basic, 0x80, -100, 100},
};
const IntKey kLevelsKeys[] = {
    {"levels_highlight", &G::levels_highlight, &W::levels, 0x01, -100, 100},
    {"levels_shadow", &G::levels_shadow, &W::levels, 0x02, -100, 100},
    {"levels_midtone", &G::levels_midtone, &W::levels, 0x04, -100, 100},
    {"levels_black", &G::levels_black, &W::levels, 0x10, -100, 100},
    {"levels_white", &G::levels_white, &W::levels, 0x08, -100, 100},
};
// One bit covers all five values. The key spellings are part of the file format: with a changed
// key, files already written would read as having no such value.
const IntKey kSplitToneKeys[] = {
    {"splittone_balance", &G::splittone_balance, &W::splittone, 1, -100, 100},
    {"splittone_hightlight_hue", &G::splittone_hightlight_hue, &W::splittone, 1, 0, 360},
    {"splittone_hightlight_sat", &G::splittone_hightlight_sat, &W::splittone, 1, 0, 100},
    {"splittone_shadow_hue", &G::splittone_shadow_hue, &W::splittone, 1, 0, 360},
    {"splittone_shadow_sat", &G::splittone_shadow_sat, &W::splittone, 1, 0, 100},
};
// Used for reading only. WriteContent writes these by hand, because the radius, a real number,
// stands between them.
const IntKey kSharpenKeys[] = {
    {"sharpen", &G::sharpen, &W::details, 0x01, 0, 100},
    {"sharpen_threshold", &G::sharpen_threshold, &W::details, 0x01, 0, 100},
};
// Read for old and new files alike; the other noise keys depend on the file's version.
const IntKey kDenoiseRadiusKeys[] = {
    {"denoise_lum_radius", &G::denoise_lum_radius, &W::details, 0x02, 1, 20},
    {"denoise_color_radius", &G::denoise_color_radius, &W::details, 0x02, 1, 20},
};
const IntKey kVignettingKeys[] = {
    {"vignetting", &G::vignetting, &W::effects, 0x01, -100, 100},
    {"vignetting_radius", &G::vignetting_radius, &W::effects, 0x01, 0, 100},
    {"vignetting_round", &G::vignetting_round, &W::effects, 0x01, -100, 100},
    {"vignetting_feather", &G::vignetting_feather, &W::effects, 0x01, 0, 100},
    {"vignetting_highlight", &G::vignetting_highlight, &W::effects, 0x01, 0, 100},
};
const IntKey kGrainKeys[] = {
    {"grain", &G::grain, &W::effects, 0x02, 0, 100},
    {"grain_size", &G::grain_size, &W::effects, 0x02, 0, 100},
    {"grain_roughness", &G::grain_roughness, &W::effects, 0x02, 0, 100},
};
const IntKey kColorCorrectKeys[] = {
    {"red_hue", &G::red_hue, &W::color_correct, 1, -100, 100},
    {"red_sat", &G::red_sat, &W::color_correct, 1, -100, 100},
    {"green_hue", &G::green_hue, &W::color_correct, 1, -100, 100},
    {"green_sat", &G::green_sat, &W::color_correct, 1, -100, 100},
    {"blue_hue", &G::blue_hue, &W::color_correct, 1, -100, 100},
    {"blue_sat", &G::blue_sat, &W::color_correct, 1, -100, 100},
};

template <size_t N>
void WriteKeys(TiXmlElement* values, const GlobalAdjustments& s, const PRESET_GROUPS& g, const IntKey (&keys)[N]) {
    // The bit decides, not the value: a chosen 0 is written too, so that reading the file finds
    // the key and sets the bit again.
    for (const IntKey& k : keys)
        if (g.*k.word & k.bit) AddInt(values, k.key, s.*k.field);
}

template <size_t N>
bool ReadKeys(const TiXmlElement* values, GlobalAdjustments& s, PRESET_GROUPS& g, const IntKey (&keys)[N]) {
    // Presence in the file sets the group bit, and one key is enough for a shared bit: a file with
    // only "temp" also selects tint, at the value it already had. A refusal stops at once and
    // keeps what was read before it.
    for (const IntKey& k : keys) {
        const ValueRead r = ReadInt(values, k.key, k.min, k.max, s.*k.field);
        if (r == ValueRead::refused) return false;
        if (r == ValueRead::ok) g.*k.word |= k.bit;
    }
    return true;
}

// A curve's points and the lookup table built from them. Only the points go into the file, so
// whoever reads them must rebuild the table, and whoever copies the points must copy the table
// too.
struct CurveKey {
    const char* key;
    CubicSpline GlobalAdjustments::*curve;
    int (GlobalAdjustments::*table)[kCurveTableSize];
};
const CurveKey kCurveKeys[] = {
    {"curve_rgb", &G::curve_rgb, &G::curve_rgb_table},
    {"curve_r", &G::curve_r, &G::curve_r_table},
    {"curve_g", &G::curve_g, &G::curve_g_table},
    {"curve_b", &G::curve_b, &G::curve_b_table},
};

// The colour-value arrays of a mode: the black-and-white mix, or hue, saturation and
// luminance, with the key prefix of each.
struct ColorArray {
    const char* prefix;
    int (GlobalAdjustments::*values)[kColorRangeCount];
};
const ColorArray kBwArrays[] = {{"color_bw_", &G::color_bw}};
const ColorArray kHslArrays[] = {
    {"color_hue_", &G::color_hue}, {"color_sat_", &G::color_sat}, {"color_lum_", &G::color_lum}};

// Writing and reading both build their keys here, so the range names are part of the file format.
std::string ColorKey(const char* prefix, int range) {
    return prefix + Utf8(kColorRangeNames[range]);
}

// Copies whole arrays, zeros included, so a value that is 0 in the source also clears the
// target's.
template <size_t N>
void CopyColorArrays(GlobalAdjustments& target, const GlobalAdjustments& source, const ColorArray (&arrays)[N]) {
    for (const ColorArray& a : arrays) std::copy_n(source.*a.values, kColorRangeCount, target.*a.values);
}

// ---- the regional keys ----

struct RegionalKey {
    // No group bit here: a regional preset carries all its values.
    const char* key;
    int RegionalAdjustments::*field;
    int min, max;
};
using R = RegionalAdjustments;
// In file order; "exposure" (a float) stands between tint and contrast.
const RegionalKey kRegionalBefore[] = {{"amount", &R::amount, 0, 100}, {"temp", &R::temp, -100, 100},
                                       {"tint", &R::tint, -100, 100}};
const RegionalKey kRegionalAfter[] = {
    {"contrast", &R::contrast, -100, 100},     {"clarity", &R::clarity, -100, 100},
    {"texture", &R::texture, -100, 100},       {"dehaze", &R::dehaze, -100, 100},
    {"highlight", &R::highlight, -100, 100},   {"shadow", &R::shadow, -100, 100},
    {"midtone", &R::midtone, -100, 100},       {"white", &R::white, -100, 100},
    {"black", &R::black, -100, 100},           {"saturation", &R::saturation, -100, 100},
    {"vibrance", &R::vibrance, -100, 100},     {"color_hue", &R::color_hue, 0, 360},
    {"color_opacity", &R::color_opacity, 0, 100}, {"sharpen", &R::sharpen, -100, 100},
    {"denoise", &R::denoise, -100, 100},       {"defringe", &R::defringe, -100, 100},
};

bool IsFile(const std::string& path, long long* size) {
    struct stat st {};
    // Follows symbolic links and accepts regular files only, so a folder with a preset's name is
    // turned down. The size is set only on success.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *size = st.st_size;
    return true;
}

bool EndsWith(const std::wstring& text, const wchar_t* end) {
    const size_t n = wcslen(end);
    // The length test comes first, because the unsigned subtraction would wrap for a text shorter
    // than the ending. The comparison is case-sensitive.
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// The document of a preset file, or null for a file that is missing, too large, no XML
// or has another root than "preset".
std::unique_ptr<TiXmlElement> LoadPresetRoot(const std::wstring& path) {
    long long size = 0;
    // The size is checked before parsing, so an oversized file is never loaded into memory.
    if (!IsFile(Utf8(path), &size) || size > kMaxPresetFileBytes) return nullptr;
    std::unique_ptr<TiXmlElement> root(LoadXmlFromFile(path.c_str()));
    if (!root || root->ValueStr() != "preset") return nullptr;
    return root;
}

}  // namespace

// ---- Preset ----

Preset::Preset(int preset_type) : type(preset_type) { id.Generate(); }

// A type other than 1 counts as global, which keeps the index inside the table.
const char* Preset::TypeName() const { return kTypeNames[type == 1 ? 1 : 0]; }

// The id and the type stay, so the object remains the same preset.
void Preset::Reset() {
    name.clear();
    readOnly = 0;
}

bool Preset::SetName(const std::wstring& new_name) {
    if (readOnly || !IsUsablePresetName(new_name)) return false;
    name = new_name;
    return true;
}

bool Preset::Save(const std::wstring& folder) {
    if (!IsUsablePresetName(name) || folder.empty()) return false;
    TiXmlElement root("preset");
    AddText(&root, "appver", kPresetAppVersionText);
    AddText(&root, "type", TypeName());
    WriteContent(&root);
    const std::string text = PrintXmlDocument(&root);
    // The text is parsed again and read by a new empty preset, so one that its own reader would
    // refuse is not saved. A chosen curve without points is such a case: it writes an empty text,
    // which CurveFromText turns down.
    const std::unique_ptr<TiXmlElement> back(LoadXmlFromText(text.data(), text.size()));
    if (!back || !NewEmpty()->ReadContent(back.get(), kPresetAppVersion)) return false;
    const std::string dir = Utf8(folder);
    // The result is ignored because mkdir also fails when the folder exists; the stat below
    // decides. Only the last level is created, with access for the owner alone.
    mkdir(dir.c_str(), 0700);
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return SaveXmlToFile(&root, PresetFilePath(folder, name).c_str());
}

bool Preset::Load(const std::wstring& path) {
    // Runs before the first check, so a load that fails does not leave the old name behind.
    Reset();
    if (!EndsWith(path, kPresetExtension)) return false;
    const size_t slash = path.rfind(L'/');
    if (slash == std::wstring::npos) return false;
    // The name comes from the path, not from the file's contents, so renaming the file renames the
    // preset. The path needs a slash, and a file named by the extension alone gives an empty title
    // and is refused.
    const std::wstring title = path.substr(slash + 1, path.size() - slash - 1 - wcslen(kPresetExtension));
    const std::unique_ptr<TiXmlElement> root = LoadPresetRoot(path);
    std::string type_text;
    if (title.empty() || !root || !GetElementText(type_text, root->FirstChildElement("type")) ||
        type_text != TypeName()) {
        Reset();
        return false;
    }
    name = title;
    // The version is parsed from the path, which opens the file a second time. ReadContent needs
    // it to choose between old and new keys and units.
    if (!ReadContent(root.get(), ParsePresetAppVersion(path))) {
        Reset();
        return false;
    }
    return true;
}

// ---- GlobalPreset ----

GlobalPreset::GlobalPreset() : Preset(0), listItem(std::make_shared<LISTITEM_PRESET>()) {}

// Preset(0) generates a new id and the assignment leaves it alone, so a copy is a preset of its
// own with equal contents.
GlobalPreset::GlobalPreset(const GlobalPreset& other) : Preset(0) { *this = other; }

GlobalPreset& GlobalPreset::operator=(const GlobalPreset& other) {
    if (this == &other) return *this;
    name = other.name;
    readOnly = other.readOnly;
    autoWB = other.autoWB;
    groups = other.groups;
    settings = other.settings;
    // Copying the shared pointer makes both presets refer to the same list item.
    listItem = other.listItem;
    return *this;
}

void GlobalPreset::Reset() {
    Preset::Reset();
    autoWB = 0;
    groups = PRESET_GROUPS{};
    settings.Reset();
}

void GlobalPreset::Set(const std::wstring& new_name, const GlobalAdjustments& source, const PRESET_GROUPS& chosen,
                       int auto_wb) {
    Reset();
    name = new_name;
    autoWB = auto_wb;
    groups = chosen;
    // Automatic white balance and a fixed temp and tint exclude each other. Chosen bits 0x05
    // become 0x04: contrast stays, temp and tint are not copied.
    if (autoWB) groups.basic &= ~0x01u;
    CopySelectedSettings(settings, source, groups);
}

bool GlobalPreset::IsDefault() const {
    // The name, id and read-only flag do not count. autoWB is compared as a truth value, so 1 and
    // 2 are equal.
    const GlobalPreset& d = DefaultGlobalPreset();
    return (autoWB != 0) == (d.autoWB != 0) && groups == d.groups && settings == d.settings;
}

std::wstring GlobalPreset::CurveToText(const CubicSpline& curve) {
    std::string text;
    // n counts the segments, so there are n + 1 points; a curve with n of 0 gives an empty text.
    // Points (0,0) and (1,1) become "0.000000,0.000000,1.000000,1.000000".
    for (int i = 0; i <= curve.n && curve.n > 0; ++i) {
        for (const double v : {curve.x.data[i], curve.y.data[i]}) {
            char buffer[64];
            // to_chars ignores the locale, so the decimal sign stays a point and cannot clash with
            // the separating commas. The buffer holds even the largest float: sign, 39 digits,
            // point and 6 decimals make 47 characters.
            const auto r = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(static_cast<float>(v)),
                                         std::chars_format::fixed, 6);
            if (!text.empty()) text += ',';
            text.append(buffer, r.ptr);
        }
    }
    std::wstring out;
    Utf8ToWide(text, out);
    return out;
}

bool GlobalPreset::CurveFromText(const std::string& text, CubicSpline& curve) {
    if (text.empty() || text[0] == ',') return false;
    std::vector<double> numbers;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string_view field(text.data() + start, (comma == std::string::npos ? text.size() : comma) - start);
        double value = 0.0;
        if (field.size() > 100 || !ReadDouble(field, value, 0.0, 1.0)) return false;
        numbers.push_back(value);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The numbers come in x, y pairs and a curve needs two points. "0,0,1,1" gives xs {0, 1} and
    // ys {0, 1}; three numbers, or a single pair, are refused.
    if (numbers.size() % 2 != 0 || numbers.size() < 4) return false;
    const size_t count = numbers.size() / 2;
    std::vector<double> xs(count), ys(count);
    for (size_t i = 0; i < count; ++i) {
        xs[i] = numbers[2 * i];
        ys[i] = numbers[2 * i + 1];
    }
    // Built apart and assigned only on success, so a refused text leaves the caller's curve as it
    // was.
    CubicSpline built;
    if (!built.Create(xs.data(), ys.data(), static_cast<int>(count))) return false;
    curve.Assign(built);
    return true;
}

void GlobalPreset::WriteContent(TiXmlElement* root) {
    if (autoWB) AddText(root, "auto_wb", "1");
    TiXmlElement values("values");
    const GlobalAdjustments& s = settings;
    const PRESET_GROUPS& g = groups;
    if (g.amount) AddInt(&values, "amount", s.amount);
    // The basic table is split here so that "exposure" lands between tint and contrast in the
    // file.
    WriteKeys(&values, s, g, {kBasicKeys[0], kBasicKeys[1]});
    if (g.basic & 0x02) AddReal(&values, "exposure", s.exposure);
    const IntKey rest[] = {kBasicKeys[2], kBasicKeys[3], kBasicKeys[4], kBasicKeys[5], kBasicKeys[6], kBasicKeys[7]};
    WriteKeys(&values, s, g, rest);
    WriteKeys(&values, s, g, kLevelsKeys);
    // One flag stands for all four curves, so they are written together, the unchanged ones
    // included.
    if (g.curves)
        for (const CurveKey& c : kCurveKeys) AddText(&values, c.key, Utf8(CurveToText(s.*c.curve)));
    if (g.color & 0x01) AddWord(&values, "color_type", s.color_type == 3 ? "bw" : "color");
    if (g.color & 0x02) {
        const bool bw = s.color_type == 3;
        // The two tables differ in length, 1 and 3, so they have no common array type; vectors
        // give both branches the same one.
        for (const ColorArray& a : bw ? std::vector<ColorArray>(std::begin(kBwArrays), std::end(kBwArrays))
                                      : std::vector<ColorArray>(std::begin(kHslArrays), std::end(kHslArrays)))
            for (int i = 0; i < kColorRangeCount; ++i) AddInt(&values, ColorKey(a.prefix, i).c_str(), (s.*a.values)[i]);
    }
    WriteKeys(&values, s, g, kSplitToneKeys);
    if (g.details & 0x01) {
        AddInt(&values, "sharpen", s.sharpen);
        AddReal(&values, "sharpen_radius", s.sharpen_radius);
        AddInt(&values, "sharpen_threshold", s.sharpen_threshold);
    }
    // Written by hand to keep each threshold next to its radius; the tables used for reading hold
    // them apart, which does no harm as keys are found by name.
    if (g.details & 0x02) {
        AddInt(&values, "denoise", s.denoise);
        AddInt(&values, "denoise_lum_threshold", s.denoise_lum_threshold);
        AddInt(&values, "denoise_lum_radius", s.denoise_lum_radius);
        AddInt(&values, "denoise_color_threshold", s.denoise_color_threshold);
        AddInt(&values, "denoise_color_radius", s.denoise_color_radius);
    }
    if (g.details & 0x04) {
        AddInt(&values, "defringe", s.defringe);
        AddReal(&values, "defringe_threshold", s.defringe_threshold);
    }
    if (g.effects & 0x01) AddWord(&values, "vignetting_mode", s.vignetting_mode == 1 ? "paint" : "exposure");
    WriteKeys(&values, s, g, kVignettingKeys);
    WriteKeys(&values, s, g, kGrainKeys);
    WriteKeys(&values, s, g, kColorCorrectKeys);
    root->InsertEndChild(values);
}

bool GlobalPreset::ReadContent(const TiXmlElement* root, uint32_t appver) {
    GlobalAdjustments& s = settings;
    PRESET_GROUPS& g = groups;
    if (const TiXmlElement* auto_wb = root->FirstChildElement("auto_wb")) {
        std::string text;
        long long flag = 0;
        // A text that is missing or no integer counts as off, and so does "0". Without the element
        // the flag keeps its value.
        autoWB = GetElementText(text, auto_wb) && ReadInteger(text, flag) && flag != 0;
    }
    const TiXmlElement* values = root->FirstChildElement("values");
    // A file without values is accepted: it may carry no more than the automatic white balance.
    if (!values) return true;

    // Set whenever there is a "values" element, even without an "amount" in it; the amount already
    // in the settings then counts.
    g.amount = 1;
    if (ReadInt(values, "amount", 0, 100, s.amount) == ValueRead::refused) return false;
    if (!ReadKeys(values, s, g, kBasicKeys)) return false;
    switch (ReadExposure(values, appver, s.exposure)) {
        case ValueRead::refused: return false;
        case ValueRead::ok: g.basic |= 0x02; break;
        case ValueRead::absent: break;
    }
    if (!ReadKeys(values, s, g, kLevelsKeys)) return false;
    // Before 3.2 the black level was stored with the opposite sign.
    if (appver < 0x03020000u && s.levels_black > 0) s.levels_black = -s.levels_black;

    for (const CurveKey& c : kCurveKeys) {
        const TiXmlElement* element = values->FirstChildElement(c.key);
        if (!element) continue;
        std::string text;
        // The result needs no check, because a failed read leaves an empty text and CurveFromText
        // refuses that.
        GetElementText(text, element);
        if (!CurveFromText(text, s.*c.curve)) return false;
        BuildCurveTable(s.*c.table, s.*c.curve);
        // One curve in the file selects the group; curves that are missing keep their present
        // points and tables.
        g.curves = 1;
    }

    if (const TiXmlElement* type = values->FirstChildElement("color_type")) {
        const char* word = type->Attribute("value");
        // A word other than "bw" leaves the colour type as it was; the test below goes by the
        // field, not by the word.
        if (word && std::strcmp(word, "bw") == 0) s.color_type = 3;
        g.color |= 0x01;
        const bool bw = s.color_type == 3;
        // The type decides which keys to look for, so the arrays are read only when "color_type"
        // is present. Bit 0x02 needs at least one value that was found.
        const ColorArray* arrays = bw ? kBwArrays : kHslArrays;
        const size_t count = bw ? std::size(kBwArrays) : std::size(kHslArrays);
        for (size_t a = 0; a < count; ++a)
            for (int i = 0; i < kColorRangeCount; ++i) {
                const ValueRead r =
                    ReadInt(values, ColorKey(arrays[a].prefix, i).c_str(), -100, 100, (s.*arrays[a].values)[i]);
                if (r == ValueRead::refused) return false;
                if (r == ValueRead::ok) g.color |= 0x02;
            }
    }

    if (!ReadKeys(values, s, g, kSplitToneKeys)) return false;
    if (!ReadKeys(values, s, g, kSharpenKeys)) return false;
    // The radius alone is enough to select the sharpening group.
    switch (ReadFloat(values, "sharpen_radius", 1.0f, 10.0f, s.sharpen_radius)) {
        case ValueRead::refused: return false;
        case ValueRead::ok: g.details |= 0x01; break;
        case ValueRead::absent: break;
    }

    if (appver > 0x10000000u) {
        const IntKey noise[] = {
            {"denoise", &G::denoise, &W::details, 0x02, 0, 100},
            {"denoise_lum_threshold", &G::denoise_lum_threshold, &W::details, 0x02, 0, 100},
            {"denoise_color_threshold", &G::denoise_color_threshold, &W::details, 0x02, 0, 100},
        };
        if (!ReadKeys(values, s, g, noise)) return false;
    } else {
        // Older files have two strengths and no overall "denoise", which is therefore set to 50
        // when either is above 0: a "denoise_lum" of 30 gives a threshold of 30 and a denoise of
        // 50. With both at 0 it keeps its value.
        const IntKey legacy[] = {
            {"denoise_lum", &G::denoise_lum_threshold, &W::details, 0x02, 0, 100},
            {"denoise_color", &G::denoise_color_threshold, &W::details, 0x02, 0, 100},
        };
        if (!ReadKeys(values, s, g, legacy)) return false;
        if (s.denoise_lum_threshold > 0 || s.denoise_color_threshold > 0) s.denoise = 50;
    }
    if (!ReadKeys(values, s, g, kDenoiseRadiusKeys)) return false;

    // "defringe_threshold" is written as a real number but read into an int, so a fraction in the
    // file is cut off before the clamp to 5 to 35.
    const IntKey fringe[] = {{"defringe", &G::defringe, &W::details, 0x04, 0, 100},
                             {"defringe_threshold", &G::defringe_threshold, &W::details, 0x04, 5, 35}};
    if (!ReadKeys(values, s, g, fringe)) return false;

    if (const TiXmlElement* mode = values->FirstChildElement("vignetting_mode")) {
        const char* word = mode->Attribute("value");
        // A missing attribute or an unknown word gives mode 0. The element alone selects the
        // vignetting group.
        s.vignetting_mode = word && std::strcmp(word, "paint") == 0 ? 1 : 0;
        g.effects |= 0x01;
    }
    return ReadKeys(values, s, g, kVignettingKeys) && ReadKeys(values, s, g, kGrainKeys) &&
           ReadKeys(values, s, g, kColorCorrectKeys);
}

// ---- RegionalPreset ----

RegionalPreset::RegionalPreset() : Preset(1) {}

// As with global presets, the copy gets its own id.
RegionalPreset::RegionalPreset(const RegionalPreset& other) : Preset(1) { *this = other; }

RegionalPreset& RegionalPreset::operator=(const RegionalPreset& other) {
    if (this == &other) return *this;
    name = other.name;
    readOnly = other.readOnly;
    values = other.values;
    return *this;
}

void RegionalPreset::Set(const std::wstring& new_name, const RegionalAdjustments& source) {
    Reset();
    name = new_name;
    values = source;
}

void RegionalPreset::WriteContent(TiXmlElement* root) {
    TiXmlElement element("values");
    // Written without conditions, zeros too, in the order amount, temp, tint, exposure, then the
    // rest.
    for (const RegionalKey& k : kRegionalBefore) AddInt(&element, k.key, values.*k.field);
    AddReal(&element, "exposure", values.exposure);
    for (const RegionalKey& k : kRegionalAfter) AddInt(&element, k.key, values.*k.field);
    root->InsertEndChild(element);
}

bool RegionalPreset::ReadContent(const TiXmlElement* root, uint32_t appver) {
    // Defaults come first, so a file without "values" succeeds with default adjustments and a
    // refused one leaves them too.
    values = RegionalAdjustments();
    const TiXmlElement* element = root->FirstChildElement("values");
    if (!element) return true;
    RegionalAdjustments read;
    // Generic because the two key tables differ in length. Absent keys are no error; they keep the
    // default in read.
    const auto read_keys = [&](const auto& keys) {
        for (const RegionalKey& k : keys)
            if (ReadInt(element, k.key, k.min, k.max, read.*k.field) == ValueRead::refused) return false;
        return true;
    };
    if (!read_keys(kRegionalBefore) || !read_keys(kRegionalAfter)) return false;
    if (ReadExposure(element, appver, read.exposure) == ValueRead::refused) return false;
    // Taken over in one step, only after every key has passed.
    values = read;
    return true;
}

// ---- shared operations ----

const GlobalPreset& DefaultGlobalPreset() {
    // Built on the first call and kept until the program ends, so the reference stays valid. It is
    // the standard that IsDefault and the curve comparison use.
    static const GlobalPreset preset;
    return preset;
}

// Packs up to four parts into one number, the first in the highest byte, so that versions compare
// with < and >. "3.2" gives 0x03020000.
uint32_t ParsePresetAppVersion(const std::wstring& path) {
    const std::unique_ptr<TiXmlElement> root = LoadPresetRoot(path);
    std::string text;
    if (!root || !GetElementText(text, root->FirstChildElement("appver")) || text.empty()) return kPresetNoVersion;
    if (text.front() == '.' || text.back() == '.') return kPresetNoVersion;
    for (const char c : text)
        if (!(c == '.' || (c >= '0' && c <= '9'))) return kPresetNoVersion;
    uint32_t version = 0;
    size_t pos = 0;
    for (int part = 0; part < 4 && pos < text.size(); ++part) {
        unsigned long number = 0;
        size_t end = pos;
        while (end < text.size() && text[end] != '.') number = number * 16 + static_cast<unsigned>(text[end++] - '0');
        // Each decimal digit fills four bits, so a byte keeps a part's last two digits: "123"
        // leaves 0x23. An empty part counts as 0, so "3..2" gives 0x03000200; parts after the
        // fourth are ignored.
        version |= static_cast<uint32_t>(number & 0xFF) << (24 - 8 * part);
        pos = end + 1;
    }
    return version;
}

// Finds what differs from the neutral values, but only inside groups whose flag is on; a group
// that is switched off counts as unchanged whatever it holds.
void GetChangedSettingsGroups(PRESET_GROUPS& g, const GlobalAdjustments& s) {
    g = PRESET_GROUPS{};
    if (s.amount != 100) g.amount = 1;
    if (s.flags & ADJUST_GROUP_BASIC) {
        if (s.temp != 0 || s.tint != 0) g.basic |= 0x01;
        if (!(s.exposure == 0.0f)) g.basic |= 0x02;  // NaN counts as changed
        for (size_t i = 2; i < std::size(kBasicKeys); ++i)
            if (s.*kBasicKeys[i].field != 0) g.basic |= kBasicKeys[i].bit;
    }
    if (s.flags & ADJUST_GROUP_LEVELS)
        for (const IntKey& k : kLevelsKeys)
            if (s.*k.field != 0) g.levels |= k.bit;
    if (s.flags & ADJUST_GROUP_CURVES) {
        const GlobalAdjustments& d = DefaultGlobalPreset().settings;
        // All four curves are measured against the same default curve.
        for (const CurveKey& c : kCurveKeys)
            if (!(s.*c.curve).IsEqual(d.curve_rgb)) g.curves = 1;
    }
    if (s.flags & ADJUST_GROUP_COLOR) {
        const auto any = [](const int* v) { return std::any_of(v, v + kColorRangeCount, [](int x) { return x != 0; }); };
        // Black and white is a change in itself, even with a mix of zeros: it gives 0x01, and 0x03
        // once a mix value is set. In colour the type is selected only along with a non-zero
        // value.
        if (s.color_type == 3)
            g.color = 0x01 | (any(s.color_bw) ? 0x02 : 0);
        else if (any(s.color_hue) || any(s.color_sat) || any(s.color_lum))
            g.color = 0x03;
    }
    // A hue or the balance alone does not count, since both saturations are 0.
    if ((s.flags & ADJUST_GROUP_SPLITTONE) && (s.splittone_hightlight_sat != 0 || s.splittone_shadow_sat != 0))
        g.splittone = 1;
    if (s.flags & ADJUST_GROUP_DETAILS) {
        if (s.sharpen != 0) g.details |= 0x01;
        // Needs the overall strength and at least one threshold; either without the other does not
        // select the group.
        if (s.denoise > 0 && (s.denoise_lum_threshold != 0 || s.denoise_color_threshold != 0)) g.details |= 0x02;
        if (s.defringe != 0) g.details |= 0x04;
    }
    if (s.flags & ADJUST_GROUP_EFFECTS) {
        if (s.vignetting != 0) g.effects |= 0x01;
        if (s.grain != 0) g.effects |= 0x02;
    }
    if (s.flags & ADJUST_GROUP_COLOR_CORRECTION)
        for (const IntKey& k : kColorCorrectKeys)
            if (s.*k.field != 0) g.color_correct = 1;
}

// Adds to the target: flags are set but not cleared, and unselected fields keep their values, so
// Set resets its settings first. The amount is the exception; unselected, it becomes 100.
void CopySelectedSettings(GlobalAdjustments& t, const GlobalAdjustments& s, const PRESET_GROUPS& g) {
    t.amount = g.amount ? s.amount : 100;
    const auto copy = [&](const IntKey& k) {
        // Each key tests its own bit, so a whole table can be passed even when only part of its
        // group is selected.
        if (g.*k.word & k.bit) t.*k.field = s.*k.field;
    };
    if (g.basic) {
        t.flags |= ADJUST_GROUP_BASIC;
        for (const IntKey& k : kBasicKeys) copy(k);
        if (g.basic & 0x02) t.exposure = s.exposure;
    }
    if (g.levels) {
        t.flags |= ADJUST_GROUP_LEVELS;
        for (const IntKey& k : kLevelsKeys) copy(k);
    }
    if (g.curves) {
        t.flags |= ADJUST_GROUP_CURVES;
        for (const CurveKey& c : kCurveKeys) {
            (t.*c.curve).Assign(s.*c.curve);
            // Copied along with the points, which saves building the table again and keeps the two
            // in agreement.
            std::copy_n(s.*c.table, kCurveTableSize, t.*c.table);
        }
    }
    if (g.color) {
        t.flags |= ADJUST_GROUP_COLOR;
        if (g.color & 0x02) {
            // The source's type picks the arrays; those of the other mode stay as they are in the
            // target.
            if (s.color_type == 3)
                CopyColorArrays(t, s, kBwArrays);
            else
                CopyColorArrays(t, s, kHslArrays);
        }
        if (g.color & 0x01) t.color_type = s.color_type;
    }
    if (g.splittone) {
        t.flags |= ADJUST_GROUP_SPLITTONE;
        for (const IntKey& k : kSplitToneKeys) copy(k);
    }
    if (g.details) {
        t.flags |= ADJUST_GROUP_DETAILS;
        if (g.details & 0x01) {
            t.sharpen = s.sharpen;
            t.sharpen_radius = s.sharpen_radius;
            t.sharpen_threshold = s.sharpen_threshold;
        }
        if (g.details & 0x02) {
            t.denoise = s.denoise;
            t.denoise_lum_threshold = s.denoise_lum_threshold;
            t.denoise_lum_radius = s.denoise_lum_radius;
            t.denoise_color_threshold = s.denoise_color_threshold;
            t.denoise_color_radius = s.denoise_color_radius;
        }
        if (g.details & 0x04) {
            t.defringe = s.defringe;
            t.defringe_threshold = s.defringe_threshold;
        }
    }
    if (g.effects) {
        t.flags |= ADJUST_GROUP_EFFECTS;
        // The mode is no IntKey, so it needs its own test; the two loops below filter by bit
        // through copy.
        if (g.effects & 0x01) t.vignetting_mode = s.vignetting_mode;
        for (const IntKey& k : kVignettingKeys) copy(k);
        for (const IntKey& k : kGrainKeys) copy(k);
    }
    if (g.color_correct) {
        t.flags |= ADJUST_GROUP_COLOR_CORRECTION;
        for (const IntKey& k : kColorCorrectKeys) copy(k);
    }
}
