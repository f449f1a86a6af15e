// Shared placement helpers of panels and dialogs, by the metrics of the window's font
// set: slider rows, pairs of check buttons, controls fitted to their text, fonts for a
// window tree, combo drop widths, client sizes; and the progress on the taskbar button.
#pragma once

#include <string>

#include "platform/paint/gdi.h"
#include "platform/window/wnd.h"

// Places a row's label, slider and value edit at y in the width; returns the next row's top
// (y unchanged when a window is missing).
int LayoutSliderRow(CWnd* label, CWnd* slider, CWnd* value_edit, int y, int width);
// Shows (show > 0) or hides the three; FALSE when the label already was so.
BOOL ShowSliderRow(CWnd* label, CWnd* slider, CWnd* value_edit, int show);
// Two text-fitted buttons side by side from x (or ending at x_right); returns the far edge.
int LayoutCheckPairLeft(CWnd* button1, CWnd* button2, int y, int x);
int LayoutCheckPairRight(CWnd* button1, CWnd* button2, int y, int x_right);
// Resizes the window so its client area is cx x cy, keeping its top-left corner; a
// window that would reach another monitor is centred on where it was instead.
void SetWindowClientSize(CWnd* wnd, int cx, int cy);
// The text's width in the font (the control's when null) plus twice the padding, plus 1
// when the control is enabled. Null text: the control's own.
int CalcCtrlTextWidth(CWnd* ctrl, const wchar_t* text, CFont* font, int padding);
// Sizes a control to its text keeping its left or right edge; returns the text width.
int FitCtrlToText(CWnd* ctrl, int padding, BOOL keep_left);
// GDI font 5 to the window and every descendant (6 to group boxes); combo boxes below
// the window (and the window itself when asked) get item height metric 15.
void SetWndTreeFont(CWnd* wnd, BOOL combo_item_height);
// The combo's drop-down width: the widest item (plus metric 4) or the combo's width.
int FitComboDropWidth(CWnd* combo);

// The progress on the application's launcher/taskbar entry (the desktop's launcher
// entry interface over D-Bus, where the desktop offers one).
void SetTaskbarProgress(int position, int maximum, BOOL error);
struct TaskbarProgress {
    int position;
    int maximum;
    bool error;
};
// No progress on the entry any more (maximum 0 in LastTaskbarProgress).
void ClearTaskbarProgress();
// What SetTaskbarProgress or ClearTaskbarProgress showed last.
TaskbarProgress LastTaskbarProgress();
