/*
 * Keeps a list of round spots in image pixels and, beside it, a parallel list of records holding
 * the same circles in client pixels. Mouse input goes through HitTest on the records, changes the
 * spots, and then refreshes the affected record, the preview and the cursor. Both lists must keep
 * the same order; LoadState fills only the spots, and OnImageSet then creates the records. Zooming
 * or panning recomputes the records without touching the spots. Notices report changes in
 * selection, size and list, and the hot spot decides both the cursor and which circle a drag
 * moves.
 */
#include "imageview/tools/blemish_tool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imageview/tools/tool_support.h"
#include "platform/window/cursors.h"
#include "ui/framework/framework_messages.h"

namespace LVCTRL::IMGWND_TOOL {

namespace {

// Sizes of the saved form: three 32-bit integers in the header, then four 32-bit integers and two
// doubles for each spot.
constexpr size_t kHeaderSize = 12, kSpotSize = 32;

// Copies the bytes because the buffer need not be aligned for an integer.
int32_t ReadInt(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

D2D1_POINT_2F Along(D2D1_POINT_2F from, float dx, float dy, float length) {
    return {from.x + dx * length, from.y + dy * length};
}

}  // namespace

// Two straight pieces that meet at size 50, so small sizes can be set more finely. With a largest
// radius of 102, size 50 gives 2 + 100 * 0.2 = 22, size 75 gives 62 and size 100 gives 102.
double BlemishRadius(int size, double maximum_radius) {
    const double a = size / 100.0;
    const double f = a <= 0.5 ? 0.4 * a : 0.2 + 1.6 * (a - 0.5);
    return 2 + (maximum_radius - 2) * f;
}

// Inverse of BlemishRadius, rounded and held to 1..100. For a largest radius of 102, a radius of
// 62 gives x = 0.6, then 0.4 / 0.8 * 0.5 + 0.5 = 0.75, so size 75.
int BlemishSizeOfRadius(double radius, double maximum_radius) {
    // A photo too small for more than the least radius has only the least size.
    if (!(maximum_radius > 2) || !std::isfinite(radius)) return 1;
    const double x = (radius - 2) / (maximum_radius - 2);
    const double a = x <= 0.2 ? x * 0.5 / 0.2 : (x - 0.2) / 0.8 * 0.5 + 0.5;
    return int(std::clamp(std::nearbyint(100 * a), 1.0, 100.0));
}

CBlemishTool::CBlemishTool() {
    name = "blemish_tool";
    eventMask = 0x615E5D;
}

CBlemishTool::~CBlemishTool() {
    if (cursor) ::DestroyCursor(cursor);
}

// ---- size, radius, cursor ----

void CBlemishTool::UpdateRadius() {
    radius = BlemishRadius(size, maximum_radius);
    client_radius = imageWnd ? radius * imageWnd->scale : radius;
    const bool dpi_changing = imageWnd && imageWnd->m_hWnd && imageWnd->SendMessage(WM_LV_QUERY_DPI_CHANGING) != 0;
    // The ring is drawn at the on-screen radius, so a new cursor is needed only when that radius
    // or the DPI changes; other calls leave the present one.
    if (imageWnd && (client_radius != cursor_radius || dpi_changing)) {
        cursor_radius = client_radius;
        RebuildCursor();
    }
}

void CBlemishTool::RebuildCursor() {
    if (!imageWnd || !imageWnd->m_hWnd) return;
    // The ring gives way to a system cursor over either circle of a selected spot, or over the
    // target of another one.
    const bool on_target = hot_index >= 0 && size_t(hot_index) < infos.size() &&
                           (infos[size_t(hot_index)].selected || hot_part_is_target);
    HCURSOR next = nullptr;
    if (on_target) {
        next = ::LoadCursor(nullptr, MAKEINTRESOURCE(1100));
    } else {
        const double e = imageWnd->GetDpiForWindow() / 96.0;
        const int monitor = std::min(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        const ThemeColorTable* colors = cursor_colors_ ? cursor_colors_ : &GetThemeColorTable();
        next = MakeRingCursor(std::max(2.0, client_radius), e, monitor > 0 ? monitor : 1080, colors);
    }
    HCURSOR old = cursor;
    cursor = next;
    imageWnd->SetToolCursor(menu_open ? nullptr : cursor);
    if (imageWnd->mouse_inside && !menu_open) ::SetCursor(cursor);
    // Destroyed only after the window has its replacement. LoadCursor returns a shared handle, so
    // old and next can be equal, and the handle now in use must then be kept.
    if (old && old != next) ::DestroyCursor(old);
}

// Sets the size for new spots and resizes the selected one. UpdateRadius has to run first, because
// the spot copies the radius it computes.
void CBlemishTool::SetSpotSize(int n) {
    n = std::clamp(n, 1, 100);
    if (n == size) return;
    size = n;
    UpdateRadius();
    if (selected_index >= 0 && size_t(selected_index) < spots.size()) {
        spots[size_t(selected_index)].radius = radius;
        UpdateInfo(size_t(selected_index));
    }
}

// The tool keeps a percentage while a spot keeps a fraction: 35 here becomes 0.35 in the selected
// spot.
void CBlemishTool::SetOpacity(int n) {
    opacity = std::clamp(n, 1, 100);
    if (selected_index >= 0 && size_t(selected_index) < spots.size())
        spots[size_t(selected_index)].opacity = opacity / 100.0;
}

// ---- records ----

void CBlemishTool::UpdateInfo(size_t i) {
    // Does nothing without a window, since its scale and view offset are needed, or when either
    // list lacks the index.
    if (!imageWnd || i >= spots.size() || i >= infos.size()) return;
    const CImageWnd* w = imageWnd;
    const ImageProcess::BLEMISH& s = spots[i];
    BLEMISHINFO& r = infos[i];
    const double k = w->scale;
    // Subtract the view offset, scale, then add the place of the image in the window: x = 300 with
    // view_x 100, scale 2 and origin_x 10 lands at 410.
    r.target_x = float((s.x - w->view_x) * k + w->origin_x);
    r.target_y = float((s.y - w->view_y) * k + w->origin_y);
    r.source_x = float((s.source_x - w->view_x) * k + w->origin_x);
    r.source_y = float((s.source_y - w->view_y) * k + w->origin_y);
    r.radius = s.radius * k;
    const double t = r.radius, d = std::hypot(r.target_x - r.source_x, r.target_y - r.source_y);
    r.show_connector = d > 2 * t + 6;
    r.show_arrow = d > 2 * t + 16;
    if (r.show_connector) {
        const float ux = float((r.target_x - r.source_x) / d), uy = float((r.target_y - r.source_y) / d);
        // The line keeps 4 pixels clear of both circles. With radius 10 and centres 50 apart, it
        // starts 14 from the source centre, ends 14 short of the target centre and is 22 long.
        const float a = float(t + 4);
        r.line_x0 = r.source_x + a * ux, r.line_y0 = r.source_y + a * uy;
        r.line_x1 = r.target_x - a * ux, r.line_y1 = r.target_y - a * uy;
    }
}

// Tests the selected spot first, source before target, so its circles win where spots overlap. The
// others follow in list order, and the first hit is returned.
std::pair<int64_t, int> CBlemishTool::HitTest(POINT p) const {
    const auto inside = [&](size_t i, bool target) {
        const BLEMISHINFO& r = infos[i];
        // Tiny circles can still be grabbed within 5 client pixels of their centre.
        const double reach = std::max(5.0, r.radius);
        return std::hypot(p.x - (target ? r.target_x : r.source_x), p.y - (target ? r.target_y : r.source_y)) <= reach;
    };
    // The lists can differ in length between LoadState and OnImageSet, so only indexes present in
    // both are tested.
    const size_t n = std::min(spots.size(), infos.size());
    if (selected_index >= 0 && size_t(selected_index) < n) {
        if (inside(size_t(selected_index), false)) return {selected_index, 0};
        if (inside(size_t(selected_index), true)) return {selected_index, 1};
    }
    for (size_t i = 0; i < n; ++i) {
        if (int64_t(i) == selected_index) continue;
        const bool source_first = infos[i].selected != 0;
        for (bool target : {!source_first, source_first})
            if (inside(i, target)) return {int64_t(i), target ? 1 : 0};
    }
    return {-1, 1};
}

// Converts a client point to whole image pixels. With clamp set, the result stays within 0 to the
// image's width and height, both ends included.
POINT CBlemishTool::ImagePointOf(POINT client, bool clamp) const {
    double ix = 0, iy = 0;
    imageWnd->ClientToImage(client.x, client.y, &ix, &iy);
    if (clamp) {
        ix = std::clamp(ix, 0.0, double(imageWnd->image_width));
        iy = std::clamp(iy, 0.0, double(imageWnd->image_height));
    }
    return {LONG(std::nearbyint(ix)), LONG(std::nearbyint(iy))};
}

// Source and target start at the same point; OnClick then has a source searched for, while a drag
// pulls the source away.
ImageProcess::BLEMISH CBlemishTool::NewSpot(POINT p) const {
    ImageProcess::BLEMISH spot;
    spot.x = spot.source_x = p.x;
    spot.y = spot.source_y = p.y;
    spot.radius = radius;
    spot.opacity = opacity * 0.01;
    return spot;
}

int64_t CBlemishTool::AppendSpot(const ImageProcess::BLEMISH& spot) {
    spots.push_back(spot);
    infos.push_back(BLEMISHINFO{});
    // Needs both entries in place, because UpdateInfo ignores an index missing from either list.
    UpdateInfo(spots.size() - 1);
    const int64_t index = int64_t(spots.size()) - 1;
    SelectSpot(index);
    return index;
}

// An index outside the list clears the selected flags but leaves selected_index as it was. Callers
// that want no selection, such as DeleteSpot, set it to -1 themselves.
void CBlemishTool::SelectSpot(int64_t index) {
    for (size_t i = 0; i < infos.size(); ++i) infos[i].selected = int64_t(i) == index ? 1 : 0;
    if (index >= 0 && size_t(index) < spots.size()) selected_index = index;
    SendNotice(BLEMISH_NOTICE_SELECTION, 0);
    if (imageWnd) imageWnd->Repaint(0, 0);
}

void CBlemishTool::DeleteSpot(int64_t index) {
    if (index < 0 || size_t(index) >= spots.size()) return;
    spots.erase(spots.begin() + index);
    if (size_t(index) < infos.size()) infos.erase(infos.begin() + index);
    // Indexes behind the removed spot move down by one: with spot 0 deleted, hot spot 2 becomes 1.
    if (hot_index == index) hot_index = -1;
    else if (hot_index > index) --hot_index;
    if (selected_index == index) {
        // The spot that moves into the gap is selected, or the new last one: deleting index 2 of 3
        // selects 1. Deleting the only spot gives min(0, -1) = -1, no selection.
        selected_index = std::min<int64_t>(index, int64_t(spots.size()) - 1);
        SelectSpot(selected_index);
    } else if (selected_index > index) {
        --selected_index;
    }
    if (imageWnd) {
        RenderOneFrame(imageWnd);
        RebuildCursor();
    }
    SendNotice(BLEMISH_NOTICE_DELETED, 0);
}

// ---- state ----

size_t CBlemishTool::GetStateSize() { return kHeaderSize + kSpotSize * spots.size(); }

// The buffer must hold at least GetStateSize() bytes; two spots take 12 + 2 * 32 = 76. Fields are
// copied in the machine's own byte order, and LoadState reads them the same way.
void CBlemishTool::SaveState(uint8_t* buffer) {
    const int32_t header[3] = {size, opacity, int32_t(spots.size())};
    std::memcpy(buffer, header, kHeaderSize);
    for (size_t i = 0; i < spots.size(); ++i) {
        uint8_t* p = buffer + kHeaderSize + kSpotSize * i;
        const ImageProcess::BLEMISH& s = spots[i];
        const int32_t centres[4] = {s.x, s.y, s.source_x, s.source_y};
        std::memcpy(p, centres, 16);
        std::memcpy(p + 16, &s.radius, 8);
        std::memcpy(p + 24, &s.opacity, 8);
    }
}

// Returns 1 on success and 0 on bad data, which leaves the list empty. Size and opacity may
// already have come from the header by then.
int CBlemishTool::LoadState(const uint8_t* buffer, size_t length) {
    Reset();
    if (!buffer || length < kHeaderSize) return 0;
    // Reset has cleared the selection, so this changes only the size for new spots.
    SetSpotSize(ReadInt(buffer));
    opacity = std::clamp(ReadInt(buffer + 4), 1, 100);
    const int32_t n = ReadInt(buffer + 8);
    // In 64 bits and never negative: a hostile count cannot wrap to the buffer's length.
    if (n < 0 || uint64_t(length) != kHeaderSize + kSpotSize * uint64_t(n)) {
        Reset();
        return 0;
    }
    if (n == 0) return 1;
    // Records are read into a separate list first, so a bad one halfway through never leaves part
    // of the data in spots.
    std::vector<ImageProcess::BLEMISH> loaded(static_cast<size_t>(n));
    for (size_t i = 0; i < loaded.size(); ++i) {
        const uint8_t* p = buffer + kHeaderSize + kSpotSize * i;
        ImageProcess::BLEMISH& s = loaded[i];
        s.x = ReadInt(p), s.y = ReadInt(p + 4), s.source_x = ReadInt(p + 8), s.source_y = ReadInt(p + 12);
        std::memcpy(&s.radius, p + 16, 8);
        std::memcpy(&s.opacity, p + 24, 8);
        // A radius or opacity that is no number would reach the drawing and the engine.
        if (!std::isfinite(s.radius) || !std::isfinite(s.opacity)) {
            Reset();
            return 0;
        }
    }
    spots.insert(spots.end(), loaded.begin(), loaded.end());
    // Only the spots are filled here; OnImageSet sees that the counts differ and creates the
    // records.
    selected_index = 0;
    return 1;
}

// ---- protocol ----

void CBlemishTool::Reset() {
    spots.clear();
    infos.clear();
    // Cleared before the notice, because the panel answers it by reading selected_index.
    selected_index = hot_index = -1;
    if (!imageWnd) return;
    UpdateRadius();
    SendNotice(BLEMISH_NOTICE_SELECTION, 0);
    // With no drag to bracket the update, one complete begin, update and end shows the photo
    // without the spots.
    imageWnd->BeginLivePreview();
    imageWnd->UpdateLivePreview();
    imageWnd->EndLivePreview();
}

// The copy is what the panel's Cancel restores, so it is taken before any editing in this session.
void CBlemishTool::Attach(CImageWnd* wnd) {
    saved_spots = spots;
    IImageWndTool::Attach(wnd);
}

void CBlemishTool::Detach() {
    // Switched off mid-drag (Escape, the photo closed): the drag's preview ends here.
    if (in_drag_ && imageWnd) imageWnd->EndLivePreview();
    // EndDrag clears the same flag, so a drag that ended normally does not have its preview ended
    // again here.
    in_drag_ = false;
    if (cursor) {
        if (imageWnd) imageWnd->SetToolCursor(nullptr);
        ::DestroyCursor(cursor);
        cursor = nullptr;
    }
    // Back to the starting value, so that the next UpdateRadius normally finds a different radius
    // and builds a new cursor; failing that, OnSetCursor builds one.
    cursor_radius = 1.0;
    // Called last, as the steps above still use imageWnd.
    IImageWndTool::Detach();
}

void CBlemishTool::OnImageSet() {
    // The largest radius is 5% of the shorter side: 150 for a 4000 x 3000 photo. It never falls
    // below 2, the radius BlemishRadius starts from. UpdateRadius depends on it, so it is set
    // first.
    maximum_radius = std::max(2.0, 0.05 * std::min(imageWnd->image_width, imageWnd->image_height));
    if (infos.size() != spots.size()) infos.assign(spots.size(), BLEMISHINFO{});
    UpdateRadius();
    OnScaleChanged();
    imageWnd->Repaint(0, 0);
}

// Zooming changes the size of the ring as well as the positions, so the cursor is updated along
// with the records.
void CBlemishTool::OnScaleChanged() {
    UpdateRadius();
    for (size_t i = 0; i < infos.size(); ++i) UpdateInfo(i);
}

// A moved view shifts the circles but not their size, so the cursor can stay.
void CBlemishTool::OnViewChanged() {
    for (size_t i = 0; i < infos.size(); ++i) UpdateInfo(i);
}

void CBlemishTool::OnSize(int, int) { UpdateRadius(); }

void CBlemishTool::Draw(platform::paint::D2DRenderTarget* dc, int, int, const RECT*, ThemeFontSet*,
                        const ThemeColorTable* colors) {
    // Kept even when nothing is drawn, because RebuildCursor uses these colours for the ring.
    cursor_colors_ = colors;
    // Marks show only while the mouse is over the window; an open menu counts too, so they stay
    // visible while a command is chosen.
    if (imageWnd->show_unedited || (!imageWnd->mouse_inside && !menu_open)) return;
    const UINT dpi = imageWnd->GetDpiForWindow();
    // Stroke widths are multiples of a whole pixel: 96 DPI gives k = 1 and arrow arms of 6, 144
    // DPI gives 2 and 9.
    const float k = float(std::max(1L, std::lrint(dpi / 96.0))), a = float(std::lrint(6.0 * dpi / 96.0));
    // While the source of the selected spot is dragged, its target circle is not drawn.
    const bool moving_source = imageWnd->left_drag && imageWnd->drag_owner == this && !hot_part_is_target;
    for (size_t i = 0; i < std::min(spots.size(), infos.size()); ++i) {
        const BLEMISHINFO& r = infos[i];
        // Small spots are drawn larger than they are, with a radius of at least 4 * k.
        const float rr = float(std::max(4.0 * k, r.radius));
        const D2D1_ELLIPSE target{{r.target_x, r.target_y}, rr, rr}, source{{r.source_x, r.source_y}, rr, rr};
        const bool selected = r.selected != 0;
        const bool hot = !selected && int64_t(i) == hot_index && hot_part_is_target;
        const auto connector = [&](float wide_alpha, float narrow_alpha) {
            if (!r.show_connector) return;
            const D2D1_POINT_2F from{r.line_x0, r.line_y0}, to{r.line_x1, r.line_y1};
            const float len = std::hypot(to.x - from.x, to.y - from.y);
            const float bx = len > 0 ? (from.x - to.x) / len : 0, by = len > 0 ? (from.y - to.y) / len : 0;
            const float c = float(M_SQRT1_2);
            // The backward direction turned 45 degrees each way. For a line pointing right, b is
            // (-1, 0) and the arms run along (-0.71, -0.71) and (-0.71, 0.71), back from the tip.
            const D2D1_POINT_2F left{bx * c - by * c, bx * c + by * c}, right{bx * c + by * c, -bx * c + by * c};
            StrokeTwice(imageWnd, colors, {0, wide_alpha, 3 * k}, {1, narrow_alpha, k}, [&](auto& b, float width) {
                dc->DrawLine(from, to, b, width);
                if (!r.show_arrow) return;
                // The narrow stroke's arms are k shorter, so the wide stroke beneath still shows
                // beyond their ends.
                const float arm = width > k ? a : a - k;
                dc->DrawLine(to, Along(to, left.x, left.y, arm), b, width);
                dc->DrawLine(to, Along(to, right.x, right.y, arm), b, width);
            });
        };
        const auto circle = [&](const D2D1_ELLIPSE& e) { return [&, e](auto& b, float width) { dc->DrawEllipse(e, b, width); }; };
        if (selected) {
            connector(0.25f, 1.0f);
            if (!moving_source) StrokeTwice(imageWnd, colors, {0, 0.25f, 4 * k}, {1, 1.0f, 2 * k}, circle(target));
            StrokeTwice(imageWnd, colors, {0, 0.25f, 3 * k}, {1, 1.0f, k}, circle(source));
        } else if (hot) {
            connector(0.0625f, 0.5f);
            StrokeTwice(imageWnd, colors, {0, 0.25f, 3 * k}, {1, 1.0f, k}, circle(target));
            StrokeTwice(imageWnd, colors, {0, 0.0625f, 3 * k}, {1, 0.5f, k}, circle(source));
        } else {
            // A spot neither selected nor hot shows just its target; its source appears once the
            // mouse is over the target.
            StrokeTwice(imageWnd, colors, {0, 0.125f, 3 * k}, {1, 0.75f, k}, circle(target));
        }
    }
}

int CBlemishTool::OnSetCursor(CPoint) {
    // Returning 0 leaves the cursor to others while the right button is held.
    if (imageWnd->right_down) return 0;
    if (!cursor) RebuildCursor();
    imageWnd->SetToolCursor(menu_open ? nullptr : cursor);
    return 1;
}

// A click on a target selects that spot. Anywhere else, even on a source circle, it adds a spot.
int CBlemishTool::OnClick(UINT, CPoint point) {
    const auto [hit, target] = HitTest(point);
    if (hit >= 0 && target) {
        SelectSpot(hit);
        return 1;
    }
    const CImageWnd* w = imageWnd;
    // Clicks beside the photo are moved to its nearest visible pixel: with origin_x 10 and
    // visible_width 500, x is held to 10..509.
    const POINT inside{std::clamp<LONG>(point.x, w->origin_x, w->origin_x + w->visible_width - 1),
                       std::clamp<LONG>(point.y, w->origin_y, w->origin_y + w->visible_height - 1)};
    ImageProcess::BLEMISH spot = NewSpot(ImagePointOf(inside, false));
    const CImageDataInfo* picture = w->source_image ? w->source_image : w->display_image;
    // Runs before the spot joins the list, so the record and selection made by AppendSpot already
    // use the chosen source.
    if (picture) ImageProcess::FindBlemishSource(spot, *picture);
    const int64_t index = AppendSpot(spot);
    // The mouse now rests on the new target, though no mouse move has reported it; set by hand, so
    // RebuildCursor picks the matching cursor.
    hot_index = index;
    hot_part_is_target = 1;
    RenderOneFrame(imageWnd);
    RebuildCursor();
    SendNotice(BLEMISH_NOTICE_ADDED, 0);
    return 1;
}

// Each message changes the size by 2, whatever the amount of delta. With Shift or Ctrl held, 0
// leaves the wheel unhandled.
int CBlemishTool::OnMouseWheel(UINT flags, short delta, CPoint) {
    if (flags & (MK_SHIFT | MK_CONTROL)) return 0;
    if (!imageWnd->mouse_inside) return 1;
    size = std::clamp(size + (delta < 0 ? -2 : 2), 1, 100);
    UpdateRadius();
    // The wheel does not resize the selected spot. While one is selected the panel shows that
    // spot's size, so the notice is sent only when there is none.
    if (selected_index < 0) SendNotice(BLEMISH_NOTICE_SIZE, 0);
    return 1;
}

void CBlemishTool::OnMouseEnter(UINT, CPoint) { imageWnd->Repaint(0, 0); }

void CBlemishTool::OnMouseMove(UINT, CPoint point) {
    // The hot spot and part stay fixed during a drag, since OnDrag uses them to decide which
    // circle moves.
    if (imageWnd->left_drag) return;
    const auto [hit, target] = HitTest(point);
    // Without this test, every mouse move would rebuild the cursor and repaint.
    if (hit == hot_index && target == hot_part_is_target) return;
    hot_index = hit;
    hot_part_is_target = target;
    RebuildCursor();
    imageWnd->Repaint(0, 0);
}

int CBlemishTool::BeginDrag(UINT, CPoint point) {
    const CImageWnd* w = imageWnd;
    const bool on_image = point.x >= w->origin_x && point.x < w->origin_x + w->visible_width &&
                          point.y >= w->origin_y && point.y < w->origin_y + w->visible_height;
    const auto [hit, target] = HitTest(point);
    // A press off the photo is refused unless it hits a circle, which can lie outside the visible
    // area.
    if (hit < 0 && !on_image) return 0;
    if (hit < 0) {
        hot_index = AppendSpot(NewSpot(ImagePointOf(point, false)));
        // The target stays at the press point and the drag moves the source.
        hot_part_is_target = 0;
    } else {
        hot_index = hit;
        hot_part_is_target = target;
        // The drag moves the selected spot's circles: the one grabbed becomes it.
        if (hit != selected_index) SelectSpot(hit);
    }
    // Opens the preview that OnDrag updates; EndDrag closes it, or Detach if the drag is cut
    // short.
    imageWnd->BeginLivePreview();
    in_drag_ = true;
    return 1;
}

void CBlemishTool::OnDrag(UINT, CPoint point) {
    if (selected_index < 0 || size_t(selected_index) >= spots.size()) return;
    // Clamped, so a drag past the edge cannot carry a centre off the photo.
    const POINT p = ImagePointOf(point, true);
    ImageProcess::BLEMISH& s = spots[size_t(selected_index)];
    if (hot_part_is_target) s.x = p.x, s.y = p.y;
    else s.source_x = p.x, s.source_y = p.y;
    UpdateInfo(size_t(selected_index));
    imageWnd->Repaint(0, 0);
    imageWnd->UpdateLivePreview();
}

void CBlemishTool::EndDrag(UINT, CPoint, int*) {
    in_drag_ = false;
    imageWnd->EndLivePreview();
}

int CBlemishTool::OnKeyDown(UINT key, UINT, UINT) {
    // Escape is tested first; Delete counts as handled only when a spot is selected.
    if (CancelOnEscape(this, key)) return 1;
    if (key == VK_DELETE && selected_index >= 0) {
        DeleteSpot(selected_index);
        return 1;
    }
    return 0;
}

// ---- context menu ----

void CBlemishTool::RunMenuCommand(UINT id, int64_t spot) {
    if (id == MARK_MENU_APPLY) SendNotice(BLEMISH_NOTICE_APPLY, 0);
    else if (id == MARK_MENU_RESET) Reset();
    else if (id == MARK_MENU_DELETE) DeleteSpot(spot);
}

int CBlemishTool::OnRightClick(UINT, CPoint point) {
    // The spot is looked up before the menu opens, so Delete acts on the one under the click, not
    // on the selected one.
    const int64_t spot = HitTest(point).first;
    RunMenuCommand(TrackMarkMenu(imageWnd, point, show_apply != 0, spot >= 0, &menu_open), spot);
    // The tool's cursor is withheld while menu_open is set, so it is put back once the menu has
    // closed.
    RebuildCursor();
    return 1;
}

}  // namespace LVCTRL::IMGWND_TOOL
