/*
 * Plays a drag as hover, press, moves with the button held, and release; one point makes a click,
 * none nothing.
 */
#include "editor/tests/right_panel_fixture.h"

void RightPanelTest::PointerDrag(CWnd& wnd, const std::vector<QPoint>& points) {
    if (points.empty()) return;
    QWidget* w = wnd.GetWidget();
    wtest::Move(w, points.front());
    wtest::Press(w, points.front());
    for (size_t i = 1; i < points.size(); ++i) wtest::Move(w, points[i], Qt::LeftButton);
    wtest::Release(w, points.back());
    wtest::Pump();
}
