// A panel's square button that switches the panel's on-image tools (the white-balance
// eyedropper, the targeted adjustment) on and off. While on it shows its hot image
// whatever the pointer does; switched off, by its own click or because another tool took
// over, it shows its normal image again.
#pragma once

#include "editor/panels/editor_host.h"
#include "ui/controls/image_button.h"

class CToolSwitchButton : public LVCTRL::CImagePushButton {
public:
    int on = 0;

    // Every other tool off and the picker tools detached, then the button on; the caller
    // attaches its own tools after.
    void SwitchOn(IEditorHost* host);
    // The button off (the caller removes its tools when it is the one switching them off).
    void ShowOff();
};
