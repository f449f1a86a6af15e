// The global step's tools on a real document: switched on over the photo, and off
// again, each ends in its image operation and one history row only when it holds a
// change that was not cancelled; one tool at a time; the tools' settings to and from
// the settings record; and what the red-eye, blemish and lens tools show in previews.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "app/document/image_jobs.h"
#include "app/tests/tool_set_fixture.h"
#include "app/toolset/tool_set_tools.h"
#include "imageprocess/rotate.h"
#include "imageview/tools/tools_panel.h"

namespace LVCTRL::testing_support {
namespace {

constexpr UINT kCrop = 215, kStraighten = 216, kLens = 217, kRedeye = 218, kBlemish = 219, kClone = 220,
               kLiquify = 221;

class ToolSetTest : public ToolSetFixture<CEditorToolSet>, public IToolSetHost {
protected:
    std::vector<int> views;  // ForceSingleView calls
    int state_changes = 0, marks = 0;

    CImageWnd* MainImageWnd() override { return ShownWnd(); }
    void RunImageOperation(IMAGE_OPERATION_REQUEST& request) override { doc->ApplyImageOperation(request); }
    void ForceSingleView(int on) override { views.push_back(on); }
    void ToolStateChanged() override { ++state_changes; }
    void MarkModified() override { ++marks; }

    void SetUp() override {
        SetUpToolSet(640, 480, *this);
    }
    // Opens a width x height photo and shows it in the window.
    void OpenPhoto(int width, int height) {
        ASSERT_TRUE(doc->OpenImageFile(Wide(WritePhoto("p.png", width, height, "PNG"))));
        ASSERT_TRUE(doc->EnsureDevelopSource());  // as the window does at 1:1
        Show();
    }
    // The window follows the document's images, as the display area does: the edited
    // image is the window's source.
    void Show() { ToolSetFixture::Show(doc->history.current_state.working_image.get()); }
    // A clone or heal stroke as the tool ends it: `from` is the picked source, the
    // stroke painted a w x h block at `to` with full weight.
    static void CloneStroke(IMGWND_TOOL::CCloneTool& clone, POINT from, POINT to, int w, int h) {
        clone.source = from;
        clone.anchor = to;
        CSelectedRegion& canvas = clone.GetCanvasData()->canvas;
        for (int y = to.y; y < to.y + h; ++y)
            for (int x = to.x; x < to.x + w; ++x) *reinterpret_cast<uint16_t*>(canvas.mask.GetPixelPtr(x, y)) = 65535;
        clone.GetCanvasData()->painted = 1;
        clone.noticeCallback(&clone, IMGWND_TOOL::BRUSH_NOTICE_STROKE_END, 0);
        clone.OnStrokeEnd();
    }
    // A forward-warp drag across the photo's middle, as the tool's worker applies it.
    static void LiquifyStroke(IMGWND_TOOL::CLiquifyTool& liquify) {
        liquify.BuildKernel();
        liquify.ApplyStrokePoints({{200, 200}, {230, 200}, {260, 200}, {290, 200}});
        liquify.RenderChanges();
    }
    CEditorToolSet::Tools& T() { return set->GetTools(); }
    const CImageDataInfo& Edited() const { return *doc->history.current_state.working_image; }
};

// Each tool switched on, given a change (or none, or a cancel), and switched off.
TEST_F(ToolSetTest, SwitchingOffAppliesAChangeOnceAndNothingElse) {
    OpenPhoto(600, 400);
    struct Case {
        const char* name;
        UINT command;
        std::function<void(CEditorToolSet::Tools&)> work;  // while the tool is on
        bool step;                                          // a history row is added
    };
    const auto cancel_by_escape = [](IImageWndTool& tool) { tool.OnKeyDown(VK_ESCAPE, 1, 0); };
    const Case cases[] = {
        {"crop untouched", kCrop, [](auto&) {}, false},
        {"crop 16:9", kCrop, [](auto& t) { t.crop.SelectRatio({16, 9}); }, true},
        {"crop 16:9 then Escape", kCrop, [&](auto& t) { t.crop.SelectRatio({16, 9}), cancel_by_escape(t.crop); }, false},
        {"straighten untouched", kStraighten, [](auto&) {}, false},
        {"straighten 5 degrees", kStraighten, [](auto& t) { t.straighten.SetAngle(5, 1); }, true},
        {"straighten cancelled", kStraighten, [](auto& t) { t.straighten.SetAngle(5, 1), t.straighten.cancelled = 1; },
         false},
        {"lens untouched", kLens, [](auto&) {}, false},
        {"lens vignetting", kLens, [](auto& t) { t.lens.vignetting_amount = 0.5f; }, true},
        {"red eye without eyes", kRedeye, [](auto&) {}, false},
        {"red eye with an eye", kRedeye, [](auto& t) { t.redeye.eyes.push_back({280, 180, 40, 40, 50, 100}); }, true},
        {"red eye with an eye then Escape", kRedeye,
         [&](auto& t) { t.redeye.eyes.push_back({280, 180, 40, 40, 50, 100}), cancel_by_escape(t.redeye); }, false},
        {"blemish without spots", kBlemish, [](auto&) {}, false},
        {"blemish with a spot", kBlemish, [](auto& t) { t.blemish.spots.push_back({300, 200, 100, 100, 12, 1.0}); },
         true},
        {"clone without a stroke", kClone, [](auto&) {}, false},
        {"clone stroke", kClone, [](auto& t) { CloneStroke(t.clone, {100, 100}, {400, 250}, 40, 30); }, true},
        {"heal stroke", kClone,
         [](auto& t) {
             t.clone.mode = IMGWND_TOOL::CLONE_MODE_HEAL;
             CloneStroke(t.clone, {100, 100}, {400, 250}, 40, 30);
             t.clone.mode = IMGWND_TOOL::CLONE_MODE_CLONE;
         },
         true},
        {"clone stroke without a source", kClone,
         [](auto& t) { CloneStroke(t.clone, {-1, -1}, {400, 250}, 40, 30); }, false},
        {"liquify untouched", kLiquify, [](auto&) {}, false},
        {"liquify stroke", kLiquify, [](auto& t) { LiquifyStroke(t.liquify); }, true},
        {"liquify stroke then Cancel", kLiquify,
         [](auto& t) { LiquifyStroke(t.liquify), t.liquify.cancelled = 1; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t index = doc->history.GetCurrentIndex();
        const std::string pixels = PixelHash(Edited());
        ASSERT_TRUE(set->Toggle(c.command));
        ASSERT_TRUE(set->IsOn(c.command));
        ASSERT_EQ(wnd.GetTools().size(), 1u);
        c.work(T());
        ASSERT_TRUE(set->Toggle(c.command));
        EXPECT_FALSE(set->IsOn(c.command));
        EXPECT_TRUE(wnd.GetTools().empty());
        EXPECT_EQ(doc->history.GetCurrentIndex(), index + (c.step ? 1 : 0));
        EXPECT_EQ(PixelHash(Edited()) != pixels, c.step);
        if (c.step) {
            EXPECT_EQ(doc->history.GetRecord(index + 1)->operation, int(c.command) - 215 + 6);
            doc->StepHistory(-1);  // the next case starts from the opened photo
            Show();
            EXPECT_EQ(PixelHash(Edited()), pixels) << "undo gives the pixels back";
        }
    }
    EXPECT_FALSE(set->Toggle(222)) << "not a tool of this step";
}

// The mean of every channel over a block, as a fraction of full scale.
double BlockMean(const CImageDataInfo& image, int left, int top, int w, int h) {
    double sum = 0;
    const double full = image.bytes_per_channel == 2 ? 65535.0 : 255.0;
    for (int y = top; y < top + h; ++y)
        for (int x = left; x < left + w; ++x)
            for (int c = 0; c < image.channels; ++c) {
                const uint8_t* p = image.GetPixelPtr(x, y) + c * image.bytes_per_channel;
                sum += image.bytes_per_channel == 2 ? *reinterpret_cast<const uint16_t*>(p) : *p;
            }
    return sum / (full * w * h * image.channels);
}

// A clone stroke copies the source block exactly and nothing else; a heal stroke keeps
// the target's brightness; each is its own history row named after the tool.
TEST_F(ToolSetTest, CloneCopiesAndHealBlends) {
    OpenPhoto(600, 400);
    const std::shared_ptr<CImageDataInfo> opened = doc->history.current_state.working_image;
    const size_t pixel = size_t(opened->channels) * opened->bytes_per_channel;
    ASSERT_TRUE(set->Toggle(kClone));
    CloneStroke(T().clone, {20, 20}, {540, 340}, 40, 30);
    ASSERT_EQ(doc->history.GetCount(), 2);
    EXPECT_EQ(doc->history.GetRecord(1)->operation, IMGOP_CLONE_HEAL);
    int differing = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            differing += std::memcmp(Edited().GetPixelPtr(540 + x, 340 + y), opened->GetPixelPtr(20 + x, 20 + y), pixel) != 0;
    EXPECT_EQ(differing, 0);
    for (const POINT p : {POINT{539, 340}, POINT{580, 340}, POINT{540, 339}, POINT{540, 370}, POINT{20, 20}})
        EXPECT_EQ(std::memcmp(Edited().GetPixelPtr(p.x, p.y), opened->GetPixelPtr(p.x, p.y), pixel), 0) << p.x << "," << p.y;
    EXPECT_FALSE(T().clone.GetCanvasData()->canvas.mask.IsValid(true) &&
                 BlockMean(T().clone.GetCanvasData()->canvas.mask, 540, 340, 40, 30) > 0)
        << "the canvas is emptied for the next stroke";

    doc->StepHistory(-1);
    Show();
    T().clone.mode = IMGWND_TOOL::CLONE_MODE_HEAL;
    CloneStroke(T().clone, {20, 20}, {540, 340}, 40, 30);
    ASSERT_EQ(doc->history.GetCount(), 2);
    const double target = BlockMean(*opened, 545, 345, 30, 20), source = BlockMean(*opened, 25, 25, 30, 20);
    const double healed = BlockMean(Edited(), 545, 345, 30, 20);
    ASSERT_GT(target - source, 0.05) << "the fixture's source is darker than the target";
    EXPECT_NEAR(healed, target, (target - source) / 8) << "source " << source;
    EXPECT_NE(PixelHash(Edited()), PixelHash(*opened));
    set->Toggle(kClone);
    EXPECT_EQ(doc->history.GetCount(), 2) << "switching off adds nothing";
}

// While liquify is on it owns its stroke states; a finished stroke with changes marks
// the document and refreshes the buttons; its settings go to the record and back.
TEST_F(ToolSetTest, LiquifyReportsItsStrokesAndStates) {
    OpenPhoto(600, 400);
    EXPECT_EQ(set->LiquifyStates(), 0u);
    ASSERT_TRUE(set->Toggle(kLiquify));
    EXPECT_EQ(state_changes, 1);
    EXPECT_EQ(set->LiquifyStates(), 1u) << "the starting state";
    EXPECT_FALSE(set->StepLiquify()) << "one state: Undo is the history's";
    EXPECT_FALSE(set->LiquifyHasChanges());
    T().liquify.noticeCallback(&T().liquify, IMGWND_TOOL::LIQUIFY_NOTICE_ENDED, 0);
    EXPECT_EQ(marks, 0) << "a stroke that changed nothing marks nothing";
    LiquifyStroke(T().liquify);
    T().liquify.noticeCallback(&T().liquify, IMGWND_TOOL::LIQUIFY_NOTICE_ENDED, 0);
    EXPECT_EQ(marks, 1);
    EXPECT_TRUE(set->LiquifyHasChanges());
    set->DropLiquifyChanges();
    EXPECT_FALSE(set->LiquifyHasChanges());
    set->Toggle(kLiquify);
    EXPECT_EQ(doc->history.GetCount(), 1) << "dropped changes apply nothing";
    EXPECT_EQ(set->LiquifyStates(), 0u);
}

// The crop takes exactly the rectangle the tool shows; straighten gives the rotation's
// size, with the angle as the history text; the before image follows the geometry.
TEST_F(ToolSetTest, GeometryToolsGiveTheSizesTheyShow) {
    OpenPhoto(600, 400);
    set->Toggle(kCrop);
    T().crop.SelectRatio({16, 9});
    const RECT shown = T().crop.crop_rect;
    set->Toggle(kCrop);
    EXPECT_EQ(Edited().width, shown.right - shown.left);
    EXPECT_EQ(Edited().height, shown.bottom - shown.top);
    EXPECT_EQ(Edited().width, 600);
    EXPECT_NEAR(Edited().height, 600 * 9 / 16.0, 1.0);
    EXPECT_EQ(doc->history.current_state.before_image->width, 600);
    EXPECT_EQ(doc->develop_source->width, 600) << "the display follows";

    doc->StepHistory(-1);
    Show();
    set->Toggle(kStraighten);
    T().straighten.SetAngle(-2.25, 1);
    set->Toggle(kStraighten);
    int w = 0, h = 0;
    ImageProcess::GetRotatedImageSize(600, 400, w, h, -2.25, true);
    EXPECT_EQ(Edited().width, w);
    EXPECT_EQ(Edited().height, h);
    EXPECT_EQ(doc->history.GetRecord(doc->history.GetCurrentIndex())->description, L"-2.25");
}

// The retouching tools change the edited image only: the before image stays the opened one.
TEST_F(ToolSetTest, RetouchingKeepsTheBeforeImage) {
    OpenPhoto(300, 200);
    const std::string opened = PixelHash(Edited());
    set->Toggle(kBlemish);
    T().blemish.spots.push_back({150, 100, 60, 60, 10, 1.0});
    set->Toggle(kBlemish);
    EXPECT_NE(PixelHash(Edited()), opened);
    EXPECT_EQ(PixelHash(*doc->history.current_state.before_image), opened);
}

TEST_F(ToolSetTest, OneToolAtATimeAndTheSingleViewWhileAGeometryToolIsOn) {
    OpenPhoto(300, 200);
    set->Toggle(kCrop);
    set->Toggle(kBlemish);
    EXPECT_FALSE(set->IsOn(kCrop));
    EXPECT_EQ(set->ActiveCommand(), kBlemish);
    ASSERT_EQ(wnd.GetTools().size(), 1u);
    EXPECT_EQ(wnd.GetTools()[0], &T().blemish);
    EXPECT_EQ(views, (std::vector<int>{1, 0}));
    set->Toggle(kBlemish);
    EXPECT_EQ(set->ActiveCommand(), 0u);
    EXPECT_EQ(doc->history.GetCount(), 1);
}

// What the settings record holds reaches the tools, and comes back unchanged.
TEST_F(ToolSetTest, OptionsGoToTheToolsAndBack) {
    ToolOptions options;
    options.customRatios = {{4.5f, 7}, {2, 3.5f}};
    options.cropRatioMode = 2;
    options.ratio = {16, 9};
    options.straightenAutoCrop = false;
    options.redeyeDarken = 40;
    options.blemishSize = 77;
    options.blemishOpacity = 30;
    options.lensConstrainScale = true;
    options.cloneAligned = false;
    options.cloneHeal = true;
    options.clone = {44, 12, 100, 66, false};
    options.liquifyMode = 4;
    options.liquify[2] = {9, 8, 7, 6};
    set->ApplyOptions(options);
    EXPECT_EQ(T().crop.user_ratios.size(), 2u);
    EXPECT_EQ(T().crop.ratio_mode, IMGWND_TOOL::CROP_RATIO_LIST);
    EXPECT_EQ(T().straighten.auto_crop, 0);
    EXPECT_EQ(T().blemish.size, 77);
    EXPECT_TRUE(T().lens.GetParams().constrain_scale);

    ToolOptions back;
    set->StoreOptions(back);
    ASSERT_EQ(back.customRatios.size(), 2u);
    EXPECT_EQ(back.customRatios[0].a, 4.5f);
    EXPECT_EQ(back.customRatios[1].b, 3.5f);
    EXPECT_EQ(back.cropRatioMode, 2);
    EXPECT_EQ(back.ratio.a, 16);
    EXPECT_EQ(back.ratio.b, 9);
    EXPECT_FALSE(back.straightenAutoCrop);
    EXPECT_EQ(back.redeyeDarken, 40);
    EXPECT_EQ(back.blemishSize, 77);
    EXPECT_EQ(back.blemishOpacity, 30);
    EXPECT_TRUE(back.lensConstrainScale);
    EXPECT_FALSE(back.cloneAligned);
    EXPECT_TRUE(back.cloneHeal);
    EXPECT_EQ(back.clone.size, 44);
    EXPECT_EQ(back.clone.feather, 12);
    EXPECT_EQ(back.clone.opacity, 66);
    EXPECT_EQ(back.liquifyMode, 4);
    EXPECT_EQ(back.liquify[2].size, 9);
    EXPECT_EQ(back.liquify[2].density, 8);
    EXPECT_EQ(back.liquify[2].pressure, 7);
    EXPECT_EQ(back.liquify[2].rate, 6);
    EXPECT_EQ(T().clone.mode, IMGWND_TOOL::CLONE_MODE_HEAL);
    EXPECT_EQ(T().liquify.settings[2].density, 8);

    // A chosen user ratio is stored as the user entry; free and original by name.
    options.ratio = {2, 3.5f};
    set->ApplyOptions(options);
    set->StoreOptions(back);
    EXPECT_EQ(back.ratio.a, 2);
    for (int mode : {0, 1}) {
        options.cropRatioMode = mode;
        set->ApplyOptions(options);
        set->StoreOptions(back);
        EXPECT_EQ(back.cropRatioMode, mode);
    }
}

// The previews show the marks of the tool that is on, and none once it is off.
TEST_F(ToolSetTest, PreviewsShowTheToolThatIsOn) {
    OpenPhoto(300, 200);
    const CRenderBridge::TOOL_PREVIEW stages = set->PreviewStages();
    const CImageDataInfo& source = *doc->develop_source;
    const auto tile_hash = [&] {
        CImageDataInfo tile;
        tile.CopyFrom(source);
        stages.finish(tile, 1.0, 0, 0);
        return PixelHash(tile);
    };
    const std::string plain = PixelHash(source);

    set->Toggle(kBlemish);
    EXPECT_EQ(stages.source(source, 1.0), nullptr) << "no spot yet";
    T().blemish.spots.push_back({150, 100, 60, 60, 10, 1.0});
    const auto healed = stages.source(source, 1.0);
    ASSERT_NE(healed, nullptr);
    EXPECT_NE(PixelHash(*healed), plain);
    T().blemish.cancelled = 1;
    set->Toggle(kBlemish);
    EXPECT_EQ(stages.source(source, 1.0), nullptr);

    set->Toggle(kRedeye);
    T().redeye.eyes.push_back({130, 80, 40, 40, 50, 100});
    EXPECT_NE(tile_hash(), plain);
    T().redeye.cancelled = 1;
    set->Toggle(kRedeye);
    EXPECT_EQ(tile_hash(), plain) << "a cancelled red-eye tool leaves no marks";

    set->Toggle(kLens);
    EXPECT_EQ(stages.source(source, 1.0), nullptr) << "no vignetting";
    T().lens.vignetting_amount = -0.5f;
    EXPECT_NE(stages.source(source, 1.0), nullptr);
    T().lens.cancelled = 1;
    set->Toggle(kLens);
}

// The blemish panel's size slider dragged while the live preview renders the spots on its
// own thread, as the editor's render function does: the render thread reads the spots
// the UI thread copied after each input, never the list the tool is editing (a data
// race under ThreadSanitizer), and once the drag ends render threads see the last size.
TEST_F(ToolSetTest, SpotsEditedWhileThePreviewRenders) {
    struct Panel : EditedPanel<CBlemishPanel> {
        using EditedPanel::OnHScroll;
    };
    OpenPhoto(600, 400);
    doc->bridge.SetToolPreview(set->PreviewStages());
    std::atomic<int> renders{0};
    wnd.render_callback = [&](CImageWnd*, CImageDataInfo* destination, CImageDataInfo* source, double scale, int x,
                              int y, CImageDataInfo* full) {
        doc->bridge.RenderEditorImage(destination, source, scale, x, y, full);
        ++renders;
    };
    ASSERT_TRUE(set->Toggle(kBlemish));
    double cx = 0, cy = 0;
    wnd.ImageToClient(300, 200, &cx, &cy);
    T().blemish.OnClick(0, CPoint(int(cx), int(cy)));
    ASSERT_EQ(T().blemish.spots.size(), 1u);
    const int after_click = renders;
    EXPECT_GE(after_click, 1);

    auto& panel = static_cast<Panel&>(static_cast<EditedPanel<CBlemishPanel>&>(T().blemish_panel));
    CSlider& slider = panel.size_slider;
    for (int pos = 5; pos <= 95; pos += 2) {
        slider.position = pos;
        panel.OnHScroll(TB_THUMBTRACK, UINT(pos), &slider);
    }
    const double last_radius = T().blemish.spots[0].radius;
    panel.OnHScroll(TB_ENDTRACK, 0, &slider);
    EXPECT_GT(renders, after_click);
    EXPECT_FALSE(wnd.in_preview);

    // A render thread now sees the spot at its final size.
    const CRenderBridge::TOOL_PREVIEW stages = set->PreviewStages();
    const CImageDataInfo& source = *doc->develop_source;
    std::shared_ptr<const CImageDataInfo> seen;
    std::thread([&] { seen = stages.source(source, 1.0); }).join();
    ASSERT_NE(seen, nullptr);
    CImageDataInfo direct;
    direct.CopyFrom(source);
    ASSERT_TRUE(ImageProcess::ApplyBlemishList(direct, source, 0, 0, T().blemish.spots.data(), 1, nullptr, nullptr));
    EXPECT_EQ(T().blemish.spots[0].radius, last_radius);
    EXPECT_EQ(PixelHash(*seen), PixelHash(direct));
    T().blemish.cancelled = 1;
    set->Toggle(kBlemish);
}

TEST_F(ToolSetTest, EachOptionPanelHasItsHelpSection) {
    EXPECT_STREQ(set->HelpSection(&T().crop_panel), L"global_crop");
    EXPECT_STREQ(set->HelpSection(&T().lens_panel), L"global_lenscorrect");
    EXPECT_STREQ(set->HelpSection(&T().blemish_panel), L"global_blemish");
    EXPECT_STREQ(set->HelpSection(&T().clone_panel), L"global_clone");
    EXPECT_STREQ(set->HelpSection(&T().liquify_panel), L"global_liquify");
    EXPECT_EQ(set->HelpSection(nullptr), nullptr);
}

}  // namespace
}  // namespace LVCTRL::testing_support
