#include "editor/tests/right_panel_fixture.h"

#include "utils/text_functions.h"

std::pair<std::string, std::string> RightPanelTest::LastRow() const {
    std::wstring text, value;
    const ISingleSelectListItem* item = host.history.GetItem(host.history.GetCount() - 1);
    item->GetText(text);
    item->GetValueText(value);
    std::string narrow_text, narrow_value;
    WideToUtf8(text, narrow_text);
    WideToUtf8(value, narrow_value);
    return {narrow_text, narrow_value};
}

void RightPanelTest::PointerDrag(CWnd& wnd, const std::vector<QPoint>& points) {
    if (points.empty()) return;
    QWidget* w = wnd.GetWidget();
    wtest::Move(w, points.front());
    wtest::Press(w, points.front());
    for (size_t i = 1; i < points.size(); ++i) wtest::Move(w, points[i], Qt::LeftButton);
    wtest::Release(w, points.back());
    wtest::Pump();
}
