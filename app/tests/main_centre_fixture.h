// The main window's display area on a render bridge, in one process: a top-level window
// of `window` pixels with the centre over `client` of it, showing a blank photo.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/editor_main_wnd.h"
#include "app/main_centre.h"
#include "app/render_bridge.h"

struct CentreOnBridge {
    GlobalAdjustments settings;
    RegionalAdjustments working;
    CRenderBridge bridge{settings, working};
    LVCTRL::CEditorMainWnd top;
    LVCTRL::CMainCentre centre;
    std::unique_ptr<CImageDataInfo> display, source;

    // A renderer that writes nothing unless the test gives its own.
    CentreOnBridge() {
        bridge.SetTileRenderer([](const CImageDataInfo&, CImageDataInfo&, int, int, DEVELOP_PARAMS*, REGION_PARAMS*,
                                  int, ImageProcess::StepNotifier, ImageProcess::ProgressCallback) { return true; });
    }
    // Call with ASSERT_NO_FATAL_FAILURE.
    void Show(SIZE window, SIZE client, SIZE photo) {
        ASSERT_TRUE(top.CreateMainWnd({0, 0, window.cx, window.cy}));
        top.ShowWindow(SW_SHOW);
        ASSERT_TRUE(centre.Create(&top, 1008, bridge));
        centre.Window()->MoveWindow(0, 0, client.cx, client.cy);
        display = std::make_unique<CImageDataInfo>(photo.cx, photo.cy, 3, 2, IMAGE_STORAGE_BUFFER);
        source = std::make_unique<CImageDataInfo>(photo.cx, photo.cy, 3, 2, IMAGE_STORAGE_BUFFER);
        centre.SetImages(display.get(), source.get(), nullptr, RAW_TONE_DATA{}, nullptr);
    }
    ~CentreOnBridge() { centre.ClearImages(); }
};
