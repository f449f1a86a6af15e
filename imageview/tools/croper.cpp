/*
 * Keeps a crop rectangle in image pixels and derives from it, through the view's scale and
 * offsets, the frame in window pixels with its shade, grips and hit areas. A press is matched
 * against the hit areas to choose a kind of drag, and each move is computed from the state saved
 * at that press, so rounding does not add up from move to move. Code that changes crop_rect must
 * call UpdateFrameGeometry before repainting, because drawing, cursor choice and the next press
 * read only the derived shapes. Ratios are used as height over width, and the owner learns of
 * changes through notices.
 */
#include "imageview/tools/croper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "imageview/tools/tool_support.h"
#include "platform/window/cursors.h"
#include "platform/window/menu.h"
#include "utils/dictionary.h"

namespace LVCTRL::IMGWND_TOOL {

namespace {

// The right and bottom sides are exclusive, so areas that touch do not both claim a pixel.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

int RoundEven(double v) { return int(std::nearbyint(v)); }

std::wstring RatioNumber(float v) {
    const double whole = std::floor(v);
    const long d = std::lrint((v - whole) * 100.0);
    wchar_t text[64];
    if (d > 0) std::swprintf(text, 64, L"%.0f.%02ld", whole, d);
    else std::swprintf(text, 64, L"%.0f", whole);
    return text;
}

}  // namespace

// x is height over width, but the inverse is tried too, so the result may lie either way round.
// Each candidate keeps one given side and computes the other; the largest one that fits wins. For
// 400 x 300 and x = 2/3 the candidates are 400 x 267, 200 x 300, 400 x 600 and 450 x 300; the last
// two do not fit, and 400 x 267 has the largest area.
SIZE FitSizeToRatio(float W, float H, float x, int limit_w, int limit_h) {
    const long long w = std::max(1LL, (long long)W), h = std::max(1LL, (long long)H);
    SIZE best{LONG(std::min<long long>(w, limit_w)), LONG(std::min<long long>(h, limit_h))};
    // A ratio that is not a finite positive number keeps the given size.
    if (!(x > 0) || !std::isfinite(x)) return best;
    // An extreme ratio can give a side too large for long long, so the value is capped before the
    // cast, and no side drops below 1.
    const auto side = [](double v) { return std::max(1LL, (long long)std::nearbyint(std::min(v, 1e15))); };
    const long long candidates[4][2] = {{w, side(w * double(x))}, {side(h * double(x)), h},
                                        {w, side(w / double(x))}, {side(h / double(x)), h}};
    long long best_score = -1;
    for (int i = 0; i < 4; ++i) {
        const long long cw = candidates[i][0], ch = candidates[i][1];
        const bool fits = (i == 0 || i == 2) ? ch <= h : cw <= w;
        // The area is computed only for sides that fit; multiplying an oversized side could
        // overflow.
        const long long score = fits ? cw * ch : 0;
        if (score > best_score) {
            best_score = score;
            best = {LONG(std::min<long long>(cw, limit_w)), LONG(std::min<long long>(ch, limit_h))};
        }
    }
    return best;
}

std::wstring FormatRatioLabel(Gdiplus::PointF ratio) {
    // Built-in entries hold the larger side first and user entries the smaller, so the sides are
    // sorted to make both read like "3 : 2".
    const float big = std::max(ratio.X, ratio.Y), small = std::min(ratio.X, ratio.Y);
    return RatioNumber(big) + L" : " + RatioNumber(small);
}

CCroper::CCroper() {
    name = "croper";
    eventMask = 0x614291;
    fitAndLockView = 1;
    // The order matters: list_index and the menu ids count through these entries, and the user
    // ratios follow on from index 12.
    builtin_ratios = {{1, 1},  {2, 1},    {3, 2},  {4, 3},     {5, 3},   {5, 3.5f},
                      {5, 4},  {7, 5},    {11, 8.5f}, {14, 11}, {16, 9}, {21, 9}};
}

// ---- view transform ----

int CCroper::ImageToWindowX(double v) const {
    // With scale 0.5, view_x 100 and origin_x 20, image column 300 lands at (300 - 100) * 0.5 + 20
    // = 120. The cast to float comes before the floor so that a product like 119.9999999999
    // becomes 120 and does not lose a pixel.
    return int(std::floor(float((v - imageWnd->view_x) * imageWnd->scale + imageWnd->origin_x)));
}
int CCroper::ImageToWindowY(double v) const {
    return int(std::floor(float((v - imageWnd->view_y) * imageWnd->scale + imageWnd->origin_y)));
}
int CCroper::WindowToImageX(double w) const {
    // The inverse of ImageToWindowX. The result is not limited to the photo; callers clamp it
    // themselves.
    return int(std::floor(float((w - imageWnd->origin_x) / imageWnd->scale + imageWnd->view_x)));
}
int CCroper::WindowToImageY(double w) const {
    return int(std::floor(float((w - imageWnd->origin_y) / imageWnd->scale + imageWnd->view_y)));
}

// ---- ratios ----

float CCroper::GetOrientedRatio(int a, int b) const {
    float f;
    if (ratio_mode == CROP_RATIO_ORIGINAL) {
        f = imageWnd && imageWnd->image_width > 0 ? float(imageWnd->image_height) / float(imageWnd->image_width)
                                                   : 1.0f;
    } else if (ratio_mode == CROP_RATIO_LIST) {
        const int64_t builtins = int64_t(builtin_ratios.size());
        // An index outside both lists falls back to the first built-in entry, 1 : 1.
        Gdiplus::PointF entry = builtin_ratios[0];
        if (list_index >= 0 && list_index < builtins) entry = builtin_ratios[size_t(list_index)];
        else if (list_index >= builtins && list_index - builtins < int64_t(user_ratios.size()))
            entry = user_ratios[size_t(list_index - builtins)];
        f = entry.Y / entry.X;
    } else {
        f = float(a) / float(b);
    }
    // The result is put on the same side of 1 as b / a. The drags pass the crop's width as a and
    // its height as b: for an upright 200 x 300 crop b / a is 1.5, so the entry 3 : 2, at first
    // 0.667, is turned into 1.5 and the frame stays upright.
    const float turned = float(b) / float(a);
    return (f > 1 && turned < 1) || (f < 1 && turned > 1) ? 1.0f / f : f;
}

void CCroper::SetRatioMode(int mode, int64_t index) {
    // Choosing the current ratio again sends no notice, which also ends the exchange when an owner
    // answers a notice by setting the same ratio.
    if (mode == ratio_mode && index == list_index) return;
    ratio_mode = mode;
    list_index = index;
    // Without a window only the choice is stored; OnImageSet applies it later.
    if (!imageWnd) return;
    ApplyRatio();
    SendNotice(CROP_NOTICE_RATIO_CHANGED, 0);
}

void CCroper::SelectRatio(Gdiplus::PointF ratio) {
    if (!(ratio.X > 0) || !(ratio.Y > 0)) return;
    int64_t best = -1, index = 0;
    float best_distance = 0;
    for (const auto* list : {&builtin_ratios, &user_ratios}) {
        for (const Gdiplus::PointF& e : *list) {
            // The distance is the larger difference of the two sides, not of their quotients. For
            // 16 : 10 the entry 16 : 9 is at distance 1 and 14 : 11 at distance 2, so 16 : 9 is
            // chosen.
            const float d = std::max(std::fabs(ratio.X - e.X), std::fabs(ratio.Y - e.Y));
            if (best < 0 || d < best_distance) {
                best = index;
                best_distance = d;
                if (d <= 0.001f) break;
            }
            ++index;
        }
        // The break above leaves only the inner loop; without this test the search would go on
        // into the user ratios although a match was found.
        if (best >= 0 && best_distance <= 0.001f) break;
    }
    if (best >= 0) SetRatioMode(CROP_RATIO_LIST, best);
}

int64_t CCroper::AddCustomRatio(float a, float b) {
    // Not-a-number and infinity are no ratio either: free, as for a side of 0.
    if (!(a > 0) || !(b > 0) || !std::isfinite(a) || !std::isfinite(b)) {
        SetRatioMode(CROP_RATIO_FREE, 0);
        return -1;
    }
    int64_t index = 0;
    for (const auto* list : {&builtin_ratios, &user_ratios})
        for (const Gdiplus::PointF& e : *list) {
            // A ratio that is already listed, in either order of its sides, is selected and not
            // added again: 2 : 3 finds the built-in 3 : 2.
            if ((e.X == a && e.Y == b) || (e.X == b && e.Y == a)) {
                SetRatioMode(CROP_RATIO_LIST, index);
                return index;
            }
            ++index;
        }
    // New ratios go to the front, so cutting the end drops the oldest one and leaves room for the
    // insertion.
    if (user_ratios.size() >= kMaxUserRatios) user_ratios.resize(kMaxUserRatios - 1);
    user_ratios.insert(user_ratios.begin(), Gdiplus::PointF{std::min(a, b), std::max(a, b)});
    // The fields are set directly because SetRatioMode would return early when the first user
    // ratio was already selected: the new ratio has that same index but other sides.
    ratio_mode = CROP_RATIO_LIST;
    list_index = int64_t(builtin_ratios.size());
    ApplyRatio();
    SendNotice(CROP_NOTICE_RATIO_CHANGED, 0);
    return list_index;
}

void CCroper::ApplyRatio() {
    if (!imageWnd) return;
    const int W = imageWnd->image_width, H = imageWnd->image_height;
    // A fixed ratio starts from the whole photo and so gets the largest frame that fits: 1 : 1 on
    // a 4000 x 3000 photo gives 3000 x 3000 at the top left. In free mode the current frame is
    // fitted to its own proportions and keeps its place.
    if (ratio_mode != CROP_RATIO_FREE) crop_rect = {0, 0, W, H};
    const int w = crop_rect.right - crop_rect.left, h = crop_rect.bottom - crop_rect.top;
    // The sides are passed in the opposite order to the drags. That does no harm, because
    // FitSizeToRatio tries the ratio and its inverse.
    const SIZE fit = FitSizeToRatio(float(w), float(h), GetOrientedRatio(h, w), W, H);
    crop_rect.right = crop_rect.left + fit.cx;
    crop_rect.bottom = crop_rect.top + fit.cy;
    UpdateFrameGeometry();
    imageWnd->Repaint(0, 0);
}

// ---- protocol ----

void CCroper::Reset() {
    if (imageWnd) crop_rect = {0, 0, imageWnd->image_width, imageWnd->image_height};
    ApplyRatio();
    if (ratio_mode != CROP_RATIO_ORIGINAL) {
        ratio_mode = CROP_RATIO_ORIGINAL;
        list_index = 0;
        // The call above still used the former ratio; this one, in original mode, brings the frame
        // back to the whole photo.
        ApplyRatio();
        SendNotice(CROP_NOTICE_RATIO_CHANGED, 0);
    } else if (imageWnd) {
        imageWnd->Repaint(0, 0);
    }
}

void CCroper::Detach() {
    // Switched off mid-drag: the next attachment starts idle.
    drag_state = 0;
    IImageWndTool::Detach();
}

void CCroper::OnImageSet() {
    crop_rect = {0, 0, imageWnd->image_width, imageWnd->image_height};
    ApplyRatio();
    imageWnd->SetZoom(ImgView::ZOOM_FIT, nullptr, nullptr);
}

void CCroper::OnSize(int, int) {
    UpdateFrameGeometry();
    imageWnd->Repaint(0, 0);
}

bool CCroper::FrameSmallerThanImage() const {
    // A frame that covers the whole photo has nowhere to move, so a press inside it starts a new
    // frame instead of a move.
    return crop_rect.left > 0 || crop_rect.top > 0 || crop_rect.right < imageWnd->image_width ||
           crop_rect.bottom < imageWnd->image_height;
}

void CCroper::UpdateFrameGeometry() {
    if (!imageWnd || !imageWnd->display_image) return;
    RECT& F = frame_rect;
    // crop_rect excludes its right and bottom, so the last included pixel is converted and 1
    // added. At scale 0.5 with no offsets, right 100 maps pixel 99 to 49 and gives 50.
    F = {ImageToWindowX(crop_rect.left), ImageToWindowY(crop_rect.top), ImageToWindowX(crop_rect.right - 1) + 1,
         ImageToWindowY(crop_rect.bottom - 1) + 1};
    const int s = DpiFactor(imageWnd);
    const float half = s * 0.5f;
    // Lines are drawn centred on their coordinates. Half a line's width outside the frame puts the
    // inner line right next to the cropped pixels without covering them: with s = 1 and F.left =
    // 100 it lies at 99.5 and fills column 99, and the outer line fills column 98.
    inner_ = {F.left - half, F.top - half, F.right + half, F.bottom + half};
    outer_ = {inner_.left - s, inner_.top - s, inner_.right + s, inner_.bottom + s};
    shade_ = MakeShade({0, 0, float(imageWnd->client_size[0]), float(imageWnd->client_size[1])},
                       {float(F.left), float(F.top), float(F.right), float(F.bottom)});
    thirds_y_[0] = F.top + (F.bottom - F.top) / 3 + 0.5f;
    thirds_y_[1] = F.top + 2 * (F.bottom - F.top) / 3 + 0.5f;
    thirds_x_[0] = F.left + (F.right - F.left) / 3 + 0.5f;
    thirds_x_[1] = F.left + 2 * (F.right - F.left) / 3 + 0.5f;

    // The hit areas reach g pixels beyond the frame; corners extend eleven pixels into it and
    // edges k. A corner takes at most half of the enlarged frame, so on a tiny frame opposite
    // corners meet but do not overlap.
    const int g = ScaledLength(imageWnd, 6), k = ScaledLength(imageWnd, 4), eleven = ScaledLength(imageWnd, 11);
    const RECT R{F.left - g, F.top - g, F.right + g, F.bottom + g};
    const int cw = std::min<int>((R.right - R.left) / 2, eleven + g), ch = std::min<int>((R.bottom - R.top) / 2, eleven + g);
    // Corners run clockwise from the top left, edges from the left through top and right to
    // bottom. OnSetCursor, OnDrag and ConstrainToRatio depend on these numbers.
    corner_hit[0] = {R.left, R.top, R.left + cw, R.top + ch};
    corner_hit[1] = {R.right - cw, R.top, R.right, R.top + ch};
    corner_hit[2] = {R.right - cw, R.bottom - ch, R.right, R.bottom};
    corner_hit[3] = {R.left, R.bottom - ch, R.left + cw, R.bottom};
    edge_hit[0] = {R.left, R.top + ch, R.left + g + k, R.bottom - ch};
    edge_hit[1] = {R.left + cw, R.top, R.right - cw, R.top + g + k};
    edge_hit[2] = {R.right - g - k, R.top + ch, R.right, R.bottom - ch};
    edge_hit[3] = {R.left + cw, R.bottom - g - k, R.right - cw, R.bottom};

    const int m = ScaledLength(imageWnd, 10), c = eleven;
    const int my = F.top + (F.bottom - F.top - m) / 2, mx = F.left + (F.right - F.left - m) / 2;
    // The marks lie outside the frame, each 2 * s thick, centred on their edges.
    edge_marks[0] = {F.left - 3 * s, my, F.left - s, my + m};
    edge_marks[1] = {mx, F.top - 3 * s, mx + m, F.top - s};
    edge_marks[2] = {F.right + s, my, F.right + 3 * s, my + m};
    edge_marks[3] = {mx, F.bottom + s, mx + m, F.bottom + 3 * s};
    const int o = 3 * s;
    // Two bars for each corner, in the order of corner_hit, form an angle outside the frame.
    corner_bars[0] = {F.left - o, F.top - o, F.left - s, F.top - o + c};
    corner_bars[1] = {F.left - o, F.top - o, F.left - o + c, F.top - s};
    corner_bars[2] = {F.right + s, F.top - o, F.right + o, F.top - o + c};
    corner_bars[3] = {F.right + o - c, F.top - o, F.right + o, F.top - s};
    corner_bars[4] = {F.right + s, F.bottom + o - c, F.right + o, F.bottom + o};
    corner_bars[5] = {F.right + o - c, F.bottom + s, F.right + o, F.bottom + o};
    corner_bars[6] = {F.left - o, F.bottom + o - c, F.left - s, F.bottom + o};
    corner_bars[7] = {F.left - o, F.bottom + s, F.left - o + c, F.bottom + o};
}

void CCroper::Draw(platform::paint::D2DRenderTarget* dc, int, int, const RECT*, ThemeFontSet*,
                   const ThemeColorTable* colors) {
    // The shade exists only after UpdateFrameGeometry has run with an image; until then none of
    // the shapes below are ready.
    if (!imageWnd->display_image || !shade_) return;
    const float s = float(DpiFactor(imageWnd));
    auto& brush = *imageWnd->brush;
    SetBrush(imageWnd, colors, 0, 0.6f);
    dc->FillGeometry(*shade_, brush);
    const RECT& F = frame_rect;
    if (F.right - F.left > 40 && F.bottom - F.top > 40) {
        StrokeTwice(imageWnd, colors, {0, 0.125f, 3 * s}, {1, 0.25f, s}, [&](auto& b, float width) {
            for (float y : thirds_y_) dc->DrawLine({inner_.left, y}, {inner_.right, y}, b, width);
            for (float x : thirds_x_) dc->DrawLine({x, inner_.top}, {x, inner_.bottom}, b, width);
        });
    }
    SetBrush(imageWnd, colors, 0, 1.0f);
    dc->DrawRectangle(inner_, brush, s);
    SetBrush(imageWnd, colors, 1, 1.0f);
    dc->DrawRectangle(outer_, brush, s);
    const auto fill = [&](const RECT& r) {
        dc->FillRectangle({float(r.left), float(r.top), float(r.right), float(r.bottom)}, brush);
    };
    for (const RECT& r : edge_marks) fill(r);
    for (const RECT& r : corner_bars) fill(r);
    // The band is drawn over the former frame, since crop_rect takes the new area only in EndDrag.
    // Both end points are included pixels, hence the + 1.
    if (drag_state == 4) {
        const D2D1_RECT_F band{float(std::min(band_start_.x, band_current_.x)),
                               float(std::min(band_start_.y, band_current_.y)),
                               float(std::max(band_start_.x, band_current_.x) + 1),
                               float(std::max(band_start_.y, band_current_.y) + 1)};
        StrokeTwice(imageWnd, colors, {0, 0.25f, 3 * s}, {1, 1.0f, s},
                    [&](auto& b, float width) { dc->DrawRectangle(band, b, width); });
    }
}

int CCroper::OnSetCursor(CPoint point) {
    if (menu_open) return 1;
    static const wchar_t* const corner_cursors[2] = {IDC_SIZENWSE, IDC_SIZENESW};
    static const wchar_t* const edge_cursors[2] = {IDC_SIZEWE, IDC_SIZENS};
    HCURSOR cursor = nullptr;
    // During a drag the cursor follows the kind of drag, not the pointer, which may have left the
    // grip. When idle, the tests must keep the order used in BeginDrag, so that the cursor
    // announces what a press would do.
    switch (drag_state) {
    case 1: cursor = ::LoadCursor(nullptr, corner_cursors[corner_index & 1]); break;
    case 2: cursor = ::LoadCursor(nullptr, edge_cursors[edge_index & 1]); break;
    case 3: cursor = ::LoadCursor(nullptr, MAKEINTRESOURCE(1102)); break;
    case 4: cursor = ::LoadCursor(nullptr, MAKEINTRESOURCE(1108)); break;
    default:
        for (int i = 0; i < 4 && !cursor; ++i)
            if (Inside(corner_hit[i], point)) cursor = ::LoadCursor(nullptr, corner_cursors[i & 1]);
        for (int i = 0; i < 4 && !cursor; ++i)
            if (Inside(edge_hit[i], point)) cursor = ::LoadCursor(nullptr, edge_cursors[i & 1]);
        if (!cursor && FrameSmallerThanImage() && Inside(frame_rect, point))
            cursor = ::LoadCursor(nullptr, MAKEINTRESOURCE(1100));
        if (!cursor) cursor = ::LoadCursor(nullptr, MAKEINTRESOURCE(1108));
    }
    imageWnd->SetToolCursor(cursor);
    return 1;
}

int CCroper::OnLButtonDblClk(UINT, CPoint) {
    SendNotice(CROP_NOTICE_APPLY, 0);
    return 1;
}

int CCroper::OnKeyDown(UINT key, UINT, UINT) { return CancelOnEscape(this, key) ? 1 : 0; }

// ---- drags ----

int CCroper::BeginDrag(UINT, CPoint point) {
    start_crop_ = crop_rect;
    start_frame_ = frame_rect;
    start_cx_ = (crop_rect.left + crop_rect.right) / 2.0f;
    start_cy_ = (crop_rect.top + crop_rect.bottom) / 2.0f;
    press_ = point;
    // The states are 1 for a corner, 2 for an edge, 3 for moving the frame and 4 for drawing a new
    // one. The frame is tested after the grips because they reach into it and would otherwise be
    // covered.
    drag_state = 0;
    for (int i = 0; i < 4 && !drag_state; ++i)
        if (Inside(corner_hit[i], point)) drag_state = 1, corner_index = i;
    for (int i = 0; i < 4 && !drag_state; ++i)
        if (Inside(edge_hit[i], point)) drag_state = 2, edge_index = i;
    if (!drag_state && FrameSmallerThanImage() && Inside(frame_rect, point)) drag_state = 3;
    if (!drag_state) {
        drag_state = 4;
        const CImageWnd* w = imageWnd;
        // A press beside the photo starts the band at the nearest visible photo pixel.
        band_start_ = {std::clamp<LONG>(point.x, w->origin_x, w->origin_x + w->visible_width - 1),
                       std::clamp<LONG>(point.y, w->origin_y, w->origin_y + w->visible_height - 1)};
        band_current_ = band_start_;
    }
    return 1;
}

void CCroper::SetCropFromWindowEdges(const RECT& win, bool left, bool top, bool right, bool bottom,
                                     RECT& crop) const {
    // Only the edges that moved are converted; the others keep their exact image values and avoid
    // the rounding of a trip through window pixels. The + 1 makes up for the left and top limits
    // in OnDrag, which lie one pixel outside the photo.
    if (left) crop.left = std::max(0, WindowToImageX(win.left + 1));
    if (top) crop.top = std::max(0, WindowToImageY(win.top + 1));
    if (right) crop.right = std::min(imageWnd->image_width, WindowToImageX(win.right));
    if (bottom) crop.bottom = std::min(imageWnd->image_height, WindowToImageY(win.bottom));
}

void CCroper::OnDrag(UINT, CPoint point) {
    const CImageWnd* w = imageWnd;
    const int dx = point.x - press_.x, dy = point.y - press_.y;
    // A press without movement leaves the crop exactly as it was, with no conversion and no
    // notice.
    if (drag_state >= 1 && drag_state <= 3 && dx == 0 && dy == 0) return;
    // The limits lie one window pixel beyond the photo, so that rounding cannot keep the frame
    // from its last pixels. A photo 1001 wide at scale 0.25 with 250 visible columns ends at image
    // column 1000 when converted; column 251 gives 1004, which is then cut to 1001.
    const int min_x = w->origin_x - 1, max_x = w->origin_x + w->visible_width + 1;
    const int min_y = w->origin_y - 1, max_y = w->origin_y + w->visible_height + 1;
    RECT crop = start_crop_;
    if (drag_state == 1 || drag_state == 2) {
        RECT win = start_frame_;
        // Which window edges move: a corner moves two, an edge one.
        bool l = false, t = false, r = false, b = false;
        if (drag_state == 1) {
            l = corner_index == 0 || corner_index == 3;
            r = !l;
            t = corner_index == 0 || corner_index == 1;
            b = !t;
        } else {
            l = edge_index == 0, t = edge_index == 1, r = edge_index == 2, b = edge_index == 3;
        }
        // The frame keeps at least 3 window pixels. The inner std::max keeps the upper bound from
        // falling below the lower one, for which std::clamp is undefined.
        if (l) win.left = std::clamp<LONG>(win.left + dx, min_x, std::max<LONG>(min_x, win.right - 3));
        if (t) win.top = std::clamp<LONG>(win.top + dy, min_y, std::max<LONG>(min_y, win.bottom - 3));
        if (r) win.right = std::clamp<LONG>(win.right + dx, win.left + 3, std::max<LONG>(win.left + 3, max_x));
        if (b) win.bottom = std::clamp<LONG>(win.bottom + dy, win.top + 3, std::max<LONG>(win.top + 3, max_y));
        SetCropFromWindowEdges(win, l, t, r, b, crop);
        if (ratio_mode != CROP_RATIO_FREE) ConstrainToRatio(crop);
    } else if (drag_state == 3) {
        const int mx = std::clamp<int>(dx, min_x - start_frame_.left, std::max<int>(min_x - start_frame_.left, max_x - start_frame_.right));
        const int my = std::clamp<int>(dy, min_y - start_frame_.top, std::max<int>(min_y - start_frame_.top, max_y - start_frame_.bottom));
        const RECT win{start_frame_.left + mx, start_frame_.top + my, start_frame_.right + mx, start_frame_.bottom + my};
        const int cw = start_crop_.right - start_crop_.left, ch = start_crop_.bottom - start_crop_.top;
        // An axis the frame did not move on keeps its place: converting the unmoved edge
        // back (left + 1) would shift it by a window pixel and, at the photo's edge, shrink it.
        if (mx != 0 && win.right >= max_x) {
            crop.right = std::min(w->image_width, WindowToImageX(win.right));
            crop.left = crop.right - cw;
        } else if (mx != 0) {
            crop.left = std::max(0, WindowToImageX(win.left + 1));
            crop.right = crop.left + cw;
        }
        if (my != 0 && win.bottom >= max_y) {
            crop.bottom = std::min(w->image_height, WindowToImageY(win.bottom));
            crop.top = crop.bottom - ch;
        } else if (my != 0) {
            crop.top = std::max(0, WindowToImageY(win.top + 1));
            crop.bottom = crop.top + ch;
        }
    } else if (drag_state == 4) {
        band_current_ = {std::clamp<LONG>(point.x, w->origin_x, w->origin_x + w->visible_width - 1),
                         std::clamp<LONG>(point.y, w->origin_y, w->origin_y + w->visible_height - 1)};
        if (ratio_mode != CROP_RATIO_FREE) {
            const float x = GetOrientedRatio(start_crop_.right - start_crop_.left, start_crop_.bottom - start_crop_.top);
            const LONG lo_x = std::min(band_start_.x, band_current_.x), hi_x = std::max(band_start_.x, band_current_.x);
            const LONG lo_y = std::min(band_start_.y, band_current_.y), hi_y = std::max(band_start_.y, band_current_.y);
            // The band is shrunk to the ratio while its starting corner stays in place. From (100,
            // 100) to (199, 159) it covers 100 x 60 pixels; 1 : 1 makes that 60 x 60, and the
            // moving corner becomes (159, 159).
            const SIZE size = FitSizeToRatio(float(hi_x - lo_x + 1), float(hi_y - lo_y + 1), x, w->image_width,
                                             w->image_height);
            band_current_.x = band_current_.x < band_start_.x ? hi_x + 1 - size.cx : lo_x - 1 + size.cx;
            band_current_.y = band_current_.y < band_start_.y ? hi_y + 1 - size.cy : lo_y - 1 + size.cy;
        }
        // The crop itself has not changed yet, so a band being drawn sends no frame notice.
        imageWnd->Repaint(0, 0);
        return;
    } else {
        return;
    }
    if (drag_state == 3) {
        // A moved frame keeps its size: pushed back onto the photo rather than cut.
        const LONG cw = crop.right - crop.left, ch = crop.bottom - crop.top;
        crop.left = std::clamp<LONG>(crop.left, 0, std::max<LONG>(0, w->image_width - cw));
        crop.top = std::clamp<LONG>(crop.top, 0, std::max<LONG>(0, w->image_height - ch));
        crop.right = crop.left + cw, crop.bottom = crop.top + ch;
    }
    // A ratio held near an edge may ask for more than the photo has: keep the frame on it.
    crop.left = std::max<LONG>(0, crop.left), crop.top = std::max<LONG>(0, crop.top);
    crop.right = std::min<LONG>(w->image_width, std::max(crop.right, crop.left + 1));
    crop.bottom = std::min<LONG>(w->image_height, std::max(crop.bottom, crop.top + 1));
    crop_rect = crop;
    UpdateFrameGeometry();
    imageWnd->Repaint(0, 0);
    SendNotice(CROP_NOTICE_FRAME_CHANGED, 0);
}

// Runs after the conversion to image pixels and starts from the edges the drag has set. The ratio
// is oriented by the crop at the press, so pulling an edge does not flip the frame.
void CCroper::ConstrainToRatio(RECT& crop) {
    const int W = imageWnd->image_width, H = imageWnd->image_height;
    const float x = GetOrientedRatio(start_crop_.right - start_crop_.left, start_crop_.bottom - start_crop_.top);
    const int cur_w = crop.right - crop.left, cur_h = crop.bottom - crop.top;
    const double cx = start_cx_, cy = start_cy_;
    if (drag_state == 1) {
        // The frame shrinks to the best fit inside the pulled area while the opposite corner stays
        // fixed. As the fit tries both orientations, a corner drag can turn the frame: 3 : 2 in a
        // pulled area of 100 x 200 gives 100 x 150.
        const SIZE s = FitSizeToRatio(float(cur_w), float(cur_h), x, W, H);
        if (corner_index == 0 || corner_index == 3) crop.left = crop.right - s.cx;
        else crop.right = crop.left + s.cx;
        if (corner_index == 0 || corner_index == 1) crop.top = crop.bottom - s.cy;
        else crop.bottom = crop.top + s.cy;
        return;
    }
    if (edge_index == 0 || edge_index == 2) {
        // A side edge sets the width; the height follows and stays centred where the crop was at
        // the press, limited by the nearer photo edge. With the centre at y 100 in a photo 400
        // high, x = 1 and a pulled width of 300, half is cut from 150 to 100. The height becomes
        // 200, and the width is computed again from it to hold the ratio.
        const double half = std::clamp(cur_w / 2.0 * x, 1.0, std::max(1.0, std::min(cy, H - cy)));
        const int h = RoundEven(2 * half);
        const int w = std::min(std::max(1, RoundEven(h / x)), RoundEven(2 * (W - cx)));
        crop.top = RoundEven(cy - half);
        crop.bottom = crop.top + h;
        if (edge_index == 0) crop.left = crop.right - w;
        else crop.right = crop.left + w;
    } else {
        // The same with the axes exchanged: the width follows from the pulled height, hence the
        // division by x.
        const double half = std::clamp(cur_h / 2.0 / x, 1.0, std::max(1.0, std::min(cx, W - cx)));
        const int w = RoundEven(2 * half);
        const int h = std::min(std::max(1, RoundEven(w * x)), RoundEven(2 * (H - cy)));
        crop.left = RoundEven(cx - half);
        crop.right = crop.left + w;
        if (edge_index == 1) crop.top = crop.bottom - h;
        else crop.bottom = crop.top + h;
    }
}

void CCroper::EndDrag(UINT, CPoint, int*) {
    if (drag_state == 4) {
        const LONG lo_x = std::min(band_start_.x, band_current_.x), hi_x = std::max(band_start_.x, band_current_.x);
        const LONG lo_y = std::min(band_start_.y, band_current_.y), hi_y = std::max(band_start_.y, band_current_.y);
        // The band's last pixel is included, so the point after it is converted for the exclusive
        // edge. At scale 0.5 with no offsets, a band over columns 10 to 19 becomes the crop 20 to
        // 40.
        crop_rect = {std::max(0, WindowToImageX(lo_x)), std::max(0, WindowToImageY(lo_y)),
                     std::min(imageWnd->image_width, WindowToImageX(hi_x + 1)),
                     std::min(imageWnd->image_height, WindowToImageY(hi_y + 1))};
        UpdateFrameGeometry();
        imageWnd->Repaint(0, 0);
    }
    // Cleared before the notice, so an owner that reacts to it finds the tool idle.
    drag_state = 0;
    SendNotice(CROP_NOTICE_DRAG_ENDED, 0);
}

// ---- context menu ----

void CCroper::BuildContextMenu(CMenu& menu) const {
    const auto LookupText = [](const wchar_t* key) { return localization::dictionary::LookupText(key); };
    menu.AppendMenu(MF_STRING, 1, LookupText(L"IDS_APPLY"));
    menu.AppendMenu(MF_STRING, 2, LookupText(L"IDS_RESET"));
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, 3, LookupText(L"IDS_IWT_CROP_ASPECT_RATIO_CUSTOM"));
    menu.AppendMenu(MF_STRING, 4, LookupText(L"IDS_ORIGINAL"));
    menu.AppendMenu(MF_SEPARATOR);
    // The ids 100 and up stand for built-in ratios, 200 and up for user ratios; RunMenuCommand
    // turns them back into indices, so both must change together.
    for (size_t i = 0; i < builtin_ratios.size(); ++i)
        menu.AppendMenu(MF_STRING, 100 + i, FormatRatioLabel(builtin_ratios[i]).c_str());
    if (!user_ratios.empty()) menu.AppendMenu(MF_SEPARATOR);
    for (size_t i = 0; i < user_ratios.size(); ++i)
        menu.AppendMenu(MF_STRING, 200 + i, FormatRatioLabel(user_ratios[i]).c_str());
    const int64_t builtins = int64_t(builtin_ratios.size());
    // User ratios follow the built-ins in list_index but have their own id range: with 12
    // built-ins, index 14 is entry 202.
    const UINT checked = ratio_mode == CROP_RATIO_FREE       ? 3
                         : ratio_mode == CROP_RATIO_ORIGINAL ? 4
                         : list_index < builtins             ? UINT(100 + list_index)
                                                             : UINT(200 + list_index - builtins);
    menu.CheckMenuItem(checked, MF_CHECKED);
}

// The ratio ids are checked against the current lists, and an id that matches no entry does
// nothing.
void CCroper::RunMenuCommand(UINT id) {
    if (id == 1) SendNotice(CROP_NOTICE_APPLY, 0);
    else if (id == 2) Reset();
    else if (id == 3) SetRatioMode(CROP_RATIO_FREE, 0);
    else if (id == 4) SetRatioMode(CROP_RATIO_ORIGINAL, 0);
    else if (id >= 100 && id < 100 + builtin_ratios.size()) SetRatioMode(CROP_RATIO_LIST, id - 100);
    else if (id >= 200 && id < 200 + user_ratios.size())
        SetRatioMode(CROP_RATIO_LIST, int64_t(builtin_ratios.size()) + id - 200);
}

int CCroper::OnRightClick(UINT, CPoint point) {
    if (drag_state != 0) return 0;
    CMenu menu;
    if (!menu.CreatePopupMenu()) return 1;
    BuildContextMenu(menu);
    // menu_open is handed over so that OnSetCursor leaves the cursor alone while the menu is up.
    RunMenuCommand(TrackToolMenu(imageWnd, menu, point, &menu_open));
    return 1;
}

}  // namespace LVCTRL::IMGWND_TOOL
