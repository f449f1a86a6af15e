// A watermark and frame preset: a whole model under a name, in the preset framework's
// XML file, with the pictures it uses embedded after the document (resource_file.h), so
// that the preset works on another machine and after its pictures are gone. Window-free.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/controls/preset_file.h"
#include "watermark/wf_model.h"

namespace WatermarkFrame {

inline constexpr char kWFPresetTag[] = "zn_watermark_preset";
inline constexpr wchar_t kWFPresetExtension[] = L".znwmp";
inline constexpr wchar_t kResourcePrefix[] = L"RES:";

class CWFPreset : public CAdjustmentPreset {
public:
    WF_SETTINGS model;  // picture paths in "RES:" form once saved or loaded

    CWFPreset();
    void Assign(const CAdjustmentPreset& other) override;
    // A model without an image frame or image layer is a plain document. Otherwise every
    // picture is read once, referenced as "RES:" + key and embedded (one chunk per path);
    // FALSE for a picture that is missing, empty or too large, and for any write failure,
    // which leaves the file as it was and the model with its own paths.
    BOOL SaveToFile(const wchar_t* path) override;
    void WriteContent(TiXmlElement* root) override;
    BOOL ReadContent(TiXmlElement* root) override;
    bool WriteDataAfterDocument(AtomicFileWriter& writer) override;

    // A copy of the preset's model whose "RES:" references point into the resource folder
    // (full pictures, or their previews with `previews`), extracted there from the preset
    // file. Any other picture path is left empty: a preset names its pictures only by key,
    // so a path from a file made elsewhere is never read. Any thread.
    static void GetModelWithResources(const CWFPreset& preset, WF_SETTINGS& out, bool previews);

private:
    std::vector<uint8_t> pending_;  // the data after the document while a save runs
};

class CWFPresets : public CAdjustmentPresets {
public:
    std::unique_ptr<CAdjustmentPreset> CreateItem() override { return std::make_unique<CWFPreset>(); }
};

// Calls visit(path) for the image frame's picture (when the frame is an image frame) and
// then for each image layer's, in list order.
template <typename Model, typename Visit>
void ForEachPicturePath(Model& model, Visit&& visit) {
    if (model.frame.type == 1) visit(model.frame.image_file);
    for (auto& layer : model.layers.items)
        if (layer.type == 0) visit(layer.file);
}

}  // namespace WatermarkFrame
