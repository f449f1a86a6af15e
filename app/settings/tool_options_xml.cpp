// The tools' options in settings.xml; see tool_options_xml.h.
#include "app/settings/tool_options_xml.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/settings/settings_values.h"
#include "utils/number_text.h"
#include "utils/xml_file.h"

namespace LVCTRL {

using namespace settings_values;

namespace {

// Reads and writes the options of the on-image tools, one child element per tool below a common
// parent. Reading lays values over the record it is given: a missing tool element leaves that tool
// alone, while within an element that is present some flags and modes fall back to a fixed value
// when their key is missing. Writing puts out an element for each tool, so a file written here
// does not depend on those fallbacks. The position of a word in this table is the liquifyMode it
// stands for.
constexpr const char* kLiquifyModes[] = {"forward_warp", "push_left", "bloat", "pucker", "twirl", "reconstruct"};
// Same order as the liquify array: push, lens, reconstruct.
constexpr const char* kLiquifyBrushes[] = {"push_brush", "lens_brush", "reconstruct_brush"};

// "a:b" with both sides positive decimal numbers that fit a float.
bool ParseRatio(const std::string& text, CropRatio& ratio) {
    const size_t colon = text.find(':');
    double a = 0, b = 0;
    // A lower bound of 0 still lets zero through, hence the separate tests below. The upper bound
    // 1e30 is well under the largest float, about 3.4e38, so the casts cannot overflow.
    if (colon == std::string::npos || !ReadDouble(std::string_view(text).substr(0, colon), a, 0, 1e30) ||
        !ReadDouble(std::string_view(text).substr(colon + 1), b, 0, 1e30) || a <= 0 || b <= 0)
        return false;
    ratio = {static_cast<float>(a), static_cast<float>(b)};
    // Checked again after narrowing: a positive double such as 1e-50 becomes 0 as a float, and a
    // ratio with a zero side could end in a division by zero.
    return ratio.a > 0 && ratio.b > 0;
}

// A ratio of 2 to 3 becomes "2.000000:3.000000", which ParseRatio takes back.
std::string RatioText(const CropRatio& ratio) { return FixedText(ratio.a) + ":" + FixedText(ratio.b); }

// A user ratio read back goes in front, short side first, as the crop tool adds it; an
// equal one is not added twice and the oldest beyond the limit is dropped.
void AddCustomRatio(std::vector<CropRatio>& list, CropRatio ratio) {
    // Ordering the sides first makes 3:2 and 2:3 the same entry, 2:3, so the comparison below
    // finds either form.
    const CropRatio entry{std::min(ratio.a, ratio.b), std::max(ratio.a, ratio.b)};
    for (const CropRatio& r : list)
        if (r.a == entry.a && r.b == entry.b) return;
    // New entries go in at the front, so the last one is the oldest.
    if (list.size() == ToolOptions::kMaxCustomRatios) list.pop_back();
    list.insert(list.begin(), entry);
}

void ReadCrop(const TiXmlElement* e, ToolOptions& t) {
    if (!e) return;
    if (const TiXmlElement* list = e->FirstChildElement("custom_ratios")) {
        std::string text;
        CropRatio ratio;
        // The file lists the oldest ratio first. Since AddCustomRatio inserts in front, C, B, A in
        // the file become A, B, C in memory, newest first.
        for (const TiXmlElement* r = list->FirstChildElement("ratio"); r; r = r->NextSiblingElement("ratio"))
            if (GetElementText(text, r) && ParseRatio(text, ratio)) AddCustomRatio(t.customRatios, ratio);
    }
    std::string text;
    CropRatio ratio;
    if (!ChildText(e, "ratio", text)) return;
    // "custom" stands for the free ratio, mode 0, and not for an entry of the custom list.
    if (text == "custom") {
        t.cropRatioMode = 0;
    } else if (text == "original") {
        t.cropRatioMode = 1;
    } else if (ParseRatio(text, ratio)) {
        // Mode and ratio change together and only for a ratio that parsed; other text leaves both
        // as they were. The sides keep their order here, so 3:2 stays 3:2.
        t.cropRatioMode = 2;
        t.ratio = ratio;
    }
}

void WriteCrop(const ToolOptions& t, TiXmlElement* e) {
    if (!t.customRatios.empty()) {
        auto* list = new TiXmlElement("custom_ratios");
        // Goes backwards, oldest first, to undo the reversal that reading brings about. Writing
        // forwards would turn the list round on each run.
        for (auto r = t.customRatios.rbegin(); r != t.customRatios.rend(); ++r) WriteText(list, "ratio", RatioText(*r));
        e->LinkEndChild(list);
    }
    WriteText(e, "ratio", t.cropRatioMode == 0 ? "custom" : t.cropRatioMode == 1 ? "original" : RatioText(t.ratio));
}

// size and feather of every brush-like tool: 1..100 and 0..100.
void ReadBrush(const TiXmlElement* e, BrushSettings& b, bool withOpacity, int minOpacity) {
    // A missing element keeps the whole brush as it was, so callers can pass the result of
    // FirstChildElement directly.
    if (!e) return;
    ReadInt(e, "size", 1, 100, b.size);
    ReadInt(e, "feather", 0, 100, b.feather);
    ReadInt(e, "flow", 1, 100, b.flow);
    // Skipped for the eraser, whose opacity then keeps the value in force.
    if (withOpacity) ReadInt(e, "opacity", minOpacity, 100, b.opacity);
    ReadFlag(e, "auto_mask", b.autoMask);
}

void WriteBrush(const BrushSettings& b, bool withOpacity, TiXmlElement* e) {
    WriteInt(e, "size", b.size);
    WriteInt(e, "feather", b.feather);
    WriteInt(e, "flow", b.flow);
    if (withOpacity) WriteInt(e, "opacity", b.opacity);
    WriteFlag(e, "auto_mask", b.autoMask);
}

}  // namespace

void ReadToolOptions(const TiXmlElement* element, ToolOptions& t) {
    if (!element) return;
    ReadCrop(element->FirstChildElement("croper"), t);
    if (const TiXmlElement* e = element->FirstChildElement("straighten_tool")) {
        // Set before reading because ReadFlag leaves its target alone on failure. This applies
        // only when the tool's element exists; without it the value in force stays.
        t.straightenAutoCrop = true;  // missing: on
        ReadFlag(e, "auto_crop", t.straightenAutoCrop);
    }
    if (const TiXmlElement* e = element->FirstChildElement("redeye_tool")) ReadInt(e, "darken", 1, 100, t.redeyeDarken);
    if (const TiXmlElement* e = element->FirstChildElement("blemish_tool")) {
        ReadInt(e, "size", 1, 100, t.blemishSize);
        ReadInt(e, "opacity", 1, 100, t.blemishOpacity);
    }
    if (const TiXmlElement* e = element->FirstChildElement("clone_tool")) {
        t.cloneAligned = true;  // missing: on
        t.cloneHeal = false;    // missing: off
        ReadFlag(e, "aligned", t.cloneAligned);
        ReadFlag(e, "heal", t.cloneHeal);
        // Three of the brush's fields are stored for this tool, so flow and auto-mask keep the
        // record's values. Opacity may be 0 here, while the paint brush starts at 1.
        ReadInt(e, "size", 1, 100, t.clone.size);
        ReadInt(e, "feather", 0, 100, t.clone.feather);
        ReadInt(e, "opacity", 0, 100, t.clone.opacity);
    }
    if (const TiXmlElement* e = element->FirstChildElement("lens_corrector"))
        ReadFlag(e, "constrain_scale", t.lensConstrainScale);
    if (const TiXmlElement* e = element->FirstChildElement("liquify_tool")) {
        std::string mode;
        ChildText(e, "tool", mode);
        t.liquifyMode = 0;  // any other text or none: forward warp
        // The bound must equal the number of words in kLiquifyModes.
        for (int i = 0; i < 6; ++i)
            if (mode == kLiquifyModes[i]) t.liquifyMode = i;
        for (int i = 0; i < 3; ++i) {
            const TiXmlElement* b = e->FirstChildElement(kLiquifyBrushes[i]);
            // A missing brush keeps its values and does not stop the ones after it from being
            // read.
            if (!b) continue;
            ReadInt(b, "size", 1, 100, t.liquify[i].size);
            ReadInt(b, "density", 0, 100, t.liquify[i].density);
            ReadInt(b, "pressure", 1, 100, t.liquify[i].pressure);
            ReadInt(b, "rate", 0, 100, t.liquify[i].rate);
        }
    }
    if (const TiXmlElement* e = element->FirstChildElement("mask_brush")) {
        ReadBrush(e->FirstChildElement("brush"), t.maskBrush, true, 1);
        // The minimum opacity passed here has no effect, as opacity is not read for the eraser.
        ReadBrush(e->FirstChildElement("eraser"), t.maskEraser, false, 1);
    }
    if (const TiXmlElement* e = element->FirstChildElement("gradient_tool")) {
        std::string mode;
        // Any other text leaves the flag in force, which is linear after a reset.
        if (ChildText(e, "mode", mode) && mode == "radial") t.gradientRadial = true;
        t.gradientUseMid = false;  // missing: off
        ReadFlag(e, "use_mid", t.gradientUseMid);
        ReadInt(e, "opacity_start", 0, 100, t.gradientOpacity[0]);
        ReadInt(e, "opacity_mid", 0, 100, t.gradientOpacity[1]);
        ReadInt(e, "opacity_end", 0, 100, t.gradientOpacity[2]);
    }
    if (const TiXmlElement* e = element->FirstChildElement("quickselect_tool")) {
        t.quickSelectContiguous = true;  // missing: on
        ReadFlag(e, "contiguous", t.quickSelectContiguous);
        std::string compare;
        ChildText(e, "compare_mode", compare);
        // "both", as the writer puts it, needs no test of its own: it falls through to 0 like
        // unknown or missing text.
        t.quickSelectCompare = compare == "luminance" ? 1 : compare == "color" ? 2 : 0;
        ReadInt(e, "size", 1, 20, t.quickSelectSize);
        ReadInt(e, "tolerance", 0, 100, t.quickSelectTolerance);
    }
}

// Expects an empty element, since AddChild appends without looking for an existing child and the
// reader takes the first of a name. Values go out as they are; their ranges are enforced on
// reading.
void WriteToolOptions(const ToolOptions& t, TiXmlElement* element) {
    WriteCrop(t, AddChild(element, "croper"));
    WriteFlag(AddChild(element, "straighten_tool"), "auto_crop", t.straightenAutoCrop);
    WriteInt(AddChild(element, "redeye_tool"), "darken", t.redeyeDarken);
    TiXmlElement* blemish = AddChild(element, "blemish_tool");
    WriteInt(blemish, "size", t.blemishSize);
    WriteInt(blemish, "opacity", t.blemishOpacity);
    TiXmlElement* clone = AddChild(element, "clone_tool");
    WriteFlag(clone, "aligned", t.cloneAligned);
    WriteFlag(clone, "heal", t.cloneHeal);
    WriteInt(clone, "size", t.clone.size);
    WriteInt(clone, "feather", t.clone.feather);
    WriteInt(clone, "opacity", t.clone.opacity);
    WriteFlag(AddChild(element, "lens_corrector"), "constrain_scale", t.lensConstrainScale);
    TiXmlElement* liquify = AddChild(element, "liquify_tool");
    // Clamped because the mode is used as an index: -1 would be written as "forward_warp" and 9 as
    // "reconstruct".
    WriteText(liquify, "tool", kLiquifyModes[std::clamp(t.liquifyMode, 0, 5)]);
    for (int i = 0; i < 3; ++i) {
        TiXmlElement* b = AddChild(liquify, kLiquifyBrushes[i]);
        WriteInt(b, "size", t.liquify[i].size);
        WriteInt(b, "density", t.liquify[i].density);
        WriteInt(b, "pressure", t.liquify[i].pressure);
        WriteInt(b, "rate", t.liquify[i].rate);
    }
    TiXmlElement* mask = AddChild(element, "mask_brush");
    WriteBrush(t.maskBrush, true, AddChild(mask, "brush"));
    // The same opacity choice as in ReadToolOptions; the two calls have to agree on which brush
    // stores it.
    WriteBrush(t.maskEraser, false, AddChild(mask, "eraser"));
    TiXmlElement* gradient = AddChild(element, "gradient_tool");
    WriteText(gradient, "mode", t.gradientRadial ? "radial" : "normal");
    WriteFlag(gradient, "use_mid", t.gradientUseMid);
    WriteInt(gradient, "opacity_start", t.gradientOpacity[0]);
    WriteInt(gradient, "opacity_mid", t.gradientOpacity[1]);
    WriteInt(gradient, "opacity_end", t.gradientOpacity[2]);
    TiXmlElement* quick = AddChild(element, "quickselect_tool");
    WriteFlag(quick, "contiguous", t.quickSelectContiguous);
    WriteText(quick, "compare_mode", t.quickSelectCompare == 1 ? "luminance" : t.quickSelectCompare == 2 ? "color" : "both");
    WriteInt(quick, "size", t.quickSelectSize);
    WriteInt(quick, "tolerance", t.quickSelectTolerance);
}

}  // namespace LVCTRL
