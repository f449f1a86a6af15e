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

// The centre of a page that a panel host fills: a dark photo area with the last report
// across its bottom.
class CStatusView : public LVCTRL::CD2DBaseWnd {
public:
    std::wstring status;
    void SetStatus(const std::wstring& text);
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
};

// A page filled by one panel host (the main window's arrangement of bars and panels);
// the derived page names the windows the host made.
template <class Host>
class CPanelHostPage : public CGalleryPage {
public:
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override {
        if (!CGalleryPage::CreateChildren(font_set, colors)) return FALSE;
        if (!host_.Create(WS_CHILD | WS_VISIBLE, {0, 0, 10, 10}, this, 100)) return FALSE;
        NameAll();
        return TRUE;
    }
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override {
        CGalleryPage::LayoutChildren(cx, cy, font_set);
        if (host_.m_hWnd) host_.MoveWindow(0, 0, cx, cy, TRUE);
    }

protected:
    virtual void NameAll() = 0;
    Host host_;
};

class CDialog;
// Shows a created dialog, lets it settle, saves its frame to path and destroys it.
bool ShootDialog(CDialog& dialog, const std::string& path);

struct GalleryPage {
    const char* name;
    std::unique_ptr<CGalleryPage> (*make)();
};

std::unique_ptr<CGalleryPage> MakeControlsPage();
std::unique_ptr<CGalleryPage> MakeFramePage();
std::unique_ptr<CGalleryPage> MakeGraphsPage();
std::unique_ptr<CGalleryPage> MakeDialogsPage();
std::unique_ptr<CGalleryPage> MakeEditorPage();
std::unique_ptr<CGalleryPage> MakePresetsPage();
std::unique_ptr<CGalleryPage> MakeRegionalPage();
std::unique_ptr<CGalleryPage> MakeMetadataPage();
