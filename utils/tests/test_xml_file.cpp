/*
 * Tests saving and loading of XML element trees, both as plain text and in a scrambled form that
 * starts with a tag and holds the same text plus a zero byte. The loaders check a text before
 * TinyXML parses it and return the root element, or null when anything is refused; the caller owns
 * the result. The tests compare trees through their printed form, and many run over both file
 * forms. Further groups cover texts that must be refused, limits on depth, attributes and size,
 * saves that fail midway, and number texts that must not depend on the locale.
 */
#include "utils/xml_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <memory>
#include <sstream>

#include <sys/resource.h>
#include <unistd.h>

#include "tests/support/child_test.h"
#include "utils/number_text.h"
#include "utils/tests/temp_folder.h"
#include "utils/tests/xml_number_round_trip.h"

namespace {

namespace fs = std::filesystem;
using ElementPtr = std::unique_ptr<TiXmlElement>;

// Prints the element alone, without a declaration, so trees can be compared whatever surrounded
// the root in the file.
std::string Print(const TiXmlElement* element) {
    TiXmlPrinter printer;
    element->Accept(&printer);
    return printer.Str();
}

// A small settings-like tree with nested elements, attributes and non-ASCII text.
ElementPtr SampleTree() {
    // LinkEndChild passes ownership to the parent, so the root is the one element that needs an
    // owner here.
    auto root = std::make_unique<TiXmlElement>("settings");
    root->SetAttribute("version", "2");
    // Covers an accented letter, the characters that must be escaped, and a character beyond
    // U+FFFF, which takes four bytes in UTF-8.
    root->LinkEndChild(NewTextElement(L"Caf\u00E9 <&> \"quoted\" \U0001F600", "name"));
    root->LinkEndChild(NewIntElement(-42, "count"));
    root->LinkEndChild(NewFloatElement(0.5, "ratio"));
    root->LinkEndChild(NewBoolElement(true, "enabled"));
    TiXmlElement* group = new TiXmlElement("group");
    SetDoubleAttribute(group, "x", 1.0 / 3.0);
    group->LinkEndChild(new TiXmlElement("leaf"));
    root->LinkEndChild(group);
    return root;
}

// ---- scrambling ----

TEST(ScrambleTest, RotationCountsFollowTheLength) {
    // k is the length of the rotation cycle for n bytes: byte i is rotated left by i % k + 1. The
    // table fits a rule that tries 7, 6 and 5 in that order as divisors of n and falls back to 4;
    // 42 divides by both 7 and 6 and takes 7.
    struct Case {
        size_t n;
        int k;
    } cases[] = {{14, 7}, {12, 6}, {25, 5}, {13, 4}, {42, 7}, {2, 4}, {1, 4}};
    for (const Case& c : cases) {
        // Bytes of value 1 show the rotation count: rotated left by r they hold 1 << r.
        std::vector<uint8_t> input(c.n, 0x01), out;
        ASSERT_TRUE(ScrambleData(input.data(), input.size(), out));
        // The four extra bytes are the tag in front; the data itself keeps its length.
        ASSERT_EQ(out.size(), c.n + 4);
        EXPECT_EQ(std::string(out.begin(), out.begin() + 4), std::string("enc\0", 4));
        for (size_t i = 0; i < c.n; ++i)
            EXPECT_EQ(out[4 + i], 1u << (i % c.k + 1)) << "n=" << c.n << " i=" << i;
        std::vector<uint8_t> back;
        ASSERT_TRUE(UnscrambleData(out.data(), out.size(), back));
        EXPECT_EQ(back, input);
    }
}

TEST(ScrambleTest, KnownBytes) {
    const uint8_t input[2] = {0x01, 0x80};
    std::vector<uint8_t> out;
    ASSERT_TRUE(ScrambleData(input, 2, out));
    // Two bytes use the cycle of 4. 0x01 rotated by 1 is 0x02; 0x80 rotated by 2 is 0x02 too,
    // because its top bit comes round to the bottom and then moves up one.
    EXPECT_EQ(out, (std::vector<uint8_t>{0x65, 0x6E, 0x63, 0x00, 0x02, 0x02}));
    std::vector<uint8_t> back;
    ASSERT_TRUE(UnscrambleData(out.data(), out.size(), back));
    EXPECT_EQ(back, (std::vector<uint8_t>{0x01, 0x80}));
}

TEST(ScrambleTest, RefusedInput) {
    // Starts out filled, so the check below shows that a refusal empties the output.
    std::vector<uint8_t> out = {1};
    EXPECT_FALSE(ScrambleData(nullptr, 3, out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(ScrambleData("x", 0, out));
    const uint8_t tagOnly[4] = {'e', 'n', 'c', 0};
    const uint8_t wrongTag[6] = {'e', 'n', 'd', 0, 1, 2};
    // A correct tag with nothing behind it is refused, just as empty input is when scrambling.
    EXPECT_FALSE(UnscrambleData(tagOnly, 4, out));
    EXPECT_FALSE(UnscrambleData(wrongTag, 6, out));
    EXPECT_FALSE(UnscrambleData(nullptr, 6, out));
}

// ---- files ----

TEST(XmlFileTest, PlainSaveWritesTheDocumentAsDescribed) {
    TempFolder dir;
    auto root = std::make_unique<TiXmlElement>("doc");
    TiXmlElement* item = new TiXmlElement("item");
    item->LinkEndChild(NewIntElement(7, "value"));
    root->LinkEndChild(item);
    ASSERT_TRUE(SaveXmlToFile(root.get(), dir.WidePath("doc.xml").c_str()));
    EXPECT_EQ(dir.ReadFile("doc.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
              "<doc>\n"
              "    <item>\n"
              "        <value>7</value>\n"
              "    </item>\n"
              "</doc>\n");
}

TEST(XmlFileTest, SaveAndLoadRoundTripBothForms) {
    TempFolder dir;
    const ElementPtr tree = SampleTree();
    for (bool scrambled : {false, true}) {
        const std::wstring path = dir.WidePath(scrambled ? "settings.enc" : "settings.xml");
        ASSERT_TRUE(SaveXmlFileEx(path.c_str(), tree.get(), scrambled));
        // The loader returns a raw pointer that the caller has to delete, so it goes straight into
        // an owner.
        ElementPtr loaded(LoadXmlFileEx(path.c_str(), scrambled));
        ASSERT_TRUE(loaded) << scrambled;
        EXPECT_EQ(Print(loaded.get()), Print(tree.get()));

        std::string name;
        ASSERT_TRUE(GetElementText(name, loaded->FirstChildElement("name")));
        // The text written as wide characters comes back as UTF-8: C3 A9 for the accented letter
        // and F0 9F 98 80 for U+1F600.
        EXPECT_EQ(name, "Caf\xC3\xA9 <&> \"quoted\" \xF0\x9F\x98\x80");
    }
    // The scrambled file starts with the tag and holds the printed text with its zero byte.
    const std::string enc = dir.ReadFile("settings.enc");
    std::vector<uint8_t> payload;
    ASSERT_TRUE(UnscrambleData(enc.data(), enc.size(), payload));
    // Apart from the final zero, both forms carry identical bytes, so a change to the printing
    // shows in both.
    EXPECT_EQ(std::string(payload.begin(), payload.end()), dir.ReadFile("settings.xml") + '\0');
}

TEST(XmlFileTest, EachLoaderRefusesTheOtherForm) {
    TempFolder dir;
    const ElementPtr tree = SampleTree();
    ASSERT_TRUE(SaveXmlToFile(tree.get(), dir.WidePath("plain.xml").c_str()));
    ASSERT_TRUE(SaveXmlFileEx(dir.WidePath("scrambled.xml").c_str(), tree.get(), true));
    EXPECT_EQ(LoadXmlFileEx(dir.WidePath("plain.xml").c_str(), true), nullptr);
    EXPECT_EQ(LoadXmlFromFile(dir.WidePath("scrambled.xml").c_str()), nullptr);
}

TEST(XmlFileTest, LineEndsAreNormalised) {
    // Attribute values keep their line breaks, so they show what the parser was given.
    TempFolder dir;
    // The same content with three kinds of line end. The fourth file adds a byte-order mark and
    // drops the declaration, which Print does not show.
    dir.WriteFile("lf.xml", "<?xml version=\"1.0\"?>\n<a>\n<b v=\"x\ny\">t</b>\n</a>\n");
    dir.WriteFile("crlf.xml", "<?xml version=\"1.0\"?>\r\n<a>\r\n<b v=\"x\r\ny\">t</b>\r\n</a>\r\n");
    dir.WriteFile("cr.xml", "<?xml version=\"1.0\"?>\r<a>\r<b v=\"x\ry\">t</b>\r</a>\r");
    dir.WriteFile("bom.xml", "\xEF\xBB\xBF<a>\r\n<b v=\"x\r\ny\">t</b></a>");
    ElementPtr reference(LoadXmlFromFile(dir.WidePath("lf.xml").c_str()));
    ASSERT_TRUE(reference);
    for (const char* name : {"crlf.xml", "cr.xml", "bom.xml"}) {
        ElementPtr loaded(LoadXmlFromFile(dir.WidePath(name).c_str()));
        ASSERT_TRUE(loaded) << name;
        EXPECT_EQ(Print(loaded.get()), Print(reference.get())) << name;
        ASSERT_TRUE(loaded->FirstChildElement("b"));
        // A CR LF pair counts as one break; turned into two, it would give an extra line here.
        EXPECT_STREQ(loaded->FirstChildElement("b")->Attribute("v"), "x\ny") << name;
    }
}

TEST(XmlFileTest, ReturnsTheFirstElementAfterDeclarationAndComments) {
    TempFolder dir;
    dir.WriteFile("doc.xml", "<?xml version=\"1.0\"?>\n<!-- note -->\n<first a=\"1\"/>\n");
    ElementPtr loaded(LoadXmlFromFile(dir.WidePath("doc.xml").c_str()));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->ValueStr(), "first");
}

TEST(XmlFileTest, BadFilesGiveNull) {
    TempFolder dir;
    dir.WriteFile("empty.xml", "");
    dir.WriteFile("broken.xml", "<a><b></a>");
    dir.WriteFile("text.xml", "just text");
    // The text begins with a zero byte, so its length has to be given; as a plain literal it would
    // end at once.
    dir.WriteFile("binary.xml", std::string("\0\xFF\xFE<a/>", 6));
    dir.WriteFile("tag only.enc", std::string("enc\0", 4));
    dir.WriteFile("bad payload.enc", std::string("enc\0", 4) + "\x13\x37garbage");
    std::string deep;
    // A recursive parser could run out of stack on this depth, so the loader has to refuse it
    // before parsing.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    dir.WriteFile("deep.xml", deep);
    // A folder can be opened like a file on Linux, and the failure comes with the read.
    fs::create_directory(dir.Path("folder.xml"));
    for (const char* name : {"empty.xml", "broken.xml", "text.xml", "binary.xml", "deep.xml", "folder.xml",
                             "missing.xml"}) {
        EXPECT_EQ(LoadXmlFromFile(dir.WidePath(name).c_str()), nullptr) << name;
        EXPECT_EQ(LoadXmlFileEx(dir.WidePath(name).c_str(), true), nullptr) << name;
    }
    for (const char* name : {"tag only.enc", "bad payload.enc"})
        EXPECT_EQ(LoadXmlFileEx(dir.WidePath(name).c_str(), true), nullptr) << name;
    EXPECT_EQ(LoadXmlFromFile(nullptr), nullptr);
    EXPECT_EQ(LoadXmlFromFile(L""), nullptr);
    EXPECT_EQ(LoadXmlFileEx(nullptr, true), nullptr);
}

TEST(XmlFileTest, ModeratelyNestedDocumentsStillLoad) {
    TempFolder dir;
    std::string doc;
    // The '>' inside the attribute and the tag inside the comment are content, so the checks
    // before parsing must not take them for markup.
    for (int i = 0; i < 100; ++i) doc += "<a x=\"1>2\"><!-- <b> --><c/>";
    for (int i = 0; i < 100; ++i) doc += "</a>";
    dir.WriteFile("nested.xml", doc);
    ElementPtr loaded(LoadXmlFromFile(dir.WidePath("nested.xml").c_str()));
    EXPECT_TRUE(loaded);
}

TEST(XmlFileTest, SaveRefusesBadArguments) {
    TempFolder dir;
    auto good = std::make_unique<TiXmlElement>("ok");
    // An element without a name could not be written as a tag that loads again.
    auto unnamed = std::make_unique<TiXmlElement>("");
    const std::wstring path = dir.WidePath("out.xml");
    for (bool scrambled : {false, true}) {
        EXPECT_FALSE(SaveXmlFileEx(path.c_str(), nullptr, scrambled));
        EXPECT_FALSE(SaveXmlFileEx(path.c_str(), unnamed.get(), scrambled));
        EXPECT_FALSE(SaveXmlFileEx(nullptr, good.get(), scrambled));
        EXPECT_FALSE(SaveXmlFileEx(L"", good.get(), scrambled));
        EXPECT_FALSE(SaveXmlFileEx(dir.WidePath("no folder/out.xml").c_str(), good.get(), scrambled));
        EXPECT_FALSE(SaveXmlFileEx(dir.WidePath().c_str(), good.get(), scrambled));  // a folder
    }
    // Refused saves must leave nothing behind, temporary files included.
    EXPECT_EQ(dir.EntryCount(), 0u);
}

// A save that fails half-way (the file-size limit here) keeps the previous file.
TEST(XmlFileTest, FailedSaveKeepsThePreviousFile) {
    TempFolder dir;
    const ElementPtr small = SampleTree();
    auto large = std::make_unique<TiXmlElement>("large");
    // 200,000 characters are well over the limit of 65,536 bytes set below, so the write breaks
    // off partway.
    large->LinkEndChild(NewTextElement(std::wstring(200000, L'x').c_str(), "payload"));

    for (bool scrambled : {false, true}) {
        const std::wstring path = dir.WidePath(scrambled ? "s.enc" : "s.xml");
        ASSERT_TRUE(SaveXmlFileEx(path.c_str(), small.get(), scrambled));
        const std::string before = dir.ReadFile(scrambled ? "s.enc" : "s.xml");

        rlimit saved;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default, crossing the file-size limit ends the process with SIGXFSZ; with the signal
        // ignored, the write returns an error that the save can report.
        auto previousHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Lowers the soft limit alone, because an ordinary process could not raise the hard limit
        // again.
        limited.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        // The result is kept and checked after the limit and the handler are restored, so that the
        // test's own output is not subject to them.
        const bool saved_ok = SaveXmlFileEx(path.c_str(), large.get(), scrambled);
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previousHandler);

        EXPECT_FALSE(saved_ok);
        EXPECT_EQ(dir.ReadFile(scrambled ? "s.enc" : "s.xml"), before);
    }
    // Just s.xml and s.enc: the failed saves left no partial file next to them.
    EXPECT_EQ(dir.EntryCount(), 2u);
}

TEST(XmlFileTest, ReadOnlyFolderRefusesTheSaveAndKeepsTheFile) {
    // Root writes into read-only folders: the case runs as an ordinary user.
    test_support::RunUnprivileged([] {
        TempFolder dir;
        fs::create_directory(dir.Path("ro"));
        const ElementPtr tree = SampleTree();
        const std::wstring path = dir.WidePath("ro/s.xml");
        ASSERT_TRUE(SaveXmlToFile(tree.get(), path.c_str()));
        const std::string before = dir.ReadFile("ro/s.xml");
        // Without write permission no entry can be added to the folder or renamed in it, while the
        // file already there can still be read.
        fs::permissions(dir.Path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
        auto other = std::make_unique<TiXmlElement>("other");
        EXPECT_FALSE(SaveXmlToFile(other.get(), path.c_str()));
        // Write access comes back so that the folder's contents can be removed again.
        fs::permissions(dir.Path("ro"), fs::perms::owner_all);
        EXPECT_EQ(dir.ReadFile("ro/s.xml"), before);
    });
}

// ---- hostile and odd documents ----

// Loads text through the plain and the scrambled loader: both must agree.
ElementPtr LoadBothForms(const std::string& text) {
    ElementPtr plain(LoadXmlFromText(text.data(), text.size()));
    std::vector<uint8_t> file;
    // The length takes in the terminating zero, as in a scrambled file written by a save.
    EXPECT_TRUE(ScrambleData(text.c_str(), text.size() + 1, file));
    ElementPtr scrambled(LoadScrambledXml(file.data(), file.size()));
    EXPECT_EQ(plain == nullptr, scrambled == nullptr) << text;
    if (plain && scrambled) {
        EXPECT_EQ(Print(plain.get()), Print(scrambled.get())) << text;
    }
    return plain;
}

TEST(XmlHostileTest, TextsThatTinyXmlMishandlesAreRefused) {
    // One rule is broken per text. C0 AF is an overlong '/', ED A0 80 encodes the surrogate
    // U+D800, F4 90 80 80 encodes U+110000, and 65534 is U+FFFE. The declaration cases are there
    // because TinyXML and a plain scan would disagree about where the markup ends.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        // TinyXML steps over a whole sequence from its lead byte, past the end of the text.
        {"lead byte at the end", "<abcdefghijklmnop>\xE9"},
        {"lead byte in an attribute", "<a b=\"\xF0"},
        {"lead byte in text", "<a>x\xE2\x82</a>"},
        {"lone continuation byte", "<a>\x80</a>"},
        {"overlong encoding", "<a>\xC0\xAF</a>"},
        {"surrogate", "<a>\xED\xA0\x80</a>"},
        {"beyond U+10FFFF", "<a>\xF4\x90\x80\x80</a>"},
        {"U+FFFF", "<a>x\xEF\xBF\xBF</a>"},
        {"reference to zero", "<a>&#0;</a>"},
        {"reference to a surrogate", "<a b=\"&#xD800;\"/>"},
        {"reference beyond U+10FFFF", "<a>&#x110000;</a>"},
        {"huge reference", "<a>&#99999999999999999999999;</a>"},
        {"reference to U+FFFE", "<a>&#65534;</a>"},
        {"reference without digits", "<a>&#x;</a>"},
        {"reference without its semicolon", "<a>&#65 </a>"},
        {"upper-case X", "<a>&#X41;</a>"},
        {"declaration inside an element", "<a><?xml version=\"1.0\"?></a>"},
        {"declaration in other case", "<a><b/><?XmL version=\"1.0\"?></a>"},
        // TinyXML reads quoted markup in a declaration as a value, where a plain scan sees
        // markup (here a comment that would hide the rest of the text from the checks).
        {"declaration holding markup", "<?xml version=\"><!--\"?><a>x<?xml ?></a>"},
        {"declaration with a stray quote", "<?xml j\" version=\"a><!--\"?><a>&#0;</a>"},
        {"declaration without its end", "<?xml version=\"1.0\""},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadBothForms(c.text), nullptr) << c.what;
}

TEST(XmlHostileTest, PlainDeclarationsAnywhereOutsideTheRoot) {
    // Either kind of quote, blanks around '=', other letter case, a missing '?' before the '>' and
    // a declaration after the root are all accepted; the root prints the same.
    for (const char* text : {"<?xml version='1.0' encoding=\"UTF-8\" standalone='yes'?>\n<a>x</a>",
                             "<?XML version = \"1.0\" >\n<a>x</a>",
                             "<?xml-stylesheet type=\"text/xsl\" href=\"s.xsl\"?><a>x</a><?xml ?>"}) {
        ElementPtr root = LoadBothForms(text);
        ASSERT_TRUE(root) << text;
        EXPECT_EQ(Print(root.get()), "<a>x</a>\n") << text;
    }
}

TEST(XmlHostileTest, NestingLimit) {
    // One level opens a single element that counts. The quoted '>', the empty element, and the
    // tags inside the comment, CDATA section and processing instruction must not add to the depth.
    const auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += "<a x='>'><b/><!-- <c> --><![CDATA[<d>]]><?pi <e>?>";
        for (int i = 0; i < levels; ++i) text += "</a>";
        return text;
    };
    // The limit is 256 open elements. The innermost <b/> sits one level deeper still and is
    // accepted.
    EXPECT_TRUE(LoadBothForms(nested(256)));
    EXPECT_EQ(LoadBothForms(nested(257)), nullptr);
}

TEST(XmlHostileTest, AttributeLimit) {
    const auto element = [](int attributes) {
        std::string text = "<a";
        // The value is itself an '=', so a check that counted equals signs would find 2048 in the
        // accepted case and refuse it.
        for (int i = 0; i < attributes; ++i) text += " a" + std::to_string(i) + "=\"=\"";
        return text + "/>";
    };
    EXPECT_TRUE(LoadBothForms(element(1024)));
    EXPECT_EQ(LoadBothForms(element(1025)), nullptr);
}

TEST(XmlHostileTest, OversizedFileIsRefusedBeforeParsing) {
    TempFolder dir;
    // 16 MiB, the largest size accepted. Cutting four blanks makes room for the four characters of
    // the element, and cutting three leaves the file one byte too long.
    const std::string padding(16 * 1024 * 1024, ' ');
    dir.WriteFile("fits.xml", "<a/>" + padding.substr(4));
    dir.WriteFile("large.xml", "<a/>" + padding.substr(3));
    EXPECT_TRUE(ElementPtr(LoadXmlFromFile(dir.WidePath("fits.xml").c_str())));
    EXPECT_EQ(LoadXmlFromFile(dir.WidePath("large.xml").c_str()), nullptr);
}

TEST(XmlHostileTest, ABareAmpersandIsALiteralOne) {
    // Complete references that are known get decoded; a lone '&', the unknown &nbsp; and &amp
    // without its semicolon stay as written. 233 and xE9 are the same character, C3 A9 in UTF-8.
    struct Case {
        std::string text;
        const char* element;  // the element whose text or attribute "v" is checked
        const char* value;
    } cases[] = {
        {"<a>Tom & Jerry</a>", "a", "Tom & Jerry"},
        {"<a>R&D&</a>", "a", "R&D&"},
        {"<a>&nbsp;&amp &amp;</a>", "a", "&nbsp;&amp &"},
        {"<a>&#233;&#xE9;&lt;</a>", "a", "\xC3\xA9\xC3\xA9<"},
        {"<a v=\"x & y\"/>", "a", "x & y"},
        {"<a v='&'/>", "a", "&"},
        // Markup that holds no references keeps its '&' as it is.
        {"<a><!-- & --><b v=\"1\"><![CDATA[&amp; &]]></b></a>", "b", "&amp; &"},
        {"<?pi & ?><a>&#xFEFF;x</a>", "a", "\xEF\xBB\xBFx"},
    };
    for (const Case& c : cases) {
        ElementPtr root = LoadBothForms(c.text);
        ASSERT_TRUE(root) << c.text;
        // The named element is either the root itself or a direct child of it.
        const TiXmlElement* element = root->ValueStr() == c.element ? root.get() : root->FirstChildElement(c.element);
        ASSERT_TRUE(element) << c.text;
        std::string value;
        // The attribute is compared when the element has no child; in the CDATA case b has both,
        // and the text is what counts.
        if (const char* attribute = element->Attribute("v"); attribute && !element->FirstChild()) {
            value = attribute;
        } else {
            ASSERT_TRUE(element->FirstChild() && element->FirstChild()->ToText()) << c.text;
            value = element->FirstChild()->ValueStr();
        }
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// Whatever loads, saved and loaded again, prints the same: nothing is lost or changed by a
// save, and the saved file loads.
TEST(XmlHostileTest, WhatLoadsSurvivesASave) {
    // Covers characters a careless save would lose: a carriage return written raw, for example,
    // would be read back as a line feed, and blanks at the edges of a text would vanish.
    const char* documents[] = {
        "<a>x & y</a>",
        "<a v=\"a&#10;b&#9;c&#13;\" w='say \"hi\"' z=\"it's\">&lt;?xml version=&quot;1.0&quot;?&gt;</a>",
        "<a>&#32;lead, trail&#32;and&#32;&#32;two&#32;</a>",
        "<a>&#xFEFF;after a byte-order mark</a>",
        "<a>&#1;&#x1F;\t<b>mixed <c/> content</b> tail</a>",
        "<a><![CDATA[ raw <b> & ]]>text<!-- note --><!DOCTYPE x><?php echo 1; ?></a>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA9</a>",
        "<a>\xF0\x9F\x98\x80 \xE2\x80\xA8</a>",
    };
    TempFolder dir;
    for (const char* document : documents) {
        dir.WriteFile("in.xml", document);
        for (bool scrambled : {false, true}) {
            // Loaded afresh for either form, so the second save cannot depend on the first.
            ElementPtr loaded(LoadXmlFromFile(dir.WidePath("in.xml").c_str()));
            ASSERT_TRUE(loaded) << document;
            const std::wstring saved = dir.WidePath(scrambled ? "saved.enc" : "saved.xml");
            ASSERT_TRUE(SaveXmlFileEx(saved.c_str(), loaded.get(), scrambled));
            ElementPtr again(LoadXmlFileEx(saved.c_str(), scrambled));
            ASSERT_TRUE(again) << document << "\n" << PrintXmlDocument(loaded.get());
            EXPECT_EQ(PrintXmlDocument(again.get()), PrintXmlDocument(loaded.get())) << document;
        }
    }
}

TEST(XmlFileTest, TextsKeepTheirBlanks) {
    // The no-break space and the byte-order mark are characters like others here, not blanks to be
    // trimmed.
    const wchar_t* texts[] = {L" leading", L"trailing ", L"two  inside", L"  ", L"\u00A0nbsp\u00A0", L"\uFEFFmark"};
    TempFolder dir;
    for (const wchar_t* text : texts) {
        auto root = std::make_unique<TiXmlElement>("root");
        root->LinkEndChild(NewTextElement(text, "alone"));
        TiXmlElement* mixed = NewTextElement(text, "mixed");  // the text on a line of its own
        mixed->LinkEndChild(new TiXmlElement("after"));
        root->LinkEndChild(mixed);
        ASSERT_TRUE(SaveXmlToFile(root.get(), dir.WidePath("t.xml").c_str()));
        ElementPtr loaded(LoadXmlFromFile(dir.WidePath("t.xml").c_str()));
        ASSERT_TRUE(loaded);
        std::string expected;
        WideToUtf8(text, expected);
        // Two plain spaces are thus expected to come back as nothing, in both elements.
        if (expected.find_first_not_of(' ') == std::string::npos) expected.clear();  // a blank text is no text
        for (const char* name : {"alone", "mixed"}) {
            std::string value;
            // The result is not checked: an element left without text gives false and an empty
            // value, which is what the blank case expects.
            GetElementText(value, loaded->FirstChildElement(name));
            EXPECT_EQ(value, expected) << name;
        }
    }
}

// A file name from an old camera is not UTF-8; the system carries its stray bytes as
// U+DC80..U+DCFF. A document holding it (a recent file, a batch input) must load again
// with the same bytes, in both forms, as text and as attribute.
TEST(XmlFileTest, NamesThatAreNotUtf8SurviveASave) {
    const std::wstring name = L"/photos/caf\xDCE9 \xDCFF\xDC80\u00E9.jpg";
    std::string bytes;
    WideToUtf8(name, bytes);
    // A stray byte travels as U+DC00 plus its value, so U+DCE9 turns back into E9 and U+DC80 into
    // 80, while the genuine U+00E9 becomes the pair C3 A9.
    ASSERT_EQ(bytes, "/photos/caf\xE9 \xFF\x80\xC3\xA9.jpg");
    TempFolder dir;
    for (const bool scrambled : {false, true}) {
        SCOPED_TRACE(scrambled);
        auto root = std::make_unique<TiXmlElement>("recent");
        root->SetAttribute("path", bytes);
        root->LinkEndChild(NewTextElement(name.c_str(), "file"));
        ASSERT_TRUE(SaveXmlFileEx(dir.WidePath("r.xml").c_str(), root.get(), scrambled));
        ElementPtr loaded(LoadXmlFileEx(dir.WidePath("r.xml").c_str(), scrambled));
        ASSERT_TRUE(loaded);
        std::string text;
        ASSERT_TRUE(GetElementText(text, loaded->FirstChildElement("file")));
        EXPECT_EQ(text, bytes);
        // This overload returns a pointer to a std::string, so the comparison covers the whole
        // value.
        EXPECT_EQ(*loaded->Attribute(std::string("path")), bytes);
        std::wstring back;
        Utf8ToWide(text, back);
        EXPECT_EQ(back, name);
    }
    // The raw byte itself is still refused: only the saved reference stands for it.
    const std::string raw = "<a>caf\xE9</a>";
    EXPECT_EQ(LoadXmlFromText(raw.data(), raw.size()), nullptr);
    // References from this range are accepted, with upper-case or lower-case hex digits, although
    // &#xD800; is refused like other bad references.
    const std::string referenced = "<a b=\"&#xDCE9;\">caf&#xdce9;</a>";
    ElementPtr loaded(LoadXmlFromText(referenced.data(), referenced.size()));
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(loaded->GetText(), "caf\xE9");
    EXPECT_STREQ(loaded->Attribute("b"), "\xE9");
}

// The layout is TinyXML's: an ordinary document prints as TinyXML's own printer prints it.
TEST(XmlFileTest, LayoutIsTinyXmlsForOrdinaryDocuments) {
    ElementPtr tree = SampleTree();
    TiXmlElement* mixed = new TiXmlElement("mixed");
    mixed->LinkEndChild(new TiXmlText("one two"));
    mixed->LinkEndChild(new TiXmlComment(" note "));
    TiXmlText* cdata = new TiXmlText("raw <x>");
    cdata->SetCDATA(true);
    mixed->LinkEndChild(cdata);
    mixed->LinkEndChild(new TiXmlElement("empty"));
    mixed->LinkEndChild(NewTextElement(L"", "blank"));
    tree->LinkEndChild(mixed);

    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    // LinkEndChild takes ownership, so the document gets a clone; linking the tree itself would
    // have it deleted twice.
    doc.LinkEndChild(tree->Clone());
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    doc.Accept(&printer);
    EXPECT_EQ(PrintXmlDocument(tree.get()), printer.Str());
}

// ---- element constructors ----

TEST(XmlElementTest, ValueTexts) {
    // Fractions are printed with six decimals, so 1e-7 turns into 0.000000. The smallest int is
    // written as a subtraction because 2147483648 does not fit an int.
    struct Case {
        TiXmlElement* element;
        const char* text;
    } cases[] = {
        {NewIntElement(0, "i"), "0"},
        {NewIntElement(-2147483647 - 1, "i"), "-2147483648"},
        {NewFloatElement(0.5, "f"), "0.500000"},
        {NewFloatElement(-1.25, "f"), "-1.250000"},
        {NewFloatElement(1e-7, "f"), "0.000000"},
        {NewFloatElement(1e15, "f"), "1000000000000000.000000"},
        {NewBoolElement(true, "b"), "1"},
        {NewBoolElement(false, "b"), "0"},
        {NewTextElement(L"a\u00E9", "t"), "a\xC3\xA9"},
    };
    for (const Case& c : cases) {
        // Takes over the element created in the table, which has no other owner.
        ElementPtr element(c.element);
        ASSERT_TRUE(element);
        std::string text;
        ASSERT_TRUE(GetElementText(text, element.get()));
        EXPECT_EQ(text, c.text);
    }
}

TEST(XmlElementTest, EmptyAndNullArguments) {
    ElementPtr empty(NewTextElement(L"", "t"));
    ASSERT_TRUE(empty);
    // An empty text still makes a text child; this keeps it apart from an element without
    // children, for which GetElementText returns false.
    ASSERT_TRUE(empty->FirstChild());
    ASSERT_TRUE(empty->FirstChild()->ToText());
    std::string text = "stale";
    EXPECT_TRUE(GetElementText(text, empty.get()));
    EXPECT_EQ(text, "");

    // Null text is an error, unlike empty text, and an element needs a name that is neither null
    // nor empty.
    EXPECT_EQ(NewTextElement(nullptr, "t"), nullptr);
    EXPECT_EQ(NewTextElement(L"x", ""), nullptr);
    EXPECT_EQ(NewTextElement(L"x", nullptr), nullptr);
    EXPECT_EQ(NewIntElement(1, ""), nullptr);
    EXPECT_EQ(NewFloatElement(1, nullptr), nullptr);
    EXPECT_EQ(NewBoolElement(true, ""), nullptr);
}

TEST(XmlElementTest, GetElementTextNeedsATextFirstChild) {
    TiXmlElement parent("p");
    std::string text = "stale";
    EXPECT_FALSE(GetElementText(text, &parent));  // no child
    EXPECT_TRUE(text.empty());
    parent.LinkEndChild(new TiXmlElement("child"));
    parent.LinkEndChild(new TiXmlText("later"));
    // The search stops at the first child; the text behind the element is not looked for.
    EXPECT_FALSE(GetElementText(text, &parent));  // first child is an element
    EXPECT_FALSE(GetElementText(text, nullptr));
}

// ---- locale independence ----

std::string AttributeText(double value) {
    TiXmlElement element("e");
    SetDoubleAttribute(&element, "v", value);
    // The text is copied into the returned string before the local element, which owns it, is
    // destroyed.
    return element.Attribute("v");
}

// The texts "%.12g" gives in the "C" locale.
void ExpectCLocaleNumbers() {
    EXPECT_EQ(AttributeText(0.1), "0.1");
    EXPECT_EQ(AttributeText(1.0 / 3.0), "0.333333333333");
    EXPECT_EQ(AttributeText(-2.5), "-2.5");
    // Twelve significant digits are kept, so this 15-digit number switches to an exponent and
    // loses its last three digits.
    EXPECT_EQ(AttributeText(123456789012345.0), "1.23456789012e+14");
    EXPECT_EQ(AttributeText(1e-5), "1e-05");
    EXPECT_EQ(AttributeText(0), "0");
    ElementPtr f(NewFloatElement(1234.5, "f"));
    std::string text;
    GetElementText(text, f.get());
    EXPECT_EQ(text, "1234.500000");
}

// Whole texts only, '.' only, finite only, in range only.
void ExpectNumberReader() {
    // Refused texts include a decimal comma, blanks at either end, an exponent without digits, a
    // hexadecimal number, a double sign, and 1e400, which is too large for a double.
    struct DoubleCase {
        const char* text;
        bool ok;
        double value;
    } doubles[] = {
        {"0.5", true, 0.5},       {"-2.5", true, -2.5},    {"+2", true, 2},         {".5", true, 0.5},
        {"5.", true, 5},          {"1e-05", true, 1e-5},   {"1.23456789012e+14", true, 1.23456789012e14},
        {"-0", true, -0.0},       {"0,5", false, 0},       {"1.234,5", false, 0},   {"", false, 0},
        {" 1", false, 0},         {"1 ", false, 0},        {"1e", false, 0},        {"1e5x", false, 0},
        {"nan", false, 0},        {"-nan", false, 0},      {"NaN", false, 0},       {"inf", false, 0},
        {"-infinity", false, 0},  {"1e400", false, 0},     {"0x1p3", false, 0},     {"+-1", false, 0},
        {"++1", false, 0},        {"+", false, 0},         {"-", false, 0},         {"1.5.2", false, 0},
    };
    for (const DoubleCase& c : doubles) {
        // 77 marks the output so that the comparison below shows a refused text left it untouched.
        double value = 77;
        EXPECT_EQ(ReadDouble(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 77) << c.text;
    }
    double value = 77;
    // The optional bounds belong to the range: 1 passes with an upper bound of 1.
    EXPECT_FALSE(ReadDouble("2.5", value, 0, 1));
    EXPECT_TRUE(ReadDouble("1", value, 0, 1));
    EXPECT_EQ(value, 1);

    // 9223372036854775807 is the largest long long; one more must be refused, not wrapped round.
    struct IntegerCase {
        const char* text;
        bool ok;
        long long value;
    } integers[] = {
        {"42", true, 42},  {"-7", true, -7},   {"+7", true, 7},   {"9223372036854775807", true, LLONG_MAX},
        {"", false, 0},    {"4.0", false, 0},  {"12abc", false, 0}, {" 1", false, 0},
        {"0x10", false, 0}, {"9223372036854775808", false, 0},     {"1e3", false, 0},
    };
    for (const IntegerCase& c : integers) {
        long long n = 77;
        EXPECT_EQ(ReadInteger(c.text, n), c.ok) << c.text;
        EXPECT_EQ(n, c.ok ? c.value : 77) << c.text;
    }
    long long n = 77;
    EXPECT_FALSE(ReadInteger("256", n, 0, 255));
    EXPECT_TRUE(ReadInteger("255", n, 0, 255));
    EXPECT_EQ(n, 255);
}

TEST(XmlNumberTest, ReaderTakesWholeFiniteNumbersInRange) {
    ExpectNumberReader();
    ExpectXmlNumbersRoundTrip();
}

// scripts/setup.sh generates this locale; without it the test would prove nothing.
TEST(XmlLocaleTest, NumbersIgnoreACommaDecimalCLocale) {
    // ASSERT stops the test when the locale is missing, because the checks would otherwise pass in
    // the "C" locale without testing a thing.
    ASSERT_TRUE(setlocale(LC_NUMERIC, "de_DE.UTF-8")) << "de_DE.UTF-8 is missing: run scripts/setup.sh";
    char probe[16];
    snprintf(probe, sizeof(probe), "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5");  // the locale is really in effect
    ExpectCLocaleNumbers();
    ExpectNumberReader();
    ExpectXmlNumbersRoundTrip();
    // The locale applies to the whole process, so it is set back for the tests that follow.
    setlocale(LC_NUMERIC, "C");
}

// Swaps the roles of '.' and ',' and groups by three; the "\3" is a character of value 3, not the
// digit. 1234.5 then prints as 1.234,5.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(XmlLocaleTest, NumbersIgnoreTheGlobalCppLocale) {
    // The new locale owns the facet and deletes it. As a combined locale has no name, the C locale
    // stays as it is, so this test covers what C++ streams pick up.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    // A stream takes the global locale when it is built, so the probe has to come after the
    // change.
    std::ostringstream probe;
    probe << 1234.5;
    EXPECT_EQ(probe.str(), "1.234,5");  // the locale is really in effect
    ExpectCLocaleNumbers();
    ExpectNumberReader();
    std::locale::global(previous);
}

}  // namespace
