// Layout helpers, language files and shortcut texts, format filters, file helpers and
// system texts.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "ui/framework/base_wnd.h"
#include "ui/framework/file_dialogs.h"
#include "ui/framework/file_helpers.h"
#include "ui/framework/language_files.h"
#include "ui/framework/layout_helpers.h"
#include "ui/framework/system_texts.h"
#include "utils/dictionary.h"

namespace {

using LVCTRL::CBaseWnd;

// Checks free helper functions against live windows, temporary folders and in-memory XML elements.
// Each test builds what it needs: window tests hang their controls under one popup and destroy
// that popup last, and file tests work in a QTemporaryDir that removes its content when it goes
// out of scope. Expected positions, texts and bytes are mostly spelled out as literals, so a
// changed margin, mask bit or message shows up here. The dictionary outlives a single load, so the
// language test depends on the order of its loads and lookups.
class Text : public CBaseWnd {};

TEST(LayoutHelpers, SliderRowsAndCheckPairs) {
    Text top, label, slider, edit;
    ASSERT_TRUE(top.CreateWnd(WS_POPUP, {0, 0, 300, 200}, L"", nullptr, 0));
    for (Text* w : {&label, &slider, &edit}) ASSERT_TRUE(w->CreateWnd(WS_CHILD | WS_VISIBLE, {0, 0, 1, 1}, L"", &top, 1));
    const int h = GetThemeFontSet(96, 96)->metrics[3];
    // The return value is the y for the next row: the start at 10, plus the row height, plus a gap
    // of 4.
    EXPECT_EQ(LayoutSliderRow(&label, &slider, &edit, 10, 300), 10 + h + 4);
    auto rect = [&top](CWnd& w) {
        RECT r{};
        w.GetWindowRect(&r);
        top.ScreenToClient(&r);
        return r;
    };
    EXPECT_EQ(rect(label).left, 6);
    EXPECT_EQ(rect(label).right - rect(label).left, 70);
    EXPECT_EQ(rect(slider).left, 84);
    // The slider takes what the fixed parts leave. The edit ends 6 before 300 and is 35 wide, so
    // it starts at 259; a gap of 4 puts the slider's right edge at 255, and 255 - 84 is 171.
    EXPECT_EQ(rect(slider).right - rect(slider).left, 171);
    EXPECT_EQ(rect(edit).left, 259);
    EXPECT_EQ(rect(edit).right - rect(edit).left, 35);
    // With one control of the row missing, nothing is laid out and y comes back unchanged, so the
    // next row takes the place.
    EXPECT_EQ(LayoutSliderRow(&label, &slider, nullptr, 10, 300), 10);
    // The result tells whether visibility changed, not whether the row is visible now.
    EXPECT_FALSE(ShowSliderRow(&label, &slider, &edit, 1));  // already visible
    EXPECT_TRUE(ShowSliderRow(&label, &slider, &edit, 0));
    EXPECT_FALSE(edit.IsWindowVisible());

    Text a, b;
    ASSERT_TRUE(a.CreateWnd(WS_CHILD | WS_VISIBLE, {0, 0, 1, 1}, L"Auto", &top, 2));
    ASSERT_TRUE(b.CreateWnd(WS_CHILD | WS_VISIBLE, {0, 0, 1, 1}, L"Clip", &top, 3));
    // The pair is packed without a gap from x = 10 rightwards, and the returned right edge is
    // where further controls can follow.
    const int right = LayoutCheckPairLeft(&a, &b, 40, 10);
    EXPECT_EQ(rect(a).left, 10);
    EXPECT_EQ(rect(b).left, rect(a).right);
    EXPECT_EQ(right, rect(b).right);
    // The mirror case: b ends at 290, a ends where b starts, and the returned left edge bounds the
    // space still free.
    const int left = LayoutCheckPairRight(&a, &b, 60, 290);
    EXPECT_EQ(rect(b).right, 290);
    EXPECT_EQ(rect(a).right, rect(b).left);
    EXPECT_EQ(left, rect(a).left);
    top.DestroyWindow();
}

TEST(LayoutHelpers, TextWidthsFontsAndClientSizes) {
    Text top;
    ASSERT_TRUE(top.CreateWnd(WS_POPUP, {100, 100, 400, 300}, L"", nullptr, 0));
    CButton button;
    CComboBox combo;
    CButton group;
    ASSERT_TRUE(button.Create(L"Apply", WS_VISIBLE, {0, 0, 10, 20}, &top, 10));
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, {0, 30, 60, 50}, &top, 11));
    ASSERT_TRUE(group.Create(L"Group", WS_VISIBLE | BS_GROUPBOX, {0, 60, 100, 100}, &top, 12));
    // One call on the parent reaches the children and picks by kind: a push button gets font 5, a
    // group box font 6, and the combo box also has its item height set.
    SetWndTreeFont(&top, FALSE);
    ThemeFontSet* fs = GetThemeFontSet(96, 96);
    EXPECT_EQ(button.GetFont(), &fs->gdi_fonts[5]);
    EXPECT_EQ(group.GetFont(), &fs->gdi_fonts[6]);
    EXPECT_EQ(combo.GetItemHeight(0), fs->metrics[15]);
    // Measured while enabled, as the reference: disabling the button takes one pixel off, so it
    // must be enabled again before FitCtrlToText can give the same width.
    const int enabled = CalcCtrlTextWidth(&button, nullptr, nullptr, 3);
    button.EnableWindow(FALSE);
    EXPECT_EQ(CalcCtrlTextWidth(&button, nullptr, nullptr, 3), enabled - 1);
    button.EnableWindow(TRUE);
    EXPECT_EQ(FitCtrlToText(&button, 3, TRUE), enabled);
    combo.AddString(L"a rather long entry in the list");
    // The combo box was created 60 wide, so the drop list has to grow past its control to show the
    // long entry.
    EXPECT_GT(FitComboDropWidth(&combo), 60);
    SetWindowClientSize(&top, 200, 120);
    RECT client{}, window{};
    top.GetClientRect(&client);
    top.GetWindowRect(&window);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 120);
    EXPECT_EQ(window.left, 100);  // the top-left corner stays
    top.DestroyWindow();
}

TEST(LayoutHelpers, TaskbarProgressIsClamped) {
    // A position beyond the maximum is cut to it, 150 of 100 becoming 100.
    SetTaskbarProgress(150, 100, FALSE);
    EXPECT_EQ(LastTaskbarProgress().position, 100);
    EXPECT_EQ(LastTaskbarProgress().maximum, 100);
    // The maximum is raised to at least 1 before the position is clamped: 5 of 0 becomes 5 of 1
    // and then 1 of 1.
    SetTaskbarProgress(5, 0, TRUE);
    EXPECT_EQ(LastTaskbarProgress().position, 1);
    EXPECT_EQ(LastTaskbarProgress().maximum, 1);
    EXPECT_TRUE(LastTaskbarProgress().error);
}

TEST(LanguageFiles, OwnFilesOrEnglishFallbacks) {
    QTemporaryDir dir;
    // Writes UTF-16 little-endian: the byte order mark FF FE, then each character followed by a
    // zero byte. That is right for ASCII text only, and binary mode keeps the bytes as they are.
    auto write = [&dir](const char* name, const std::string& text) {
        std::ofstream out(dir.filePath(name).toStdString(), std::ios::binary);
        out << "\xFF\xFE";
        for (char c : text) out << c << '\0';
    };
    write("en_com.lc", "\"IDS_T_COM\"=\"english com\"\n");
    write("en_lvctrl.lc", "\"IDS_T_LV\"=\"english lvctrl\"\n");
    write("en.lc", "\"IDS_T_APP\"=\"english app\"\n");
    // Only the English files exist at this point, so the load has to succeed through the fallbacks
    // alone.
    EXPECT_NO_THROW(LoadLanguageFiles(dir.path().toStdWString().c_str()));
    EXPECT_EQ(std::wstring(localization::dictionary::LookupText(L"IDS_T_LV")), L"english lvctrl");
    write("com.lc", "\"IDS_T_COM\"=\"own com\"\n");
    write("lvctrl.lc", "\"IDS_T_LV2\"=\"own lvctrl\"\n");
    write("app.lc", "\"IDS_T_APP\"=\"own app\"\n");
    // Gives the key of lvctrl.lc a different text, so a fallback read after the own file would
    // show in the lookup below.
    write("en_lvctrl.lc", "\"IDS_T_LV2\"=\"english again\"\n");
    LoadLanguageFiles(dir.path().toStdWString().c_str());
    EXPECT_EQ(std::wstring(localization::dictionary::LookupText(L"IDS_T_COM")), L"own com");
    EXPECT_EQ(std::wstring(localization::dictionary::LookupText(L"IDS_T_LV2")), L"own lvctrl");  // no fallback read
    QTemporaryDir empty;
    // The exception is a bare const char*, which a handler for std::exception would not catch.
    EXPECT_THROW(LoadLanguageFiles(empty.path().toStdWString().c_str()), const char*);
    // A const char* thrown here is swallowed, so the test passes whether or not this folder loads.
    try {
        LoadLanguageFiles(LUMIVUE_DICT_DIR);
    } catch (const char*) {
    }
}

TEST(LanguageFiles, ShortcutAndMenuTexts) {
    // The key comes first in the arguments but last in the text; the modifiers keep their order,
    // and a zero one leaves no stray plus sign.
    EXPECT_EQ(FormatShortcutText('S', VK_CONTROL, VK_SHIFT), L"Ctrl+Shift+S");
    EXPECT_EQ(FormatShortcutText(VK_SPACE, 0, 0), L"SPACE");
    EXPECT_EQ(FormatShortcutText('Z', 0, VK_MENU), L"Alt+Z");
    // Function key codes are consecutive, so VK_F1 + 4 is F5; the number pad digits below work the
    // same way.
    EXPECT_EQ(FormatShortcutText(VK_F1 + 4, VK_CONTROL, 0), L"Ctrl+F5");
    EXPECT_EQ(GetKeyDisplayName(VK_RETURN), L"Enter");
    EXPECT_EQ(FormatShortcutText(VK_ADD, 0, 0), L"NUM +");
    EXPECT_EQ(FormatShortcutText(VK_SUBTRACT, VK_CONTROL, 0), L"Ctrl+NUM -");
    EXPECT_EQ(FormatShortcutText(VK_NUMPAD0 + 7, 0, 0), L"NUM 7");
    EXPECT_EQ(FormatShortcutText(VK_OEM_MINUS, 0, 0), L"-");
    EXPECT_EQ(FormatMenuText(L"Open", TRUE), L"Open\u2026");
    // The ellipsis belongs to the label and goes before the tab that sets off the shortcut. An
    // empty shortcut adds no tab.
    EXPECT_EQ(FormatMenuTextWithAccel(L"Open", L"Ctrl+O", TRUE), L"Open\u2026\tCtrl+O");
    EXPECT_EQ(FormatMenuTextWithAccel(L"Open", L"", FALSE), L"Open");
    EXPECT_EQ(AppendEllipsis(L"Save As"), L"Save As\u2026");
}

TEST(FileDialogs, FiltersAndExtensionsFromTheFormatTable) {
    // The argument is a bit mask: 9 is 8 + 1, which selects PNG and JPEG. Every pattern ends in a
    // semicolon, the last one too.
    EXPECT_EQ(BuildOpenFileFilter(9), L"*.jpg;*.jpeg;*.png;");
    EXPECT_EQ(BuildOpenFileFilter(0), L"");
    EXPECT_EQ(BuildOpenFileFilter(64 | 128 | 1), BuildOpenFileFilter(1));  // bits above 32 do nothing
    EXPECT_EQ(FormatFileFilterEntry(0), L"JPEG images (*.jpg;*.jpeg)|*.jpg;*.jpeg|");
    // The old entry shows that the list is replaced, not appended to, even when the mask selects
    // nothing.
    std::vector<std::wstring> list{L"stale"};
    FillExtensionList(list, 0);
    EXPECT_TRUE(list.empty());
    // 63 sets all six bits from 1 to 32, which together give 32 extensions.
    FillExtensionList(list, 63);
    ASSERT_EQ(list.size(), 32u);
    EXPECT_EQ(list.front(), L".jpg");
    EXPECT_EQ(list.back(), L".srw");
}

std::string Utf8(const QString& s) { return s.toStdString(); }

TEST(FileHelpers, ErrorTextsAndWholeFiles) {
    EXPECT_EQ(GetFileErrorText(0, true), L"");
    EXPECT_EQ(GetFileErrorText(2, true), L"The file does not exist or cannot be read.");
    // The flag chooses between the reading and the writing text for the same code.
    EXPECT_EQ(GetFileErrorText(2, false), L"The file cannot be written.");
    EXPECT_EQ(GetFileErrorText(-1, true), GetFileErrorText(1, true));
    EXPECT_EQ(GetFileErrorText(42, true), L"An unknown error occurred.");

    QTemporaryDir dir;
    const std::wstring path = dir.filePath("cache.dat").toStdWString();
    char data[100];
    for (int i = 0; i < 100; ++i) data[i] = static_cast<char>(i);
    // A size of zero is refused and leaves no empty file behind.
    EXPECT_FALSE(WriteFileMapped(data, 0, path.c_str()));
    EXPECT_FALSE(QFile::exists(dir.filePath("cache.dat")));
    ASSERT_TRUE(WriteFileMapped(data, 100, path.c_str()));
    char back[101];
    // The filler makes any write to the buffer visible. The size must match the file exactly:
    // asking for 101 bytes of a 100-byte file fails with the buffer untouched.
    std::fill(back, back + 101, 'x');
    EXPECT_FALSE(ReadWholeFile(back, 101, path.c_str()));  // one byte off
    EXPECT_EQ(back[0], 'x');
    ASSERT_TRUE(ReadWholeFile(back, 100, path.c_str()));
    EXPECT_EQ(std::memcmp(back, data, 100), 0);
    chmod(Utf8(dir.filePath("cache.dat")).c_str(), 0444);
    // Root is not held back by permission bits, so the read-only check means something only for an
    // ordinary user.
    if (geteuid() != 0) {
        EXPECT_FALSE(ReadWholeFile(back, 100, path.c_str()));  // needs write access
    }
    // A failed write leaves the existing file as it was.
    const std::wstring in_missing = dir.filePath("no/such/folder/x.dat").toStdWString();
    EXPECT_FALSE(WriteFileMapped(data, 100, in_missing.c_str()));
}

TEST(FileHelpers, PngsOfEightBitImagesOnly) {
    QTemporaryDir dir;
    const std::wstring path = dir.filePath("out.png").toStdWString();
    CImageDataInfo gray(4, 2, 1, 1, IMAGE_STORAGE_BUFFER);
    EXPECT_FALSE(SaveImageAsPng(gray, path.c_str()));
    // Three channels of two bytes each: the channel count is fine here, and the depth alone causes
    // the refusal.
    CImageDataInfo deep(4, 2, 3, 2, IMAGE_STORAGE_BUFFER);
    EXPECT_FALSE(SaveImageAsPng(deep, path.c_str()));
    EXPECT_FALSE(QFile::exists(dir.filePath("out.png")));
    CImageDataInfo bgr(4, 2, 3, 1, IMAGE_STORAGE_BUFFER);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            // Pixels are stored blue first, so 10, 20, 30 in memory must come back from the PNG as
            // red 30, green 20, blue 10.
            unsigned char* p = bgr.GetPixelPtr(x, y);
            p[0] = 10;  // blue
            p[1] = 20;
            p[2] = 30;  // red
        }
    ASSERT_TRUE(SaveImageAsPng(bgr, path.c_str()));
    const QImage back(dir.filePath("out.png"));
    EXPECT_EQ(back.pixelColor(3, 1), QColor(30, 20, 10));
}

TEST(FileHelpers, ScanningAndCreatingFolders) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/";
    QDir(root).mkpath("sub");
    QDir(root).mkpath(".hidden");
    // The names cover an upper-case extension, two dots, no dot at all, an extension that is not
    // the last one, a hidden file, a subfolder and a hidden folder.
    for (const char* name : {"IMG_1.JPG", "a.b.jpeg", "jpg", "x.jpg.tmp", ".secret.jpg", "sub/deep.jpg", ".hidden/h.jpg"})
        QFile(root + name).open(QIODevice::WriteOnly);
    std::vector<std::wstring> ext;
    FillExtensionList(ext, FORMAT_MASK_JPEG);
    std::vector<std::wstring> found{L"kept"};
    ScanFolder(root.toStdWString(), ext, found, false);
    // Sorting skips the first entry, which was there before the scan and must stay in front; the
    // order of files within a folder is not relied on.
    std::sort(found.begin() + 1, found.end());
    EXPECT_EQ(found, (std::vector<std::wstring>{L"kept", (root + "IMG_1.JPG").toStdWString(),
                                                (root + "a.b.jpeg").toStdWString()}));
    found.clear();
    ScanFolder(root.toStdWString(), ext, found, true);
    // The two matches of the root plus sub/deep.jpg; the hidden folder is not entered.
    EXPECT_EQ(found.size(), 3u);
    EXPECT_EQ(found.back(), (root + "sub/deep.jpg").toStdWString());  // a folder's own files first
    found.clear();
    // An empty extension list means no filter, so "jpg" and "x.jpg.tmp" now count while
    // ".secret.jpg" stays out.
    ScanFolder(root.toStdWString(), {}, found, false);
    EXPECT_EQ(found.size(), 4u);  // every visible file

    // Only files that hold bytes: a FIFO, a socket or a device under a photo's name
    // is no file to open; a link to a photo is one, a link to a folder is not walked.
    const std::string native = root.toStdString();
    ASSERT_EQ(mkfifo((native + "pipe.jpg").c_str(), 0600), 0);
    // The link itself has a photo's name, but its target is a character device, so the target's
    // type has to decide.
    ASSERT_EQ(symlink("/dev/zero", (native + "device.jpg").c_str()), 0);
    ASSERT_EQ(symlink((native + "IMG_1.JPG").c_str(), (native + "linked.jpg").c_str()), 0);
    ASSERT_EQ(symlink((native + "sub").c_str(), (native + "linked-folder.jpg").c_str()), 0);
    ASSERT_EQ(symlink((native + "gone").c_str(), (native + "dangling.jpg").c_str()), 0);
    // Binding is what creates the socket's entry in the folder. The address starts zeroed and the
    // copy stops one byte short, so the path stays terminated.
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (native + "socket.jpg").c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    found.clear();
    ScanFolder(root.toStdWString(), ext, found, true);
    close(sock);
    // Recursion mixes files of several folders, so the list is sorted to compare it as a whole.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::wstring>{(root + "IMG_1.JPG").toStdWString(), (root + "a.b.jpeg").toStdWString(),
                                                (root + "linked.jpg").toStdWString(),
                                                (root + "sub/deep.jpg").toStdWString()}));

    const std::wstring chain = (root + "a/b/c/").toStdWString();
    // All three levels are missing and are made in one call.
    EXPECT_TRUE(CreateFolderPath(chain.c_str()));
    EXPECT_TRUE(QDir(root + "a/b/c").exists());
    EXPECT_FALSE(CreateFolderPath(L"x"));
    // The last part is taken as a file name: p and q are created, file.jpg is not.
    EXPECT_TRUE(CreateParentFolder((root + "p/q/file.jpg").toStdWString().c_str()));
    EXPECT_TRUE(QDir(root + "p/q").exists());
    EXPECT_FALSE(CreateParentFolder(L"/"));
    EXPECT_TRUE(CreateParentFolder(L"/file-in-root.jpg"));  // the root exists

    // The text is changed in place. The hyphen, underscore and space go, and so does the u with
    // umlaut, though it is a letter.
    std::wstring text = L"Ab-12_\u00FC c";
    KeepAlphanumeric(text);
    EXPECT_EQ(text, L"Ab12c");
}

TEST(SystemTexts, NumbersColoursAndNames) {
    // With zero or more decimals the number is rounded and trailing zeros go, along with a bare
    // point: 3.0 gives "3" and 7.6 at 0 gives "8". A negative count keeps six decimals untrimmed.
    struct Case {
        double value;
        int decimals;
        std::wstring text;
    } cases[] = {{2.5, 2, L"2.5"}, {3.0, 2, L"3"}, {1.203, 4, L"1.203"}, {0.1, -1, L"0.100000"}, {7.6, 0, L"8"},
                 {-0.50, 1, L"-0.5"}};
    for (const Case& c : cases) EXPECT_EQ(FormatNumber(c.value, c.decimals), c.text) << c.value;

    // The caller owns the returned element. The colour is packed as ARGB, so 0x80102030 splits
    // into 128, 16, 32 and 48, written in that order.
    std::unique_ptr<TiXmlElement> with(WriteColorElement(0x80102030, "color", true));
    const TiXmlAttribute* a = with->FirstAttribute();
    std::vector<std::pair<std::string, std::string>> attrs;
    for (; a; a = a->Next()) attrs.push_back({a->Name(), a->Value()});
    EXPECT_EQ(attrs, (std::vector<std::pair<std::string, std::string>>{{"a", "128"}, {"r", "16"}, {"g", "32"}, {"b", "48"}}));
    std::unique_ptr<TiXmlElement> without(WriteColorElement(0x80102030, "color", false));
    EXPECT_EQ(without->Attribute("a"), nullptr);
    DWORD argb = 7;
    // Without an element the call fails and leaves the caller's colour alone.
    EXPECT_FALSE(ReadColorElement(argb, nullptr));
    EXPECT_EQ(argb, 7u);
    TiXmlElement red("c");
    red.SetAttribute("r", 255);
    // Missing attributes have defaults: alpha counts as 255 and a colour channel as 0, so r = 255
    // alone gives opaque red.
    EXPECT_TRUE(ReadColorElement(argb, &red));
    EXPECT_EQ(argb, 0xFFFF0000u);
    TiXmlElement clear("c");
    clear.SetAttribute("a", 0);
    ReadColorElement(argb, &clear);
    EXPECT_EQ(argb, 0u);
    // Only whole decimal numbers count; each gives its low byte.
    TiXmlElement odd("c");
    odd.SetAttribute("a", "12abc");
    odd.SetAttribute("r", "256");
    odd.SetAttribute("g", "-1");
    odd.SetAttribute("b", "1.5");
    // "12abc" and "1.5" are rejected and leave the defaults, alpha 255 and blue 0. 256 has the low
    // byte 0 and -1 has 255, which makes 0xFF00FF00.
    ReadColorElement(argb, &odd);
    EXPECT_EQ(argb, 0xFF00FF00u);

    const std::wstring version = GetOsVersionText();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the rest of the text open.
    EXPECT_EQ(version.rfind(L"Linux(", 0), 0u);
    EXPECT_EQ(GetOsVersionText(), version);
    EXPECT_FALSE(GetUserDisplayName().empty());
}

}  // namespace
