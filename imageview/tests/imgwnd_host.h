// A host for the image window's tests: a top-level window that logs the image
// window's notifications, the image window filling it, images made to measure,
// and tools that record what the window asks of them.
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imageview/image_wnd.h"
#include "platform/window/tests/window_test_util.h"

namespace ivtest {

// An image whose pixel (x, y) holds f(x, y, channel).
inline std::unique_ptr<CImageDataInfo> MakeImage(int w, int h, int channels, int bpc,
                                                 const std::function<int(int, int, int)>& f = nullptr) {
    auto image = std::make_unique<CImageDataInfo>(w, h, channels, bpc, IMAGE_STORAGE_BUFFER);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = image->GetPixelPtr(0, y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                // The default pattern differs between neighbouring pixels and channels, so a
                // shifted or swapped copy shows up. Pixel (40, 0) in channel 0 is 280, which is
                // stored as 24 with one byte a channel and as 280 with two.
                const int v = f ? f(x, y, c) : (x * 7 + y * 3 + c * 50) & (bpc == 1 ? 0xFF : 0xFFFF);
                if (bpc == 1) row[size_t(x) * channels + c] = uint8_t(v);
                else {
                    const uint16_t s = uint16_t(v);
                    // The row is a byte pointer, so the sample is copied in without assuming
                    // alignment. With 3 channels, pixel 3 channel 1 starts at byte (9 + 1) * 2 =
                    // 20.
                    std::memcpy(row + (size_t(x) * channels + c) * 2, &s, 2);
                }
            }
    }
    return image;
}

// The part of a widget painted while the recorder lives.
class PaintRecorder : public QObject {
public:
    // The filter sees each event before the widget does. The widget must outlive the recorder,
    // whose destructor uses it again.
    explicit PaintRecorder(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
    ~PaintRecorder() override { widget_->removeEventFilter(this); }
    PaintRecorder(const PaintRecorder&) = delete;
    PaintRecorder& operator=(const PaintRecorder&) = delete;
    QRegion region;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // Regions are united, so several paints add up to one area, and painting a spot twice
        // leaves no trace.
        if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
        // False lets the widget paint as usual.
        return false;
    }

private:
    QWidget* widget_;
};

// The host's log: notifications as "CLICK x,y", "RCLICK x,y", "SCALE", "RENDER",
// "FAILED what", and what recording tools and owners write.
inline std::vector<std::string>& Log() { return wtest::Log(); }

// Stands in for the window that owns the image window: it logs what it is told and lets a test
// step in through the two callbacks.
class Parent : public CWnd {
public:
    std::function<LRESULT(WPARAM, LPARAM)> on_notice;  // WM_LV_TOOL_NOTICE
    std::function<void(LVCTRL::NMIMGWNDRENDER*)> on_render;
    bool log_moves = false;

protected:
    LRESULT WindowProc(UINT m, WPARAM wp, LPARAM lp) override {
        if (m == LVCTRL::WM_LV_TOOL_NOTICE) {
            Log().push_back("NOTICE " + std::to_string(wp));
            // The notice is logged before the callback runs, so entries the callback writes come
            // after it. Without a callback the answer is 1.
            return on_notice ? on_notice(wp, lp) : 1;
        }
        if (m != WM_NOTIFY) return CWnd::WindowProc(m, wp, lp);
        const auto* h = reinterpret_cast<const NMHDR*>(lp);
        // Reads lp as a point notification, so it may be called only for codes that carry one;
        // being a lambda, it touches nothing for the others.
        const auto point = [&] {
            const POINT p = reinterpret_cast<const LVCTRL::NMIMGWNDPOINT*>(lp)->point;
            return std::to_string(p.x) + "," + std::to_string(p.y);
        };
        switch (h->code) {
        case LVCTRL::IWN_CLICK: Log().push_back("CLICK " + point()); break;
        case LVCTRL::IWN_RCLICK: Log().push_back("RCLICK " + point()); break;
        case LVCTRL::IWN_MOUSEMOVE:
            // Off by default, because stray pointer moves would upset tests that compare the whole
            // log.
            if (log_moves) Log().push_back("MOVE " + point());
            break;
        case LVCTRL::IWN_SCALECHANGED: Log().push_back("SCALE"); break;
        case LVCTRL::IWN_RENDER:
            Log().push_back("RENDER");
            // The callback gets the structure itself, not a copy, so a test can write to it.
            if (on_render) on_render(reinterpret_cast<LVCTRL::NMIMGWNDRENDER*>(lp));
            break;
        case LVCTRL::IWN_RENDERFAILED:
            Log().push_back(std::string("FAILED ") + reinterpret_cast<const LVCTRL::NMIMGWNDFAILURE*>(lp)->what);
            break;
        default: break;
        }
        return 0;
    }
};

class Host : public ::testing::Test {
protected:
    // Images outlive the windows that show them (members go in reverse order).
    std::vector<std::unique_ptr<CImageDataInfo>> images;
    // Declared before wnd, so the child object is destroyed before its parent.
    Parent top;
    LVCTRL::CImageWnd wnd;

    // The image window with a client of cw x ch.
    void Open(int cw, int ch) {
        // A failed ASSERT returns only from Open, not from the test that called it; a test that
        // must stop then has to check for the fatal failure itself.
        ASSERT_TRUE(top.CreateEx(0, nullptr, nullptr, WS_POPUP | WS_VISIBLE, {0, 0, cw, ch}, nullptr, 0));
        ASSERT_TRUE(wnd.Create({0, 0, cw, ch}, &top, 7));
        // Drops what creating the windows logged, so a test's log starts with its own actions.
        Log().clear();
    }
    CImageDataInfo* Image(int w, int h, int channels, int bpc, const std::function<int(int, int, int)>& f = nullptr) {
        // The vector holds pointers, so the address returned stays valid when more images are
        // added.
        images.push_back(MakeImage(w, h, channels, bpc, f));
        return images.back().get();
    }
    QWidget* Widget() const { return wnd.GetWidget(); }
    void TearDown() override {
        // The child goes first, while its parent still exists. A test may have destroyed either
        // window already, hence the handle checks.
        if (wnd.m_hWnd) wnd.DestroyWindow();
        if (top.m_hWnd) top.DestroyWindow();
        // The log is shared between tests, so entries written while the windows closed must not
        // reach the next one.
        Log().clear();
    }
};

// A tool that logs "<name> <Event>[ x,y]" for every call and answers as told.
class RecordingTool : public LVCTRL::IImageWndTool {
public:
    explicit RecordingTool(std::string tool_name, uint32_t mask, int answer = 1) : answer_(answer) {
        name = std::move(tool_name);
        eventMask = mask;
    }
    // Runs after the call named by the event is logged.
    std::map<std::string, std::function<void()>> after;
    // Read after the action in `after` has run, so an action can still change the answer to the
    // very call that set it off.
    int take_drag = 1;
    int release_capture = 1;

    void Attach(LVCTRL::CImageWnd* w) override {
        // The base class goes first here and in Detach, so an action run by Note finds the change
        // already made.
        IImageWndTool::Attach(w);
        Note("Attach");
    }
    void Detach() override {
        IImageWndTool::Detach();
        Note("Detach");
    }
    void OnImageSet() override { Note("ImageSet"); }
    void OnImageUpdated() override { Note("ImageUpdated"); }
    void OnImageCleared() override { Note("ImageCleared"); }
    void OnScaleChanged() override { Note("ScaleChanged"); }
    void OnCaptureChanged(CWnd*) override { Note("CaptureChanged"); }
    // The comma operator logs first and then yields the answer. As answer_ is read after the
    // action, the action may take the tool off the window but must not delete the object.
    int OnLButtonDown(UINT, CPoint p) override { return Note("LButtonDown", p), answer_; }
    int OnLButtonUp(UINT, CPoint p) override { return Note("LButtonUp", p), answer_; }
    int OnClick(UINT, CPoint p) override { return Note("Click", p), answer_; }
    int OnLButtonDblClk(UINT, CPoint p) override { return Note("DblClk", p), answer_; }
    int OnRButtonDown(UINT, CPoint p) override { return Note("RButtonDown", p), answer_; }
    int OnRButtonUp(UINT, CPoint p) override { return Note("RButtonUp", p), answer_; }
    int OnRightClick(UINT, CPoint p) override { return Note("RightClick", p), answer_; }
    int OnMouseWheel(UINT, short delta, CPoint) override { return Note("Wheel " + std::to_string(delta)), answer_; }
    void OnMouseMove(UINT, CPoint p) override { Note("Move", p); }
    int BeginDrag(UINT, CPoint p) override { return Note("BeginDrag", p), take_drag; }
    void OnDrag(UINT, CPoint p) override { Note("Drag", p); }
    // Always writes the release flag, after logging; EndRightDrag leaves its flag as the caller
    // set it.
    void EndDrag(UINT, CPoint p, int* release) override {
        Note("EndDrag", p);
        *release = release_capture;
    }
    int BeginRightDrag(UINT, CPoint p) override { return Note("BeginRightDrag", p), take_drag; }
    void OnRightDrag(UINT, CPoint p) override { Note("RightDrag", p); }
    void EndRightDrag(UINT, CPoint p, int*) override { Note("EndRightDrag", p); }
    int OnKeyDown(UINT key, UINT, UINT) override { return Note("KeyDown " + std::to_string(key)), answer_; }
    int OnKeyUp(UINT key, UINT, UINT) override { return Note("KeyUp " + std::to_string(key)), answer_; }

private:
    void Note(const std::string& event, CPoint p) {
        Note(event + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void Note(const std::string& event) {
        Log().push_back(name + " " + event);
        // Keys in `after` are event names without details: "Wheel 120" and "Click 12,34" look up
        // "Wheel" and "Click". An event without a space is used whole.
        const std::string key = event.substr(0, event.find(' '));
        if (auto it = after.find(key); it != after.end()) {
            // Runs a copy, because the action may erase or replace its own map entry, which would
            // destroy the function while it is running.
            auto action = it->second;  // the action may remove the tool
            action();
        }
    }
    int answer_;
};

}  // namespace ivtest
