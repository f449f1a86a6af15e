// A kind of preset for the tests: one "value" element under the root, which it requires
// (its text may be empty),
// and a manager whose "current settings" are a text the test sets.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/controls/presets_manager.h"
#include "utils/xml_file.h"

namespace ptest {

// Supplies the smallest preset kind that can be written, read back and compared. The manager
// builds its items through the collection's factory, so each preset it makes is a TestPreset and
// the downcasts here rely on that. Applying and saving only append to lists, which tests read
// afterwards.
inline constexpr char kTag[] = "zn_test_preset";
inline constexpr wchar_t kExt[] = L".lvtp";

class TestPreset : public CAdjustmentPreset {
public:
    std::string value;
    TestPreset() : CAdjustmentPreset(kTag) {}
    // LinkEndChild takes over the new text node, while InsertEndChild stores a copy of the
    // element, so the local one may go out of scope.
    void WriteContent(TiXmlElement* root) override {
        TiXmlElement element("value");
        element.LinkEndChild(new TiXmlText(value));
        root->InsertEndChild(element);
    }
    BOOL ReadContent(TiXmlElement* root) override {
        const TiXmlElement* element = root->FirstChildElement("value");
        if (!element) return FALSE;
        GetElementText(value, element);
        return TRUE;
    }
};

class TestPresets : public CAdjustmentPresets {
public:
    std::unique_ptr<CAdjustmentPreset> CreateItem() override { return std::make_unique<TestPreset>(); }
};

class TestManager : public CAdjustmentPresetsManager {
public:
    std::string current = "current";
    bool decline_update = false;
    bool with_default = true;
    std::vector<UniqueID> applied;
    std::vector<std::pair<UniqueID, BOOL>> saved;

    TestManager() { presets = std::make_unique<TestPresets>(); }
    int CreatePresetFromCurrent(const wchar_t* name, UniqueID* new_id) override {
        std::unique_ptr<CAdjustmentPreset> preset = presets->CreateItem();
        static_cast<TestPreset*>(preset.get())->value = current;
        // A null or empty name falls back to the 36 characters of the identifier's text.
        preset->name = name && *name ? name : std::wstring(preset->id.ToString(), preset->id.ToString() + 36);
        // Copied first because AddPreset may take the preset over, leaving the pointer empty.
        const UniqueID id = preset->id;
        // A refusal gives -1 and leaves new_id untouched.
        if (!AddPreset(preset)) return -1;
        if (new_id) *new_id = id;
        return 1;
    }
    BOOL UpdatePresetFromCurrent(CAdjustmentPreset* preset) override {
        // Declining returns before the preset is changed.
        if (decline_update) return FALSE;
        static_cast<TestPreset*>(preset)->value = current;
        return TRUE;
    }
    BOOL SupportsDefaultPreset() override { return with_default ? TRUE : FALSE; }
    int ApplyPreset(const UniqueID& id) override {
        applied.push_back(id);
        return 1;
    }
    void OnPresetSaved(const UniqueID& id, BOOL overwritten) override { saved.emplace_back(id, overwritten); }
    void ClearAppliedPreset() override {}
    TestPreset* Get(const UniqueID& id) const { return static_cast<TestPreset*>(presets->Find(id)); }
};

}  // namespace ptest
