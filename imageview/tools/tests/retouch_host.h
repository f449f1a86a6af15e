// A photo at 1:1 filling a 400 x 300 image window, for the retouching tools' tests,
// with pointer input as Qt delivers it, and a tool with its panel on it.
#pragma once

#include "imageview/tests/imgwnd_host.h"

namespace ivtest {

// A photo at 1:1 filling a 400 x 300 window: client and image pixels coincide.
class RetouchHost : public Host {
protected:
    void OpenPhoto() {
        Open(400, 300);
        ASSERT_EQ(wnd.SetImage(Image(400, 300, 3, 1), Image(400, 300, 3, 1), nullptr, nullptr), 1);
        wnd.SetZoom(LVCTRL::ImgView::ZOOM_ONE_TO_ONE, nullptr, nullptr);
        ASSERT_EQ(wnd.scale, 1.0);
        ASSERT_EQ(wnd.origin_x, 0);
    }
    void Drag(QPoint from, QPoint to) {
        wtest::Move(Widget(), from);
        wtest::Press(Widget(), from);
        wtest::Move(Widget(), from + QPoint(1, 0), Qt::LeftButton);
        wtest::Move(Widget(), to, Qt::LeftButton);
        wtest::Release(Widget(), to);
    }
    void Click(QPoint p) {
        wtest::Move(Widget(), p);
        wtest::Press(Widget(), p);
        wtest::Release(Widget(), p);
    }
};

// A tool and its panel on the photo, the panel the tool's owner.
template <class Tool, class Panel>
class ToolOnPhoto : public RetouchHost {
protected:
    Tool tool;
    Panel panel;
    void SetUp() override {
        OpenPhoto();
        panel.tool = &tool;
        tool.ownerWnd = &panel;
        ASSERT_TRUE(panel.Create(0, 0, 300, 0, &top));
        wnd.AddTool(&tool);
        tool.Reset();
    }
    void TearDown() override {
        wnd.RemoveAllTools();
        Host::TearDown();
    }
};

}  // namespace ivtest
