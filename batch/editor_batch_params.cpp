/*
 * Adds two preset names to what the batch record copies, takes from a preset and keeps in XML. The
 * overrides run the base's version first and then handle the names. An empty name is not written,
 * and reading clears both names before it looks for them, so an absent element and an empty name
 * mean the same.
 */
#include "batch/editor_batch_params.h"

#include <tinyxml.h>

#include "utils/text_functions.h"
#include "utils/xml_file.h"

namespace LVCTRL {
namespace {

void ReadName(const TiXmlElement* parent, const char* name, std::wstring& out) {
    out.clear();
    std::string text;
    if (GetElementText(text, parent->FirstChildElement(name))) Utf8ToWide(text, out);
}

}  // namespace

void CEditorBatchParams::CopyTo(CBatchParams& target) const {
    CBatchParams::CopyTo(target);
    if (auto* editor = dynamic_cast<CEditorBatchParams*>(&target)) {
        editor->global_preset = global_preset;
        editor->watermark_preset = watermark_preset;
    }
}

void CEditorBatchParams::AssignFromPreset(const CBatchParams& source) {
    CBatchParams::AssignFromPreset(source);
    // The cast gives null for a plain batch record. The names are then emptied, so none stays from
    // before.
    const auto* editor = dynamic_cast<const CEditorBatchParams*>(&source);
    global_preset = editor ? editor->global_preset : std::wstring();
    watermark_preset = editor ? editor->watermark_preset : std::wstring();
}

void CEditorBatchParams::WriteXml(TiXmlElement* parent, int presetForm) const {
    if (!parent) return;
    CBatchParams::WriteXml(parent, presetForm);
    // LinkEndChild gives the new node to the parent, which deletes it with its other children.
    if (!global_preset.empty()) parent->LinkEndChild(NewTextElement(global_preset.c_str(), "global_preset"));
    if (!watermark_preset.empty()) parent->LinkEndChild(NewTextElement(watermark_preset.c_str(), "watermark_preset"));
}

void CEditorBatchParams::ReadXml(const TiXmlElement* parent, int presetForm) {
    if (!parent) return;
    CBatchParams::ReadXml(parent, presetForm);
    ReadName(parent, "global_preset", global_preset);
    ReadName(parent, "watermark_preset", watermark_preset);
}

CEditorBatchPreset::CEditorBatchPreset() { params = std::make_unique<CEditorBatchParams>(); }

std::unique_ptr<CAdjustmentPreset> CEditorBatchPresets::CreateItem() { return std::make_unique<CEditorBatchPreset>(); }

}  // namespace LVCTRL
