// The text input dialog driven by typing and clicking: what OK returns, when it is
// enabled, the forbidden characters and the rules names obey, the list of choices, and
// its layout.
#include <gtest/gtest.h>

#include <QComboBox>
#include <optional>

#include "ui/controls/tests/modal_script.h"
#include "ui/controls/text_input_dialog.h"
#include "ui/framework/theme_fonts.h"
#include "utils/dictionary.h"

namespace {

using namespace ctest;
using LVCTRL::CTextInputDlg;

// Expected messages are looked up by key, so the checks follow the dictionary's wording and
// language.
std::wstring Text(const wchar_t* key) { return localization::dictionary::LookupText(key); }

// DoModal does not return until the dialog is closed, so the typing and the click on OK are handed
// over beforehand in a ModalScript, which runs them while the dialog is open.
TEST(TextInputDialog, WhatOkGivesBack) {
    struct Case {
        const char* what;
        std::wstring initial;
        std::optional<std::wstring> typed;  // none: OK on the untouched text
        std::wstring forbidden;
        // With 1, a text made of blanks alone can be confirmed: the case with three blanks returns
        // IDOK and the same three blanks.
        int keep_as_typed;
        // Decides what OK on the initial text means: with 1 the result is IDCANCEL, with 0 it is
        // IDOK. The comparison minds letter case, so "Name" to "name" is a change.
        int cancel_when_unchanged;
        INT_PTR result;
        std::wstring text;
    } cases[] = {
        {"blanks around a free text are kept", L"", L"  a b ", L"", 0, 1, IDOK, L"  a b "},
        {"the untouched text counts as Cancel", L"Name", std::nullopt, L"", 0, 1, IDCANCEL, L"Name"},
        {"a change of letter case is a change", L"Name", L"name", L"\\/", 0, 1, IDOK, L"name"},
        {"the untouched text, taken", L"Name", std::nullopt, L"\\/", 0, 0, IDOK, L"Name"},
        {"blanks kept as typed", L"", L"   ", L"", 1, 1, IDOK, L"   "},
        {"a name with a dot inside", L"", L"v1.2 warm", LVCTRL::kFileNameForbiddenChars, 0, 1, IDOK, L"v1.2 warm"},
        // A file name of Latin-1 bytes shows "caf\uFFFD" and keeps its byte when untouched.
        {"an untouched name that is not UTF-8", L"caf\xDCE9", std::nullopt, L"/", 0, 0, IDOK, L"caf\xDCE9"},
        {"the same, as Cancel", L"caf\xDCE9", std::nullopt, L"/", 0, 1, IDCANCEL, L"caf\xDCE9"},
    };
    for (const Case& c : cases) {
        CTextInputDlg dialog;
        dialog.title = L"Name";
        dialog.initial_text = c.initial;
        dialog.forbidden_chars = c.forbidden;
        dialog.keep_as_typed = c.keep_as_typed;
        dialog.cancel_when_unchanged = c.cancel_when_unchanged;
        ModalScript script({On<CTextInputDlg>([&](CTextInputDlg& d) {
            if (c.typed) {
                // Selecting everything makes the typed text replace the initial one. Cases without
                // typed text skip this, because the undecodable byte in "caf\xDCE9" survives only
                // while the field is untouched.
                InputLine(d)->selectAll();
                QTest::keyClicks(InputLine(d), QString::fromStdWString(*c.typed));
            }
            Click(d.ok_button);
        })});
        EXPECT_EQ(dialog.DoModal(), c.result) << c.what;
        // The text is compared after a Cancel too: it still holds the initial text then.
        EXPECT_EQ(dialog.text, c.text) << c.what;
    }
}

// Refused texts keep the dialog open with one message; the user then cancels.
TEST(TextInputDialog, RefusedTextsKeepTheDialogOpen) {
    const std::wstring name_message = Text(L"IDS_MSG_ILLEGAL_NAME");
    struct Case {
        std::wstring text;
        std::wstring forbidden;
        std::wstring message;
    } cases[] = {
        {L"a:b", L"\\:", localization::dictionary::LookupFormat(L"IDS_MSG_ILLEGAL_TEXT", {L"\\ :"})},
        {L"a/b", LVCTRL::kFileNameForbiddenChars,
         localization::dictionary::LookupFormat(L"IDS_MSG_ILLEGAL_TEXT", {L"\\ / : * ? \" < > |"})},
        {L".", L"/", name_message},
        {L"..", L"/", name_message},
        {L".hidden", L"/", name_message},
        {L" lead", L"/", name_message},
        {L"trail ", L"/", name_message},
        {L"tab\there", L"/", name_message},
        {L"line\nbreak", L"/", name_message},
        {L"del\x7f", L"/", name_message},
    };
    for (const Case& c : cases) {
        CTextInputDlg dialog;
        dialog.forbidden_chars = c.forbidden;
        // The message box opens and is answered inside the click on OK.
        ModalScript script({On<CTextInputDlg>([&](CTextInputDlg& d) {
                                // Control characters cannot be typed: they arrive by pasting.
                                d.edit.SetWindowText(c.text);
                                // The click returns after the message box has been answered, so
                                // the next two lines see the dialog as the user gets it back:
                                // open, with the refused text still there to correct.
                                Click(d.ok_button);
                                EXPECT_TRUE(d.IsWindowVisible());
                                EXPECT_EQ(d.edit.GetWindowText(), c.text);
                                Click(d.cancel_button);
                            }),
                            Answer(script, IDOK)});
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        // Exactly one message per refusal. The assertion also guards the index on the next line.
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_EQ(script.messages[0], c.message);
    }
    // The same texts are fine where no name is asked for.
    EXPECT_TRUE(LVCTRL::IsWellFormedName(L"a.b c"));
    // U+0085 is a control character beyond ASCII; it is refused like the tab and the line break
    // above.
    EXPECT_FALSE(LVCTRL::IsWellFormedName(L"a\u0085b"));
}

TEST(TextInputDialog, OkIsEnabledOnlyForAText) {
    {
    CTextInputDlg dialog;
    // Four states of OK, then one of the dialog. Empty is off, two blanks are off, "  x" is on,
    // and Backspace leaves the two blanks, so off again.
    std::vector<bool> enabled;
    ModalScript script({On<CTextInputDlg>([&](CTextInputDlg& d) {
        enabled.push_back(d.ok_button.IsWindowEnabled());
        QTest::keyClicks(InputLine(d), "  ");
        enabled.push_back(d.ok_button.IsWindowEnabled());
        QTest::keyClicks(InputLine(d), "x");
        enabled.push_back(d.ok_button.IsWindowEnabled());
        QTest::keyClick(InputLine(d), Qt::Key_Backspace);
        enabled.push_back(d.ok_button.IsWindowEnabled());
        // Enter while OK is disabled does nothing; Escape cancels.
        QTest::keyClick(InputLine(d), Qt::Key_Return);
        // This last entry is the dialog's visibility and not OK's state: true means Enter did not
        // close it.
        enabled.push_back(d.IsWindowVisible());
        QTest::keyClick(InputLine(d), Qt::Key_Escape);
    })});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, true, false, true}));
    }
    CTextInputDlg named;
    named.initial_text = L"Preset";
    ModalScript enter({On<CTextInputDlg>([](CTextInputDlg& d) {
        EXPECT_TRUE(d.ok_button.IsWindowEnabled());
        EXPECT_EQ(CWnd::GetFocus(), &d.edit);
        // End drops a selection and moves the caret behind "Preset", so "-2" is appended rather
        // than replacing the text.
        QTest::keyClick(InputLine(d), Qt::Key_End);
        QTest::keyClicks(InputLine(d), "-2");
        QTest::keyClick(InputLine(d), Qt::Key_Return);
    })});
    EXPECT_EQ(named.DoModal(), IDOK);
    EXPECT_EQ(named.text, L"Preset-2");
}

TEST(TextInputDialog, ChoicesGiveAnEditableList) {
    const std::vector<std::wstring> none, names{L"Warm", L"Cool", L"Black & white"};
    // An empty vector must act like no choices at all and give the plain edit; three names give
    // the list. Exactly one of the two controls gets a window.
    for (const auto* choices : {&none, &names}) {
        CTextInputDlg dialog;
        dialog.choices = choices;
        dialog.max_length = 20;
        dialog.initial_text = L"New";
        ModalScript script({On<CTextInputDlg>([&](CTextInputDlg& d) {
            EXPECT_EQ(d.list.m_hWnd != nullptr, !choices->empty());
            EXPECT_EQ(d.edit.m_hWnd != nullptr, choices->empty());
            // The limit has to reach the input line of whichever control was created.
            EXPECT_EQ(InputLine(d)->maxLength(), 20);
            if (choices->empty()) {
                // "New" has not been touched, so OK counts as Cancel here with
                // cancel_when_unchanged at its default, which is why IDCANCEL is expected below.
                Click(d.ok_button);
                return;
            }
            ASSERT_EQ(d.list.GetCount(), 3);
            std::wstring second;
            d.list.GetLBText(1, second);
            EXPECT_EQ(second, L"Cool");
            // Picking an entry, then typing after it: the typed text counts.
            static_cast<QComboBox*>(d.list.GetWidget())->setCurrentIndex(2);
            // The pick has already reached the dialog's text, before OK is pressed.
            EXPECT_EQ(d.text, L"Black & white");
            QTest::keyClick(InputLine(d), Qt::Key_End);
            QTest::keyClicks(InputLine(d), " 2");
            Click(d.ok_button);
        })});
        EXPECT_EQ(dialog.DoModal(), choices->empty() ? IDCANCEL : IDOK);
        if (!choices->empty()) {
            EXPECT_EQ(dialog.text, L"Black & white 2");
        }
    }
}

TEST(TextInputDialog, LayoutAt96Dpi) {
    CTextInputDlg dialog;
    // Narrower than the two buttons with their gap, 80 + 8 + 80 = 168, so the buttons decide the
    // width and not this value.
    dialog.input_width = 150;
    dialog.initial_text = L"x";
    RECT client{}, cancel{}, ok{}, input{};
    ModalScript script({On<CTextInputDlg>([&](CTextInputDlg& d) {
        d.GetClientRect(&client);
        d.cancel_button.GetWindowRect(&cancel);
        d.ok_button.GetWindowRect(&ok);
        d.edit.GetWindowRect(&input);
        d.ScreenToClient(&cancel);
        d.ScreenToClient(&ok);
        d.ScreenToClient(&input);
        // The rectangles are taken before this click, while the windows still exist.
        Click(d.cancel_button);
    })});
    dialog.DoModal();
    const ThemeFontSet* fs = GetThemeFontSet(96, 96);
    const int m = fs->metrics[11], h = fs->metrics[12], b = fs->metrics[13];
    // The literal 184, 168 and 24 below hold for a margin of 8 and a button width of 80, so these
    // two are settled first.
    ASSERT_EQ(m, 8);
    ASSERT_EQ(b, 80);
    EXPECT_EQ(client.right, 184);  // W = max(8 + 160, 150) = 168
    // The 24 is three margins of 8, above, between and below the two rows, each of which is h
    // high.
    EXPECT_EQ(client.bottom, 24 + 2 * h);
    EXPECT_EQ(input.left, m);
    EXPECT_EQ(input.right - input.left, 168);
    // 8 + 168 - 80 = 96, so Cancel ends at 176, level with the input. OK starts at 168 - 160 = 8
    // and ends at 88, which leaves the margin of 8 between them.
    EXPECT_EQ(cancel.left, m + 168 - b);
    EXPECT_EQ(ok.left, 168 - 2 * b);
    EXPECT_EQ(ok.top, 2 * m + h);
    EXPECT_EQ(cancel.left - ok.right, m);
}

}  // namespace
