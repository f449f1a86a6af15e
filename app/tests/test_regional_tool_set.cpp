// The regional step's mask tools on a real document and worker: commands 222-225 switch
// one tool at a time onto the main image window; a gradient, a lasso outline and a
// quick-selection stroke made with the tools' own mouse handlers each become the current
// mask's region with one history row; the tools' settings to and from the record,
// clamped; and the quick selection the worker makes from a stroke.
#include <gtest/gtest.h>

#include <functional>

#include "app/toolset/regional_tool_set.h"
#include "app/settings/settings_record.h"
#include "app/tests/tool_set_fixture.h"
#include "develop/select_by_color.h"
#include "editor/history_operations.h"
#include "imageview/tools/gradient_tool.h"
#include "imageview/tools/lasso_tool.h"
#include "imageview/tools/pair_brush_tool.h"
#include "imageview/tools/quick_select_tool.h"

namespace LVCTRL::testing_support {
namespace {

constexpr UINT kGradient = 222, kBrush = 223, kLasso = 224, kQuick = 225;

// Passes every tool notice on to the tool's callback, as an option panel does with the
// notices it does not answer itself.
class NoticeOwner : public CWnd {
protected:
    LRESULT WindowProc(UINT m, WPARAM wp, LPARAM lp) override {
        return m == WM_LV_TOOL_NOTICE ? 1 : CWnd::WindowProc(m, wp, lp);
    }
};

class RegionalTools : public ToolSetFixture<CRegionalToolSet, NoticeOwner>, public IRegionalToolHost {
protected:
    IMGWND_TOOL::CPairBrushTool brush;
    IMGWND_TOOL::CPairBrushTool* brush_given = nullptr;  // what MaskBrushTool returns

    CImageWnd* MainImageWnd() override { return ShownWnd(); }
    CRightPanel_Regional* RegionalPage() override { return nullptr; }
    IMGWND_TOOL::CPairBrushTool* MaskBrushTool() override { return brush_given; }
    bool OnGradientCreated(const GRADIENT_MASK_REQUEST& g) override { return doc->OnGradientCreated(g); }
    bool OnLassoCreated(const LASSO_RESULT& l) override { return doc->OnLassoCreated(l); }
    bool OnQuickSelectCreated(int mode, QUICKSELECT_MASK_REQUEST r) override {
        return doc->OnQuickSelectCreated(mode, r);
    }

    static void SetUpTestSuite() {
        DocumentTest::SetUpTestSuite();
        LoadHistoryOperationLabels();
    }
    void SetUp() override {
        SetUpToolSet(400, 300, *this);
        ASSERT_NE(set, nullptr);
        for (IImageWndTool* tool : std::initializer_list<IImageWndTool*>{&set->Gradient(), &set->Lasso(), &set->QuickSelect()})
            tool->ownerWnd = &top;
    }
    // A photo of width x height in the regional step, shown 1:1 from the window's corner.
    void OpenPhoto(int width, int height) {
        ASSERT_TRUE(doc->OpenImageFile(Wide(WritePhoto("p.png", width, height, "PNG"))));
        ASSERT_TRUE(doc->EnsureDevelopSource());  // as the window does at 1:1
        doc->SwitchEditStep(1);
        Show(doc->develop_source.get());
    }
    bool Attached(IImageWndTool* tool) const {
        return std::find(wnd.tools.begin(), wnd.tools.end(), tool) != wnd.tools.end();
    }
    const CSelectedRegion* Region() {
        const EDIT_STATE& s = doc->history.current_state;
        const MASK_ITEM* m = s.FindMask(s.current_mask);
        return m && m->region && m->region->IsValid() ? m->region.get() : nullptr;
    }
    // The current mask's weight at an image pixel.
    int Weight(int x, int y) {
        const CSelectedRegion* r = Region();
        if (!r || x < r->x || y < r->y || x >= r->x + r->mask.width || y >= r->y + r->mask.height) return 0;
        return reinterpret_cast<const uint16_t*>(r->mask.GetPixelPtr(x - r->x, y - r->y))[0];
    }
    CPoint Client(double x, double y) {
        double cx = 0, cy = 0;
        wnd.ImageToClient(x, y, &cx, &cy);
        return CPoint(int(std::lround(cx)), int(std::lround(cy)));
    }
};

// Each command in turn, with the tools on afterwards and whether the command did anything.
TEST_F(RegionalTools, OneMaskToolAtATime) {
    OpenPhoto(200, 150);
    struct Step {
        const char* what;
        UINT command;
        IMGWND_TOOL::CPairBrushTool* brush;  // the application's brush at that moment
        bool handled;
        std::vector<UINT> on;
    };
    const Step steps[] = {
        {"gradient on", kGradient, nullptr, true, {kGradient}},
        {"gradient off", kGradient, nullptr, true, {}},
        {"lasso on", kLasso, nullptr, true, {kLasso}},
        {"quick selection takes over", kQuick, nullptr, true, {kQuick}},
        {"no brush yet: nothing", kBrush, nullptr, false, {kQuick}},
        {"the brush takes over", kBrush, &brush, true, {kBrush}},
        {"gradient takes over", kGradient, &brush, true, {kGradient}},
        {"lasso takes over", kLasso, &brush, true, {kLasso}},
        {"lasso off", kLasso, &brush, true, {}},
        {"a global command is not one of these", 219, &brush, false, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        brush_given = s.brush;
        EXPECT_EQ(set->Toggle(s.command), s.handled);
        std::vector<UINT> on;
        for (UINT c : {kGradient, kBrush, kLasso, kQuick})
            if (set->IsOn(c)) on.push_back(c);
        EXPECT_EQ(on, s.on);
        EXPECT_EQ(set->ActiveCommand(), s.on.empty() ? 0u : s.on.front());
        const std::pair<UINT, IImageWndTool*> tools[] = {
            {kGradient, &set->Gradient()}, {kBrush, &brush}, {kLasso, &set->Lasso()}, {kQuick, &set->QuickSelect()}};
        for (const auto& [command, tool] : tools)
            EXPECT_EQ(Attached(tool), set->IsOn(command)) << command;
    }
}

// Drawn with the tools' own mouse handlers, as the window hands them a user's clicks.
TEST_F(RegionalTools, EachRegionToolMakesTheCurrentMasksRegionInOneStep) {
    OpenPhoto(200, 150);
    struct Case {
        const char* what;
        UINT command;
        std::function<void()> draw;
        POINT inside, outside;  // image pixels
    };
    const Case cases[] = {
        {"gradient left to right", kGradient,
         [&] {
             IMGWND_TOOL::CGradientTool& g = set->Gradient();
             g.OnLButtonDown(0, Client(20, 75));
             g.OnMouseMove(0, Client(100, 75));
             g.OnLButtonDown(0, Client(100, 75));
         },
         {10, 75}, {150, 75}},
        {"lasso square", kLasso,
         [&] {
             IMGWND_TOOL::CLassoTool& l = set->Lasso();
             for (POINT p : {POINT{120, 20}, POINT{180, 20}, POINT{180, 80}, POINT{120, 80}}) {
                 l.OnLButtonDown(0, Client(p.x, p.y));
                 l.OnLButtonUp(0, Client(p.x, p.y));
             }
             l.ClosePolygon();
         },
         {150, 50}, {20, 140}},
    };
    int rows = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(set->Toggle(c.command));
        c.draw();
        EXPECT_EQ(doc->history.GetCount(), ++rows);
        ASSERT_NE(Region(), nullptr);
        EXPECT_GT(Weight(c.inside.x, c.inside.y), 60000);
        if (c.command == kGradient) {
            EXPECT_EQ(set->Gradient().state, 0u) << "the gradient starts over";
        }
        ASSERT_TRUE(set->Toggle(c.command));
        // The next case starts from an empty mask.
        ASSERT_TRUE(doc->UpdateRegionMask(HISTORY_MASK_NEW, nullptr, {}));
        ++rows;
        EXPECT_EQ(Weight(c.outside.x, c.outside.y), 0);
    }
}

// The worker's quick selection from a painted stroke over a photo of two colours: red
// patches at the left and right edges (x < 40, x >= 160) on a blue field.
TEST_F(RegionalTools, AQuickSelectionTakesTheColoursUnderTheStroke) {
    OpenPhoto(200, 150);
    CImageDataInfo& photo = *doc->develop_source;
    ASSERT_GE(photo.channels, 3);
    for (int y = 0; y < photo.height; ++y)
        for (int x = 0; x < photo.width; ++x) {
            const bool red = x < 40 || x >= 160;
            uint8_t* p = photo.GetPixelPtr(x, y);
            const int bgr[3] = {red ? 2000 : 40000, 3000, red ? 40000 : 2000};  // blue first
            for (int c = 0; c < 3; ++c) {
                const int v = photo.bytes_per_channel == 2 ? bgr[c] : bgr[c] >> 8;
                if (photo.bytes_per_channel == 2) reinterpret_cast<uint16_t*>(p)[c] = uint16_t(v);
                else p[c] = uint8_t(v);
            }
        }
    CSelectedRegion stroke;  // a dab in the left patch
    ASSERT_TRUE(stroke.Create(10, 60, 10, 10));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) reinterpret_cast<uint16_t*>(stroke.mask.GetPixelPtr(x, y))[0] = 65535;
    struct Case {
        const char* what;
        int mode, opacity, contiguous;
        bool start_with_all;  // the mask covers the whole photo first
        bool recorded;
        int left, right, middle;  // weights afterwards at (20, 20), (180, 20), (100, 20)
    };
    const Case cases[] = {
        {"add, connected only", 0, 100, 1, false, true, 65535, 0, 0},
        {"add, every such colour", 0, 100, 0, false, true, 65535, 65535, 0},
        {"half strength", 0, 50, 1, false, true, 32767, 0, 0},
        {"subtract from no region", 1, 100, 1, false, false, 0, 0, 0},
        {"subtract from the whole", 1, 100, 0, true, true, 0, 0, 65535},
        {"intersect with the whole", 2, 100, 1, true, true, 65535, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(doc->UpdateRegionMask(HISTORY_MASK_NEW, nullptr, {}));
        if (c.start_with_all) {
            auto all = std::make_shared<CSelectedRegion>();
            ASSERT_TRUE(all->Create(0, 0, 200, 150));
            for (int y = 0; y < 150; ++y)
                for (int x = 0; x < 200; ++x) reinterpret_cast<uint16_t*>(all->mask.GetPixelPtr(x, y))[0] = 65535;
            ASSERT_TRUE(doc->UpdateRegionMask(HISTORY_MASK_MODIFY, all, L"all"));
        }
        const int64_t rows = doc->history.GetCount();
        QUICKSELECT_MASK_REQUEST request;
        request.stroke = &stroke;
        request.opacity = c.opacity;
        request.contiguous = c.contiguous;
        EXPECT_EQ(doc->OnQuickSelectCreated(c.mode, request), c.recorded);
        EXPECT_EQ(doc->history.GetCount(), rows + (c.recorded ? 1 : 0));
        EXPECT_NEAR(Weight(20, 20), c.left, 1);
        EXPECT_NEAR(Weight(180, 20), c.right, 1);
        EXPECT_NEAR(Weight(100, 20), c.middle, 1);
    }
}

// Out-of-range settings are clamped on the way in and come back as the tools hold them.
TEST_F(RegionalTools, SettingsComeInClampedAndGoBack) {
    struct Values {
        bool radial, use_mid;
        int opacity[3];
        bool contiguous;
        int compare, size, tolerance;
    };
    struct Case {
        const char* what;
        Values in, out;
    };
    const Case cases[] = {
        {"defaults", {false, false, {100, 50, 0}, true, 0, 10, 20}, {false, false, {100, 50, 0}, true, 0, 10, 20}},
        {"radial with middle", {true, true, {30, 60, 90}, false, 1, 5, 0}, {true, true, {30, 60, 90}, false, 1, 5, 0}},
        {"out of range", {false, false, {-5, 101, 400}, true, 7, 100, 999}, {false, false, {0, 100, 100}, true, 2, 20, 100}},
        {"below range", {false, true, {0, 0, 0}, true, -3, 0, -1}, {false, true, {0, 0, 0}, true, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRegionalToolSet fresh(*this);
        ToolOptions in;
        in.gradientRadial = c.in.radial;
        in.gradientUseMid = c.in.use_mid;
        std::copy(c.in.opacity, c.in.opacity + 3, in.gradientOpacity);
        in.quickSelectContiguous = c.in.contiguous;
        in.quickSelectCompare = c.in.compare;
        in.quickSelectSize = c.in.size;
        in.quickSelectTolerance = c.in.tolerance;
        fresh.ApplyOptions(in);
        ToolOptions out;
        out.gradientRadial = !c.out.radial, out.gradientUseMid = !c.out.use_mid;  // nothing left from before
        out.quickSelectContiguous = !c.out.contiguous;
        out.quickSelectSize = -1;
        fresh.StoreOptions(out);
        EXPECT_EQ(out.gradientRadial, c.out.radial);
        EXPECT_EQ(out.gradientUseMid, c.out.use_mid);
        EXPECT_EQ(std::vector<int>(out.gradientOpacity, out.gradientOpacity + 3),
                  std::vector<int>(c.out.opacity, c.out.opacity + 3));
        EXPECT_EQ(out.quickSelectContiguous, c.out.contiguous);
        EXPECT_EQ(out.quickSelectCompare, c.out.compare);
        EXPECT_EQ(out.quickSelectSize, c.out.size);
        EXPECT_EQ(out.quickSelectTolerance, c.out.tolerance);
    }
}

}  // namespace
}  // namespace LVCTRL::testing_support
