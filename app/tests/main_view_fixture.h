// The main window's display area on a render bridge, in one process: a top-level main
// window of `window` pixels with the display area over `client` of it, showing a blank photo.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/shell/editor_main_wnd.h"
#include "app/render/render_bridge.h"

struct MainViewOnBridge {
    GlobalAdjustments settings;
    RegionalAdjustments working;
    CRenderBridge bridge{settings, working};
    LVCTRL::CEditorMainWnd wnd;
    std::unique_ptr<CImageDataInfo> display, source;

    // A renderer that writes nothing unless the test gives its own.
    MainViewOnBridge() {
        bridge.SetTileRenderer([](const CImageDataInfo&, CImageDataInfo&, int, int, DEVELOP_PARAMS*, REGION_PARAMS*,
                                  int, ImageProcess::StepNotifier, ImageProcess::ProgressCallback) { return true; });
    }
    // Call with ASSERT_NO_FATAL_FAILURE.
    void Show(SIZE window, SIZE client, SIZE photo) {
        ASSERT_TRUE(wnd.CreateMainWnd({0, 0, window.cx, window.cy}));
        wnd.ShowWindow(SW_SHOW);
        wnd.RenderThrough(bridge);
        wnd.SetEmptyMode(false);
        wnd.display_area.MoveWindow(0, 0, client.cx, client.cy);
        display = std::make_unique<CImageDataInfo>(photo.cx, photo.cy, 3, 2, IMAGE_STORAGE_BUFFER);
        source = std::make_unique<CImageDataInfo>(photo.cx, photo.cy, 3, 2, IMAGE_STORAGE_BUFFER);
        wnd.SetImages(display.get(), source.get(), nullptr, RAW_TONE_DATA{}, nullptr);
    }
    ~MainViewOnBridge() { wnd.ClearImages(); }
};
