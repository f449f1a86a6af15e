// Tooltips with a tool table: each tool is a window (TTF_IDISHWND) or a rectangle of
// one. The owner relays pointer messages (RelayEvent); after the initial delay over
// a tool the tip shows, with its text from the table or, for LPSTR_TEXTCALLBACK,
// from the owner's answer to TTN_GETDISPINFO; TTN_SHOW and TTN_POP tell the owner.
#pragma once

#include <string>
#include <vector>

#include "platform/window/wnd.h"

inline wchar_t* const LPSTR_TEXTCALLBACKW = reinterpret_cast<wchar_t*>(-1);

struct TOOLINFOW {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;     // the window that gets the notifications (and holds a rectangle tool)
    UINT_PTR uId;  // the tool's id, or the tool window's handle with TTF_IDISHWND
    RECT rect;
    HINSTANCE hinst;
    wchar_t* lpszText;
    LPARAM lParam;
};

struct NMTTDISPINFOW {
    NMHDR hdr;
    wchar_t* lpszText;
    wchar_t szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};

class CToolTipCtrl : public CWnd {
public:
    CToolTipCtrl();
    ~CToolTipCtrl() override;
    // Hides the tip showing and drops any tip about to show, of every control: a modal
    // dialog that starts would otherwise have it drawn over itself (the pointer's moves
    // that would take it down go to the dialog).
    static void PopAll();
    BOOL Create(CWnd* parent, DWORD style = 0);
    // A window tool (tool_rect null: the window itself, with TTF_IDISHWND) or a
    // rectangle of the window with the id.
    BOOL AddTool(CWnd* wnd, const wchar_t* text = LPSTR_TEXTCALLBACKW, const RECT* tool_rect = nullptr, UINT_PTR id = 0);
    BOOL AddTool(const TOOLINFOW* info);
    void DelTool(CWnd* wnd, UINT_PTR id = 0);
    void UpdateTipText(const wchar_t* text, CWnd* wnd, UINT_PTR id = 0);
    void SetToolRect(CWnd* wnd, UINT_PTR id, const RECT* rect);
    int GetToolCount() const { return static_cast<int>(tools_.size()); }
    void Activate(BOOL activate);
    void RelayEvent(MSG* msg);
    // TTDT_INITIAL, TTDT_AUTOPOP, TTDT_RESHOW; TTDT_AUTOMATIC sets all from the initial delay.
    void SetDelayTime(DWORD which, int milliseconds);
    int SetMaxTipWidth(int width);
    void Pop();
    // The text showing now; empty when no tip shows.
    const std::wstring& ShownText() const { return shown_; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;

private:
    struct Tool {
        TOOLINFOW info;
        std::wstring text;
        bool callback;
    };
    int FindTool(HWND window, POINT client_point) const;
    void Show();

    std::vector<Tool> tools_;
    bool active_ = true;
    int current_ = -1;
    std::wstring shown_;
    int initial_ms_ = 500, autopop_ms_ = 5000, reshow_ms_ = 100;
    int max_width_ = -1;
};
