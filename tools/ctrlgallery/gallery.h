// The control gallery's pages: each is a window that builds and lays out the controls of
// one group and names them, so that scripts can drive them and the dump can report them.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/framework/d2d_window.h"

class CGalleryPage : public LVCTRL::CD2DBaseWnd {
public:
    // The client size the page wants at the font set's DPI.
    virtual SIZE PreferredSize(ThemeFontSet* font_set) = 0;
    // The window of a name; null when none has it.
    CWnd* FindByName(const std::string& name) const;
    // The name of a window; empty for windows without one.
    std::string NameOf(const CWnd* wnd) const;
    // The page itself takes the focus a control hands back.
    int SetDefaultFocus() override;
    // Pictures the page adds to its own (its dialogs), each at prefix + name + suffix.
    virtual bool SaveScreenshots(const std::string& /*prefix*/, const std::string& /*suffix*/) { return true; }

protected:
    void Name(CWnd* wnd, std::string name) { names_.emplace_back(wnd, std::move(name)); }

private:
    std::vector<std::pair<const CWnd*, std::string>> names_;
};

struct GalleryPage {
    const char* name;
    std::unique_ptr<CGalleryPage> (*make)();
};

std::unique_ptr<CGalleryPage> MakeControlsPage();
std::unique_ptr<CGalleryPage> MakeFramePage();
std::unique_ptr<CGalleryPage> MakeGraphsPage();
std::unique_ptr<CGalleryPage> MakeDialogsPage();
