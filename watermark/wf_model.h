// The watermark and frame model: the stored form that panels edit, history records and
// presets keep (fixed integer units: per mille, percent, tenths of a degree), and the
// render form the renderer reads (fractions and degrees, with the renderer's ranges
// enforced). Models are plain values: copies are deep and share nothing; no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace WatermarkFrame {

struct FILE_INFO;

// ---- stored form ----

struct SHADOW_SETTINGS {
    uint32_t color = 0xFF000000;
    int opacity = 100;  // percent 0..100
    int offset = 20;    // per mille 0..200
    int radius = 20;    // per mille 0..200
    int angle = 450;    // tenths of a degree -1800..1800
    bool operator==(const SHADOW_SETTINGS&) const = default;
};

struct FRAME_SETTINGS {
    int type = 0;  // 0 simple, 1 image
    // simple frame
    uint32_t color = 0xFF000000;
    int top = 0, bottom = 0, left = 0, right = 0;  // per mille of the short side, 0..1000
    uint8_t link = 15;                             // 1 top, 2 bottom, 4 left, 8 right
    int photo_shape = 0;                           // 0 rectangle, 1 square, 2 ellipse, 3 round
    int roundness = 0;                             // percent
    int outline_enable = 0;
    uint32_t outline_color = 0xFFFFFFFF;
    int outline_shape = 0;  // 0 frame, 1 photo
    int outline_width = 20;  // per mille 0..100
    int outline_offset = 0;  // percent 0..100
    // image frame
    std::wstring image_file;
    uint32_t bkg_color = 0xFFFFFFFF;
    int aspect = 0;   // 0 original, 1 photo
    int scale = 100;  // percent 100..300
    int photo_on_top = 0;
    int offset_h = 0, offset_v = 0;  // per mille -1000..1000
    // photo effects
    int photo_outline_enable = 0;
    uint32_t photo_outline_color = 0xFFFFFFFF;
    int photo_outline_width = 20;  // per mille 0..100
    int shadow_enable = 0;
    SHADOW_SETTINGS shadow;
    bool operator==(const FRAME_SETTINGS&) const = default;
};

struct WATERMARK_SETTINGS {
    WATERMARK_SETTINGS();  // WFInitWatermarkSettings
    int type = 1;  // 0 image, 1 text, 2 graphics
    // text part
    uint32_t text_color = 0xFFFFFFFF;
    int text_outline_enable = 0;
    uint32_t text_outline_color = 0xFF000000;
    int text_outline_width = 20;  // percent 1..100
    std::wstring text;            // may hold file-information tokens
    std::wstring font_name;
    int style = 0;         // 0 regular, 1 bold, 2 italic, 3 bold italic
    int line_spacing = 0;  // percent -50..100
    int vertical = 0;
    int align = 0;  // 0 left, 1 center, 2 right
    // image part
    std::wstring file;
    int fill_enable = 0;
    uint32_t fill_color = 0xFFFFFFFF;
    // graphics part
    uint32_t shape_color = 0xFFFFFFFF;
    int shape_outline_enable = 0;
    uint32_t shape_outline_color = 0xFF000000;
    int shape_outline_width = 20;  // percent 1..100
    int kind = 0;                  // 0 rect, 1 ellipse, 2 triangle, 3 polygon
    double stretch = 0;            // -20..20
    int roundness = 0;             // percent 0..100
    int polygon_sides = 5;         // 5..10
    // common part
    int scale_mode = 0;  // 0 custom, 1 fit, 2 fill
    double scale = 15;   // percent 1..100
    int anchor_mode = 0;  // 0 photo, 1 frame
    int anchor_point = 0, anchor_point_wm = 0;  // 0 c, 1 lt, 2 t, 3 rt, 4 r, 5 rb, 6 b, 7 lb, 8 l
    int anchor_point_fixed = 0, anchor_point_wm_fixed = 0;
    double offset_x = 0, offset_y = 0;  // fractions of the reference's short side
    double rotate_angle = 0;            // degrees -180..180
    int img_orient = 0;                 // 0 normal, 1 flip_h, 2 flip_v, 3 rotate_180
    int tile_enable = 0;
    double tile_spacing = 50;  // percent 0..100
    int opacity = 100;         // percent 1..100
    int blend_mode = 0;        // 0 normal .. 7 restore
    int shadow_enable = 0;
    SHADOW_SETTINGS shadow;
    bool operator==(const WATERMARK_SETTINGS&) const = default;
};

struct WATERMARK_LIST {
    std::vector<WATERMARK_SETTINGS> items;  // drawing order: first is lowest
    int selected = -1;
    size_t count() const { return items.size(); }
    bool operator==(const WATERMARK_LIST&) const = default;
};

struct WF_SETTINGS {
    FRAME_SETTINGS frame;
    WATERMARK_LIST layers;
    bool operator==(const WF_SETTINGS&) const = default;
};

void WFInitFrameSettings(WF_SETTINGS& model);
void WFResetWatermarkSettings(WATERMARK_SETTINGS& layer);
void WFInitWatermarkTextPart(WATERMARK_SETTINGS& layer);
void WFClearWatermarkList(WATERMARK_LIST& list);
// The canvas's clear-all: the frame off and every layer gone; colours and the outline's
// and shadow's values stay for the next time they are switched on.
void WFClearModel(WF_SETTINGS& model);
// Whether a design changes a photo at all: an image frame, a frame width, a photo shape,
// an outline or a shadow switched on, or any layer.
bool WFModelDrawsAnything(const WF_SETTINGS& model);
bool WFRemoveSelectedWatermark(WATERMARK_LIST& list);
// how: 0 one step up (later), 1 one step down, 2 to the top (last), 3 to the bottom.
bool WFMoveSelectedWatermark(WATERMARK_LIST& list, int how);

// ---- render form ----

struct SHADOW_PARAMS {
    uint32_t color = 0xFF000000;
    double opacity = 1.0;  // 0..1
    double offset = 0.02;  // fraction of the short side
    double radius = 0.02;  // fraction of the short side (blur radius)
    double angle = 45.0;   // degrees
};

struct FRAME_PARAMS {
    void Reset() { *this = FRAME_PARAMS(); }
    int type = 0;
    uint32_t color = 0xFF000000;
    double top = 0, bottom = 0, left = 0, right = 0;  // fractions of the short side
    int outline_enable = 0;
    uint32_t outline_color = 0xFFFFFFFF;
    int outline_shape = 0;
    double outline_width = 0, outline_offset = 0;
    int photo_shape = 0;
    double roundness = 0;
    std::wstring image_file;
    int aspect = 0;
    double scale = 1.0;
    int photo_on_top = 0;
    double offset_h = 0, offset_v = 0;
    uint32_t bkg_color = 0xFFFFFFFF;
    int photo_outline_enable = 0;
    uint32_t photo_outline_color = 0xFFFFFFFF;
    // The render form of the stored default (20 per mille); 0.2 would lie outside the
    // range the frame pass accepts, so a reset frame could not be drawn.
    double photo_outline_width = 0.02;
    int shadow_enable = 0;
    SHADOW_PARAMS shadow;
};

struct WATERMARK_LAYER {
    WATERMARK_LAYER();
    void Reset() { *this = WATERMARK_LAYER(); }
    int type;
    uint32_t text_color;
    int text_outline_enable;
    uint32_t text_outline_color;
    double text_outline_width;  // 0.01..1
    std::wstring text;          // tokens expanded
    std::wstring font_name;
    int bold, italic;
    double line_spacing;  // -0.5..1
    int vertical, align;
    std::wstring file;
    int fill_enable;
    uint32_t fill_color;
    uint32_t shape_color;
    int shape_outline_enable;
    uint32_t shape_outline_color;
    double shape_outline_width;  // 0.01..1
    int kind;
    double stretch;
    double roundness;  // 0..1
    int polygon_sides;
    int scale_mode;
    double scale;  // 0.01..1
    int anchor_mode, anchor_point, anchor_point_wm;
    double offset_x, offset_y;  // bounded, see WFWatermarkSettingsToLayer
    double rotate_angle;        // -180..180
    int img_orient;
    int tile_enable;
    double tile_spacing;  // 0..1
    double opacity;       // 0.01..1
    int blend_mode;
    int shadow_enable;
    SHADOW_PARAMS shadow;
};

// Largest offset (in short sides) the render form carries; stored offsets beyond it
// are brought back to it so that pixel offsets stay far inside int.
constexpr double kMaxLayerOffset = 10000.0;

// The render-layer defaults (type text, the text part of WFInitTextPart, custom scale
// 0.15, tile spacing 0.5, opacity 1, shadow defaults); the graphics part is untouched.
void WFInitWatermarkLayer(WATERMARK_LAYER& layer);
void WFInitTextPart(WATERMARK_LAYER& layer);

void WFFrameSettingsToParams(const WF_SETTINGS& model, FRAME_PARAMS& params);
void WFWatermarkSettingsToLayer(const WATERMARK_SETTINGS& stored, WATERMARK_LAYER& layer);
// One render layer per stored layer, text tokens expanded with `info` (may be null:
// the text stays as stored).
void WFPrepareWatermarkLayers(const WATERMARK_LIST& list, std::vector<WATERMARK_LAYER>& layers,
                              const FILE_INFO* info);

}  // namespace WatermarkFrame
