// A tool set on a real document, with an image window standing in for the main image
// window: a popup top window with the image window filling it, showing an image of the
// document as the display area does. `Top` is the top window's class (what the tools'
// notices reach when the top window is their owner).
#pragma once

#include <memory>

#include "app/tests/document_fixture.h"
#include "imageview/image_wnd.h"

namespace LVCTRL::testing_support {

template <class ToolSet, class Top = CWnd>
class ToolSetFixture : public DocumentTest {
protected:
    Top top;
    CImageDataInfo display;  // what the window shows (8 bits), the document's image its source
    CImageWnd wnd;
    std::unique_ptr<ToolSet> set;

    // The windows, width x height, and the tool set with its host; from SetUp.
    template <class Host>
    void SetUpToolSet(int width, int height, Host& host) {
        DocumentTest::SetUp();
        ASSERT_TRUE(top.CreateEx(0, nullptr, nullptr, WS_POPUP | WS_VISIBLE, {0, 0, width, height}, nullptr, 0));
        ASSERT_TRUE(wnd.Create({0, 0, width, height}, &top, 7));
        set = std::make_unique<ToolSet>(host);
    }
    // The tools leave the window before the windows and the set go.
    void TearDown() override {
        wnd.RemoveAllTools();
        if (wnd.m_hWnd) wnd.DestroyWindow();
        if (top.m_hWnd) top.DestroyWindow();
        set.reset();
        DocumentTest::TearDown();
    }
    // The window while it exists (what the host answers for the main image window).
    CImageWnd* ShownWnd() { return wnd.m_hWnd ? &wnd : nullptr; }
    // The window shows `source` 1:1 from its corner.
    void Show(CImageDataInfo* source) {
        ASSERT_TRUE(display.Create(source->width, source->height, 3, 1));
        ASSERT_EQ(wnd.SetImage(&display, source, nullptr, nullptr), 1);
    }
};

}  // namespace LVCTRL::testing_support
