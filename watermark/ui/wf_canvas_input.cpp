// The canvas's editing: selecting a layer with a click, moving it with snapping and the
// automatic anchor, scaling it with the zoom icon, turning it with the rotate icon,
// moving and pinning its two handles, nudging, scaling and deleting it with the keys, the
// context menu, and the eyedropper of an open colour dialog. Every gesture edits the
// selected layer of the live design in place and makes one history step when it ends,
// none when it changed nothing.
#include <QApplication>
#include <algorithm>
#include <cmath>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/geometry.h"
#include "platform/window/cursors.h"
#include "platform/window/menu.h"
#include "ui/controls/color_dlg.h"
#include "ui/controls/number_fields.h"
#include "utils/dictionary.h"
#include "watermark/history/wf_history.h"
#include "watermark/presets/wf_presets_manager.h"
#include "watermark/render/image_cache.h"
#include "watermark/render/placement.h"
#include "watermark/ui/wf_canvas.h"
#include "watermark/ui/wf_history_panel.h"
#include "watermark/ui/wm_panel_link.h"

namespace WatermarkFrame {

namespace {

using localization::dictionary;

constexpr uint64_t kKeyMergeTicks = 50000000;  // 5 s in file-time units

bool Contains(const WF_RECT& r, CPoint p) { return r.x <= p.x && p.x < r.x + r.w && r.y <= p.y && p.y < r.y + r.h; }

void RefreshPanel() {
    if (IWatermarkPanel* panel = TheWatermarkPanel()) panel->RefreshState();
}

std::wstring Text(const wchar_t* key) { return dictionary::LookupText(key); }

double Degrees(double dx, double dy) { return CVector(dx, dy).GetAngle() * 180 / M_PI; }

enum MenuCommand : UINT {
    kAddText = 1, kAddImage = 2, kAddRectangle = 3, kAddPolygon = 6, kDeleteAll = 7, kClearAll = 8,
    kLevelUp = 100, kLevelDown = 101, kLevelTop = 102, kLevelBottom = 103, kRotateLeft = 104, kRotateRight = 105,
    kFlipH = 106, kFlipV = 107, kDuplicate = 108, kDelete = 109,
};

}  // namespace

void WFRecordKeyStep(int operation, const std::wstring& description, uint64_t now) {
    CHistory* history = WFApplicationHistory();
    if (!history) return;
    CHistoryRecord* record = history->GetRecord(history->GetCurrentIndex());
    if (record && record->operation == operation &&
        record->model.layers.selected == history->current.layers.selected &&
        int64_t(now - record->time_stamp) <= int64_t(kKeyMergeTicks)) {
        record->time_stamp = now;
        record->model = history->current;
        if (operation == WF_OP_WM_SCALE) record->description = description;
        if (CHistoryPanel* panel = WFHistoryPanel()) panel->InvalidateRect(nullptr, FALSE);
        return;
    }
    WFRecordChange(operation, description);
}

WATERMARK_SETTINGS* CWFCanvas::SelectedLayer() {
    const int s = model_->layers.selected;
    if (s < 0 || size_t(s) >= model_->layers.items.size() || size_t(s) >= geometries_.size()) return nullptr;
    return &model_->layers.items[size_t(s)];
}

void CWFCanvas::HitTest(CPoint point) {
    hovered_part_ = -1;
    if (const WATERMARK_SETTINGS* s = SelectedLayer()) {
        const WM_LAYER_GEOMETRY& g = geometries_[size_t(model_->layers.selected)];
        if (s->scale_mode == 0) {
            if (Contains(g.zoom_icon, point)) hovered_part_ = 0;
            else if (Contains(g.rotate_icon, point)) hovered_part_ = 1;
        }
        if (hovered_part_ < 0) {
            if (Contains(g.anchor_handle, point)) hovered_part_ = 3;
            else if (g.angle_zero && Contains(g.marker_handle, point)) hovered_part_ = 2;
        }
    }
    hovered_layer_ = hovered_part_ < 0 ? WFLayerAt(geometries_, point.x, point.y) : -1;
}

void CWFCanvas::SelectLayer(int index) {
    const int count = int(model_->layers.items.size());
    model_->layers.selected = std::min(index, count - 1);
    UpdateGeometry();
    InvalidateRect(nullptr, FALSE);
    RefreshPanel();
}

WF_MOVE_SPACE CWFCanvas::MoveSpace() const {
    WF_MOVE_SPACE space;
    space.width = layout_.width;
    space.height = layout_.height;
    space.image_frame = request_.frame.type != 0;
    space.photo = space.image_frame ? layout_.photo : layout_.shape;
    space.snap_distance = dpi_ == 96 ? 5 : int(std::lround(dpi_ * 5.0 / 96.0));
    const int selected = model_->layers.selected;
    for (size_t i = 0; i < geometries_.size() && i < model_->layers.items.size(); ++i) {
        if (int(i) == selected) {
            space.unit = geometries_[i].unit;
            continue;
        }
        const double a = std::fabs(model_->layers.items[i].rotate_angle);
        space.others.push_back({geometries_[i].rect, a == 0 || a == 90 || a == 180});
    }
    return space;
}

bool CWFCanvas::MoveLayer(const WF_RECT& start, int dx, int dy, bool snap) {
    WATERMARK_SETTINGS* s = SelectedLayer();
    if (!s) return false;
    WF_LAYER_ANCHOR anchor;
    if (!WFMoveLayer(MoveSpace(), *s, start, dx, dy, snap, drag_mode_ != 0, anchor, guides_)) return false;
    WFSetLayerAnchor(*s, anchor);
    return true;
}

void CWFCanvas::PickColour(CPoint point) {
    std::shared_ptr<const platform::display::Bitmap> picture;
    {
        std::lock_guard<std::mutex> hold(display_lock_);
        picture = display_;
    }
    if (!picture) return;
    const int x = point.x - (client_size[0] - picture->Width()) / 2;
    const int y = point.y - (client_size[1] - picture->Height()) / 2;
    if (x < 0 || y < 0 || x >= picture->Width() || y >= picture->Height()) return;
    // The picture is in the canvas's Adobe RGB; the dialog takes screen (sRGB) colours.
    const uint8_t* p = picture->Row(y) + 4 * x;
    CImageDataInfo source, target;
    if (!source.Create(1, 1, 3, 1) || !target.Create(1, 1, 3, 1)) return;
    std::copy_n(p, 3, source.GetPixelPtr(0, 0));
    namespace cp = ImageProcess::ColorProfile;
    if (!cp::ConvertImage(target, source, 0, 0,
                          cp::GetTransformSet(WFEditorProfile(), cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_SRGB)), nullptr))
        return;
    const unsigned char* c = target.GetPixelPtr(0, 0);
    LVCTRL::ColorSelection::SetColorDlgPickedColor(c[2], c[1], c[0]);
}

BOOL CWFCanvas::OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) {
    if (LVCTRL::ColorSelection::ColorDlgOpenFlag && eyedropper_) {
        ::SetCursor(eyedropper_);
        return TRUE;
    }
    if (!menu_open_) {
        const wchar_t* cursor = hovered_part_ == 0   ? MAKEINTRESOURCE(2000)
                                : hovered_part_ == 1 ? MAKEINTRESOURCE(2001)
                                : hovered_part_ >= 2 ? IDC_HAND
                                : hovered_layer_ >= 0 ? IDC_SIZEALL
                                                      : nullptr;
        if (cursor) {
            if (HCURSOR handle = ::LoadCursor(nullptr, cursor)) {
                ::SetCursor(handle);
                return TRUE;
            }
        }
    }
    return CD2DBaseWnd::OnSetCursor(wnd, hit_test, message);
}

void CWFCanvas::OnLButtonDown(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonDown(flags, point);
    if (LVCTRL::ColorSelection::ColorDlgOpenFlag) {
        PickColour(point);
        return;
    }
    if (drag_mode_ >= 0) return;
    HitTest(point);
    WATERMARK_SETTINGS* s = SelectedLayer();
    if (s && hovered_part_ >= 0) {
        saved_anchor_ = WFLayerAnchorOf(*s);
        saved_scale_ = s->scale;
        saved_angle_ = s->rotate_angle;
        saved_fixed_ = s->anchor_point_fixed;
        saved_wm_fixed_ = s->anchor_point_wm_fixed;
        if (hovered_part_ == 3) s->anchor_point_fixed = !s->anchor_point_fixed;
        if (hovered_part_ == 2) s->anchor_point_wm_fixed = !s->anchor_point_wm_fixed;
        drag_mode_ = hovered_part_ == 0 ? 1 : hovered_part_ == 1 ? 2 : hovered_part_ == 2 ? 3 : 4;
        drag_start_ = point;
        SetCapture();
        InvalidateRect(nullptr, FALSE);
        return;
    }
    if (hovered_layer_ != model_->layers.selected) SelectLayer(hovered_layer_);
    s = SelectedLayer();
    if (hovered_layer_ < 0 || !s) return;
    drag_mode_ = 0;
    drag_start_ = point;
    guides_ = WF_SNAP_GUIDES();
    start_rect_ = geometries_[size_t(model_->layers.selected)].rect;
    saved_anchor_ = WFLayerAnchorOf(*s);
    SetCapture();
}

void CWFCanvas::ScaleDrag(CPoint point) {
    WATERMARK_SETTINGS& s = *SelectedLayer();
    s.scale = point.x == drag_start_.x ? saved_scale_
                                       : std::clamp(saved_scale_ + (point.x - drag_start_.x) * 0.05, 1.0, 100.0);
}

void CWFCanvas::RotateDrag(CPoint point) {
    WATERMARK_SETTINGS& s = *SelectedLayer();
    if (point == drag_start_) {
        s.rotate_angle = saved_angle_;
        return;
    }
    const WM_LAYER_GEOMETRY& g = geometries_[size_t(model_->layers.selected)];
    const double a0 = Degrees(drag_start_.x - g.cx, drag_start_.y - g.cy);
    const double a1 = Degrees(point.x - g.cx, point.y - g.cy);
    double t = a1 + saved_angle_ - a0;
    if (t > 180) t -= 360;
    else if (t < -180) t += 360;
    t = std::clamp(t, -180.0, 180.0);
    s.rotate_angle = std::fabs(t) < 0.1 ? 0 : t;
}

void CWFCanvas::HandleDrag(CPoint point) {
    WATERMARK_SETTINGS& s = *SelectedLayer();
    const WM_LAYER_GEOMETRY& g = geometries_[size_t(model_->layers.selected)];
    const WF_MOVE_SPACE space = MoveSpace();
    const WF_RECT output{0, 0, space.width, space.height};
    const CPoint p(point.x - output_.x, point.y - output_.y);
    const double unit = std::max(1, space.unit);
    const auto distance = [&](int x, int y) { return std::hypot(double(x - p.x), double(y - p.y)); };
    if (drag_mode_ == 3) {
        // The layer's own point nearest the pointer, the layer staying where it is.
        s.anchor_point_wm_fixed = 1;
        int best = 0;
        double best_distance = INFINITY;
        for (int j = 0; j < 9; ++j) {
            int x, y;
            WFAnchorPoint(g.rect, j, x, y);
            if (distance(x, y) < best_distance) best_distance = distance(x, y), best = j;
        }
        int lx, ly, ax, ay;
        WFAnchorPoint(g.rect, best, lx, ly);
        WFAnchorPoint(s.anchor_mode == 1 ? output : space.photo, s.anchor_point, ax, ay);
        s.anchor_point_wm = best;
        s.offset_x = best == saved_anchor_.point_wm ? saved_anchor_.offset_x : (lx - ax) / unit;
        s.offset_y = best == saved_anchor_.point_wm ? saved_anchor_.offset_y : (ly - ay) / unit;
        return;
    }
    // The photo's or the output's point nearest the pointer.
    s.anchor_point_fixed = 1;
    const bool output_points = space.image_frame || !(space.photo == output);
    double best_distance = INFINITY;
    int mode = s.anchor_mode, point_index = s.anchor_point, ax = 0, ay = 0;
    for (int k = 0; k < 9; ++k)
        for (int m : {1, 0}) {
            if ((m == 1 && !output_points) || (m == 0 && space.image_frame)) continue;
            int x, y;
            WFAnchorPoint(m == 1 ? output : space.photo, k, x, y);
            if (distance(x, y) < best_distance) best_distance = distance(x, y), mode = m, point_index = k, ax = x, ay = y;
        }
    int lx, ly;
    WFAnchorPoint(g.rect, s.anchor_point_wm, lx, ly);
    s.anchor_mode = mode;
    s.anchor_point = point_index;
    const bool back = mode == saved_anchor_.mode && point_index == saved_anchor_.point;
    s.offset_x = back ? saved_anchor_.offset_x : (lx - ax) / unit;
    s.offset_y = back ? saved_anchor_.offset_y : (ly - ay) / unit;
}

void CWFCanvas::OnMouseMove(UINT flags, CPoint point) {
    CD2DBaseWnd::OnMouseMove(flags, point);
    if (LVCTRL::ColorSelection::ColorDlgOpenFlag) {
        if ((flags & MK_LBUTTON) && point.x >= 0 && point.y >= 0 && point.x < client_size[0] && point.y < client_size[1])
            PickColour(point);
        return;
    }
    if (drag_mode_ >= 0 && SelectedLayer()) {
        switch (drag_mode_) {
            case 0: MoveLayer(start_rect_, point.x - drag_start_.x, point.y - drag_start_.y, true); break;
            case 1: ScaleDrag(point); break;
            case 2: RotateDrag(point); break;
            default: HandleDrag(point); break;
        }
        OnWatermarksChanged();
        // The panel's scale and rotation fields follow the icons as they are dragged.
        if (drag_mode_ == 1 || drag_mode_ == 2) RefreshPanel();
        return;
    }
    if (!(flags & MK_RBUTTON)) HitTest(point);
}

void CWFCanvas::EndDrag() {
    drag_mode_ = -1;
    if (GetCapture() == this) ReleaseCapture();
    InvalidateRect(nullptr, FALSE);
}

void CWFCanvas::OnLButtonUp(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonUp(flags, point);
    if (drag_mode_ < 0) return;
    const int mode = drag_mode_;
    EndDrag();
    const WATERMARK_SETTINGS* s = SelectedLayer();
    if (!s) return;
    const WF_LAYER_ANCHOR now = WFLayerAnchorOf(*s);
    switch (mode) {
        case 0:
            if (!(now == saved_anchor_)) WFRecordChange(WF_OP_WM_MOVE, L"");
            break;
        case 1:
            if (s->scale != saved_scale_) WFRecordChange(WF_OP_WM_SCALE, FormatFixed(s->scale, 2));
            break;
        case 2:
            if (s->rotate_angle != saved_angle_) WFRecordChange(WF_OP_WM_ROTATE, FormatFixed(s->rotate_angle, 1));
            break;
        case 3:
            if (now.mode != saved_anchor_.mode || now.point_wm != saved_anchor_.point_wm ||
                !s->anchor_point_wm_fixed != !saved_wm_fixed_)
                WFRecordChange(WF_OP_WM_SET_ANCHOR, L"");
            break;
        default:
            if (now.mode != saved_anchor_.mode || now.point != saved_anchor_.point ||
                !s->anchor_point_fixed != !saved_fixed_)
                WFRecordChange(WF_OP_WM_SET_ANCHOR, L"");
            break;
    }
    RefreshPanel();
}

void CWFCanvas::OnCaptureChanged(CWnd* wnd) {
    if (wnd != this && drag_mode_ >= 0) {
        POINT p = GetCursorPos();
        ScreenToClient(&p);
        OnLButtonUp(0, CPoint(p.x, p.y));
    }
    CD2DBaseWnd::OnCaptureChanged(wnd);
}

void CWFCanvas::OnRButtonDown(UINT flags, CPoint point) {
    CD2DBaseWnd::OnRButtonDown(flags, point);
    if (drag_mode_ >= 0) return;
    HitTest(point);
    if (hovered_layer_ != model_->layers.selected) SelectLayer(hovered_layer_);
}

void CWFCanvas::OnRButtonUp(UINT flags, CPoint point) {
    CD2DBaseWnd::OnRButtonUp(flags, point);
    if (drag_mode_ >= 0) return;
    menu_open_ = 1;
    const int n = int(model_->layers.items.size()), i = hovered_layer_;
    CMenu menu, shapes;
    menu.CreatePopupMenu();
    const auto item = [&](CMenu& m, UINT id, const wchar_t* key) { m.AppendMenu(MF_STRING, id, Text(key).c_str()); };
    if (i < 0) {
        item(menu, kAddText, L"IDS_WATERMARKEPANEL_ADD_TEXT");
        item(menu, kAddImage, L"IDS_WATERMARKEPANEL_ADD_IMAGE");
        shapes.CreatePopupMenu();
        const wchar_t* kinds[] = {L"IDS_SHAPE_RECTANGLE", L"IDS_SHAPE_ELLIPSE", L"IDS_SHAPE_TRIANGLE", L"IDS_SHAPE_POLYGON"};
        for (UINT k = 0; k < 4; ++k) item(shapes, kAddRectangle + k, kinds[k]);
        menu.AppendMenu(MF_POPUP, UINT_PTR(shapes.Detach()), Text(L"IDS_WATERMARKEPANEL_ADD_GRAPHICS").c_str());
    } else {
        if (i < n - 1) item(menu, kLevelTop, L"IDS_WATERMARK_LEVEL_TOP");
        if (i > 0) item(menu, kLevelBottom, L"IDS_WATERMARK_LEVEL_BOTTOM");
        if (i < n - 1) item(menu, kLevelUp, L"IDS_WATERMARK_LEVEL_UP");
        if (i > 0) item(menu, kLevelDown, L"IDS_WATERMARK_LEVEL_DOWN");
        if (n > 1) menu.AppendMenu(MF_SEPARATOR);
        item(menu, kRotateLeft, L"IDS_ROTATEL");
        item(menu, kRotateRight, L"IDS_ROTATER");
        item(menu, kFlipH, L"IDS_FLIPH");
        item(menu, kFlipV, L"IDS_FLIPV");
        menu.AppendMenu(MF_SEPARATOR);
        item(menu, kDuplicate, L"IDS_WATERMARK_DUPLICATE");
        item(menu, kDelete, L"IDS_DELETE");
    }
    if (WFModelDrawsAnything(*model_)) {
        menu.AppendMenu(MF_SEPARATOR);
        if (n > 0) item(menu, kDeleteAll, L"IDS_WF_OPERATION_DELETE_ALL");
        item(menu, kClearAll, L"IDS_CLEARALL");
    }
    POINT screen{point.x, point.y};
    ClientToScreen(&screen);
    const UINT id = UINT(menu.TrackPopupMenu(TPM_VERPOSANIMATION | TPM_RETURNCMD, screen.x, screen.y, this));
    menu.DestroyMenu();
    if (id) RunMenuCommand(id);
    POINT cursor = GetCursorPos();
    ScreenToClient(&cursor);
    HitTest(CPoint(cursor.x, cursor.y));
    menu_open_ = 0;
}

void CWFCanvas::RunMenuCommand(UINT id) {
    WATERMARK_LIST& list = model_->layers;
    WATERMARK_SETTINGS* s = SelectedLayer();
    switch (id) {
        case kAddText:
            if (IWatermarkPanel* panel = TheWatermarkPanel()) panel->OnAddText();
            return;
        case kAddImage:
            if (IWatermarkPanel* panel = TheWatermarkPanel()) panel->OnAddImage();
            return;
        case kDeleteAll:
            WFClearWatermarkList(list);
            OnWatermarksChanged();
            RefreshPanel();
            WFRecordChange(WF_OP_WM_DELETE_ALL, L"");
            return;
        case kClearAll:
            // The presets' host clears the design as one step and refreshes every view.
            WFPresetsManager().ClearAll();
            return;
        default: break;
    }
    if (id >= kAddRectangle && id <= kAddPolygon) {
        if (IWatermarkPanel* panel = TheWatermarkPanel()) panel->OnAddShape(1002 + (id - kAddRectangle));
        return;
    }
    if (!s) return;
    switch (id) {
        case kLevelUp: case kLevelDown: case kLevelTop: case kLevelBottom: {
            static const wchar_t* const keys[] = {L"IDS_WATERMARK_LEVEL_UP", L"IDS_WATERMARK_LEVEL_DOWN",
                                                  L"IDS_WATERMARK_LEVEL_TOP", L"IDS_WATERMARK_LEVEL_BOTTOM"};
            if (!WFMoveSelectedWatermark(list, int(id - kLevelUp))) return;
            OnWatermarksChanged();
            RefreshPanel();
            WFRecordChange(WF_OP_WM_ORDER, Text(keys[id - kLevelUp]));
            return;
        }
        case kRotateLeft: case kRotateRight: case kFlipH: case kFlipV:
            // The common panel's buttons turn and flip the layer and record the step.
            if (IWatermarkPanel* panel = TheWatermarkPanel())
                panel->OnCommonCommand(1010 + (id - kRotateLeft) + (id >= kFlipH ? 1 : 0));
            return;
        case kDuplicate: {
            WATERMARK_SETTINGS copy = *s;
            copy.anchor_point = copy.anchor_point_wm = 0;
            copy.offset_x = copy.offset_y = 0;
            list.items.push_back(copy);
            list.selected = int(list.items.size()) - 1;
            OnWatermarksChanged();
            RefreshPanel();
            WFRecordChange(WF_OP_WM_DUPLICATE, Text(L"IDS_WATERMARK_DUPLICATE"));
            return;
        }
        case kDelete:
            OnKeyDown(VK_DELETE, 1, 0);
            return;
        default: return;
    }
}

void CWFCanvas::NudgeScale(bool larger, uint64_t now) {
    WATERMARK_SETTINGS& s = *SelectedLayer();
    if (s.scale_mode != 0) return;
    const WF_RECT& b = geometries_[size_t(model_->layers.selected)].bounds;
    const int N = std::max(b.w, b.h);
    if (N <= 0) return;  // nothing drawn to grow: a ratio would be 0/0
    const int n = larger ? N + 1 : std::max(N - 1, 0);
    const double scale = std::clamp(s.scale * n / N, 1.0, 100.0);
    if (scale == s.scale) return;
    s.scale = scale;
    OnWatermarksChanged();
    RefreshPanel();
    WFRecordKeyStep(WF_OP_WM_SCALE, FormatFixed(scale, 2), now);
}

void CWFCanvas::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    WATERMARK_SETTINGS* s = SelectedLayer();
    if (!s || drag_mode_ >= 0) {
        CD2DBaseWnd::OnKeyDown(key, repeat, flags);
        return;
    }
    const uint64_t now = WFUtcFileTimeNow();
    switch (key) {
        case VK_OEM_PLUS: case VK_ADD: NudgeScale(true, now); return;
        case VK_OEM_MINUS: case VK_SUBTRACT: NudgeScale(false, now); return;
        case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: {
            const int dx = key == VK_LEFT ? -1 : key == VK_RIGHT ? 1 : 0, dy = key == VK_UP ? -1 : key == VK_DOWN ? 1 : 0;
            if (!MoveLayer(geometries_[size_t(model_->layers.selected)].rect, dx, dy, false)) {
                QApplication::beep();
                return;
            }
            OnWatermarksChanged();
            WFRecordKeyStep(WF_OP_WM_MOVE, L"", now);
            return;
        }
        case VK_DELETE:
            if (!WFRemoveSelectedWatermark(model_->layers)) return;
            OnWatermarksChanged();
            RefreshPanel();
            WFRecordChange(WF_OP_WM_DELETE, L"");
            return;
        default: CD2DBaseWnd::OnKeyDown(key, repeat, flags);
    }
}

}  // namespace WatermarkFrame
