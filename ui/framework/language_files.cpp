/*
 * Loads the dictionary files of a language folder and builds display texts from them. The
 * dictionaries are shared by the whole program, so the key names and shortcut texts depend on the
 * language files having been loaded first. A shortcut text is joined from key names, each looked
 * up in the dictionary or, failing an entry there, asked of Qt after the virtual key is mapped to
 * a Qt key. The help-tip icon is copied from the resource folder to a path the caller chooses.
 */
#include "ui/framework/language_files.h"

#include <QFile>
#include <QKeySequence>
#include <cwctype>

#include "platform/window/native_path.h"
#include "platform/window/resource_folder.h"
#include "platform/window/wnd_constants.h"
#include "utils/atomic_file.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"

namespace {

// A missing key gives an empty text rather than a null pointer, so callers can join the result
// directly.
std::wstring Lookup(const wchar_t* key) {
    const wchar_t* text = localization::dictionary::LookupText(key);
    return text ? text : L"";
}

bool LoadFile(const std::wstring& folder, const wchar_t* name) {
    return localization::dictionary::LoadDictionaryFile((folder + L"/" + name).c_str());
}

// The Qt key of a virtual key (0 for none), for the desktop's key names.
int QtKeyOf(UINT vk, bool* keypad) {
    *keypad = false;
    // Letters and digits have the same codes in both systems, the upper-case ASCII ones, so they
    // pass unchanged.
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return static_cast<int>(vk);
    // Both systems number the function keys in sequence, so the offset carries over: VK_F5 is
    // VK_F1 + 4 and gives Qt::Key_F1 + 4, which is Qt::Key_F5.
    if (vk >= VK_F1 && vk <= VK_F24) return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
        *keypad = true;
        // Keypad 7 becomes Qt::Key_7, the same as the digit in the main row; only the keypad flag
        // tells the two apart.
        return Qt::Key_0 + static_cast<int>(vk - VK_NUMPAD0);
    }
    switch (vk) {
    case VK_PAUSE: return Qt::Key_Pause;
    case VK_CAPITAL: return Qt::Key_CapsLock;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_SNAPSHOT: return Qt::Key_Print;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_MULTIPLY: *keypad = true; return Qt::Key_Asterisk;
    case VK_ADD: *keypad = true; return Qt::Key_Plus;
    case VK_SUBTRACT: *keypad = true; return Qt::Key_Minus;
    case VK_DECIMAL: *keypad = true; return Qt::Key_Period;
    case VK_DIVIDE: *keypad = true; return Qt::Key_Slash;
    case VK_NUMLOCK: return Qt::Key_NumLock;
    case VK_SCROLL: return Qt::Key_ScrollLock;
    case VK_OEM_1: return Qt::Key_Semicolon;
    case VK_OEM_PLUS: return Qt::Key_Equal;
    case VK_OEM_COMMA: return Qt::Key_Comma;
    case VK_OEM_MINUS: return Qt::Key_Minus;
    case VK_OEM_PERIOD: return Qt::Key_Period;
    case VK_OEM_2: return Qt::Key_Slash;
    case VK_OEM_3: return Qt::Key_QuoteLeft;
    case VK_OEM_4: return Qt::Key_BracketLeft;
    case VK_OEM_5: return Qt::Key_Backslash;
    case VK_OEM_6: return Qt::Key_BracketRight;
    case VK_OEM_7: return Qt::Key_Apostrophe;
    default: return 0;
    }
}

}  // namespace

void LoadLanguageFiles(const wchar_t* folder) {
    const std::wstring dir = folder ? folder : L"";
    struct Step {
        const wchar_t* file;
        const wchar_t* fallback;
        bool required;
    } steps[] = {{L"com.lc", L"en_com.lc", true},
                 {L"lvctrl.lc", L"en_lvctrl.lc", true},
                 {L"wm.lc", L"en_wm.lc", false},
                 {L"app.lc", L"en.lc", true}};
    for (const Step& s : steps) {
        // The order of the tests matters: the fallback is tried only after the main file fails,
        // and a step that isn't required passes even when both fail.
        if (LoadFile(dir, s.file) || LoadFile(dir, s.fallback) || !s.required) continue;
        // The thrown type is const char*, so a handler for std::exception does not catch it.
        throw static_cast<const char*>("");
    }
}

std::wstring GetKeyDisplayName(UINT virtual_key) {
    // Only the low byte names the key; higher bits are ignored, so 0x0110 reads as 0x10, VK_SHIFT.
    // Left and right variants of a modifier share one name.
    switch (virtual_key & 0xFF) {
    case VK_BACK: return Lookup(L"IDS_KEYNAME_BACKSPACE");
    case VK_TAB: return Lookup(L"IDS_KEYNAME_TAB");
    case VK_RETURN: return Lookup(L"IDS_KEYNAME_ENTER");
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT: return Lookup(L"IDS_KEYNAME_SHIFT");
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL: return Lookup(L"IDS_KEYNAME_CTRL");
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU: return Lookup(L"IDS_KEYNAME_ALT");
    case VK_ESCAPE: return Lookup(L"IDS_KEYNAME_ESCAPE");
    case VK_SPACE: return Lookup(L"IDS_KEYNAME_SPACE");
    default: {
        bool keypad = false;
        const int key = QtKeyOf(virtual_key & 0xFF, &keypad);
        // A key outside the table has no name; the caller gets an empty text.
        if (!key) return std::wstring();
        const std::wstring name = QKeySequence(key).toString(QKeySequence::NativeText).toStdWString();
        // Keypad keys read "Num +", as the desktop's key names do, not Qt's "Num++".
        return keypad ? L"Num " + name : name;
    }
    }
}

std::wstring FormatShortcutText(UINT key, UINT modifier1, UINT modifier2) {
    std::wstring k = GetKeyDisplayName(key);
    // Only the key is put in upper case; modifier names keep the dictionary's spelling. If the
    // dictionary says "Ctrl" and "Space", the result is "Ctrl+SPACE".
    for (wchar_t& c : k) c = static_cast<wchar_t>(std::towupper(c));
    // A modifier with a zero low byte counts as not given. One that is given but has no name is
    // left out as well, together with its plus sign, so no stray "+" appears.
    const std::wstring m1 = (modifier1 & 0xFF) ? GetKeyDisplayName(modifier1) : L"";
    const std::wstring m2 = (modifier2 & 0xFF) ? GetKeyDisplayName(modifier2) : L"";
    if (!m1.empty() && !m2.empty()) return m1 + L"+" + m2 + L"+" + k;
    if (!m1.empty()) return m1 + L"+" + k;
    if (!m2.empty()) return m2 + L"+" + k;
    return k;
}

std::wstring FormatMenuText(const std::wstring& text, BOOL ellipsis) { return text + (ellipsis ? L"\u2026" : L""); }

std::wstring FormatMenuTextWithAccel(const std::wstring& text, const wchar_t* accelerator, BOOL ellipsis) {
    // The ellipsis goes before the tab, so it stays with the caption: "Save" with "Ctrl+S" gives
    // "Save…", a tab, then "Ctrl+S".
    const std::wstring menu = FormatMenuText(text, ellipsis);
    return accelerator && *accelerator ? menu + L"\t" + accelerator : menu;
}

std::wstring AppendEllipsis(const std::wstring& text) { return text + L"\u2026"; }

BOOL WriteHelpTipIconFile(const wchar_t* path) {
    if (!path) return FALSE;
    const QString target = platform::window::QtPathFromWide(path);
    if (QFile::exists(target) && !QFile::remove(target)) return FALSE;
    QFile icon(platform::window::QtPathFromWide(platform::window::GetResourceFolder() + L"/icon_help_tip[96].png"));
    if (!icon.open(QIODevice::ReadOnly)) return FALSE;
    const QByteArray bytes = icon.readAll();
    // An empty image counts as a failure, so no zero-length icon is written.
    if (bytes.isEmpty()) return FALSE;
    // The writer takes the path as native bytes, while the QFile calls above need it as a QString;
    // both forms come from the same wide path.
    const QByteArray native = platform::window::NativePathFromWide(path);
    return WriteFileAtomically(std::string(native.constData(), static_cast<size_t>(native.size())), bytes.constData(),
                               static_cast<size_t>(bytes.size()))
               ? TRUE
               : FALSE;
}
