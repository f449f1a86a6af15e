// Watermark and frame models from presets made elsewhere: any document gives a model
// within its ranges, and the model written from it reads back to the same document.
#include <cmath>
#include <memory>
#include <string>

#include "fuzz/fuzz_check.h"
#include "utils/xml_file.h"
#include "watermark/wf_model_xml.h"

namespace {

// The wide parameter type takes int and 32-bit unsigned fields without changing their value, so a
// large unsigned number cannot turn negative and slip under the upper bound.
bool In(long long v, long long lo, long long hi) { return v >= lo && v <= hi; }
bool InD(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// The same limits hold for the shadow of the frame and for that of each layer, so both are checked
// here.
void CheckShadow(const WatermarkFrame::SHADOW_SETTINGS& s) {
    FUZZ_CHECK(In(s.opacity, 0, 100) && In(s.offset, 0, 200) && In(s.radius, 0, 200) && In(s.angle, -1800, 1800));
}

void CheckRanges(const WatermarkFrame::WF_SETTINGS& m) {
    const WatermarkFrame::FRAME_SETTINGS& f = m.frame;
    FUZZ_CHECK(In(f.type, 0, 1) && In(f.top, 0, 1000) && In(f.bottom, 0, 1000) && In(f.left, 0, 1000) &&
               In(f.right, 0, 1000) && In(f.link, 0, 15) && In(f.photo_shape, 0, 3) && In(f.roundness, 0, 100));
    FUZZ_CHECK(In(f.outline_shape, 0, 1) && In(f.outline_width, 0, 100) && In(f.outline_offset, 0, 100));
    FUZZ_CHECK(In(f.aspect, 0, 1) && In(f.scale, 100, 300) && In(f.offset_h, -1000, 1000) &&
               In(f.offset_v, -1000, 1000) && In(f.photo_outline_width, 0, 100));
    CheckShadow(f.shadow);
    // A model that was just read has no selected layer; -1 stands for none, as 0 would be the
    // index of the first.
    FUZZ_CHECK(m.layers.selected == -1);
    // A model without layers is valid and skips the loop.
    for (const WatermarkFrame::WATERMARK_SETTINGS& l : m.layers.items) {
        // Outline widths of a layer start at 1, while those of the frame may be 0. Line spacing
        // may be negative.
        FUZZ_CHECK(In(l.type, 0, 2) && In(l.text_outline_width, 1, 100) && In(l.style, 0, 3) &&
                   In(l.line_spacing, -50, 100) && In(l.align, 0, 2) && In(l.shape_outline_width, 1, 100));
        FUZZ_CHECK(In(l.kind, 0, 3) && InD(l.stretch, -20, 20) && In(l.roundness, 0, 100) &&
                   In(l.polygon_sides, 5, 10) && In(l.scale_mode, 0, 2) && InD(l.scale, 1, 100));
        FUZZ_CHECK(In(l.anchor_mode, 0, 1) && In(l.anchor_point, 0, 8) && In(l.anchor_point_wm, 0, 8));
        FUZZ_CHECK(InD(l.offset_x, -WatermarkFrame::kMaxLayerOffset, WatermarkFrame::kMaxLayerOffset) &&
                   InD(l.offset_y, -WatermarkFrame::kMaxLayerOffset, WatermarkFrame::kMaxLayerOffset));
        FUZZ_CHECK(InD(l.rotate_angle, -180, 180) && In(l.img_orient, 0, 3) && InD(l.tile_spacing, 0, 100) &&
                   In(l.opacity, 1, 100) && In(l.blend_mode, 0, 7));
        CheckShadow(l.shadow);
    }
}

// The root lives on the stack and is passed by address, so neither call may take ownership of it.
// Both passes write under the same root name, which keeps their texts comparable.
std::string Written(const WatermarkFrame::WF_SETTINGS& m) {
    TiXmlElement root("wf");
    WatermarkFrame::WFModelWriteXml(m, &root);
    return PrintXmlDocument(&root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::unique_ptr<TiXmlElement> root(LoadXmlFromText(reinterpret_cast<const char*>(data), size));
    if (!root) return 0;
    WatermarkFrame::WF_SETTINGS first;
    // Once the text has loaded as XML, the model reader has to accept it whatever its elements
    // are; a refusal counts as a failure.
    FUZZ_CHECK(WatermarkFrame::WFModelReadXml(first, root.get()));
    CheckRanges(first);
    const std::string text = Written(first);
    const std::unique_ptr<TiXmlElement> reread(LoadXmlFromText(text.data(), text.size()));
    FUZZ_CHECK(reread);
    WatermarkFrame::WF_SETTINGS second;
    FUZZ_CHECK(WatermarkFrame::WFModelReadXml(second, reread.get()));
    // The second model is judged by what it writes: a value that shifts when written and read,
    // such as a rounded fraction, shows up as a different text.
    FUZZ_CHECK(Written(second) == text);
    return 0;
}
