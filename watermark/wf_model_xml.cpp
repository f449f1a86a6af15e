/*
 * Writes the watermark and frame model as XML elements and reads it back. Writers build a subtree
 * and link it into its parent, which then owns it. Readers first set their fields to defaults and
 * then take over what the XML holds, limiting numbers to the model's ranges, so incomplete input
 * still yields a usable model. WFModelWriteXml and WFModelReadXml handle a whole design and call
 * the frame and layer functions, which share the small helpers and word tables at the top. Only
 * the part that belongs to the current frame or layer type is written.
 */
#include "watermark/wf_model_xml.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/framework/system_texts.h"
#include "utils/number_text.h"
#include "utils/text_functions.h"
#include "utils/xml_file.h"

namespace WatermarkFrame {

namespace {

// In these tables a word's position is the stored value, and writer and reader share them.
// Reordering changes the meaning of values in memory, and renaming a word makes existing XML fall
// back to the first entry. New words belong at the end.
const char* const kPhotoShapes[] = {"rectangle", "square", "ellipse", "round"};
const char* const kOutlineShapes[] = {"frame", "photo"};
const char* const kAspects[] = {"original", "photo"};
const char* const kAligns[] = {"left", "center", "right"};
const char* const kKinds[] = {"rect", "ellipse", "triangle", "polygon"};
const char* const kScaleModes[] = {"custom", "fit", "fill"};
const char* const kAnchorModes[] = {"photo", "frame"};
const char* const kAnchors[] = {"c", "lt", "t", "rt", "r", "rb", "b", "lb", "l"};
const char* const kOrients[] = {"normal", "flip_h", "flip_v", "rotate_180"};
const char* const kBlends[] = {"normal", "darken", "lighten", "multiply", "screen", "overlay", "softlight", "restore"};

// A value outside the table is written as its first word, so the array is never read out of
// bounds: 9 in kAnchors, whose last index is 8, gives "c".
template <size_t N>
const char* Word(const char* const (&words)[N], int value) {
    return value >= 0 && size_t(value) < N ? words[value] : words[0];
}

// The inverse of Word: "flip_v" in kOrients gives 2. The match is exact and case-sensitive. A
// missing element or unknown word gives 0 and not the caller's present value, unlike the number
// readers below.
template <size_t N>
int ReadWord(const TiXmlElement* parent, const char* name, const char* const (&words)[N]) {
    std::string text;
    if (!parent || !GetElementText(text, parent->FirstChildElement(name))) return 0;
    for (size_t i = 0; i < N; ++i)
        if (text == words[i]) return int(i);
    return 0;
}

// LinkEndChild passes ownership to the parent, so the caller must not delete a child it has added.
// A null child is skipped.
void Add(TiXmlElement* parent, TiXmlElement* child) {
    if (parent && child) parent->LinkEndChild(child);
}
// The caller owns the new element until it links it into a tree.
TiXmlElement* WordElement(const char* name, const char* word) {
    auto* e = new TiXmlElement(name);
    e->LinkEndChild(new TiXmlText(word));
    return e;
}

// An element's text as an integer; a text that is not a whole number in range of
// long long counts as 0; the result is clamped. Missing element: the default stays.
void ReadInt(const TiXmlElement* parent, const char* name, int& value, int lo, int hi) {
    std::string text;
    if (!parent || !GetElementText(text, parent->FirstChildElement(name))) return;
    long long v = 0;
    // Zero is then clamped like any other number, so unreadable text gives the value nearest to 0
    // in the range and not the default: for a width of 1 to 100 that is 1.
    if (!ReadInteger(text, v)) v = 0;
    // Clamping happens in long long, before the cast; 5000000000 with an upper limit of 100
    // becomes 100 and does not wrap.
    value = int(std::clamp<long long>(v, lo, hi));
}
// Follows ReadInt's rules for real numbers: a missing element keeps the value, while unreadable
// text counts as 0 and is clamped, so a layer scale of 1 to 100 becomes 1.
void ReadReal(const TiXmlElement* parent, const char* name, double& value, double lo, double hi) {
    std::string text;
    if (!parent || !GetElementText(text, parent->FirstChildElement(name))) return;
    double v = 0;
    if (!ReadDouble(text, v)) v = 0;
    value = std::clamp(v, lo, hi);
}
// For flags stored as element text: a nonzero whole number gives 1, and text that ReadInteger
// rejects gives 0. A missing element leaves the value alone and returns false, so callers set the
// default first.
bool ReadFlag(const TiXmlElement* parent, const char* name, int& value) {
    std::string text;
    if (!parent || !GetElementText(text, parent->FirstChildElement(name))) return false;
    long long v = 0;
    value = ReadInteger(text, v) && v != 0;
    return true;
}
// The attribute counterpart of ReadInt. Both a null element and a missing attribute keep the
// present value.
void ReadIntAttribute(const TiXmlElement* e, const char* name, int& value, int lo, int hi) {
    const char* text = e ? e->Attribute(name) : nullptr;
    if (!text) return;
    long long v = 0;
    if (!ReadInteger(text, v)) v = 0;
    value = int(std::clamp<long long>(v, lo, hi));
}
void ReadRealAttribute(const TiXmlElement* e, const char* name, double& value, double lo, double hi) {
    const char* text = e ? e->Attribute(name) : nullptr;
    if (!text) return;
    double v = 0;
    if (!ReadDouble(text, v)) v = 0;
    value = std::clamp(v, lo, hi);
}
// For flags stored as attributes. Only the exact word "true" switches on; a null element, a
// missing attribute or a text such as "1" counts as off.
bool IsTrue(const TiXmlElement* e, const char* name) {
    const char* text = e ? e->Attribute(name) : nullptr;
    return text && std::string(text) == "true";
}
// Only a missing element keeps the present value. The result of GetElementText is deliberately not
// a condition here, so an element without text still reaches the conversion.
void ReadText(const TiXmlElement* parent, const char* name, std::wstring& value) {
    const TiXmlElement* e = parent ? parent->FirstChildElement(name) : nullptr;
    if (!e) return;
    std::string text;
    GetElementText(text, e);
    // A negative result means the conversion failed; clearing makes sure no partial text stays
    // behind.
    if (Utf8ToWide(text, value) < 0) value.clear();
}
void ReadColor(const TiXmlElement* parent, const char* name, uint32_t& color) {
    const TiXmlElement* e = parent ? parent->FirstChildElement(name) : nullptr;
    // ReadColorElement takes a DWORD reference, which cannot bind to a uint32_t because the two
    // are different types on Windows. The local copy also keeps the old colour when reading fails.
    DWORD argb = color;
    if (e && ReadColorElement(argb, e)) color = argb;
}
// The attribute is written for both states, in the spelling that IsTrue expects.
TiXmlElement* EnableElement(const char* name, bool enable) {
    auto* e = new TiXmlElement(name);
    e->SetAttribute("enable", enable ? "true" : "false");
    return e;
}

// "outline" of a text or graphics layer: colour with alpha and a width 1..100.
void PaintOutlineToXml(TiXmlElement* parent, int enable, uint32_t color, int width) {
    // Colour and width are written even when the outline is off, so they are back when it is
    // switched on after loading.
    TiXmlElement* o = EnableElement("outline", enable != 0);
    Add(o, WriteColorElement(color, "color", true));
    Add(o, NewIntElement(width, "width"));
    Add(parent, o);
}
// The parent must not be null, but the outline element may be missing: the helpers accept null, so
// enable becomes 0 while colour and width keep the defaults the caller has set.
void PaintOutlineFromXml(const TiXmlElement* parent, int& enable, uint32_t& color, int& width) {
    const TiXmlElement* o = parent->FirstChildElement("outline");
    enable = IsTrue(o, "enable");
    ReadColor(o, "color", color);
    ReadInt(o, "width", width, 1, 100);
}

}  // namespace

// Returns an element that the caller has to link into a tree. The switch is a separate parameter
// because SHADOW_SETTINGS does not hold it; frames and layers each keep their own.
TiXmlElement* WFShadowToXml(bool enable, const SHADOW_SETTINGS& s) {
    TiXmlElement* e = EnableElement("shadow", enable);
    Add(e, WriteColorElement(s.color, "color", false));
    Add(e, NewIntElement(s.opacity, "opacity"));
    Add(e, NewIntElement(s.offset, "offset"));
    Add(e, NewIntElement(s.radius, "radius"));
    Add(e, NewIntElement(s.angle, "angle"));
    return e;
}

// Returns whether the shadow is on, for the caller to store beside the values. A null element
// gives default values and false; a shadow that is off still has its values read.
bool WFShadowFromXml(SHADOW_SETTINGS& s, const TiXmlElement* e) {
    s = SHADOW_SETTINGS();
    if (!e) return false;
    ReadColor(e, "color", s.color);
    ReadInt(e, "opacity", s.opacity, 0, 100);
    ReadInt(e, "offset", s.offset, 0, 200);
    ReadInt(e, "radius", s.radius, 0, 200);
    ReadInt(e, "angle", s.angle, -1800, 1800);
    return IsTrue(e, "enable");
}

// The outline in this element is the frame's own. The photo's outline has the same element name
// but sits under photo_effects, so the two must stay under different parents.
void WFSimpleFrameToXml(const FRAME_SETTINGS& f, TiXmlElement* parent) {
    auto* e = new TiXmlElement("simple_frame");
    Add(e, WriteColorElement(f.color, "color", false));
    auto* frames = new TiXmlElement("frames");
    frames->SetAttribute("t", f.top);
    frames->SetAttribute("b", f.bottom);
    frames->SetAttribute("l", f.left);
    frames->SetAttribute("r", f.right);
    // A sum of edge bits: 5 links top (1) and left (4), 15 links all four.
    frames->SetAttribute("link", f.link);
    Add(e, frames);
    Add(e, WordElement("photo_shape", Word(kPhotoShapes, f.photo_shape)));
    Add(e, NewIntElement(f.roundness, "roundness"));
    TiXmlElement* o = EnableElement("outline", f.outline_enable != 0);
    Add(o, WriteColorElement(f.outline_color, "color", false));
    Add(o, WordElement("shape", Word(kOutlineShapes, f.outline_shape)));
    Add(o, NewIntElement(f.outline_width, "width"));
    Add(o, NewIntElement(f.outline_offset, "offset"));
    Add(e, o);
    Add(parent, e);
}

// Resets and reads only the simple frame's fields; image frame fields and photo effects stay as
// they are. A null element leaves the defaults set here.
void WFSimpleFrameFromXml(FRAME_SETTINGS& f, const TiXmlElement* e) {
    const FRAME_SETTINGS d;
    f.color = d.color;
    f.top = f.bottom = f.left = f.right = 0;
    f.link = 15;
    f.photo_shape = 0;
    f.roundness = 0;
    f.outline_enable = 0;
    f.outline_color = d.outline_color;
    f.outline_shape = 0;
    f.outline_width = 20;
    f.outline_offset = 0;
    if (!e) return;
    ReadColor(e, "color", f.color);
    if (const TiXmlElement* frames = e->FirstChildElement("frames")) {
        // A missing edge stays 0, and a width of 1500 is limited to 1000.
        ReadIntAttribute(frames, "t", f.top, 0, 1000);
        ReadIntAttribute(frames, "b", f.bottom, 0, 1000);
        ReadIntAttribute(frames, "l", f.left, 0, 1000);
        ReadIntAttribute(frames, "r", f.right, 0, 1000);
        // ReadIntAttribute needs an int, while link is a uint8_t. The limit of 15 keeps the value
        // within the four edge bits, so the cast back loses nothing.
        int link = f.link;
        ReadIntAttribute(frames, "link", link, 0, 15);
        f.link = uint8_t(link);
    }
    f.photo_shape = ReadWord(e, "photo_shape", kPhotoShapes);
    ReadInt(e, "roundness", f.roundness, 0, 100);
    // Without an outline element the outline stays off with its default look.
    if (const TiXmlElement* o = e->FirstChildElement("outline")) {
        f.outline_enable = IsTrue(o, "enable");
        ReadColor(o, "color", f.outline_color);
        f.outline_shape = ReadWord(o, "shape", kOutlineShapes);
        ReadInt(o, "width", f.outline_width, 0, 100);
        ReadInt(o, "offset", f.outline_offset, 0, 100);
    }
}

void WFImageFrameToXml(const FRAME_SETTINGS& f, TiXmlElement* parent) {
    auto* e = new TiXmlElement("image_frame");
    Add(e, NewTextElement(f.image_file.c_str(), "file"));
    Add(e, WriteColorElement(f.bkg_color, "bkg_color", false));
    Add(e, WordElement("aspect", Word(kAspects, f.aspect)));
    Add(e, NewIntElement(f.scale, "scale"));
    Add(e, NewBoolElement(f.photo_on_top != 0, "photo_on_top"));
    Add(e, NewIntElement(f.offset_h, "offset_h"));
    Add(e, NewIntElement(f.offset_v, "offset_v"));
    Add(parent, e);
}

// The reset comes before the null test, so a frame marked as image but lacking its element still
// gets defined values. Fields of the simple frame are not touched.
void WFImageFrameFromXml(FRAME_SETTINGS& f, const TiXmlElement* e) {
    f.image_file.clear();
    f.bkg_color = 0xFFFFFFFF;
    f.aspect = 0;
    f.scale = 100;
    f.photo_on_top = 0;
    f.offset_h = f.offset_v = 0;
    if (!e) return;
    ReadText(e, "file", f.image_file);
    ReadColor(e, "bkg_color", f.bkg_color);
    f.aspect = ReadWord(e, "aspect", kAspects);
    // The lower limit is 100, so a smaller or unreadable scale gives the original size.
    ReadInt(e, "scale", f.scale, 100, 300);
    ReadFlag(e, "photo_on_top", f.photo_on_top);
    ReadInt(e, "offset_h", f.offset_h, -1000, 1000);
    ReadInt(e, "offset_v", f.offset_v, -1000, 1000);
}

// Outline and shadow of the photo apply to both frame types, which is why they have an element of
// their own beside the simple or image frame.
void WFPhotoEffectsToXml(const FRAME_SETTINGS& f, TiXmlElement* parent) {
    auto* e = new TiXmlElement("photo_effects");
    TiXmlElement* o = EnableElement("outline", f.photo_outline_enable != 0);
    Add(o, WriteColorElement(f.photo_outline_color, "color", false));
    Add(o, NewIntElement(f.photo_outline_width, "width"));
    Add(e, o);
    Add(e, WFShadowToXml(f.shadow_enable != 0, f.shadow));
    Add(parent, e);
}

// Safe to call with null: outline and shadow are then off and hold their defaults.
void WFPhotoEffectsFromXml(FRAME_SETTINGS& f, const TiXmlElement* e) {
    f.photo_outline_enable = 0;
    f.photo_outline_color = 0xFFFFFFFF;
    f.photo_outline_width = 20;
    const TiXmlElement* o = e ? e->FirstChildElement("outline") : nullptr;
    if (o) {
        f.photo_outline_enable = IsTrue(o, "enable");
        ReadColor(o, "color", f.photo_outline_color);
        ReadInt(o, "width", f.photo_outline_width, 0, 100);
    }
    // Called even without an element, because WFShadowFromXml is what resets the shadow values;
    // skipping it would leave those of an earlier model.
    f.shadow_enable = WFShadowFromXml(f.shadow, e ? e->FirstChildElement("shadow") : nullptr);
}

// Settings of the frame type not in use are left out, so after loading they are back at their
// defaults. The caller owns the returned element.
TiXmlElement* WFFrameToXml(const FRAME_SETTINGS& f) {
    auto* e = new TiXmlElement("frame");
    e->SetAttribute("type", f.type == 0 ? "simple" : "image");
    if (f.type == 0) WFSimpleFrameToXml(f, e);
    else WFImageFrameToXml(f, e);
    WFPhotoEffectsToXml(f, e);
    return e;
}

// Writes the part of the layer's type and then the common part. Types other than 0 and 1 are
// written as graphics. The returned element belongs to the caller.
TiXmlElement* WFWatermarkToXml(const WATERMARK_SETTINGS& l) {
    auto* e = new TiXmlElement("watermark");
    e->SetAttribute("type", l.type == 0 ? "image" : l.type == 1 ? "text" : "graphics");
    if (l.type == 0) {
        Add(e, NewTextElement(l.file.c_str(), "file"));
        TiXmlElement* fill = EnableElement("fill_color", l.fill_enable != 0);
        Add(fill, WriteColorElement(l.fill_color, "color", true));
        Add(e, fill);
    } else if (l.type == 1) {
        Add(e, WriteColorElement(l.text_color, "color", true));
        PaintOutlineToXml(e, l.text_outline_enable, l.text_outline_color, l.text_outline_width);
        Add(e, NewTextElement(l.text.c_str(), "text"));
        auto* format = new TiXmlElement("text_format");
        Add(format, NewTextElement(l.font_name.c_str(), "font_name"));
        // The style number is split into two flags: 3 sets both, 2 only italic. WFWatermarkFromXml
        // puts them together again.
        Add(format, NewBoolElement(l.style == 1 || l.style == 3, "bold"));
        Add(format, NewBoolElement(l.style == 2 || l.style == 3, "italic"));
        Add(format, NewBoolElement(l.vertical != 0, "vertical"));
        Add(format, NewIntElement(l.line_spacing, "line_spacing"));
        Add(format, WordElement("align", Word(kAligns, l.align)));
        Add(e, format);
    } else {
        Add(e, WriteColorElement(l.shape_color, "color", true));
        PaintOutlineToXml(e, l.shape_outline_enable, l.shape_outline_color, l.shape_outline_width);
        Add(e, WordElement("kind", Word(kKinds, l.kind)));
        Add(e, NewFloatElement(l.stretch, "stretch"));
        if (l.kind == 0) Add(e, NewIntElement(l.roundness, "roundness"));
        // The number of sides means something only for a polygon; for other kinds it is left out
        // and reads back as 5.
        if (l.kind == 3) Add(e, NewIntElement(l.polygon_sides, "polygon_sides"));
    }
    Add(e, WordElement("scale_mode", Word(kScaleModes, l.scale_mode)));
    Add(e, NewFloatElement(l.scale, "scale"));
    // Any value other than 1 is written as "photo".
    Add(e, WordElement("anchor_mode", kAnchorModes[l.anchor_mode == 1 ? 1 : 0]));
    TiXmlElement* a = WordElement("anchor_point", Word(kAnchors, l.anchor_point));
    // The fixed flag is an attribute of the anchor's own element, so the reader gets the word from
    // the text and the flag from the same element.
    a->SetAttribute("fixed", l.anchor_point_fixed ? "true" : "false");
    Add(e, a);
    a = WordElement("anchor_point_wm", Word(kAnchors, l.anchor_point_wm));
    a->SetAttribute("fixed", l.anchor_point_wm_fixed ? "true" : "false");
    Add(e, a);
    auto* offset = new TiXmlElement("offset");
    // Offsets are fractions of the short side and are written as real numbers, as rounding to
    // whole units would lose the position.
    SetDoubleAttribute(offset, "x", l.offset_x);
    SetDoubleAttribute(offset, "y", l.offset_y);
    Add(e, offset);
    Add(e, NewFloatElement(l.rotate_angle, "rotate_angle"));
    Add(e, WordElement("img_orient", Word(kOrients, l.img_orient)));
    TiXmlElement* tile = EnableElement("tile", l.tile_enable != 0);
    SetDoubleAttribute(tile, "spacing", l.tile_spacing);
    Add(e, tile);
    Add(e, NewIntElement(l.opacity, "opacity"));
    Add(e, WordElement("blend_mode", Word(kBlends, l.blend_mode)));
    Add(e, WFShadowToXml(l.shadow_enable != 0, l.shadow));
    return e;
}

// Fills a layer from its element. The reset comes first, so a missing element means its default,
// and a false result leaves a plain default text layer and not a half-read one.
bool WFWatermarkFromXml(WATERMARK_SETTINGS& l, const TiXmlElement* e) {
    WFResetWatermarkSettings(l);
    if (!e || e->ValueStr() != "watermark") return false;
    const char* type = e->Attribute("type");
    // A std::string must not be built from a null pointer, so a missing type becomes an empty
    // string, which matches no type and ends in the false return below.
    const std::string t = type ? type : "";
    if (t == "image") {
        l.type = 0;
        ReadText(e, "file", l.file);
        // May be null; IsTrue then gives off and ReadColor keeps the default colour.
        const TiXmlElement* fill = e->FirstChildElement("fill_color");
        l.fill_enable = IsTrue(fill, "enable");
        ReadColor(fill, "color", l.fill_color);
    } else if (t == "text") {
        l.type = 1;
        ReadColor(e, "color", l.text_color);
        PaintOutlineFromXml(e, l.text_outline_enable, l.text_outline_color, l.text_outline_width);
        // If the text element is missing, the default text from the reset stays.
        ReadText(e, "text", l.text);
        if (const TiXmlElement* f = e->FirstChildElement("text_format")) {
            ReadText(f, "font_name", l.font_name);
            // ReadFlag leaves a missing flag untouched, so both need a start value.
            int bold = 0, italic = 0;
            ReadFlag(f, "bold", bold);
            ReadFlag(f, "italic", italic);
            // Bold and italic together give 3, bold alone 1, italic alone 2. Testing the pair
            // first matters, since the bold test would otherwise take that case.
            l.style = bold && italic ? 3 : bold ? 1 : italic ? 2 : 0;
            ReadFlag(f, "vertical", l.vertical);
            ReadInt(f, "line_spacing", l.line_spacing, -50, 100);
            l.align = ReadWord(f, "align", kAligns);
        }
    } else if (t == "graphics") {
        l.type = 2;
        ReadColor(e, "color", l.shape_color);
        PaintOutlineFromXml(e, l.shape_outline_enable, l.shape_outline_color, l.shape_outline_width);
        l.kind = ReadWord(e, "kind", kKinds);
        ReadReal(e, "stretch", l.stretch, -20, 20);
        if (l.kind != 1) ReadInt(e, "roundness", l.roundness, 0, 100);
        if (l.kind == 3) {
            // Read as a real number and cut to a whole one, so 7.9 gives 7. The range is applied
            // before the cut: 12 becomes 10 and 3 becomes 5.
            double sides = l.polygon_sides;
            ReadReal(e, "polygon_sides", sides, 5, 10);
            l.polygon_sides = int(sides);
        }
    } else {
        // Nothing but the defaults has been set at this point; the type is still the text type
        // from the reset.
        return false;
    }
    l.scale_mode = ReadWord(e, "scale_mode", kScaleModes);
    ReadReal(e, "scale", l.scale, 1, 100);
    l.anchor_mode = ReadWord(e, "anchor_mode", kAnchorModes);
    l.anchor_point = ReadWord(e, "anchor_point", kAnchors);
    l.anchor_point_fixed = IsTrue(e->FirstChildElement("anchor_point"), "fixed");
    l.anchor_point_wm = ReadWord(e, "anchor_point_wm", kAnchors);
    l.anchor_point_wm_fixed = IsTrue(e->FirstChildElement("anchor_point_wm"), "fixed");
    if (const TiXmlElement* offset = e->FirstChildElement("offset")) {
        // The bound is the one WFWatermarkSettingsToLayer applies, so a loaded offset is not
        // shortened again for drawing.
        ReadRealAttribute(offset, "x", l.offset_x, -kMaxLayerOffset, kMaxLayerOffset);
        ReadRealAttribute(offset, "y", l.offset_y, -kMaxLayerOffset, kMaxLayerOffset);
    }
    ReadReal(e, "rotate_angle", l.rotate_angle, -180, 180);
    l.img_orient = ReadWord(e, "img_orient", kOrients);
    // Without the element, tiling stays off with the default spacing of 50; an attribute missing
    // from it has the same effect on its own value.
    if (const TiXmlElement* tile = e->FirstChildElement("tile")) {
        l.tile_enable = IsTrue(tile, "enable");
        ReadRealAttribute(tile, "spacing", l.tile_spacing, 0, 100);
    }
    ReadInt(e, "opacity", l.opacity, 1, 100);
    l.blend_mode = ReadWord(e, "blend_mode", kBlends);
    // The values go into the layer by reference and the switch comes back as the result.
    l.shadow_enable = WFShadowFromXml(l.shadow, e->FirstChildElement("shadow"));
    return true;
}

// Adds to the parent and does not clear it, so a parent that already holds a design would end up
// with two. The selected layer is not written.
void WFModelWriteXml(const WF_SETTINGS& model, TiXmlElement* parent) {
    if (!parent) return;
    const FRAME_SETTINGS& f = model.frame;
    if (f.type != 0 || f.top || f.bottom || f.left || f.right || f.photo_shape || f.roundness ||
        f.photo_outline_enable || f.shadow_enable)
        parent->LinkEndChild(WFFrameToXml(f));
    // An empty list writes no element, which the reader takes as no layers. Otherwise the elements
    // follow the drawing order, lowest first.
    if (!model.layers.items.empty()) {
        auto* list = new TiXmlElement("watermarks");
        for (const WATERMARK_SETTINGS& l : model.layers.items) list->LinkEndChild(WFWatermarkToXml(l));
        parent->LinkEndChild(list);
    }
}

// Replaces the whole model. The reset comes before the null test, so even a false result leaves a
// default frame, no layers and no selection.
bool WFModelReadXml(WF_SETTINGS& model, const TiXmlElement* parent) {
    WFInitFrameSettings(model);
    WFClearWatermarkList(model.layers);
    if (!parent) return false;
    if (const TiXmlElement* frame = parent->FirstChildElement("frame")) {
        const char* type = frame->Attribute("type");
        // A missing or unknown type is read as a simple frame.
        if (type && std::string(type) == "image") {
            model.frame.type = 1;
            // The child may be missing; the function then sets its defaults. The same holds for
            // the simple frame and the photo effects below.
            WFImageFrameFromXml(model.frame, frame->FirstChildElement("image_frame"));
        } else {
            model.frame.type = 0;
            WFSimpleFrameFromXml(model.frame, frame->FirstChildElement("simple_frame"));
        }
        WFPhotoEffectsFromXml(model.frame, frame->FirstChildElement("photo_effects"));
    }
    const TiXmlElement* list = parent->FirstChildElement("watermarks");
    // A design without layers is valid, so this is a success.
    if (!list) return true;
    for (const TiXmlElement* e = list->FirstChildElement("watermark"); e; e = e->NextSiblingElement("watermark")) {
        // A new layer for each element, because the accepted one is moved into the list.
        WATERMARK_SETTINGS layer;
        // A layer of unknown type is dropped without failing the load, and later ones move up: of
        // three layers with a bad second one, the first and third get indices 0 and 1.
        if (WFWatermarkFromXml(layer, e)) model.layers.items.push_back(std::move(layer));
    }
    return true;
}

}  // namespace WatermarkFrame
