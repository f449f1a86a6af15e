/*
 * Turns the control events of an adjustment panel into gestures on the working records. Sliders
 * and value edits are first mapped to their slider, then begin, move and end pass through the
 * gesture, while the derived panel supplies which field is written and which history operation is
 * recorded. The group switch in the accordion title takes a separate path: it changes a flag,
 * renders both views and records its own step.
 */
#include "editor/panels/slider_subpanel.h"

#include "editor/history_operations.h"
#include "ui/controls/accordion.h"
#include "ui/controls/panel_messages.h"
#include "ui/controls/value_edit.h"

CSliderSubPanel::CSliderSubPanel(IEditorHost* host, int group_bit, int regional)
    : host(host),
      regional(regional),
      settings(&host->WorkingSettings()),
      regional_values(&host->WorkingRegional()),
      group_bit(group_bit),
      gesture(host) {}

void CSliderSubPanel::RefreshState() {
    // The switch sits two parents up: the collapsible part, then the title panel. Both types are
    // checked because a panel placed elsewhere has no such title, and then only its controls are
    // reloaded.
    if (m_hWnd) {
        CWnd* part = GetParent();
        CWnd* title = part ? part->GetParent() : nullptr;
        if (dynamic_cast<LVCTRL::CCollapsibleWnd*>(part) && dynamic_cast<LVCTRL::CAccordionTitlePanel*>(title))
            title->SendMessage((settings->flags & static_cast<uint32_t>(group_bit)) ? WM_LV_TITLE_SWITCH_ON
                                                                                    : WM_LV_TITLE_SWITCH_OFF);
    }
    ReloadControls();
    CAdjustSubPanel::RefreshState();
}

void CSliderSubPanel::BeginSliderDrag(LVCTRL::CSlider* slider) { gesture.Begin(slider); }

void CSliderSubPanel::OnSliderDrag(LVCTRL::CSlider* slider) {
    // The lock taken is that of the global settings record, for a regional panel too. RefreshState
    // runs after it is released.
    gesture.Move(*settings, [&] { WriteSliderValue(slider); }, [&] { RefreshState(); });
}

void CSliderSubPanel::EndSliderDrag(LVCTRL::CSlider* slider, const std::wstring& text) {
    std::wstring description;
    if (!gesture.End(slider, text, description)) return;
    const int operation = GetHistoryOperation(slider);
    if (regional)
        host->AddRegionalHistoryStep(operation, description);
    else
        host->AddGlobalHistoryStep(operation, description);
    if (RendersWatermarkView()) host->RenderWatermarkView();
}

void CSliderSubPanel::OnHScroll(UINT code, UINT pos, CWnd* scroll_bar) {
    auto* slider = dynamic_cast<LVCTRL::CSlider*>(scroll_bar);
    // Only a step outside any gesture is handled here. ReloadControls briefly puts the recorded
    // value on the slider to learn the start, say 20, and the moved position, say 25, is then
    // restored and written.
    if (created && slider && code != TB_ENDTRACK && !adjusting &&
        gesture.BeginLoneStep(slider, [this] { ReloadControls(); })) {
        host->DetachPickerTools();
        OnSliderDrag(slider);
        EndSliderDrag(slider, {});
        return;
    }
    CAdjustSubPanel::OnHScroll(code, pos, scroll_bar);
}

void CSliderSubPanel::OnBeginAdjust(CWnd* control) {
    host->DetachPickerTools();
    BeginSliderDrag(SliderOf(control));
}

// The control may map to no slider; the gesture accepts null, and WriteSliderValue is then called
// with null as well.
void CSliderSubPanel::OnValueChanged(CWnd* control) { OnSliderDrag(SliderOf(control)); }

// The changed argument is not needed, as the gesture compares start and end positions itself.
void CSliderSubPanel::OnEndAdjust(CWnd* control, int /*changed*/) { EndSliderDrag(SliderOf(control), {}); }

LVCTRL::CSlider* CSliderSubPanel::SliderOf(CWnd* control) {
    if (auto* slider = dynamic_cast<LVCTRL::CSlider*>(control)) return slider;
    if (!control || !dynamic_cast<LVCTRL::CValueEdit*>(control)) return nullptr;
    // In a row the value edit's id is the slider's plus 1, so the slider is found one id below; an
    // id that belongs to something else gives null.
    return dynamic_cast<LVCTRL::CSlider*>(GetDlgItem(control->GetDlgCtrlID() - 1));
}

void CSliderSubPanel::SwitchGroup(bool on) {
    host->DetachPickerTools();
    // The lock covers just the flag change and is released before the renders.
    settings->Lock();
    if (on)
        settings->flags |= static_cast<uint32_t>(group_bit);
    else
        settings->flags &= ~static_cast<uint32_t>(group_bit);
    settings->Unlock();
    host->RenderMainView();
    host->RenderWatermarkView();
    // The title's text becomes the step's description, so the history names the group that was
    // switched.
    std::wstring title;
    if (CWnd* part = GetParent(); part && part->GetParent()) title = part->GetParent()->GetWindowText();
    host->AddGlobalHistoryStep(on ? HISTORY_SLIDERS_ENABLE : HISTORY_SLIDERS_DISABLE, title);
}

LRESULT CSliderSubPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LV_TITLE_SWITCH_ON || message == WM_LV_TITLE_SWITCH_OFF) {
        SwitchGroup(message == WM_LV_TITLE_SWITCH_ON);
        return 0;
    }
    return CAdjustSubPanel::WindowProc(message, wParam, lParam);
}

BOOL CSliderSubPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == LVCTRL::ID_LV_SUBPANEL_RESET) {
        // The panel is reread from the records only when the derived command reports a change with
        // non-zero.
        if (OnPanelCommand()) RefreshState();
        return TRUE;
    }
    return CAdjustSubPanel::OnCommand(wParam, lParam);
}
