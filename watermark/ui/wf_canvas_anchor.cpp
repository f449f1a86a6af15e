// The position buttons' pin: the selected layer to one of the nine anchor points of the
// photo or of the frame.
#include <string>

#include "watermark/history/wf_operations.h"
#include "watermark/ui/wf_canvas.h"
#include "watermark/ui/wf_history_panel.h"
#include "watermark/ui/wf_panel_base.h"

namespace WatermarkFrame {

namespace {

constexpr const wchar_t* kPositionKeys[9] = {L"IDS_CENTER", L"IDS_LT",     L"IDS_TOP", L"IDS_RT",  L"IDS_RIGHT",
                                             L"IDS_RB",     L"IDS_BOTTOM", L"IDS_LB",  L"IDS_LEFT"};

bool Inside(const WF_RECT& r, double x, double y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

}  // namespace

void CWFCanvas::SetAnchor(int position) {
    WATERMARK_LIST& list = model_->layers;
    const int selected = list.selected;
    if (selected < 0 || size_t(selected) >= list.count() || size_t(selected) >= geometries_.size()) return;
    if (position < 0 || position > 8) position = 0;
    WATERMARK_SETTINGS& s = list.items[size_t(selected)];
    const std::wstring position_text = std::wstring(L" ") + WFText(kPositionKeys[position]);

    int mode;
    const int ox = (client_size[0] - layout_.width) / 2, oy = (client_size[1] - layout_.height) / 2;
    const WF_RECT visible{layout_.shape.x + ox, layout_.shape.y + oy, layout_.shape.w, layout_.shape.h};
    if (model_->frame.type == 1) {
        mode = 1;
    } else if (layout_.shape == WF_RECT{0, 0, layout_.width, layout_.height}) {
        mode = 0;
    } else if (s.offset_x == 0 && s.offset_y == 0 && s.anchor_point == position && s.anchor_point_wm == position) {
        mode = s.anchor_mode == 1 ? 0 : 1;  // a second press switches between photo and frame
    } else {
        const WM_LAYER_GEOMETRY& g = geometries_[size_t(selected)];
        mode = Inside(visible, g.cx, g.cy) ? 0 : 1;
    }
    const std::wstring description = WFText(mode == 1 ? L"IDS_FRAME" : L"IDS_PHOTO") + position_text;
    if (s.anchor_mode == mode && s.anchor_point == position && s.anchor_point_wm == position && s.offset_x == 0 &&
        s.offset_y == 0)
        return;
    s.anchor_mode = mode;
    s.anchor_point = s.anchor_point_wm = position;
    s.offset_x = s.offset_y = 0;
    s.anchor_point_fixed = s.anchor_point_wm_fixed = 0;
    OnWatermarksChanged();
    WFRecordChange(WF_OP_WM_POSITION, description);
}

}  // namespace WatermarkFrame
