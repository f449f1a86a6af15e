/*
 * Turns pointer and key events over the photo into notices that carry pixel colours. Hover, press
 * and drag of the picker all pass through one sampling routine, which refreshes the mode, fills a
 * record kept inside the tool and sends its address, so a receiver has to copy what it wants to
 * keep before the next notice overwrites it. The slider samples once, at the press, and from then
 * on reports only the vertical distance to the window's press point until the release clears its
 * pressed state.
 */
#include "imageview/tools/color_picker_tool.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imageview/tools/tool_support.h"
#include "platform/window/cursors.h"

namespace LVCTRL::IMGWND_TOOL {

CColorPicker::CColorPicker() {
    name = "colorpicker";
    exclusive = 0;
    eventMask = 0x368F0;
}

void CColorPicker::UpdateMode() {
    // While the left button is down the mode stays as it was at the press, so letting go of a key
    // during a drag cannot turn an add into a set. Of several held keys Ctrl wins, then Shift,
    // then Alt.
    if (!keys_select_mode || imageWnd->left_down) return;
    mode = default_mode;
    if (::GetKeyState(VK_CONTROL) < 0) mode = PICKER_MODE_SET;
    else if (::GetKeyState(VK_SHIFT) < 0) mode = PICKER_MODE_ADD;
    else if (::GetKeyState(VK_MENU) < 0) mode = PICKER_MODE_SUBTRACT;
}

int CColorPicker::OnSetCursor(CPoint) {
    UpdateMode();
    const int id = mode == PICKER_MODE_ADD ? 1110 : mode == PICKER_MODE_SUBTRACT ? 1111 : 1109;
    imageWnd->SetToolCursor(::LoadCursor(nullptr, MAKEINTRESOURCE(id)));
    return 1;
}

void CColorPicker::SampleAndNotify(CPoint point, int code) {
    // The window runs the cursor choice after a move's handlers: the record must not
    // carry the mode of the keys held at the previous move.
    UpdateMode();
    std::vector<double> forms[3];
    int count = 0;
    if (!imageWnd->SamplePixels(&forms[0], &forms[1], &forms[2], &count, point.x, point.y, sample_radius,
                                sample_source))
        return;
    // The record has room for kPickerMaxSamples colours per form; more samples would be written
    // past its arrays.
    count = std::min(count, kPickerMaxSamples);
    record_.default_mode = default_mode;
    record_.mode = mode;
    record_.count = count;
    // Each form is one flat run of R, G, B triples: the green of sample 2 is element 3 * 2 + 1 =
    // 7.
    for (int f = 0; f < 3; ++f)
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c) record_.colors[f][i][c] = forms[f][size_t(3 * i + c)];
    SendNotice(code, reinterpret_cast<LPARAM>(&record_));
}

int CColorPicker::OnLButtonDown(UINT, CPoint point) {
    SampleAndNotify(point, PICKER_NOTICE_PICK);
    return 1;
}

int CColorPicker::OnLButtonUp(UINT, CPoint) {
    record_.default_mode = default_mode;
    record_.mode = mode;
    // Nothing is sampled on release; the colours of the last sample are still in the record and
    // the count of 0 marks them as not belonging to this notice.
    record_.count = 0;
    SendNotice(PICKER_NOTICE_RELEASE, reinterpret_cast<LPARAM>(&record_));
    return 1;
}

void CColorPicker::OnMouseMove(UINT, CPoint point) {
    if (!imageWnd->left_drag) SampleAndNotify(point, PICKER_NOTICE_HOVER);
}

void CColorPicker::OnMouseLeave() { SendNotice(PICKER_NOTICE_LEAVE, 0); }

void CColorPicker::OnDrag(UINT, CPoint point) { SampleAndNotify(point, PICKER_NOTICE_PICK); }

void CColorPicker::OnModifierKey(UINT key) {
    if (!imageWnd->mouse_inside || (key != VK_SHIFT && key != VK_CONTROL && key != VK_MENU)) return;
    RefreshWindowCursor(imageWnd);
    const CPoint at(imageWnd->last_mouse);
    // A key changes the mode without any pointer movement, so the last position is replayed to
    // report the colours under the new mode at once.
    if (imageWnd->left_drag) OnDrag(0, at);
    else OnMouseMove(0, at);
}

int CColorPicker::OnKeyDown(UINT key, UINT, UINT) {
    OnModifierKey(key);
    return 0;
}

int CColorPicker::OnKeyUp(UINT key, UINT, UINT) {
    OnModifierKey(key);
    return 0;
}

CColorSlider::CColorSlider() {
    name = "colorslider";
    eventMask = 0x40F0;
}

int CColorSlider::OnSetCursor(CPoint) {
    imageWnd->SetToolCursor(::LoadCursor(nullptr, MAKEINTRESOURCE(1112)));
    return 1;
}

int CColorSlider::OnLButtonDown(UINT, CPoint point) {
    std::vector<double> stored, shown;
    int count = 0;
    // When sampling fails, pressed stays 0 and the drags that follow report nothing.
    if (!imageWnd->SamplePixels(&stored, nullptr, &shown, &count, point.x, point.y, 0, 1) || count < 1) return 1;
    std::copy_n(stored.begin(), 3, color);
    std::copy_n(shown.begin(), 3, display_color);
    double ix = 0, iy = 0;
    imageWnd->ClientToImage(point.x, point.y, &ix, &iy);
    // Floor, not a plain cast: -0.3 must give pixel -1, not 0.
    image_x = int(std::floor(ix));
    image_y = int(std::floor(iy));
    SendNotice(COLOR_SLIDER_NOTICE_PRESS, reinterpret_cast<LPARAM>(this));
    imageWnd->SetCapture();
    pressed = 1;
    return 1;
}

void CColorSlider::OnDrag(UINT, CPoint point) {
    if (!pressed) return;
    // A press at y 200 dragged to y 150 gives 50. The value is a local, so the receiver must read
    // it during the notice.
    int32_t distance = imageWnd->press_point.y - point.y;
    SendNotice(COLOR_SLIDER_NOTICE_DRAG, reinterpret_cast<LPARAM>(&distance));
}

int CColorSlider::OnLButtonUp(UINT, CPoint) {
    // Only a capture of its own: the window's drag capture is the window's to end.
    if (pressed && CWnd::GetCapture() == imageWnd) CWnd::ReleaseCapture();
    pressed = 0;
    SendNotice(COLOR_SLIDER_NOTICE_RELEASE, 0);
    return 1;
}

}  // namespace LVCTRL::IMGWND_TOOL
