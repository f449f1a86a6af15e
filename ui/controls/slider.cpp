/*
 * A horizontal slider over an integer position, with a plain or coloured track, that stays in step
 * with linked controls. Mouse, wheel and keys compute a new value and pass it to SetPos, which
 * clamps it, moves the thumb, tells the linked controls and repaints. SetPos does not tell the
 * parent; the input handlers do that through Notify, with TB_THUMBTRACK while the value moves and
 * TB_ENDTRACK when a mouse action ends. UpdateLayout sets the pixels per unit that PlaceThumb and
 * PositionAt use in opposite directions, so it has to run after a change of size, DPI or range.
 */
#include "ui/controls/slider.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/imaging/bitmap.h"
#include "ui/controls/control_messages.h"
#include "ui/controls/control_support.h"

namespace LVCTRL {

namespace {

// The eight range colours: red, orange, yellow, green, aqua, blue, purple, magenta.
constexpr uint32_t R = 0xFF802644, O = 0xFF805326, Y = 0xFF807126, G = 0xFF538026, A = 0xFF268071,
                   B = 0xFF266280, P = 0xFF712680, M = 0xFF802662;

// A colour ramp; just the first count entries of stops are used.
struct Ramp {
    int count;
    uint32_t stops[7];
};

// Colour ramps 1 .. 31, stops from left to right as 0xAARRGGBB.
constexpr Ramp kRamps[31] = {
    {2, {0xFF000000, 0xFFC8C8C8}},
    {2, {0xFFC8C8C8, 0xFF000000}},
    {6, {0xFF808080, 0xFF969664, 0xFF4B9164, 0xFF326EA5, 0xFFB91996, 0xFF960000}},
    {7, {0xFFBF0000, 0xFFBFBF00, 0xFF00BF00, 0xFF00BFBF, 0xFF0000BF, 0xFFBF00BF, 0xFFBF0000}},
    {2, {0xFF323296, 0xFF969632}},
    {2, {0xFF329632, 0xFF963296}},
    // Hue of each range: the colour before it, its own, the one after it.
    {3, {M, R, O}}, {3, {R, O, Y}}, {3, {O, Y, G}}, {3, {Y, G, A}},
    {3, {G, A, B}}, {3, {A, B, P}}, {3, {B, P, M}}, {3, {P, M, R}},
    // Saturation of each range.
    {2, {0xFF808080, R}}, {2, {0xFF808080, O}}, {2, {0xFF808080, Y}}, {2, {0xFF808080, G}},
    {2, {0xFF808080, A}}, {2, {0xFF808080, B}}, {2, {0xFF808080, P}}, {2, {0xFF808080, M}},
    // Luminance of each range.
    {2, {0xFF323232, R}}, {2, {0xFF323232, O}}, {2, {0xFF323232, Y}}, {2, {0xFF323232, G}},
    {2, {0xFF323232, A}}, {2, {0xFF323232, B}}, {2, {0xFF323232, P}}, {2, {0xFF323232, M}},
    {4, {0xFFBF6080, 0xFFBF6060, 0xFFBF8060, 0xFFBF9F60}},
};

}  // namespace

CSlider::CSlider() { veil = 1; }

CSlider::~CSlider() {
    // While this class's handlers still run: a capture or link ends here.
    if (m_hWnd) DestroyWindow();
}

BOOL CSlider::Create(int x, int y, int width, CWnd* parent, UINT id) {
    const UINT dpi_y = GetWndDpiContext(parent)->dpi_y;
    // The height is 16 pixels at 96 DPI and grows with the DPI, to 24 at 144. The width is taken
    // as given.
    const int h = dpi_y == 96 ? 16 : static_cast<int>(std::lround(16.0 * dpi_y / 96));
    return CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, {x, y, x + width, y + h}, L"slider",
                       parent, id);
}

void CSlider::SetRange(double new_minimum, double new_maximum, double new_step, unsigned new_decimals) {
    StoreRange(new_minimum, new_maximum, new_step, new_decimals);
    // Works from the members StoreRange has filled, so both ways of setting a range share the
    // steps below.
    SetRangeUnits(minimum, maximum, static_cast<unsigned>(step), static_cast<unsigned>(decimals));
}

void CSlider::SetRangeUnits(int new_minimum, int new_maximum, unsigned new_step, unsigned new_decimals) {
    StoreUnits(new_minimum, new_maximum, new_step, new_decimals);
    // The double-click value is 0 if the range contains it, else the minimum: 0 for -100 to 100,
    // 10 for 10 to 500. It is set again with each new range, so an owner wanting another default
    // must assign it afterwards.
    default_value = (minimum <= 0 && maximum >= 0) ? 0 : minimum;
    // A position pulled into the new range is not reported to linked controls or the parent.
    position = Clamp(position);
    if (!m_hWnd) return;
    UpdateLayout();
    if (IsWindowVisible()) InvalidateRect(nullptr, FALSE);
}

void CSlider::SetPos(int new_position) {
    new_position = Clamp(new_position);
    // This test ends the circle of linked controls: one that answers with the same value stops
    // here. For that, position must be stored before NotifyConnected is called.
    if (new_position == position) return;
    position = new_position;
    PlaceThumb();
    NotifyConnected(&position);
    RepaintNow(this);
}

void CSlider::SetTrackGradient(int kind) {
    // An unknown kind leaves the present track as it is.
    if (kind < 1 || kind > 31) return;
    const Ramp& ramp = kRamps[kind - 1];
    const uint32_t count = static_cast<uint32_t>(ramp.count);
    // The image has one pixel per colour stop and is a single row; OnRender stretches it to the
    // track, and the scaling blends the stops. An image of the right size and format is reused.
    if (track_image.IsEmpty() || track_image.width != count || track_image.height != 1 ||
        track_image.pixel_format != GUID_WICPixelFormat32bppPBGRA) {
        track_image.Release();
        const HRESULT hr = track_image.Create(count, 1, GUID_WICPixelFormat32bppPBGRA);
        if (FAILED(hr)) throw hr;
    }
    std::shared_ptr<platform::imaging::BitmapLock> lock;
    const HRESULT hr = track_image->Lock(nullptr, platform::imaging::kLockWrite, &lock);
    if (FAILED(hr)) throw hr;
    uint8_t* p = lock->Data();
    for (uint32_t i = 0; i < count; ++i, p += 4) {
        const uint32_t argb = ramp.stops[i];  // opaque: premultiplied is the same
        // The bytes lie in memory as blue, green, red, alpha: 0xFF802644 is written as 44 26 80
        // FF.
        p[0] = static_cast<uint8_t>(argb);
        p[1] = static_cast<uint8_t>(argb >> 8);
        p[2] = static_cast<uint8_t>(argb >> 16);
        p[3] = static_cast<uint8_t>(argb >> 24);
    }
    lock.reset();
    // The pixels may have changed inside the same bitmap, so OnRender has to hand it to the
    // renderer again.
    ramp_bound_ = false;
    if (m_hWnd && IsWindowVisible()) InvalidateRect(nullptr, FALSE);
}

void CSlider::ConnectControls(IConnectedCtrl* label, IConnectedCtrl* other) {
    if (label) Connect(label, true);
    if (other) Connect(other, true);
    // The label and the other control are linked directly too, so the three form a full triangle;
    // a null one is left out.
    if (other && label) other->Connect(label, true);
}

// ---- layout ----

void CSlider::UpdateLayout() {
    if (!m_hWnd) return;
    const WND_DPI_CONTEXT* context = ContextInUse();
    margin = context->font_set->ScaleX(6);
    // An odd size gives the thumb a middle pixel, at thumb.x + margin.
    thumb_size = 2 * margin + 1;
    track_height = context->font_set->ScaleY(4);
    const int u = DeviceUnit(context->dpi_y);
    RECT client{};
    GetClientRect(&client);
    // Computed in double because the span of two ints may not fit an int.
    const double values = double(maximum) - double(minimum) + 1.0;
    // One device unit is kept free for the shadow to the right of the thumb. With a client width
    // of 214, a thumb of 13, a unit of 1 and the range -100 to 100, 200 pixels serve 201 values,
    // about 0.995 each. The last value puts the thumb at 199, ending at 212.
    pixels_per_unit = static_cast<float>((client.right - thumb_size - u) / values);
    PlaceThumb();
}

void CSlider::PlaceThumb() {
    RECT client{};
    if (m_hWnd) GetClientRect(&client);
    thumb.width = thumb.height = thumb_size;
    thumb.y = (client.bottom - thumb_size) / 2;
    thumb.x = static_cast<int>(std::nearbyint((double(position) - minimum) * pixels_per_unit));
}

int CSlider::PositionAt(int x) const {
    // A track narrower than the thumb maps no pointer to a value.
    if (!(pixels_per_unit > 0)) return position;
    // The reverse of PlaceThumb: subtracting margin turns the thumb's middle into its left edge.
    // In the example of UpdateLayout, x = 56 gives 50 / 0.995, rounded to 50, hence the value -50.
    const double units = std::nearbyint((double(x) + grab_offset - margin) / pixels_per_unit);
    // Limited to the int range while still a double, since converting a larger value to an integer
    // is undefined; Clamp then applies the slider's own range.
    return Clamp(static_cast<long long>(std::clamp(units + minimum, double(INT_MIN), double(INT_MAX))));
}

void CSlider::LayoutChildren(int cx, int cy, ThemeFontSet* font_set) {
    CD2DBaseWnd::LayoutChildren(cx, cy, font_set);
    UpdateLayout();
}

// ---- notifications and input ----

void CSlider::Notify(UINT code) { NotifyParentScroll(this, WM_HSCROLL, code, position); }

void CSlider::EndDrag() {
    grab_offset = 0;
    // Cleared before the capture is released, so that OnCaptureChanged, which this triggers,
    // returns early and sends no second TB_ENDTRACK.
    dragging = 0;
    // Only our own: the capture may already belong to another window.
    if (GetCapture() == this) ReleaseCapture();
}

void CSlider::OnMouseEnter(UINT flags, CPoint point) {
    CD2DBaseWnd::OnMouseEnter(flags, point);
    SetLinksHot(1);
}

void CSlider::OnMouseLeave() {
    CD2DBaseWnd::OnMouseLeave();  // resets the last point and the inside flag
    // Drops a part of a notch left over from this visit, so that it does not count towards the
    // next one.
    wheel_.Reset();
    SetLinksHot(0);
    CWnd* parent = GetParent();
    CWnd* top = parent ? parent->GetTopLevelParent() : nullptr;
    // Gives up the keyboard focus when the pointer leaves, but only within the active window, so
    // that leaving a slider in an inactive window does not move the focus.
    if (top && GetActiveWindow() == top)
        if (auto* base = dynamic_cast<CBaseWnd*>(parent)) base->SetDefaultFocus();
}

void CSlider::OnLButtonDown(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonDown(flags, point);  // the focus rule
    if (dragging || !m_hWnd) return;
    press_point = point;
    drag_x_ = point.x;
    dragging = 1;
    SetCapture();
    if (point.x >= thumb.x && point.x < thumb.x + thumb.width && point.y >= thumb.y && point.y < thumb.y + thumb.height) {
        // The distance from the pointer to the thumb's middle. With the thumb at 50, margin 6 and
        // a press at 53 it is 3, so PositionAt(53) again works out to a left edge of 50 and the
        // press alone moves nothing.
        grab_offset = thumb.x + margin - point.x;
    } else {
        grab_offset = 0;
        const int target = PositionAt(point.x);
        if (target != position) {
            // Sent while position still holds the old value; the parent gets the new one from the
            // Notify at the end.
            Notify(TB_THUMBTRACK);
            SetPos(target);
        }
    }
    Notify(TB_THUMBTRACK);
}

void CSlider::OnLButtonUp(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonUp(flags, point);
    if (dragging) {
        // The last move may not have arrived before the release: the value is where the
        // button went up (a release where the pointer was changes nothing).
        if (point.x != drag_x_) DragTo(point.x);
        EndDrag();
    }
    // Also sent without a drag, as at the release after a double click, so a parent must accept a
    // repeated TB_ENDTRACK.
    Notify(TB_ENDTRACK);
}

// The drag is cut short from outside, for instance by another window taking the capture; the value
// reached so far stays.
void CSlider::OnCaptureChanged(CWnd* wnd) {
    CD2DBaseWnd::OnCaptureChanged(wnd);
    if (!dragging) return;
    EndDrag();
    Notify(TB_ENDTRACK);
}

void CSlider::OnLButtonDblClk(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonDblClk(flags, point);
    // A press taken as the start of a drag must not carry the reset value away at its release.
    if (dragging) EndDrag();
    // As for a press on the track, the parent first hears the old value, then the reset one.
    Notify(TB_THUMBTRACK);
    SetPos(default_value);
    Notify(TB_THUMBTRACK);
    Notify(TB_ENDTRACK);
}

void CSlider::OnMouseMove(UINT flags, CPoint point) {
    CD2DBaseWnd::OnMouseMove(flags, point);  // hover tracking
    if (dragging) DragTo(point.x);
}

void CSlider::DragTo(int x) {
    // Kept even if the value stays the same, because OnLButtonUp compares the release point with
    // it.
    drag_x_ = x;
    const int target = PositionAt(x);
    if (target == position) return;
    SetPos(target);
    Notify(TB_THUMBTRACK);
}

BOOL CSlider::OnMouseWheel(UINT, short delta, CPoint) {
    const int notches = wheel_.Add(delta);
    for (int i = 0; i < std::abs(notches); ++i) {
        // Notches are taken one at a time, so StepAcrossZero sees each intermediate value and the
        // parent hears of each step. The step is widened before the minus sign, so that even an
        // unsigned one turns negative.
        SetPos(StepAcrossZero(position, notches > 0 ? step : -static_cast<long long>(step)));
        Notify(TB_THUMBTRACK);
    }
    return TRUE;
}

void CSlider::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (key == VK_LEFT || key == VK_DOWN) {
        // Arrow keys move by a single unit, not by step. The 64-bit sum cannot overflow at the
        // ends of the int range.
        SetPos(Clamp(static_cast<long long>(position) - 1));
    } else if (key == VK_UP || key == VK_RIGHT) {
        SetPos(Clamp(static_cast<long long>(position) + 1));
    } else {
        CD2DBaseWnd::OnKeyDown(key, repeat, flags);
        return;
    }
    // Sent for each arrow key, even at the end of the range where SetPos changes nothing.
    Notify(TB_THUMBTRACK);
}

BOOL CSlider::PreTranslateMessage(MSG* msg) {
    // A focused slider takes the wheel before an enclosing CScrollWnd can redirect it to its bar.
    // Without the focus the message passes on and scrolls the content.
    if (msg->message == WM_MOUSEWHEEL && msg->hwnd == m_hWnd && GetFocus() == this) {
        WindowProc(msg->message, msg->wParam, msg->lParam);
        return TRUE;
    }
    return CD2DBaseWnd::PreTranslateMessage(msg);
}

// ---- links ----

int CSlider::OnConnectedNotify(IConnectedCtrl*, int code, int* value) {
    // A value from a linked control goes on to the other links through SetPos, but the parent gets
    // no scroll message from here.
    if (code == CC_VALUE_CHANGED && value) SetPos(*value);
    return 0;
}

void CSlider::SetHot(int on) {
    if (hot == on) return;
    hot = on;
    RepaintNow(this);
}

// ---- drawing ----

HRESULT CSlider::CreateDeviceResources() {
    HRESULT hr = CD2DBaseWnd::CreateDeviceResources();
    if (SUCCEEDED(hr)) hr = ramp_renderer.SetDeviceContext(effect_context);
    // The renderer has a new device context, so the track image must be bound again at the next
    // paint.
    ramp_bound_ = false;
    return hr;
}

void CSlider::DiscardDeviceResources() {
    // Released before the base class drops the device resources it was set up with.
    ramp_renderer.ReleaseResources();
    ramp_bound_ = false;
    CD2DBaseWnd::DiscardDeviceResources();
}

void CSlider::OnMonitorProfileChanged(CWICColorContext* monitor_context) {
    ramp_renderer.SetColorContexts(monitor_context, nullptr);
}

void CSlider::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                       const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, font_set, colors);
    const int u = DeviceUnit(ContextInUse()->dpi_y);
    const float x = static_cast<float>(margin), y = static_cast<float>((cy - track_height) / 2);
    // The track runs from margin to cx - margin, the stretch along which the thumb's middle
    // travels.
    const float width = static_cast<float>(cx - 2 * margin), height = static_cast<float>(track_height);
    if (!track_image.IsEmpty()) {
        if (!ramp_bound_) {
            const HRESULT hr = ramp_renderer.SetBitmap(track_image.Get());
            if (FAILED(hr)) throw hr;
            ramp_bound_ = true;
        }
        ramp_renderer.ScaleToSize(width, height);
        // A slider narrower than two margins has no track to draw, though the thumb still is.
        if (width > 0 && height > 0) dc->DrawImage(*ramp_renderer.GetOutput(), {x, y}, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR);
    } else {
        brush->SetColor(colors->data[37]);
        dc->FillRectangle({x, y, x + width, y + height}, *brush);
    }
    brush->SetColor(colors->data[32]);
    dc->FillRectangle({x, y, x + width, y + static_cast<float>(u)}, *brush);
    // Half of thumb_size: 6.5 for a margin of 6 and a thumb of 13.
    const float radius = static_cast<float>(margin) + 0.5f;
    const D2D1_POINT_2F centre{thumb.x + thumb.width / 2.0f, thumb.y + thumb.height / 2.0f};
    // The shadow, one unit right and down, is drawn first so that the thumb covers all but its
    // rim.
    dc->FillEllipse({{centre.x + u, centre.y + u}, radius, radius}, *brush);
    brush->SetColor(colors->data[40]);
    dc->FillEllipse({centre, radius, radius}, *brush);
}

}  // namespace LVCTRL
