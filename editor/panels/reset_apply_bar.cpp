/*
 * Runs the bottom bar's two buttons and, when with_amount is set, a slider row above them that
 * edits the working record's amount. Scroll messages from the slider and notices from its value
 * edit lead to the same three steps, begin, drag and end, which go through the shared gesture: the
 * preview opens, each move writes the record, and the end adds one history step if the position
 * changed.
 */
#include "editor/panels/reset_apply_bar.h"

#include "editor/history_operations.h"
#include "ui/controls/control_messages.h"
#include "ui/controls/slider_row.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

CButtonPanel_ResetApply::CButtonPanel_ResetApply(IEditorHost* host, int with_amount)
    : host(host), with_amount(with_amount), gesture(host) {
    first_caption = localization::dictionary::LookupText(L"IDS_RESET");
    second_caption = localization::dictionary::LookupText(L"IDS_APPLY");
    second_tip = localization::dictionary::LookupText(L"IDS_OPERATION_APPLY_SLIDERS");
}

BOOL CButtonPanel_ResetApply::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CTwoButtonPanel::CreateChildren(fs, colors)) return FALSE;
    if (with_amount) {
        UINT id = kAmountSliderId;
        if (!CreateSliderRow(&amount_label, &amount_slider, &amount_edit,
                             localization::dictionary::LookupText(L"IDS_AMOUNT"), this, &id))
            return FALSE;
        SetSliderRowRange(&amount_slider, &amount_edit, 0, 100, 5, 0);
        amount_slider.default_value = 100;
        RefreshState();
    }
    return TRUE;
}

int CButtonPanel_ResetApply::GetFixedHeight(ThemeFontSet* fs) {
    // The amount row adds its own height and one margin; LayoutChildren moves the buttons down by
    // the same sum, so the two must change together.
    return CTwoButtonPanel::GetFixedHeight(fs) + (with_amount ? fs->metrics[3] + fs->metrics[5] : 0);
}

void CButtonPanel_ResetApply::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CTwoButtonPanel::LayoutChildren(cx, cy, fs);
    if (!with_amount) return;
    const int margin = fs->metrics[5];
    LayoutSliderRow(&amount_label, &amount_slider, &amount_edit, margin, cx);
    const int shift = fs->metrics[3] + margin;
    for (CWnd* b : {static_cast<CWnd*>(&first_button), static_cast<CWnd*>(&second_button)}) {
        RECT r{};
        // The window rectangle is in screen coordinates, while MoveWindow of a child expects the
        // parent's client coordinates.
        b->GetWindowRect(&r);
        ScreenToClient(&r);
        b->MoveWindow(r.left, r.top + shift, r.right - r.left, r.bottom - r.top, TRUE);
    }
}

void CButtonPanel_ResetApply::RefreshState() {
    if (with_amount && m_hWnd && amount_slider.m_hWnd) amount_slider.SetPos(host->WorkingSettings().amount);
}

void CButtonPanel_ResetApply::OnButtonClicked(int first) {
    if (first)
        host->ResetAllAdjustments();
    else
        host->ApplyAdjustmentsToImage();
}

void CButtonPanel_ResetApply::BeginAmountDrag(LVCTRL::CSlider* slider) { gesture.Begin(slider); }

void CButtonPanel_ResetApply::OnAmountDrag(LVCTRL::CSlider* slider) {
    GlobalAdjustments& settings = host->WorkingSettings();
    gesture.Move(settings, [&] { settings.amount = slider->position; }, [&] { RefreshState(); });
}

void CButtonPanel_ResetApply::EndAmountDrag(LVCTRL::CSlider* slider, const std::wstring& text) {
    std::wstring description;
    // Without an open gesture, or with the slider back at its start, no history step is due and
    // the watermark view is left alone.
    if (!gesture.End(slider, text, description)) return;
    host->AddGlobalHistoryStep(HISTORY_AMOUNT, description);
    host->RenderWatermarkView();
}

void CButtonPanel_ResetApply::OnHScroll(UINT code, UINT pos, CWnd* scroll_bar) {
    if (!created || scroll_bar != &amount_slider) return CTwoButtonPanel::OnHScroll(code, pos, scroll_bar);
    if (code == TB_ENDTRACK) {
        // This is harmless after a lone step, which has already closed its gesture: End then
        // returns false and no second step is recorded.
        EndAmountDrag(&amount_slider, {});
    } else if (gesture.BeginLoneStep(&amount_slider, [this] { RefreshState(); })) {
        // A wheel or key step runs the whole gesture at once: with 100 in the record and the
        // slider moved to 95, the start value is 100 and the step's text is the edit's value.
        host->DetachPickerTools();
        OnAmountDrag(&amount_slider);
        EndAmountDrag(&amount_slider, {});
    } else if (!gesture.dragging) {
        // The first message of a pointer drag only opens the gesture and notes the start position;
        // the following ones write the amount.
        host->DetachPickerTools();
        BeginAmountDrag(&amount_slider);
    } else {
        OnAmountDrag(&amount_slider);
    }
}

BOOL CButtonPanel_ResetApply::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // The value edit's id is the slider's plus 1, here 1003. Its focus opens and closes the
    // gesture, so several changes made during one focus become a single step.
    if (hdr && with_amount && hdr->idFrom == kAmountSliderId + 1) {
        switch (hdr->code) {
        case NM_LV_VALUE_SETFOCUS:
            host->DetachPickerTools();
            BeginAmountDrag(&amount_slider);
            break;
        case NM_LV_VALUE_CHANGED: OnAmountDrag(&amount_slider); break;
        case NM_LV_VALUE_KILLFOCUS: EndAmountDrag(&amount_slider, {}); break;
        default: break;
        }
    }
    return CTwoButtonPanel::OnNotify(wParam, lParam, result);
}
