// A window that shows the program's own local HTML pages (help and tip pages it writes
// or installs) as part of the user interface: links to "act://action/parameter" are
// reported to the parent as commands, web links open in the desktop's browser, and the
// parent hears when a page is interactive, complete or failed. The page is zoomed to
// the monitor's DPI; it has no border or scroll bars and takes no mouse wheel.
//
// Only local files inside the folder of the page the owner opened are shown in the
// view, and only such a page may send commands; everything else is refused.
#pragma once

#include <QPointer>
#include <string>

#include "platform/window/wnd.h"

class QTextBrowser;

namespace LVCTRL {

// Notices to the parent window.
// A page loads in one step here, so it goes from loading to complete without the
// interactive notice (WM_USER + 10) in between.
constexpr UINT WM_LV_HTML_COMPLETE = WM_USER + 11;     // posted; lParam the CHtmlWnd
constexpr UINT WM_LV_HTML_STATE = WM_USER + 12;        // posted; wParam the error code, lParam the window handle
constexpr UINT WM_LV_HTML_ACTION = WM_USER + 13;       // sent; wParam the action, lParam the parameter or 0
                                                       // (wide texts, valid while the message is handled)

// Navigation errors, as the platform's browser reports them.
constexpr int HTML_ERROR_NOT_FOUND = static_cast<int>(0x800C0005);       // no readable page there
constexpr int HTML_ERROR_UNKNOWN_PROTOCOL = static_cast<int>(0x800C000D);  // an address of no kind we show
constexpr int HTML_ERROR_ACCESS_DENIED = static_cast<int>(0x80070005);    // a local file outside our pages

class CHtmlWnd : public CWnd {
public:
    int plain_frame = 1;       // no border and no scroll bars for the page
    int ready_state = 0;       // the last ready state the timer saw (0 .. 4)
    int navigation_error = 0;  // the last error code of a failed navigation

    // Creates the view (window name "HtmlWnd").
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Opens a page (a local path or a file: address) without adding it to the history.
    // Its folder becomes the folder of the pages this view shows.
    void NavigateNoHistory(const wchar_t* url);
    // Zooms the page to the parent's DPI: DPI x 100 / 96, at least 100 percent.
    void ApplyZoom();
    // 4 once the last navigation's page is shown, else 0.
    int GetReadyState() const;
    int GetZoom() const { return zoom_; }
    QTextBrowser* Browser() const;

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    int OnCreate(CREATESTRUCTW* cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;

    // Before the view goes to an address: TRUE cancels (a command, a web link, a
    // refused address); FALSE lets it load.
    virtual BOOL OnBeforeNavigate2(const std::wstring& url);
    virtual void OnDocumentComplete();
    virtual void OnNavigateError(int error);

private:
    // A local page of ours: its canonical path (UTF-8); empty, with the error, for any
    // other address.
    std::string OwnPagePath(const std::wstring& url, int& error) const;
    void Navigate(const std::wstring& url, bool opening);
    void Load(const std::string& path);

    QPointer<QTextBrowser> browser_;
    std::string page_folder_;  // canonical; the pages of this folder and below are ours
    bool opening_ = false;     // the navigation is the owner's, not a link's
    bool loaded_ = false;      // the last navigation showed its page
    bool shown_ = false;       // a page of ours is on show
    int zoom_ = 100;
};

}  // namespace LVCTRL
