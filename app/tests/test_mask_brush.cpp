// The regional step's mask brush on a real document shown in the display area: strokes
// fed through the brush's tracker as a pointer would, each ending as the current mask's
// region in one history row; undo and redo, a new mask and switching masks keeping the
// canvas in step; the live frame developed with the canvas; the frame of the whole view
// after the row, once the view is still; the settings record.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "app/toolset/mask_brush.h"
#include "app/settings/settings_record.h"
#include "app/tests/document_fixture.h"
#include "app/settings/tool_options_xml.h"
#include "editor/history_operations.h"
#include "editor/panels/mask_brush_panel.h"
#include "editor/panels/right_panel_regional.h"
#include "editor/tests/fake_editor_host.h"
#include "editor/tests/panel_fixture.h"
#include "imageview/display_area.h"
#include "imageview/tools/tool_support.h"
#include "platform/window/tests/window_test_util.h"
#include "utils/dictionary.h"

namespace LVCTRL::testing_support {
namespace {

using IMGWND_TOOL::CBrushTool;

constexpr int kWidth = 400, kHeight = 300;

// The editing panels' host as the application is to the brush panel: mask steps go to
// the document.
class DocumentHost : public FakeEditorHost {
public:
    CEditorDocument* doc = nullptr;
    CMaskBrushTool* brush = nullptr;
    EDIT_STATE* CurrentEditState() override { return &doc->history.current_state; }
    void UpdateRegionMask(int operation, std::shared_ptr<CSelectedRegion> region, const std::wstring& text) override {
        doc->UpdateRegionMask(operation, std::move(region), text);
    }
    IMGWND_TOOL::CPairBrushTool* MaskBrushTool() override { return brush; }
    RegionalAdjustments& WorkingRegional() override { return doc ? doc->working_mask : regional; }
};

// The green sample of a pixel, 8 or 16 bits.
int Green(const CImageDataInfo& image, int x, int y) {
    const uint8_t* p = image.GetPixelPtr(x, y);
    return image.bytes_per_channel == 2 ? reinterpret_cast<const uint16_t*>(p)[1] : p[1];
}

uint16_t MaskAt(const CSelectedRegion& r, int x, int y) {
    if (!r.IsValid() || x < r.x || y < r.y || x >= r.x + r.mask.width || y >= r.y + r.mask.height) return 0;
    return reinterpret_cast<const uint16_t*>(r.mask.GetPixelPtr(x - r.x, y - r.y))[0];
}

// Every pixel of the photo: the region's value (0 outside or without one).
std::vector<uint16_t> Flatten(const CSelectedRegion* r) {
    std::vector<uint16_t> out(size_t(kWidth) * kHeight, 0);
    if (!r) return out;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) out[size_t(y) * kWidth + x] = MaskAt(*r, x, y);
    return out;
}

class MaskBrushOnDocument : public DocumentTest {
protected:
    CWnd top;
    CImageDisplayArea area;
    DocumentHost host;
    CMaskBrushPanel panel{&host};
    std::unique_ptr<CMaskBrushTool> brush;

    static void SetUpTestSuite() {
        DocumentTest::SetUpTestSuite();
        LoadHistoryOperationLabels();
    }

    void SetUp() override {
        DocumentTest::SetUp();
        ASSERT_TRUE(top.CreateEx(0, nullptr, nullptr, WS_POPUP | WS_VISIBLE, {0, 0, 960, 600}, nullptr, 0));
        ASSERT_TRUE(area.Create({0, 0, 640, 480}, &top, 7));
        area.ShowWindow(SW_SHOW);
        CRenderBridge& bridge = doc->bridge;
        area.render_callback = [&bridge](CImageWnd*, CImageDataInfo* d, CImageDataInfo* s, double scale, int x, int y,
                                         CImageDataInfo* full) { bridge.RenderEditorImage(d, s, scale, x, y, full); };
        ASSERT_TRUE(doc->OpenImageFile(Wide(WritePhoto("field.png", kWidth, kHeight, "PNG"))));
        ASSERT_TRUE(doc->EnsureDevelopSource());  // as the window does at 1:1
        doc->SwitchEditStep(1);
        brush = std::make_unique<CMaskBrushTool>(bridge, [this] { return &doc->history.current_state; });
        host.doc = doc.get();
        host.brush = brush.get();
        host.step = 1;
        ASSERT_TRUE(panel.Create(0, 0, 300, 0, &top));
        panel.tool = brush.get();
        brush->ownerWnd = &panel;
        // What the application does with every change of the document.
        ui.on_change = [this](unsigned what) {
            if (what & DOC_CHANGE_IMAGES) Show();
            if (what & (DOC_CHANGE_MASKS | DOC_CHANGE_HISTORY | DOC_CHANGE_IMAGES)) brush->SyncToCurrentMask(false);
        };
        Show();
        Wnd().SetZoom(ImgView::ZOOM_ONE_TO_ONE, nullptr, nullptr);
        ASSERT_EQ(Wnd().scale, 1.0);
        wtest::Pump();
        Wnd().AddTool(brush.get());
        WaitForStamps();
    }
    void TearDown() override {
        ui.on_change = nullptr;
        Wnd().RemoveAllTools();
        if (panel.m_hWnd) panel.DestroyWindow();
        if (area.m_hWnd) area.DestroyWindow();
        if (top.m_hWnd) top.DestroyWindow();
        brush.reset();
        DocumentTest::TearDown();
    }

    CImageWnd& Wnd() { return area.main_wnd; }
    EDIT_STATE& State() { return doc->history.current_state; }
    const MASK_ITEM* Current() { return State().FindMask(State().current_mask); }
    void Show() {
        EDIT_STATE& s = State();
        area.SetImages(doc->develop_source.get(), s.working_image.get(), s.before_image.get(), 1);
    }
    void WaitForStamps() {
        while (!brush->StampsReady()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void SetExposure(float ev) {
        life_lock hold(&doc->working_mask);
        doc->working_mask.exposure = ev;
    }
    QPoint Client(int ix, int iy) {
        double cx = 0, cy = 0;
        Wnd().ImageToClient(ix + 0.5, iy + 0.5, &cx, &cy);
        return {int(std::floor(cx)), int(std::floor(cy))};
    }
    // What the window shows, copied under its lock.
    std::unique_ptr<CImageDataInfo> Frame() {
        life_lock hold(&Wnd().display_lock);
        const CImageDataInfo& d = *Wnd().GetDisplayImage();
        auto copy = std::make_unique<CImageDataInfo>();
        copy->CopyFrom(d);
        EXPECT_TRUE(copy->IsValid(true));
        return copy;
    }
    // Presses at the first image point, feeds every further point to the tracker as the
    // pointer would, calls `during` while the button is still down, releases at the last.
    void Stroke(const std::vector<POINT>& path, const std::function<void()>& during = nullptr) {
        QWidget* w = Wnd().GetWidget();
        wtest::Press(w, Client(path.front().x, path.front().y));
        ASSERT_EQ(brush->stroking, 1);
        for (size_t i = 1; i < path.size(); ++i) {
            const QPoint s = w->mapToGlobal(Client(path[i].x, path[i].y));
            brush->FeedTrackerPoint({s.x(), s.y()});
        }
        if (during) during();
        wtest::Release(w, Client(path.back().x, path.back().y));
        wtest::Pump();
    }
    static std::vector<POINT> Line(int x0, int x1, int y) {
        std::vector<POINT> path;
        for (int x = x0; x <= x1; x += 2) path.push_back({x, y});
        return path;
    }
    std::wstring Row() {
        std::wstring text, value;
        doc->history.GetItem(doc->history.GetCurrentIndex())->GetText(text);
        doc->history.GetItem(doc->history.GetCurrentIndex())->GetValueText(value);
        return text + L"|" + value;
    }
    std::vector<uint16_t> Canvas() { return Flatten(&brush->GetCanvasData()->canvas); }
    std::vector<uint16_t> CurrentRegion() { return Flatten(Current() ? Current()->region.get() : nullptr); }
};

// The live frame during a stroke is developed with the painted canvas: Exposure +1 on the
// current mask brightens along the path and nowhere else (with the mask overlay on, the
// overlay marks the path instead); released, the canvas becomes the mask's region in one
// row, and the window keeps showing what the stroke showed.
TEST_F(MaskBrushOnDocument, AStrokeShowsItsEffectLiveAndBecomesTheMasksRegionInOneRow) {
    SetExposure(1.0f);
    const std::vector<POINT> path = Line(60, 180, 150);
    const auto distance = [](int x, int y) {
        return x < 60 ? std::hypot(x - 60, y - 150) : x > 180 ? std::hypot(x - 180, y - 150) : std::abs(y - 150.0);
    };
    for (const int overlay : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "overlay " << overlay);
        doc->bridge.SetMaskOverlay(overlay);
        ASSERT_TRUE(doc->UpdateRegionMask(HISTORY_MASK_NEW, nullptr, {}));
        SetExposure(1.0f);
        IMGWND_TOOL::RenderOneFrame(&Wnd());
        const auto before = Frame();
        const int64_t rows = doc->history.GetCount();

        std::unique_ptr<CImageDataInfo> live;
        Stroke(path, [&] {
            // The stroke thread shows what it painted within its grouping interval.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            do {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                live = Frame();
            } while (Green(*live, 180, 150) == Green(*before, 180, 150) && std::chrono::steady_clock::now() < end);
        });
        ASSERT_TRUE(live);
        const double reach = brush->outer_radius + 2;
        int changed = 0;
        for (int y = 0; y < kHeight; y += 3)
            for (int x = 0; x < kWidth; x += 3) {
                const double d = distance(x, y);
                if (d > reach) {
                    ASSERT_EQ(Green(*live, x, y), Green(*before, x, y)) << x << "," << y;
                }
                if (d >= 2) continue;
                if (overlay) ASSERT_NE(Green(*live, x, y), Green(*before, x, y)) << x << "," << y;
                else ASSERT_GT(Green(*live, x, y), Green(*before, x, y)) << x << "," << y;
                ++changed;
            }
        EXPECT_GT(changed, 30);

        EXPECT_EQ(doc->history.GetCount(), rows + 1);
        EXPECT_EQ(doc->history.GetRecord(doc->history.GetCurrentIndex())->operation, HISTORY_MASK_MODIFY);
        EXPECT_EQ(Row(), L"Edit Mask|" + std::wstring(localization::dictionary::LookupText(L"IDS_BRUSH")));
        ASSERT_TRUE(Current()->region && Current()->region->IsValid());
        EXPECT_EQ(CurrentRegion(), Canvas());
        EXPECT_EQ(MaskAt(*Current()->region, 120, 150), 65535);
        EXPECT_EQ(MaskAt(*Current()->region, 120, 260), 0);
        EXPECT_EQ(brush->GetCanvasData()->edit_region, Current()->region.get()) << "the brush paints the new region";
        if (overlay) continue;
        const auto after = Frame();
        for (const POINT p : {POINT{120, 150}, POINT{60, 150}, POINT{300, 40}, POINT{120, 260}})
            EXPECT_EQ(Green(*after, p.x, p.y), Green(*live, p.x, p.y)) << p.x << "," << p.y;
    }
}

TEST_F(MaskBrushOnDocument, UndoAndRedoGiveTheMaskAndTheCanvasBeforeAndAfter) {
    const std::vector<uint16_t> none = Canvas();
    Stroke(Line(40, 120, 60));
    const std::vector<uint16_t> first = CurrentRegion();
    Stroke(Line(200, 340, 220));
    const std::vector<uint16_t> second = CurrentRegion();
    ASSERT_NE(first, none);
    ASSERT_NE(second, first);
    EXPECT_EQ(Canvas(), second);

    struct Case {
        int64_t n;  // -1 undo, -2 redo
        const std::vector<uint16_t>& mask;
    };
    const Case cases[] = {{-1, first}, {-1, none}, {-2, first}, {-2, second}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.n);
        doc->StepHistory(c.n);
        wtest::Pump();
        EXPECT_EQ(CurrentRegion(), c.mask);
        EXPECT_EQ(Canvas(), c.mask);
    }
    // A stroke after an undo paints on the mask as it was then.
    doc->StepHistory(-1);
    Stroke(Line(40, 60, 280));
    const std::vector<uint16_t> third = CurrentRegion();
    EXPECT_NE(third[size_t(280) * kWidth + 50], 0);
    EXPECT_NE(third[size_t(60) * kWidth + 80], 0) << "the first stroke is kept";
    EXPECT_EQ(third[size_t(220) * kWidth + 270], 0) << "the undone stroke stays undone";
}

TEST_F(MaskBrushOnDocument, ANewMaskAndSwitchingMasksShowEachMasksCanvas) {
    Stroke(Line(40, 120, 60));
    const std::vector<uint16_t> one = CurrentRegion();
    ASSERT_TRUE(doc->UpdateRegionMask(HISTORY_MASK_NEW, nullptr, {}));
    EXPECT_EQ(State().current_mask, 2);
    EXPECT_EQ(Canvas(), Flatten(nullptr)) << "a new mask starts empty";
    Stroke(Line(200, 340, 220));
    const std::vector<uint16_t> two = CurrentRegion();
    EXPECT_EQ(two[size_t(60) * kWidth + 80], 0) << "mask 2 holds only its own stroke";

    for (const auto& [number, mask] : {std::pair{1, &one}, std::pair{2, &two}}) {
        State().current_mask = number;  // as the mask list selects
        brush->SyncToCurrentMask(true);
        EXPECT_EQ(Canvas(), *mask) << number;
    }
    // Deleting mask 2 leaves mask 1 current, and the brush follows.
    ASSERT_TRUE(doc->UpdateRegionMask(HISTORY_MASK_DELETE, nullptr, {}));
    EXPECT_EQ(State().current_mask, 1);
    EXPECT_EQ(Canvas(), one);
}

// Zoomed out, a recorded stroke keeps its canvas, and the display canvas the next stroke
// paints on is the copy of the region that the main view renders with (zero elsewhere),
// so the next stroke's frames match the pixels around them.
TEST_F(MaskBrushOnDocument, ZoomedOutTheNextStrokeStartsFromTheViewsCopyOfTheRegion) {
    const int step = 6;  // 1:2
    Wnd().SetZoom(ImgView::ZOOM_STEP, &step, nullptr);
    ASSERT_EQ(Wnd().scale, 0.5);
    while (!Wnd().IsReducedReady()) wtest::Pump();
    WaitForStamps();
    for (const int y : {100, 200}) {
        SCOPED_TRACE(y);
        Stroke(Line(60, 300, y));
        ASSERT_TRUE(Current()->region && Current()->region->IsValid());
        EXPECT_EQ(brush->GetCanvasData()->edit_region, Current()->region.get());
        EXPECT_EQ(Canvas(), CurrentRegion());
        const std::shared_ptr<const CSelectedRegion> scaled =
            doc->bridge.ScaledRegion(Current()->number, Current()->region, 0.5);
        ASSERT_TRUE(scaled);
        const CSelectedRegion& display = brush->GetCanvasData()->display_canvas;
        ASSERT_TRUE(display.IsValid());
        for (int dy = 0; dy < display.mask.height; ++dy)
            for (int dx = 0; dx < display.mask.width; ++dx)
                ASSERT_EQ(MaskAt(display, dx, dy), MaskAt(*scaled, dx, dy)) << dx << "," << dy;
    }
    EXPECT_NE(MaskAt(*Current()->region, 180, 100), 0) << "the first stroke is kept";
}

// A recorded stroke is on screen already: its row comes without a render of the view, and
// the frame of the whole view follows once the view has been still; a stroke begun before
// then puts that frame off, which would draw the view without the canvas under the stroke.
TEST_F(MaskBrushOnDocument, TheFullFrameFollowsTheStrokesRowOnceTheViewIsStill) {
    SetExposure(1.0f);
    wtest::ManualTimerClock clock;
    QWidget* w = Wnd().GetWidget();
    const int64_t rows = doc->history.GetCount();
    const int frames = Wnd().frames_rendered;
    Stroke(Line(60, 180, 150));
    EXPECT_EQ(doc->history.GetCount(), rows + 1);
    EXPECT_EQ(Wnd().frames_rendered, frames) << "a render before the row";

    wtest::Press(w, Client(100, 60));
    clock.Advance(1000);
    wtest::Pump();
    EXPECT_EQ(Wnd().frames_rendered, frames) << "a frame during the next stroke";
    wtest::Release(w, Client(100, 60));
    wtest::Pump();
    EXPECT_EQ(doc->history.GetCount(), rows + 2);
    EXPECT_EQ(Wnd().frames_rendered, frames);

    clock.Advance(1000);
    wtest::Pump();
    EXPECT_EQ(Wnd().frames_rendered, frames + 1) << "the full frame once the view is still";
    const auto shown = Frame();
    IMGWND_TOOL::RenderOneFrame(&Wnd());
    const auto full = Frame();
    ASSERT_EQ(shown->height, full->height);
    const size_t row_bytes = size_t(full->width) * full->channels * full->bytes_per_channel;
    for (int y = 0; y < full->height; ++y)
        ASSERT_EQ(std::memcmp(shown->GetPixelPtr(0, y), full->GetPixelPtr(0, y), row_bytes), 0) << "row " << y;
}

// Erasing all of a mask is a change like any other: one row, and the mask holds nothing.
TEST_F(MaskBrushOnDocument, ErasingTheWholeMaskRecordsAnEmptyMask) {
    Stroke({{200, 150}});
    ASSERT_TRUE(Current()->region);
    const int64_t rows = doc->history.GetCount();
    panel.SendMessage(WM_COMMAND, CMaskBrushPanel::kEraserId, 0);
    ASSERT_EQ(brush->current, &brush->eraser);
    brush->eraser.size = 100;
    brush->eraser.feather = 0;
    brush->UpdateBrushSize();
    WaitForStamps();
    Stroke({{200, 150}});
    EXPECT_EQ(doc->history.GetCount(), rows + 1);
    EXPECT_EQ(CurrentRegion(), Flatten(nullptr));
}

// The two sets from the settings record (each value as settings.xml clamps it), the
// paint set current, and back.
TEST(MaskBrushSettings, TheTwoSetsComeFromTheRecordAndGoBack) {
    GlobalAdjustments global;
    RegionalAdjustments regional;
    CRenderBridge bridge(global, regional);
    CMaskBrushTool brush(bridge, [] { return nullptr; });
    EXPECT_EQ(brush.current, &brush.paint_brush) << "the eraser is off at start";
    EXPECT_EQ(brush.name, "pair_brush");

    struct Case {
        const char* xml;
        CBrushTool::BRUSHINFO paint, erase;
    };
    const Case cases[] = {
        {"<brush><size>40</size><feather>30</feather><flow>20</flow><opacity>10</opacity><auto_mask>1</auto_mask></brush>"
         "<eraser><size>45</size><feather>35</feather><flow>25</flow><auto_mask>0</auto_mask></eraser>",
         {40, 30, 20, 10, 1, 0}, {45, 35, 25, 100, 0, 1}},
        // Out of range: each value clamped to its range, never a giant stamp.
        {"<brush><size>9999</size><feather>-5</feather><flow>0</flow><opacity>0</opacity></brush>"
         "<eraser><size>0</size><feather>500000</feather><flow>1000</flow></eraser>",
         {100, 0, 1, 1, 0, 0}, {1, 100, 100, 100, 0, 1}},
        // Not numbers: the defaults.
        {"<brush><size>nan</size><feather>inf</feather></brush><eraser><size>1e309</size></eraser>",
         {20, 100, 100, 100, 0, 0}, {20, 100, 100, 100, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        TiXmlDocument doc;
        doc.Parse((std::string("<tool_options><mask_brush>") + c.xml + "</mask_brush></tool_options>").c_str());
        ASSERT_FALSE(doc.Error());
        ToolOptions options;
        ReadToolOptions(doc.RootElement(), options);
        brush.current = &brush.eraser;
        brush.ApplyOptions(options);
        EXPECT_EQ(brush.current, &brush.paint_brush);
        for (const auto& [got, want] : {std::pair{&brush.paint_brush, &c.paint}, std::pair{&brush.eraser, &c.erase}}) {
            EXPECT_EQ(got->size, want->size);
            EXPECT_EQ(got->feather, want->feather);
            EXPECT_EQ(got->flow, want->flow);
            EXPECT_EQ(got->opacity, want->opacity);
            EXPECT_EQ(got->auto_mask, want->auto_mask);
            EXPECT_EQ(got->erase, want->erase);
        }
        // What the user changes on the brush is what the record keeps.
        brush.paint_brush.size = 77;
        brush.eraser.flow = 66;
        ToolOptions stored;
        brush.StoreOptions(stored);
        EXPECT_EQ(stored.maskBrush.size, 77);
        EXPECT_EQ(stored.maskEraser.flow, 66);
        EXPECT_EQ(stored.maskBrush.opacity, c.paint.opacity);
        EXPECT_EQ(stored.maskEraser.size, c.erase.size);
        EXPECT_EQ(stored.maskBrush.autoMask, c.paint.auto_mask != 0);
    }
}

// A regional slider dragged while the photo renders on another thread, as an image
// window's render thread does: the panel writes the working mask's values on the UI
// thread while the render reads them (CI runs this under the thread sanitizer), and the
// frame after the drag shows the value it ended on.
class RegionalSliderDuringRender : public DocumentTest {
protected:
    static void SetUpTestSuite() {
        DocumentTest::SetUpTestSuite();
        LoadHistoryOperationLabels();
    }
};

TEST_F(RegionalSliderDuringRender, TheRenderReadsTheValuesTheDragWrites) {
    constexpr int kW = 64, kH = 48;
    ASSERT_TRUE(doc->OpenImageFile(Wide(WritePhoto("field.png", kW, kH, "PNG"))));
    ASSERT_TRUE(doc->EnsureDevelopSource());  // as the window does at 1:1
    doc->SwitchEditStep(1);
    auto region = std::make_shared<CSelectedRegion>();
    ASSERT_TRUE(region->Create(0, 0, kW / 2, kH));
    for (int y = 0; y < kH; ++y)
        std::fill_n(reinterpret_cast<uint16_t*>(region->mask.GetPixelPtr(0, y)), kW / 2, uint16_t(65535));
    ASSERT_TRUE(doc->UpdateRegionMask(HISTORY_MASK_MODIFY, region, L"x"));
    doc->bridge.SetMaskOverlay(0);  // the effect shows, not the overlay
    DocumentHost host;
    host.doc = doc.get();
    host.step = 1;
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, nullptr, nullptr, WS_POPUP | WS_VISIBLE, {0, 0, 400, 1200}, nullptr, 0));
    CRightPanel_Regional regional(&host);
    ASSERT_TRUE(regional.Create(&top, 2));
    LVCTRL::CSlider& exposure = regional.mask_panel.mask.rows[CMaskSubPanel::kExposureRow].slider;
    const auto pixel = [&](CImageDataInfo& target) {
        doc->bridge.RenderEditorImage(&target, doc->develop_source.get(), 1.0, 0, 0, nullptr);
        return Green(target, 8, 24);
    };
    const CImageDataInfo& photo = *doc->develop_source;
    std::atomic<bool> dragging{true};
    std::atomic<int> renders{0};
    std::thread render([&] {
        CImageDataInfo target(photo.width, photo.height, photo.channels, photo.bytes_per_channel, IMAGE_STORAGE_BUFFER);
        while (dragging || renders == 0) {
            pixel(target);
            ++renders;
        }
    });
    for (int gesture = 0; gesture < 4; ++gesture) Drag(exposure, {20, -40, 60, 30 + gesture * 20});
    dragging = false;
    render.join();
    EXPECT_GT(renders.load(), 0);
    EXPECT_FLOAT_EQ(doc->working_mask.exposure, 0.9f);
    CImageDataInfo target(photo.width, photo.height, photo.channels, photo.bytes_per_channel, IMAGE_STORAGE_BUFFER);
    const int brightened = pixel(target);
    {
        life_lock hold(&doc->working_mask);
        doc->working_mask.exposure = 0.0f;
    }
    EXPECT_GT(brightened, pixel(target));
    regional.DestroyWindow();
    top.DestroyWindow();
}

}  // namespace
}  // namespace LVCTRL::testing_support
