// The tools of the editor's tool set and their option panels, each panel the owner of
// its tool.
#pragma once

#include "app/tool_set.h"
#include "imageview/tools/blemish_panel.h"
#include "imageview/tools/clone_panel.h"
#include "imageview/tools/crop_panel.h"
#include "imageview/tools/lens_panel.h"
#include "imageview/tools/liquify_panel.h"
#include "imageview/tools/redeye_panel.h"
#include "imageview/tools/straighten_panel.h"

namespace LVCTRL {

struct CEditorToolSet::Tools {
    IMGWND_TOOL::CCroper crop;
    IMGWND_TOOL::CStraightenTool straighten;
    IMGWND_TOOL::CLensCorrector lens;
    IMGWND_TOOL::CRedeyeTool redeye;
    IMGWND_TOOL::CBlemishTool blemish;
    IMGWND_TOOL::CCloneTool clone;
    IMGWND_TOOL::CLiquifyTool liquify;
    CCropPanel crop_panel;
    CStraightenPanel straighten_panel;
    CLensCorrectorPanel lens_panel;
    CRedeyePanel redeye_panel;
    CBlemishPanel blemish_panel;
    CClonePanel clone_panel;
    CLiquifyPanel liquify_panel;

    Tools();
};

}  // namespace LVCTRL
