/*
 * Marks eyes as ellipses that the user creates, moves and resizes with the mouse. Two lists run in
 * parallel under the same index: eyes holds image pixels, and infos holds the matching client
 * rectangles and flags, which UpdateInfo derives and which drawing and hit testing read. A mouse
 * move records the eye and part under the pointer, BeginDrag picks from them between a new eye, a
 * move and a resize, and OnDrag works from the copy saved at that moment. EndDrag closes the live
 * preview and drops an eye left outside the image. Selection changes go out as notices.
 */
#include "imageview/tools/redeye_tool.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "imageview/tools/tool_support.h"
#include "platform/window/cursors.h"

namespace LVCTRL::IMGWND_TOOL {

namespace {

// The state is three 32-bit integers (pupil, darken, eye count) followed by six for each eye, so
// two eyes take 12 + 2 * 24 = 60 bytes.
constexpr size_t kHeaderSize = 12, kEyeSize = 24;

// A client coordinate of any eye a state buffer may hold, within what an int holds.
int32_t ClientInt(double v) { return int32_t(std::clamp(std::floor(v), double(INT_MIN / 2), double(INT_MAX / 2))); }

// Copies the bytes because the buffer need not be aligned for an int.
int32_t ReadInt(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

CRedeyeTool::CRedeyeTool() {
    name = "redeye_tool";
    eventMask = 0x415A7D;
}

// ---- state ----

size_t CRedeyeTool::GetStateSize() { return kHeaderSize + kEyeSize * eyes.size(); }

// The buffer must hold GetStateSize() bytes, taken with the same list of eyes; no length is
// checked here.
void CRedeyeTool::SaveState(uint8_t* buffer) {
    const int32_t header[3] = {current_pupil, current_darken, int32_t(eyes.size())};
    std::memcpy(buffer, header, kHeaderSize);
    for (size_t i = 0; i < eyes.size(); ++i) {
        const int32_t e[6] = {eyes[i].x, eyes[i].y, eyes[i].width, eyes[i].height, eyes[i].pupil, eyes[i].darken};
        std::memcpy(buffer + kHeaderSize + kEyeSize * i, e, kEyeSize);
    }
}

// Clears the list first, so a rejected buffer leaves no eyes. The size must match the count
// exactly: a count of 2 needs 60 bytes. infos stays empty until OnImageSet builds it, so nothing
// is drawn or hit before then.
int CRedeyeTool::LoadState(const uint8_t* buffer, size_t size) {
    Reset();
    if (!buffer || size < kHeaderSize) return 0;
    const int32_t n = ReadInt(buffer + 8);
    // The length announced, in 64 bits: a hostile count cannot wrap to a small size.
    if (n < 0 || uint64_t(size) != kHeaderSize + kEyeSize * uint64_t(n)) {
        Reset();
        return 0;
    }
    current_pupil = std::clamp(ReadInt(buffer), 1, 100);
    current_darken = ReadInt(buffer + 4);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* p = buffer + kHeaderSize + kEyeSize * size_t(i);
        eyes.push_back({ReadInt(p), ReadInt(p + 4), ReadInt(p + 8), ReadInt(p + 12), ReadInt(p + 16), ReadInt(p + 20)});
    }
    if (n > 0) selected_index = 0;
    return 1;
}

// ---- geometry ----

void CRedeyeTool::UpdateInfo(size_t i) {
    if (!imageWnd || i >= eyes.size() || i >= infos.size()) return;
    const CImageWnd* w = imageWnd;
    const REDEYE& e = eyes[i];
    REDEYEINFO& info = infos[i];
    const double k = w->scale;
    // Edges are taken at pixel centres, hence the 0.5. At scale 2 with view and origin 0, x 10 and
    // width 3 give left 21 and right 25, so a client width of 5.
    const int32_t left = ClientInt((e.x + 0.5 - w->view_x) * k + w->origin_x);
    const int32_t top = ClientInt((e.y + 0.5 - w->view_y) * k + w->origin_y);
    // x is widened to double before the width is added, so large values from a state buffer do not
    // overflow an int.
    const int32_t right = ClientInt((double(e.x) + 0.5 + e.width - 1 - w->view_x) * k + w->origin_x);
    const int32_t bottom = ClientInt((double(e.y) + 0.5 + e.height - 1 - w->view_y) * k + w->origin_y);
    info.x = left, info.y = top;
    info.width = right - left + 1, info.height = bottom - top + 1;
    info.pupil = e.pupil, info.darken = e.darken;
}

void CRedeyeTool::UpdateAllInfos() {
    for (size_t i = 0; i < infos.size(); ++i) UpdateInfo(i);
}

POINT CRedeyeTool::ImagePoint(POINT client) const {
    double ix = 0, iy = 0;
    imageWnd->ClientToImage(client.x, client.y, &ix, &iy);
    // Rounds down rather than towards zero, so a point half a pixel left of the image gives -1 and
    // not 0.
    return {LONG(std::floor(ix)), LONG(std::floor(iy))};
}

// Returns the eye's index and part. The inner test gives -2 for a miss, because -1 already means
// inside.
std::pair<int64_t, int> CRedeyeTool::HitTest(POINT p) const {
    const auto test = [&](size_t i) -> int {
        const REDEYEINFO& r = infos[i];
        // The ring can be grabbed in a band of 3 client pixels around the rectangle, or 4 for a
        // selected or active eye.
        const int grow = r.selected || r.active ? 4 : 3;
        if (p.x < r.x - grow || p.x >= r.x + r.width + grow || p.y < r.y - grow || p.y >= r.y + r.height + grow)
            return -2;
        // The whole bounding rectangle counts as inside, including the corners that the ellipse
        // does not cover.
        if (p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height) return -1;
        // Clockwise from the right, y down, in eighths centred on the axes.
        double a = std::atan2(p.y - (r.y + r.height / 2.0), p.x - (r.x + r.width / 2.0)) * 180 / M_PI;
        if (a < 0) a += 360;
        // Turns the clockwise eighth into a part number: 0 left, 2 top, 4 right, 6 bottom, with
        // the corners between. Straight up is 270 degrees, and (270 + 22.5) / 45 gives entry 6,
        // which is part 2.
        static const int parts[8] = {4, 5, 6, 7, 0, 1, 2, 3};
        // The remainder joins the two halves of the right-hand eighth: 350 degrees becomes 372.5,
        // then 12.5, which is entry 0.
        return parts[int(std::fmod(a + 22.5, 360.0) / 45.0) & 7];
    };
    // The selected eye is tried first, so it wins where eyes overlap; the others follow in list
    // order.
    if (selected_index >= 0 && size_t(selected_index) < infos.size())
        if (const int part = test(size_t(selected_index)); part != -2) return {selected_index, part};
    for (size_t i = 0; i < infos.size(); ++i) {
        if (int64_t(i) == selected_index) continue;
        if (const int part = test(i); part != -2) return {int64_t(i), part};
    }
    return {-1, -1};
}

// ---- protocol ----

void CRedeyeTool::Reset() {
    eyes.clear();
    infos.clear();
    selected_index = hot_index = -1;
    if (!imageWnd) return;
    SendNotice(REDEYE_NOTICE_CHANGED, 0);
    RenderOneFrame(imageWnd);
}

void CRedeyeTool::Detach() {
    // Switched off mid-drag (Escape, the photo closed): the drag's preview ends here.
    if (in_drag_ && imageWnd) imageWnd->EndLivePreview();
    in_drag_ = false;
    handle = -1;
    moving = 0;
    // An active flag left set would keep the heavy ring and the wider grab band.
    for (REDEYEINFO& info : infos) info.active = 0;
    IImageWndTool::Detach();
}

void CRedeyeTool::OnImageSet() {
    // The counts differ after LoadState, which fills only eyes; the client list is then rebuilt to
    // match.
    if (infos.size() != eyes.size()) {
        infos.assign(eyes.size(), REDEYEINFO{});
        for (REDEYEINFO& info : infos) info.selected = info.active = 1;
    }
    UpdateAllInfos();
    imageWnd->Repaint(0, 0);
}

void CRedeyeTool::OnScaleChanged() { UpdateAllInfos(); }
void CRedeyeTool::OnViewChanged() { UpdateAllInfos(); }

void CRedeyeTool::Draw(platform::paint::D2DRenderTarget* dc, int, int, const RECT*, ThemeFontSet*,
                       const ThemeColorTable* colors) {
    // Rings show only while the pointer is in the window or the context menu is open, which is why
    // OnMouseEnter repaints.
    if (imageWnd->show_unedited || (!imageWnd->mouse_inside && !menu_open)) return;
    const float g = imageWnd->GetDpiForWindow() / 96.0f;
    for (size_t i = 0; i < infos.size(); ++i) {
        const REDEYEINFO& r = infos[i];
        const D2D1_ELLIPSE e{{r.x + r.width / 2.0f, r.y + r.height / 2.0f}, r.width / 2.0f, r.height / 2.0f};
        const auto ring = [&](auto& b, float width) { dc->DrawEllipse(e, b, width); };
        if (r.selected || r.active) StrokeTwice(imageWnd, colors, {0, 0.25f, 4 * g}, {1, 1.0f, 2 * g}, ring);
        else if (int64_t(i) == hot_index) StrokeTwice(imageWnd, colors, {0, 0.25f, 3 * g}, {1, 1.0f, g}, ring);
        else StrokeTwice(imageWnd, colors, {0, 0.125f, 3 * g}, {1, 0.75f, g}, ring);
    }
}

void CRedeyeTool::SetCursorForPart() {
    // Opposite parts share a cursor, so the lower two bits are enough: left 0 and right 4 both
    // give the horizontal arrows.
    static const wchar_t* const sizes[4] = {IDC_SIZEWE, IDC_SIZENWSE, IDC_SIZENS, IDC_SIZENESW};
    if (hot_index < 0) cursor = ::LoadCursor(nullptr, MAKEINTRESOURCE(1107));
    else if (hot_part < 0) cursor = ::LoadCursor(nullptr, MAKEINTRESOURCE(1100));
    else cursor = ::LoadCursor(nullptr, sizes[hot_part & 3]);
    if (imageWnd && !menu_open) {
        imageWnd->SetToolCursor(cursor);
        ::SetCursor(cursor);
    }
}

int CRedeyeTool::OnSetCursor(CPoint) {
    if (imageWnd->right_down) return 0;
    if (!cursor) SetCursorForPart();
    imageWnd->SetToolCursor(menu_open ? nullptr : cursor);
    return 1;
}

int CRedeyeTool::OnLButtonDown(UINT, CPoint) {
    if (hot_index >= 0) Select(hot_index);
    return 1;
}

void CRedeyeTool::OnMouseMove(UINT, CPoint point) {
    // The hot eye and part stay fixed during a drag, even when the pointer leaves the ring.
    if (imageWnd->left_drag) return;
    const auto [eye, part] = HitTest(point);
    if (eye == hot_index && part == hot_part) return;
    hot_index = eye;
    hot_part = part;
    SetCursorForPart();
    imageWnd->Repaint(0, 0);
}

void CRedeyeTool::OnMouseEnter(UINT, CPoint) { imageWnd->Repaint(0, 0); }

void CRedeyeTool::Select(int64_t index) {
    // Sets every flag anew so that they agree with selected_index; an index of -1 clears the
    // selection.
    for (size_t i = 0; i < infos.size(); ++i) infos[i].selected = int64_t(i) == index ? 1 : 0;
    selected_index = index;
    SendNotice(REDEYE_NOTICE_CHANGED, 0);
    if (imageWnd) imageWnd->Repaint(0, 0);
}

void CRedeyeTool::Delete(int64_t index) {
    if (index < 0 || size_t(index) >= eyes.size()) return;
    eyes.erase(eyes.begin() + index);
    if (size_t(index) < infos.size()) infos.erase(infos.begin() + index);
    // Eyes after the removed one move down by one, so a hot index above it must follow.
    if (hot_index == index) hot_index = -1;
    else if (hot_index > index) --hot_index;
    if (selected_index == index) {
        // Selects the eye that takes the freed place, or the new last one. Deleting index 2 of
        // three selects 1; deleting the only eye gives -1, no selection.
        const int64_t next = std::min<int64_t>(index, int64_t(eyes.size()) - 1);
        Select(next);
    } else if (selected_index > index) {
        // Still the same eye at its new index; its selected flag moved along with its infos entry.
        --selected_index;
    }
    RenderOneFrame(imageWnd);
    SetCursorForPart();
}

// Returns 0, so no drag starts, for a press that is neither on an eye nor on the visible image.
int CRedeyeTool::BeginDrag(UINT, CPoint point) {
    const CImageWnd* w = imageWnd;
    const bool on_image = point.x >= w->origin_x && point.x < w->origin_x + w->visible_width &&
                          point.y >= w->origin_y && point.y < w->origin_y + w->visible_height;
    if (hot_index < 0 && !on_image) return 0;
    press_ = point;
    handle = -1;
    moving = 0;
    if (hot_index < 0) {
        const POINT p = ImagePoint(point);
        // A new eye starts as 3 by 3 pixels centred on the pressed pixel. Its infos entry must be
        // added before UpdateInfo and Select use the index.
        eyes.push_back({p.x - 1, p.y - 1, 3, 3, 50, 100});
        REDEYEINFO info;
        info.active = 1;
        infos.push_back(info);
        UpdateInfo(infos.size() - 1);
        Select(int64_t(eyes.size()) - 1);
    } else if (hot_part < 0) {
        if (selected_index != hot_index) Select(hot_index);
        moving = 1;
    } else {
        if (selected_index != hot_index) Select(hot_index);
        handle = hot_part;
    }
    if (selected_index >= 0) {
        // OnDrag computes each step from this copy, so rounding does not build up over a drag.
        saved_ = eyes[size_t(selected_index)];
        infos[size_t(selected_index)].active = 1;
    }
    imageWnd->BeginLivePreview();
    in_drag_ = true;
    return 1;
}

void CRedeyeTool::OnDrag(UINT, CPoint point) {
    if (selected_index < 0 || size_t(selected_index) >= eyes.size()) return;
    const POINT p = ImagePoint(press_), q = ImagePoint(point);
    const long long dx = q.x - p.x, dy = q.y - p.y;
    // The smallest half size is 3 image pixels or about 5 client pixels, whichever is larger: at
    // scale 0.25 it is 20 image pixels.
    const long long m = std::max(3LL, (long long)std::nearbyint(5.0 / imageWnd->scale));
    REDEYE& e = eyes[size_t(selected_index)];
    const auto fit = [](long long v) { return int32_t(std::clamp<long long>(v, INT_MIN / 4, INT_MAX / 4)); };
    if (moving) {
        e.x = fit(saved_.x + dx);
        e.y = fit(saved_.y + dy);
    } else if (handle < 0) {
        // A new eye grows evenly around the press point. Pressing at (100, 100) and dragging to
        // (110, 104) at scale 1 gives radii 10 and 5, so x 90, width 21, y 95, height 11.
        const long long rx = std::max(m, std::llabs(dx)), ry = std::max(m, std::llabs(dy));
        e.x = fit(p.x - rx), e.width = fit(2 * rx + 1);
        e.y = fit(p.y - ry), e.height = fit(2 * ry + 1);
    } else {
        // A resize keeps the centre and moves both sides. With x 90 and width 21 the centre is
        // 100; dragging the right side by 5 puts left at 85 and makes the width 31.
        const long long cx = saved_.x + saved_.width / 2, cy = saved_.y + saved_.height / 2;
        long long left = saved_.x, top = saved_.y;
        if (handle == 0 || handle == 1 || handle == 7) left = saved_.x + dx;
        if (handle == 3 || handle == 4 || handle == 5) left = saved_.x - dx;
        if (handle == 1 || handle == 2 || handle == 3) top = saved_.y + dy;
        if (handle == 5 || handle == 6 || handle == 7) top = saved_.y - dy;
        // Keeps each edge at least m from the centre, so dragging past it cannot turn the ellipse
        // inside out.
        left = std::min(left, cx - m);
        top = std::min(top, cy - m);
        e.x = fit(left), e.width = fit(2 * (cx - left) + 1);
        e.y = fit(top), e.height = fit(2 * (cy - top) + 1);
    }
    UpdateInfo(size_t(selected_index));
    imageWnd->Repaint(0, 0);
    imageWnd->UpdateLivePreview();
}

void CRedeyeTool::EndDrag(UINT, CPoint, int*) {
    handle = -1;
    moving = 0;
    in_drag_ = false;
    imageWnd->EndLivePreview();
    if (selected_index < 0 || size_t(selected_index) >= eyes.size()) return;
    infos[size_t(selected_index)].active = 0;
    const REDEYE& e = eyes[size_t(selected_index)];
    // An eye is dropped only when wholly outside: x -21 with width 21 ends at 0 and goes, while
    // one overlapping the image by a pixel stays.
    if (double(e.x) + e.width <= 0 || double(e.y) + e.height <= 0 || e.x >= imageWnd->image_width ||
        e.y >= imageWnd->image_height)
        Delete(selected_index);
}

int CRedeyeTool::OnKeyDown(UINT key, UINT, UINT) {
    if (CancelOnEscape(this, key)) return 1;
    if (key != VK_DELETE) return 0;
    // The key counts as handled even when no eye is selected.
    if (selected_index >= 0) Delete(selected_index);
    return 1;
}

// ---- context menu ----

void CRedeyeTool::RunMenuCommand(UINT id, int64_t eye) {
    if (id == MARK_MENU_APPLY) SendNotice(REDEYE_NOTICE_APPLY, 0);
    else if (id == MARK_MENU_RESET) Reset();
    else if (id == MARK_MENU_DELETE) Delete(eye);
}

int CRedeyeTool::OnRightClick(UINT, CPoint point) {
    // The eye is found before the menu opens and passed along, so the command acts on the eye that
    // was clicked. Without one it is -1, which Delete ignores.
    const int64_t eye = HitTest(point).first;
    RunMenuCommand(TrackMarkMenu(imageWnd, point, true, eye >= 0, &menu_open), eye);
    // While the menu is open the cursor is not applied, so it is set again once the menu has
    // closed.
    SetCursorForPart();
    return 1;
}

}  // namespace LVCTRL::IMGWND_TOOL
