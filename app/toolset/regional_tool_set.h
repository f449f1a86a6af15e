// The regional step's mask tools: the gradient, the lasso and the quick selection made
// once with the main window, and the mask brush the application owns. Commands 222-225
// switch them one at a time through the same switch as the global step's tools, with
// the button of the regional page's strip pressed and the tool's option panel shown
// under it. The three region tools' notices become the current mask's region.
#pragma once

#include <memory>

#include "app/document/image_jobs.h"
#include "app/document/mask_tool_results.h"
#include "platform/base/win_types.h"

class CRightPanel_Regional;

namespace LVCTRL {

class CImageWnd;
class CSubPanel;
struct ToolOptions;
namespace IMGWND_TOOL {
class CGradientTool;
class CLassoTool;
class CPairBrushTool;
class CQuickSelectTool;
}  // namespace IMGWND_TOOL

// What the mask tools need of the application.
class IRegionalToolHost {
public:
    virtual ~IRegionalToolHost() = default;
    virtual CImageWnd* MainImageWnd() = 0;
    // The regional page of the right panel, whose strip and option panels the tools use.
    virtual CRightPanel_Regional* RegionalPage() = 0;
    // The application's mask brush (null while there is none: 223 then does nothing).
    virtual IMGWND_TOOL::CPairBrushTool* MaskBrushTool() = 0;
    // Each region becomes the current mask's region with one history step; false when
    // nothing was recorded.
    virtual bool OnGradientCreated(const GRADIENT_MASK_REQUEST& gradient) = 0;
    virtual bool OnLassoCreated(const LASSO_RESULT& lasso) = 0;
    virtual bool OnQuickSelectCreated(int mode, QUICKSELECT_MASK_REQUEST request) = 0;
};

class CRegionalToolSet {
public:
    explicit CRegionalToolSet(IRegionalToolHost& host);
    ~CRegionalToolSet();
    CRegionalToolSet(const CRegionalToolSet&) = delete;
    CRegionalToolSet& operator=(const CRegionalToolSet&) = delete;

    // Whether the command switches one of these tools (222-225).
    static bool IsToolCommand(UINT command);
    // Switches the command's tool on (switching another of them off first) or off; false
    // for another command or a tool that does not exist.
    bool Toggle(UINT command);
    bool IsOn(UINT command) const;
    // The command of the tool that is on, 0 when none.
    UINT ActiveCommand() const;

    // The tools take the record's settings, and give theirs back.
    void ApplyOptions(const ToolOptions& options);
    void StoreOptions(ToolOptions& options) const;

    // The help section of one of these tools' option panels; null for another panel.
    const wchar_t* HelpSection(const CSubPanel* panel) const;

    // The gradient's numbers as the worker takes them, for an image of width x height.
    static GRADIENT_MASK_REQUEST GradientRequest(const IMGWND_TOOL::CGradientTool& tool, int width, int height);

    IMGWND_TOOL::CGradientTool& Gradient();
    IMGWND_TOOL::CLassoTool& Lasso();
    IMGWND_TOOL::CQuickSelectTool& QuickSelect();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace LVCTRL
