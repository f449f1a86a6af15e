// Adjustment presets: a chosen part of the global adjustment record, or the twenty values
// of one mask effect, stored as one ".znlvp" XML file whose file title is the preset's
// name. Also the three record operations that make and apply presets.
//
// Every file is outside input: values are clamped to the range their panel offers, and a
// file holding a value that is not a finite number of its type (NaN, infinity, 1e300),
// a curve text that breaks the format, or more bytes than any preset needs is refused.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <memory>
#include <string>

#include "editor/global_adjustments.h"
#include "editor/presets/preset_list_item.h"
#include "editor/regional_adjustments.h"
#include "utils/unique_id.h"

inline constexpr wchar_t kPresetExtension[] = L".znlvp";
// The version every file is written with, and its number.
inline constexpr char kPresetAppVersionText[] = "10.0.0.3";
inline constexpr uint32_t kPresetAppVersion = 0x10000003u;
inline constexpr uint32_t kPresetNoVersion = 0xFFFFFFFFu;
// No preset file comes near this; larger files are refused before they are parsed.
inline constexpr long long kMaxPresetFileBytes = 1 << 20;

// Which settings a global preset holds: one word per group, bits as below.
struct PRESET_GROUPS {
    uint32_t amount = 0;         // non-zero: amount
    uint32_t basic = 0;          // 0x01 temp+tint, 0x02 exposure, 0x04 contrast ... 0x80 vibrance
    uint32_t levels = 0;         // 0x01 highlight, 0x02 shadow, 0x04 midtone, 0x08 white, 0x10 black
    uint32_t curves = 0;         // non-zero: the four curves with their tables
    uint32_t color = 0;          // 0x01 colour mode, 0x02 colour values
    uint32_t splittone = 0;      // non-zero: the five split-tone values
    uint32_t details = 0;        // 0x01 sharpening, 0x02 noise reduction, 0x04 defringe
    uint32_t effects = 0;        // 0x01 vignetting, 0x02 grain
    uint32_t color_correct = 0;  // 0x01 the six colour-correction values

    bool operator==(const PRESET_GROUPS&) const = default;
};

// Every bit of each word the dialog and the reader use.
inline constexpr uint32_t kBasicAll = 0xFF, kLevelsAll = 0x1F, kColorAll = 0x03, kDetailsAll = 0x07,
                          kEffectsAll = 0x03;

class Preset {
public:
    int type;  // 0 global, 1 regional
    UniqueID id;
    std::wstring name;  // the file title
    int readOnly = 0;   // 1 in an official folder: the name cannot change

    explicit Preset(int type);
    virtual ~Preset() = default;

    virtual void Reset();
    // Refused when read-only or when the name is not one a file may have (empty, longer
    // than 255 bytes with its extension, a forbidden character, hidden, "." or "..").
    bool SetName(const std::wstring& new_name);
    // Writes folder/name.znlvp (creating the folder, one level) atomically, and only once
    // the document reads back (a NaN in the record would not): a failed save leaves an
    // existing file as it was. False for an unusable name or a failure.
    bool Save(const std::wstring& folder);
    // Replaces the contents from a file; a failed load leaves the preset reset.
    bool Load(const std::wstring& path);

    // "global" or "regional".
    const char* TypeName() const;

protected:
    // An empty preset of the same kind, to read a document back before it is written.
    virtual std::unique_ptr<Preset> NewEmpty() const = 0;
    virtual void WriteContent(TiXmlElement* root) = 0;
    // False refuses the file.
    virtual bool ReadContent(const TiXmlElement* root, uint32_t appver) = 0;
};

class GlobalPreset : public Preset {
public:
    std::shared_ptr<LISTITEM_PRESET> listItem;  // shared by copies
    int autoWB = 0;
    PRESET_GROUPS groups;
    GlobalAdjustments settings;  // fields outside the groups keep their defaults

    GlobalPreset();
    GlobalPreset(const GlobalPreset& other);
    // Copies name, readOnly, autoWB, groups and settings; shares the list item.
    GlobalPreset& operator=(const GlobalPreset& other);

    void Reset() override;
    // With autoWB the stored groups lose basic 0x01.
    void Set(const std::wstring& new_name, const GlobalAdjustments& source, const PRESET_GROUPS& chosen, int auto_wb);
    // The same autoWB, groups and settings as the program-wide default preset.
    bool IsDefault() const;

    // "%f,%f" per point, joined by ','.
    static std::wstring CurveToText(const CubicSpline& curve);
    // False, curve unchanged, for a text that breaks the format: empty, an odd count of
    // fields, a field that is no finite number or longer than 100 characters, fewer than
    // two points, a value outside 0..1, x values that do not increase.
    static bool CurveFromText(const std::string& text, CubicSpline& curve);

protected:
    std::unique_ptr<Preset> NewEmpty() const override { return std::make_unique<GlobalPreset>(); }
    void WriteContent(TiXmlElement* root) override;
    bool ReadContent(const TiXmlElement* root, uint32_t appver) override;
};

class RegionalPreset : public Preset {
public:
    RegionalAdjustments values;

    RegionalPreset();
    RegionalPreset(const RegionalPreset& other);
    RegionalPreset& operator=(const RegionalPreset& other);

    void Set(const std::wstring& new_name, const RegionalAdjustments& source);

protected:
    std::unique_ptr<Preset> NewEmpty() const override { return std::make_unique<RegionalPreset>(); }
    void WriteContent(TiXmlElement* root) override;
    bool ReadContent(const TiXmlElement* root, uint32_t appver) override;
};

// The one default preset of the run: no groups, no auto white balance, default settings.
const GlobalPreset& DefaultGlobalPreset();

// The file's "appver" as four bytes ("10.0.0.3" gives 0x10000003, each part read as
// hexadecimal); kPresetNoVersion when the file cannot be read, is no preset, or the text
// is missing or malformed.
uint32_t ParsePresetAppVersion(const std::wstring& path);

// The groups of a record that differ from the defaults (only groups whose enable flag is
// on count; amount always).
void GetChangedSettingsGroups(PRESET_GROUPS& groups, const GlobalAdjustments& settings);
// Copies the chosen values and switches the chosen groups' enable flags on. No lock.
void CopySelectedSettings(GlobalAdjustments& target, const GlobalAdjustments& source, const PRESET_GROUPS& groups);
