/*
 * Holds the defaults, list edits and unit conversions behind the watermark and frame model. Panels
 * and files work on the stored form in whole percent, per mille and tenths of a degree; the
 * conversion functions scale it to the fractions and degrees that drawing uses. Layers are also
 * clamped on the way, while frame and shadow values are only scaled. The data flows one way, from
 * stored to render form, so a render layer can be thrown away and rebuilt at any time. List edits
 * keep the selected index in step with the items and report by their result whether anything
 * changed.
 */
#include "watermark/wf_model.h"

#include <algorithm>
#include <cmath>

#include "ui/framework/system_texts.h"
#include "watermark/render/file_info.h"

namespace WatermarkFrame {

namespace {

double Clamp(double v, double lo, double hi) {
    // Not-a-number takes the lower end, so no NaN reaches the renderer.
    return v >= lo ? (v <= hi ? v : hi) : lo;
}

// Only scales, without clamping: the defaults 100, 20, 20 and 450 become opacity 1.0, offset 0.02,
// radius 0.02 and 45 degrees.
SHADOW_PARAMS ShadowToParams(const SHADOW_SETTINGS& s) {
    return {s.color, s.opacity * 0.01, s.offset * 0.001, s.radius * 0.001, s.angle * 0.1};
}

// The name is looked up on each call, so every reset or new layer asks for it again.
std::wstring DefaultText() { return L"\u00A9" + GetUserDisplayName(); }

}  // namespace

// The reset runs after the in-class initialisers and overrides them. It is also what gives text
// and font_name a value, as they have no initialiser and would start empty.
WATERMARK_SETTINGS::WATERMARK_SETTINGS() { WFResetWatermarkSettings(*this); }

void WFInitWatermarkTextPart(WATERMARK_SETTINGS& l) {
    l.text_color = 0xFFFFFFFF;
    l.text_outline_enable = 0;
    l.text_outline_color = 0xFF000000;
    l.text_outline_width = 20;
    l.text = DefaultText();
    l.font_name = L"Arial";
    l.style = 0;
    l.line_spacing = 0;
    l.vertical = 0;
    l.align = 0;
}

// Assigns every field, so a reused layer keeps nothing of its earlier content. A default changed
// in the header alone has no effect, because the constructor ends up here too.
void WFResetWatermarkSettings(WATERMARK_SETTINGS& l) {
    l.type = 1;
    WFInitWatermarkTextPart(l);
    l.file.clear();
    l.fill_enable = 0;
    l.fill_color = 0xFFFFFFFF;
    l.shape_color = 0xFFFFFFFF;
    l.shape_outline_enable = 0;
    l.shape_outline_color = 0xFF000000;
    l.shape_outline_width = 20;
    l.kind = 0;
    l.stretch = 0;
    l.roundness = 0;
    l.polygon_sides = 5;
    l.scale_mode = 0;
    l.scale = 15;
    l.anchor_mode = 0;
    l.anchor_point = l.anchor_point_wm = 0;
    l.anchor_point_fixed = l.anchor_point_wm_fixed = 0;
    l.offset_x = l.offset_y = 0;
    l.rotate_angle = 0;
    l.img_orient = 0;
    l.tile_enable = 0;
    l.tile_spacing = 50;
    l.opacity = 100;
    l.blend_mode = 0;
    l.shadow_enable = 0;
    l.shadow = SHADOW_SETTINGS();
}

// Unlike WFClearModel this also resets colours, outline and shadow values, and it leaves the
// layers alone.
void WFInitFrameSettings(WF_SETTINGS& model) { model.frame = FRAME_SETTINGS(); }

void WFClearWatermarkList(WATERMARK_LIST& list) {
    list.items.clear();
    // The old index would point into an empty list; -1 means no selection.
    list.selected = -1;
}

// Afterwards WFModelDrawsAnything returns false, since each condition it tests is reset here. A
// new setting that can draw by itself has to be added to both functions.
void WFClearModel(WF_SETTINGS& model) {
    FRAME_SETTINGS& f = model.frame;
    f.type = 0;
    f.top = f.bottom = f.left = f.right = 0;
    f.link = 15;
    f.photo_shape = 0;
    f.roundness = 0;
    f.outline_enable = 0;
    f.image_file.clear();
    f.aspect = 0;
    f.scale = 100;
    f.photo_on_top = 0;
    f.offset_h = f.offset_v = 0;
    f.photo_outline_enable = 0;
    f.shadow_enable = 0;
    WFClearWatermarkList(model.layers);
}

// Roundness does not count by itself, as it only modifies a shape. An image frame counts by its
// type, even while its file name is empty.
bool WFModelDrawsAnything(const WF_SETTINGS& model) {
    const FRAME_SETTINGS& f = model.frame;
    return f.type != 0 || f.top > 0 || f.bottom > 0 || f.left > 0 || f.right > 0 || f.photo_shape != 0 ||
           f.outline_enable || f.photo_outline_enable || f.shadow_enable || model.layers.count() > 0;
}

bool WFRemoveSelectedWatermark(WATERMARK_LIST& list) {
    // The negative test must come first: cast to size_t, -1 would become a huge number. On false
    // the list is unchanged.
    if (list.selected < 0 || size_t(list.selected) >= list.items.size()) return false;
    list.items.erase(list.items.begin() + list.selected);
    // No neighbour takes over the selection, so a second call in a row returns false.
    list.selected = -1;
    return true;
}

// Returns false and leaves the list alone when there is no valid selection, an unknown direction
// or a layer already at the end it should move to.
bool WFMoveSelectedWatermark(WATERMARK_LIST& list, int how) {
    const int n = int(list.items.size()), s = list.selected;
    if (n < 2 || s < 0 || s >= n || how < 0 || how > 3) return false;
    if ((how == 0 || how == 2) && s >= n - 1) return false;
    if ((how == 1 || how == 3) && s <= 0) return false;
    // The target is the final index. With A B C D and B selected (s = 1), how 0 gives t = 2 and
    // the order A C B D; how 2 gives t = 3 and A C D B.
    const int t = how == 0 ? s + 1 : how == 1 ? s - 1 : how == 2 ? n - 1 : 0;
    // The copy has to be taken before the erase, which destroys the element. Inserting at t in the
    // shortened list then puts the layer exactly at index t; for t = n - 1 that is the end.
    WATERMARK_SETTINGS moved = list.items[s];
    list.items.erase(list.items.begin() + s);
    list.items.insert(list.items.begin() + t, std::move(moved));
    list.selected = t;
    return true;
}

// The same look as WFInitWatermarkTextPart in render units: outline width 20 percent is 0.2, and
// style 0 is neither bold nor italic. Keep both functions in step.
void WFInitTextPart(WATERMARK_LAYER& l) {
    l.text_color = 0xFFFFFFFF;
    l.text_outline_enable = 0;
    l.text_outline_color = 0xFF000000;
    l.text_outline_width = 0.2;
    l.text = DefaultText();
    l.font_name = L"Arial";
    l.bold = l.italic = 0;
    l.line_spacing = 0;
    l.vertical = 0;
    l.align = 0;
}

void WFInitWatermarkLayer(WATERMARK_LAYER& l) {
    l.type = 1;
    WFInitTextPart(l);
    l.file.clear();
    l.fill_enable = 0;
    l.fill_color = 0xFFFFFFFF;
    l.scale_mode = 0;
    l.scale = 0.15;
    l.anchor_mode = l.anchor_point = l.anchor_point_wm = 0;
    l.offset_x = l.offset_y = 0;
    l.rotate_angle = 0;
    l.img_orient = 0;
    l.tile_enable = 0;
    l.tile_spacing = 0.5;
    l.opacity = 1.0;
    l.blend_mode = 0;
    l.shadow_enable = 0;
    l.shadow = SHADOW_PARAMS();
}

// The graphics fields are set here because WFInitWatermarkLayer skips them and the struct has no
// initialisers; without these lines they would be indeterminate.
WATERMARK_LAYER::WATERMARK_LAYER() {
    shape_color = 0xFFFFFFFF;
    shape_outline_enable = 0;
    shape_outline_color = 0xFF000000;
    shape_outline_width = 0.2;
    kind = 0;
    stretch = 0;
    roundness = 0;
    polygon_sides = 5;
    WFInitWatermarkLayer(*this);
}

// Fills the fields of the current frame type and the photo effects. The other type's fields keep
// what p held before, so a reused p needs Reset first if they matter.
void WFFrameSettingsToParams(const WF_SETTINGS& model, FRAME_PARAMS& p) {
    const FRAME_SETTINGS& f = model.frame;
    p.type = f.type;
    if (f.type != 0) {
        p.image_file = f.image_file;
        p.bkg_color = f.bkg_color;
        p.aspect = f.aspect;
        p.scale = f.scale * 0.01;
        p.photo_on_top = f.photo_on_top;
        p.offset_h = f.offset_h * 0.001;
        p.offset_v = f.offset_v * 0.001;
    } else {
        p.color = f.color;
        p.top = f.top * 0.001;
        p.bottom = f.bottom * 0.001;
        p.left = f.left * 0.001;
        p.right = f.right * 0.001;
        p.photo_shape = f.photo_shape;
        p.roundness = f.roundness * 0.01;
        p.outline_enable = f.outline_enable;
        p.outline_color = f.outline_color;
        p.outline_shape = f.outline_shape;
        p.outline_width = f.outline_width * 0.001;
        p.outline_offset = f.outline_offset * 0.01;
    }
    p.photo_outline_enable = f.photo_outline_enable;
    p.photo_outline_color = f.photo_outline_color;
    p.photo_outline_width = f.photo_outline_width * 0.001;
    p.shadow_enable = f.shadow_enable;
    p.shadow = ShadowToParams(f.shadow);
}

// Fills the common part and only the part that belongs to the type. The remaining parts keep the
// layer's earlier values, which are the defaults for a newly constructed layer.
void WFWatermarkSettingsToLayer(const WATERMARK_SETTINGS& s, WATERMARK_LAYER& l) {
    l.type = s.type;
    if (s.type == 1) {
        l.text_color = s.text_color;
        l.text_outline_enable = s.text_outline_enable;
        l.text_outline_color = s.text_outline_color;
        // A stored width of 20 becomes 0.2, and 0 is raised to 0.01.
        l.text_outline_width = Clamp(s.text_outline_width * 0.01, 0.01, 1);
        l.text = s.text;
        l.font_name = s.font_name;
        // Style 3 sets both flags, 1 only bold and 2 only italic.
        l.bold = s.style == 1 || s.style == 3;
        l.italic = s.style == 2 || s.style == 3;
        l.line_spacing = Clamp(s.line_spacing * 0.01, -0.5, 1);
        l.vertical = s.vertical;
        l.align = s.align;
    } else if (s.type == 0) {
        l.file = s.file;
        l.fill_enable = s.fill_enable;
        l.fill_color = s.fill_color;
    } else {
        l.shape_color = s.shape_color;
        l.shape_outline_enable = s.shape_outline_enable;
        l.shape_outline_color = s.shape_outline_color;
        l.shape_outline_width = Clamp(s.shape_outline_width * 0.01, 0.01, 1);
        l.kind = s.kind;
        l.stretch = Clamp(s.stretch, -20, 20);
        l.roundness = Clamp(s.roundness * 0.01, 0, 1);
        l.polygon_sides = s.polygon_sides;
    }
    l.scale_mode = s.scale_mode;
    l.scale = Clamp(s.scale * 0.01, 0.01, 1);
    l.anchor_mode = s.anchor_mode;
    l.anchor_point = s.anchor_point;
    l.anchor_point_wm = s.anchor_point_wm;
    // The finite test is needed besides Clamp, which would turn NaN into the lower bound and move
    // the layer 10000 short sides away. NaN and infinities give no offset instead; the angle below
    // follows the same rule.
    l.offset_x = std::isfinite(s.offset_x) ? Clamp(s.offset_x, -kMaxLayerOffset, kMaxLayerOffset) : 0;
    l.offset_y = std::isfinite(s.offset_y) ? Clamp(s.offset_y, -kMaxLayerOffset, kMaxLayerOffset) : 0;
    l.rotate_angle = std::isfinite(s.rotate_angle) ? Clamp(s.rotate_angle, -180, 180) : 0;
    l.img_orient = s.img_orient;
    l.tile_enable = s.tile_enable != 0;
    l.tile_spacing = Clamp(s.tile_spacing * 0.01, 0, 1);
    // Clamped as an integer before scaling, so a stored 0 still gives 0.01.
    l.opacity = std::clamp(s.opacity, 1, 100) * 0.01;
    l.blend_mode = s.blend_mode;
    l.shadow_enable = s.shadow_enable;
    l.shadow = ShadowToParams(s.shadow);
}

// The result has the same order and count as the stored list, so index i means the same layer in
// both.
void WFPrepareWatermarkLayers(const WATERMARK_LIST& list, std::vector<WATERMARK_LAYER>& layers,
                              const FILE_INFO* info) {
    layers.clear();
    layers.reserve(list.items.size());
    for (const WATERMARK_SETTINGS& stored : list.items) {
        layers.emplace_back();
        WFWatermarkSettingsToLayer(stored, layers.back());
        // Expansion works on the render copy, so the stored text keeps its tokens and can be
        // expanded again for another photo.
        if (layers.back().type == 1 && info) WFExpandFileInfoTokens(layers.back().text, *info);
    }
}

}  // namespace WatermarkFrame
