// The watermark layers' panel as the canvas and the preset application see it: they act on
// the one panel of the process without including the right panel's classes.
#pragma once

#include "platform/base/win_types.h"

namespace WatermarkFrame {

class IWatermarkPanel {
public:
    // The panel follows the model's layers and selection (after the canvas or a preset changed them).
    virtual void RefreshState() = 0;
    // The add commands of the panel's top row, also offered by the canvas's context menu.
    virtual void OnAddText() = 0;
    virtual void OnAddImage() = 0;
    virtual void OnAddShape(UINT id) = 0;
    // The common part's rotate (1010, 1011) and flip (1013, 1014) commands, also offered by
    // the canvas's context menu.
    virtual void OnCommonCommand(UINT id) = 0;

protected:
    ~IWatermarkPanel() = default;
};

// Null until the panel is created, and again once it is gone.
IWatermarkPanel* TheWatermarkPanel();
void SetTheWatermarkPanel(IWatermarkPanel* panel);

}  // namespace WatermarkFrame
