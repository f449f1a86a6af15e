// The strip of on-image tool buttons of the global right panel: rows of image buttons,
// each sending its command to the application when pressed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/panels/editor_host.h"
#include "ui/controls/fixed_height_panel.h"
#include "ui/controls/image_button.h"

class CToolButtonStrip : public LVCTRL::CFixedHeightPanel {
public:
    struct Button {
        std::wstring image;  // "btn_" + image and its "_hot" form
        UINT command;
        std::wstring tooltip;
        int row;
        LVCTRL::CImagePushButton wnd;
    };

    IEditorHost* host;
    std::vector<std::unique_ptr<Button>> buttons;  // in the order added; ids from 1000

    explicit CToolButtonStrip(IEditorHost* host) : host(host) {}

    // Appends a button to a row (created at once when the strip has a window).
    void AddToolButton(const wchar_t* image, UINT command, const std::wstring& tooltip, int row);
    int GetFixedHeight(ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    BOOL CreateButton(size_t index);
    int Rows() const;
};
