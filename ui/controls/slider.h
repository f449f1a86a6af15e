// The horizontal slider of the adjustment panels: a thin track, optionally painted with
// one of 31 colour ramps, and a round thumb. Its value is an integer in units of
// 10^-decimals. It reports to its parent with WM_HSCROLL: TB_THUMBTRACK (5) while the value
// moves (first with the value before a press, so the parent can record it) and
// TB_ENDTRACK (8) at the end, wParam = (low 16 bits of the position) << 16 | code, lParam =
// the slider's window. The 16-bit field wraps beyond -32768 .. 32767: receivers read the
// slider's `position` (or its linked value edit), never the message's high word.
#pragma once

#include "imageprocess/d2d_renderer.h"
#include "platform/window/wheel_notches.h"
#include "ui/controls/connected_ctrl.h"
#include "ui/controls/unit_range.h"
#include "ui/framework/d2d_window.h"

namespace LVCTRL {

class CSlider : public CD2DBaseWnd, public IConnectedCtrl, public CUnitRange {
public:
    struct ThumbRect {
        int x, y, width, height;
    };

    int dragging = 0;       // the left button went down on the slider; the mouse is captured
    int default_value = 0;  // restored by a double click; owners write it after the range
    int position = 0;       // the value, always within the range; read it, set it with SetPos
    int margin = 1;         // thumb radius and free space at each end of the track
    int thumb_size = 3;     // 2 x margin + 1
    int track_height = 4;
    float pixels_per_unit = 1.0f;
    CWICBitmap track_image;  // the ramp: one pixel per colour stop, 32bppPBGRA
    ImageProcess::D2D::WICBitmapRenderer ramp_renderer;
    POINT press_point{0, 0};
    ThumbRect thumb{0, 0, 0, 0};
    int grab_offset = 0;  // thumb x + margin - press x while the thumb itself is dragged

    CSlider();
    ~CSlider() override;

    // Window name "slider", height 16 at 96 DPI scaled to the parent's vertical DPI.
    virtual BOOL Create(int x, int y, int width, CWnd* parent, UINT id);
    // minimum, maximum and step times 10^decimals (decimals at most 2), rounded to the
    // nearest integer, ties to even; a step below one unit becomes 1; then SetRangeUnits.
    void SetRange(double minimum, double maximum, double step, unsigned decimals);
    // Repairs the range (maximum at least minimum + 1, step at most the range, decimals
    // at most 2), sets the default value (0 when the range includes 0, else the minimum)
    // and clamps the position. Tells no one.
    void SetRangeUnits(int minimum, int maximum, unsigned step, unsigned decimals);
    // The position clamped to the range; tells the linked controls and repaints when it
    // changed. Sends no WM_HSCROLL.
    void SetPos(int position);
    // A built-in colour ramp for the track, 1 .. 31; any other kind keeps the current one.
    // Throws the HRESULT when the ramp's bitmap cannot be made.
    void SetTrackGradient(int kind);
    // Links label, slider and other (the value edit) pairwise both ways; null ones are skipped.
    void ConnectControls(IConnectedCtrl* label, IConnectedCtrl* other);
    // The position under a pointer x, with the grab offset (scripts aim the pointer by it).
    int PositionAt(int x) const;

    BOOL PreTranslateMessage(MSG* msg) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    void OnMouseEnter(UINT flags, CPoint point) override;
    HRESULT CreateDeviceResources() override;
    void DiscardDeviceResources() override;
    void OnMonitorProfileChanged(CWICColorContext* monitor_context) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
    int OnConnectedNotify(IConnectedCtrl* source, int code, int* value) override;
    void SetHot(int on) override;

protected:
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnCaptureChanged(CWnd* wnd) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;

private:
    // Margin, thumb and scale for the client size and the window's DPI.
    void UpdateLayout();
    void PlaceThumb();
    void Notify(UINT code);
    void EndDrag();
    void DragTo(int x);
    int drag_x_ = 0;  // the pointer's x at the press or the last move of a drag
    bool ramp_bound_ = false;  // the renderer holds the current ramp
    platform::window::WheelNotches wheel_;  // one step a notch, from touchpads too
};

}  // namespace LVCTRL
