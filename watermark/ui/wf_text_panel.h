// The text layer's panel: the text box (with file-information tokens and symbols put in
// at the caret), the font, style, alignment, direction and line spacing, over the colour
// rows text shares with shapes. What is typed shows on the canvas 200 ms after the last
// key; everything typed between focus gain and loss is one history step.
#pragma once

#include <string>

#include "ui/controls/font_combo.h"
#include "ui/controls/image_button.h"
#include "ui/framework/base_dialog.h"
#include "watermark/ui/wf_vector_panel.h"

class CMenu;

namespace WatermarkFrame {

class CTextWMPanel : public CVectorWMPanel {
public:
    static constexpr UINT kTextId = 1000, kFileInfoId = 1001, kFirstSymbolId = 1002, kFontId = 1005, kStyleId = 1006,
                          kFirstAlignId = 1007, kHorizontalId = 1010, kVerticalId = 1011, kSpacingSliderId = 1012;
    static constexpr UINT_PTR kTypingTimer = 100;
    static constexpr UINT kTypingDelayMs = 200;

    LVCTRL::CPushButton file_info;
    LVCTRL::CImagePushButton symbols[3];
    LVCTRL::CEditEx text_box;
    LVCTRL::CLabel font_label, style_label, align_label;
    LVCTRL::CFontComboBox font;
    LVCTRL::CMenuComboBox style;
    LVCTRL::CImageRadioButton aligns[3], directions[2];
    WF_SLIDER_ROW spacing;
    std::wstring text_at_focus;
    int layer_at_focus = -1;  // the layer the box was showing when it took the focus

    using CVectorWMPanel::CVectorWMPanel;

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void UpdateRowVisibility() override;
    void OnValueChanged(CWnd* control) override;
    int WFGetControlOperation(CWnd* control) override;

    // The file-information menu (commands 1-39) with today's date and time in its date,
    // time and zone entries; the token text of a command (empty for none).
    static void FillFileInfoMenu(CMenu& menu);
    static const wchar_t* FileInfoToken(UINT command);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;

private:
    // The box's text into the layer and the canvas, when they differ.
    void TakeText();
    // Puts text at the box's caret, replacing its selection, as one undoable edit.
    void InsertText(const wchar_t* text);
    // The combo shows the layer's family, or what stands in for it here, without telling
    // anyone: a family that is not installed stays the layer's.
    void ShowFont(const std::wstring& name);
};

}  // namespace WatermarkFrame
