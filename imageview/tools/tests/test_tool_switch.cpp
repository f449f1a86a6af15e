// The toggle commands with a recording application: which switch-offs run an image
// operation and which do not, one tool at a time, and the single view.
#include "imageview/tests/imgwnd_host.h"
#include "imageview/tools/blemish_tool.h"
#include "imageview/tools/croper.h"
#include "imageview/tools/lens_corrector.h"
#include "imageview/tools/redeye_tool.h"
#include "imageview/tools/straighten_tool.h"
#include "imageview/tools/tool_switch.h"

namespace {

using namespace ivtest;

// Stands in for the application: it writes down each operation and view change that the switch
// asks for and carries none of them out, so the photo stays as it was between runs.
class Recorder : public LVCTRL::IToolSwitchHost {
public:
    LVCTRL::CImageWnd* wnd = nullptr;
    std::vector<int> operations;
    std::vector<int> views;
    LVCTRL::CImageWnd* GetMainImageWnd() override { return wnd; }
    // With no tools strip to update, the switch has to work on the window and the tools alone.
    LVCTRL::CToolsPanel* GetToolsPanel() override { return nullptr; }
    void RunImageOperation(int operation, LVCTRL::IImageWndTool*) override { operations.push_back(operation); }
    void ForceSingleView(int on) override { views.push_back(on); }
};

class Switch : public Host {
protected:
    Recorder app;
    // Takes the address of app, so app has to be declared above it.
    LVCTRL::CGlobalToolSwitch tools{&app};
    LVCTRL::IMGWND_TOOL::CCroper crop;
    LVCTRL::IMGWND_TOOL::CStraightenTool straighten;
    LVCTRL::IMGWND_TOOL::CLensCorrector lens;
    LVCTRL::IMGWND_TOOL::CRedeyeTool redeye;
    LVCTRL::IMGWND_TOOL::CBlemishTool blemish;
    void SetUp() override {
        Open(400, 300);
        ASSERT_EQ(wnd.SetImage(Image(300, 200, 3, 1), Image(300, 200, 3, 1), nullptr, nullptr), 1);
        app.wnd = &wnd;
        // The switch and the window get pointers to tools that this fixture owns; a command is
        // tied to its tool here before any test toggles it.
        tools.SetTool(LVCTRL::ID_LV_TOOL_CROP, &crop);
        tools.SetTool(LVCTRL::ID_LV_TOOL_STRAIGHTEN, &straighten);
        tools.SetTool(LVCTRL::ID_LV_TOOL_LENS, &lens);
        tools.SetTool(LVCTRL::ID_LV_TOOL_REDEYE, &redeye);
        tools.SetTool(LVCTRL::ID_LV_TOOL_BLEMISH, &blemish);
    }
    void TearDown() override {
        // The tools are members of this class and are destroyed before the inherited window, so
        // the window must let go of them first.
        wnd.RemoveAllTools();
        Host::TearDown();
    }
    // Switches the tool on, lets `work` change it, switches it off: the operations run.
    std::vector<int> Run(UINT command, const std::function<void()>& work) {
        // Cleared so that the result holds just this on-and-off cycle. The recorded views are not
        // cleared and add up over several runs.
        app.operations.clear();
        EXPECT_TRUE(tools.Toggle(command));
        EXPECT_TRUE(tools.IsOn(command));
        work();
        EXPECT_TRUE(tools.Toggle(command));
        EXPECT_FALSE(tools.IsOn(command));
        // Switching off must also detach the tool from the window, whether or not an operation
        // ran.
        EXPECT_TRUE(wnd.GetTools().empty());
        return app.operations;
    }
};

TEST_F(Switch, SwitchOffRunsAnOperationOnlyForAChangeThatWasNotCancelled) {
    using V = std::vector<int>;
    // Choosing a ratio is what counts as a change: the run with OnImageSet alone yields no
    // operation, the run with both yields a crop.
    const auto crop_ratio = [&] {
        crop.OnImageSet();
        crop.SetRatioMode(LVCTRL::IMGWND_TOOL::CROP_RATIO_LIST, 0);
    };
    EXPECT_EQ(Run(LVCTRL::ID_LV_TOOL_CROP, [&] { crop.OnImageSet(); }), V{});
    EXPECT_EQ(Run(LVCTRL::ID_LV_TOOL_CROP, crop_ratio), V{LVCTRL::IMGOP_CROP});
    // The same change as in the run before, but with cancelled set before the switch-off, so the
    // operation is dropped.
    EXPECT_EQ(Run(LVCTRL::ID_LV_TOOL_CROP, [&] { crop_ratio(), crop.cancelled = 1; }), V{});
    EXPECT_EQ(Run(LVCTRL::ID_LV_TOOL_STRAIGHTEN, [] {}), V{});
    EXPECT_EQ(Run(LVCTRL::ID_LV_TOOL_STRAIGHTEN, [&] { straighten.SetAngle(5, 1); }), V{LVCTRL::IMGOP_STRAIGHTEN});
    EXPECT_EQ(Run(LVCTRL::ID_LV_TOOL_LENS, [] {}), V{});
    EXPECT_EQ(Run(LVCTRL::ID_LV_TOOL_LENS, [&] { lens.vignetting_amount = 0.2f; }), V{LVCTRL::IMGOP_LENS});
    EXPECT_FALSE(lens.HasCorrection());  // reset as it closes
    EXPECT_EQ(Run(LVCTRL::ID_LV_TOOL_REDEYE, [] {}), V{});
    EXPECT_EQ(Run(LVCTRL::ID_LV_TOOL_REDEYE, [&] { redeye.eyes.push_back({}); }), V{LVCTRL::IMGOP_REDEYE});
    EXPECT_EQ(Run(LVCTRL::ID_LV_TOOL_BLEMISH, [&] { blemish.spots.push_back({}); }), V{LVCTRL::IMGOP_BLEMISH});
    EXPECT_EQ(Run(LVCTRL::ID_LV_TOOL_BLEMISH, [&] { blemish.spots.push_back({}), blemish.cancelled = 1; }), V{});
    // Toggle returns false for 220 and true for the commands switched in Run.
    EXPECT_FALSE(tools.Toggle(220));
}

TEST_F(Switch, OneToolAtATimeAndTheSingleViewWhileAGeometryToolIsOn) {
    tools.Toggle(LVCTRL::ID_LV_TOOL_CROP);
    // Crop is still on here; switching blemish on has to switch crop off by itself, without a
    // second toggle of the crop command.
    tools.Toggle(LVCTRL::ID_LV_TOOL_BLEMISH);
    EXPECT_FALSE(tools.IsOn(LVCTRL::ID_LV_TOOL_CROP));
    EXPECT_EQ(tools.ActiveCommand(), UINT(LVCTRL::ID_LV_TOOL_BLEMISH));
    ASSERT_EQ(wnd.GetTools().size(), 1u);
    EXPECT_EQ(wnd.GetTools()[0], &blemish);
    // Crop asks for the single view as it comes on (1) and gives it up as it goes off (0). Blemish
    // adds no entry, so a third value would mean that it touched the view as well.
    EXPECT_EQ(app.views, (std::vector<int>{1, 0}));
}

}  // namespace
