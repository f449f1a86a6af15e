// The standard controls as thin wrappers over Qt's: each is a window whose widget is a
// Qt control, whose default processing is Qt's, and which reports to its parent with
// the Windows notifications (WM_COMMAND codes, WM_NOTIFY records, WM_HSCROLL). A
// notification is not sent for a change the program makes, where Windows sends none.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/wnd.h"

class CQtControl : public CWnd {
protected:
    bool HasQtDefault() const override { return true; }
    // WM_COMMAND (id, code) with the control's handle to the parent.
    void NotifyCommand(UINT code);
    // WM_NOTIFY to the parent; fills the header's sender fields and the code.
    LRESULT NotifyParent(NMHDR* header, UINT code);
    // Text between the window's text and Qt (undecodable name bytes show as U+FFFD).
    static QString ToQt(const std::wstring& text);
    // Copies a text into a WM_GETTEXT buffer of `size` characters; the count copied.
    static LRESULT CopyText(const std::wstring& text, WPARAM size, LPARAM buffer);
    // Asks the parent for the control's colours as a Windows control does before it
    // paints (WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC): the DC comes with the control's own
    // text and background colours; the text colour the parent leaves on it becomes the
    // `text` role, the brush it returns the `background` role (transparent for the null
    // brush). Without a brush the control keeps the application's colours. Returns the
    // brush's colour, or nothing.
    std::optional<QColor> AskParentColors(UINT message, QPalette::ColorRole text, QPalette::ColorRole background);

    int silent_ = 0;  // > 0 while the program changes the control
    struct Silence {
        explicit Silence(CQtControl* c) : control(c) { ++control->silent_; }
        ~Silence() { --control->silent_; }
        CQtControl* control;
    };
};

class CStatic : public CQtControl {
public:
    BOOL Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);

protected:
    QWidget* CreateNativeWidget(QWidget* parent) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CButton : public CQtControl {
public:
    BOOL Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetCheck() const;
    void SetCheck(int check);
    UINT GetButtonStyle() const;
    void SetButtonStyle(UINT style, BOOL redraw = TRUE);
    UINT GetState() const;

protected:
    QWidget* CreateNativeWidget(QWidget* parent) override;
    void OnNativeWidgetCreated() override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void UncheckGroup();
};

class CEdit : public CQtControl {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // end -1: to the end; start -1: nothing selected.
    void SetSel(int start, int end, BOOL no_scroll = FALSE);
    void GetSel(int& start, int& end) const;
    // 0: the largest limit.
    void SetLimitText(UINT max);
    void LimitText(int max = 0) { SetLimitText(static_cast<UINT>(max)); }
    UINT GetLimitText() const;
    void ReplaceSel(const wchar_t* text, BOOL can_undo = FALSE);
    BOOL SetReadOnly(BOOL read_only = TRUE);
    int GetLineCount() const;
    BOOL GetModify() const;
    void SetModify(BOOL modified = TRUE);

protected:
    QWidget* CreateNativeWidget(QWidget* parent) override;
    void OnNativeWidgetCreated() override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnStyleChanged(DWORD old_style) override;

private:
    void HideSelectionUnlessFocused();
};

class CComboBox : public CQtControl {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Index of the new item (sorted place with CBS_SORT), CB_ERR on failure.
    int AddString(const wchar_t* text);
    int InsertString(int index, const wchar_t* text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    // -1 clears the selection; CB_ERR for an index out of range.
    int SetCurSel(int index);
    int GetLBText(int index, std::wstring& text) const;
    int GetLBTextLen(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    // Case-insensitive exact match after `start` (wrapping); CB_ERR when none.
    int FindStringExact(int start, const wchar_t* text) const;
    int SetDroppedWidth(UINT width);
    int GetDroppedWidth() const;
    int SetItemHeight(int index, UINT height);
    int GetItemHeight(int index) const;
    void ShowDropDown(BOOL show = TRUE);
    BOOL GetDroppedState() const;

protected:
    QWidget* CreateNativeWidget(QWidget* parent) override;
    void OnNativeWidgetCreated() override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    friend class ComboWidget;
    UINT item_height_ = 0;
};

// List views in report mode.
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
};
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
};
struct NMLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};
using POSITION = void*;

class CListCtrl : public CQtControl {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int InsertColumn(int column, const wchar_t* heading, int format = LVCFMT_LEFT, int width = -1);
    BOOL DeleteColumn(int column);
    BOOL SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const;
    int InsertItem(int index, const wchar_t* text);
    BOOL SetItemText(int index, int sub_item, const wchar_t* text);
    std::wstring GetItemText(int index, int sub_item) const;
    // LVN_DELETEITEM to the parent.
    BOOL DeleteItem(int index);
    // LVN_DELETEALLITEMS, then (unless the parent returned TRUE) LVN_DELETEITEM per item.
    BOOL DeleteAllItems();
    int GetItemCount() const;
    BOOL SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    // The next item after `start` (-1: from the first) with the LVNI_ state; -1 when none.
    int GetNextItem(int start, UINT flags) const;
    UINT GetSelectedCount() const;
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION& position) const;
    // LVN_ITEMCHANGED to the parent for each item whose state changes.
    BOOL SetItemState(int index, UINT state, UINT mask);
    UINT GetItemState(int index, UINT mask) const;
    BOOL EnsureVisible(int index, BOOL partial_ok);
    DWORD SetExtendedStyle(DWORD ex_style);
    DWORD GetExtendedStyle() const { return ex_style_; }
    BOOL SetCheck(int index, BOOL check = TRUE);
    BOOL GetCheck(int index) const;
    int GetTopIndex() const;
    int GetCountPerPage() const;
    // The item at a client point, -1 when none.
    int HitTest(POINT point) const;
    BOOL GetItemRect(int index, RECT* rect) const;

protected:
    QWidget* CreateNativeWidget(QWidget* parent) override;
    void OnNativeWidgetCreated() override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    friend class ListMouseFilter;
    void ReportStateChanges();
    void NotifyClick(UINT code, POINT client);
    DWORD ex_style_ = 0;
    int applying_ = 0;          // > 0 while SetItemState changes items: one report at its end
    std::vector<UINT> states_;  // the last reported LVIS_ states per item
    std::vector<DWORD_PTR> data_;
};

class CSliderCtrl : public CQtControl {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange(int min, int max, BOOL redraw = FALSE);
    void SetRangeMin(int min, BOOL redraw = FALSE);
    void SetRangeMax(int max, BOOL redraw = FALSE);
    int GetRangeMin() const;
    int GetRangeMax() const;
    void SetPos(int pos);
    int GetPos() const;
    int SetPageSize(int size);
    int SetLineSize(int size);
    // With TBS_AUTOTICKS a tick every `freq` positions from the first (1 until set);
    // without, ticks at the first and last position only.
    void SetTicFreq(int freq);

protected:
    QWidget* CreateNativeWidget(QWidget* parent) override;
    void OnNativeWidgetCreated() override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnStyleChanged(DWORD old_style) override;

private:
    void Report(UINT code, int pos);
    int pending_ = -1;  // the TB_ code of the keyboard or page action being applied
    int tick_freq_ = 1;
};

struct NMDATETIMECHANGE {
    NMHDR nmhdr;
    DWORD dwFlags;
    SYSTEMTIME st;
};

class CDateTimeCtrl : public CQtControl {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // A Windows picture ("yyyy'-'MM'-'dd HH':'mm"); null restores the style's format.
    BOOL SetFormat(const wchar_t* format);
    // GDT_VALID with the time.
    DWORD GetTime(SYSTEMTIME* time) const;
    BOOL SetTime(const SYSTEMTIME* time);
    BOOL SetRange(const SYSTEMTIME* min, const SYSTEMTIME* max);

protected:
    QWidget* CreateNativeWidget(QWidget* parent) override;
    void OnNativeWidgetCreated() override;
};

// Progress bars: a range (0..100 until set), a position clamped into it, and the
// normal, error or paused state the bar is coloured by. Nothing is reported.
class CProgressCtrl : public CQtControl {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange(short lower, short upper) { SetRange32(lower, upper); }
    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    // The previous position.
    int SetPos(int pos);
    int GetPos() const;
    int OffsetPos(int delta);
    int SetStep(int step);
    int StepIt();
    // PBST_NORMAL, PBST_ERROR or PBST_PAUSED; the previous state.
    int SetState(int state);
    int GetState() const;

protected:
    QWidget* CreateNativeWidget(QWidget* parent) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ApplyStateColor();
    int step_ = 10;
    int state_ = PBST_NORMAL;
};

// Tab controls: a row of tabs over a framed display area; the pages are the owner's
// sibling windows placed in the area that AdjustRect gives. A user's change of tab
// sends TCN_SELCHANGING (a non-zero answer keeps the old tab) and TCN_SELCHANGE;
// SetCurSel reports nothing.
class CTabCtrl : public CQtControl {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Index of the new tab, -1 on failure.
    int InsertItem(int index, const wchar_t* text);
    BOOL DeleteItem(int index);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    int GetCurSel() const;
    // The previous selection, -1 for an index out of range.
    int SetCurSel(int index);
    // larger FALSE: the window rectangle becomes its display area; TRUE: the reverse.
    void AdjustRect(BOOL larger, RECT* rect) const;
    BOOL GetItemRect(int index, RECT* rect) const;

protected:
    QWidget* CreateNativeWidget(QWidget* parent) override;
    void OnNativeWidgetCreated() override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// A Windows date-time picture turned into Qt's display format.
std::wstring QtDateTimeFormat(const std::wstring& windows_format);
