/*
 * Checks the text side of talking to ExifTool without starting a process. On the way out, an
 * argument becomes exactly one line, escaped when needed; on the way back, the answer is cut off
 * at its ready marker, tested for an error and relieved of the brackets around a JSON object. The
 * functions are called on plain strings, mostly from tables of input and expected result. Several
 * tests preset the output, because a refused or incomplete input must leave it unchanged.
 */
#include "imagefile/exiftool_protocol.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using ImageFile::AppendArgumentLine;

TEST(ExifToolProtocol, ArgumentLines) {
    struct Case {
        const char* arg;
        const char* line;
    } const cases[] = {
        {"-ver", "-ver\n"},
        {"/photos/a b.jpg", "/photos/a b.jpg\n"},
        {"-EXIF:Artist=$name \"q\"", "-EXIF:Artist=$name \"q\"\n"},
        // Line breaks would start new arguments: sent as an escaped C string.
        {"/tmp/x\n-execute\n.jpg", "#[CSTR]/tmp/x\\n-execute\\n.jpg\n"},
        {"a\r\nb\\c", "#[CSTR]a\\r\\nb\\\\c\n"},
        // ExifTool strips leading blanks and skips comment lines.
        {" lead", "#[CSTR] lead\n"},
        {"\tlead", "#[CSTR]\tlead\n"},
        {"#comment", "#[CSTR]#comment\n"},
        // Already escaped by the caller: taken as it stands.
        {"#[CSTR]-XMP-dc:Description=a\\r\\nb", "#[CSTR]-XMP-dc:Description=a\\r\\nb\n"},
    };
    for (const Case& c : cases) {
        // Starts with a line already in the block, so the comparison also shows that the new one
        // is appended and replaces nothing.
        std::string block = "x\n";
        ASSERT_TRUE(AppendArgumentLine(block, c.arg)) << c.arg;
        EXPECT_EQ(block, std::string("x\n") + c.line) << c.arg;
    }
}

// Null and empty arguments are refused. So are arguments that carry the escape prefix but still
// hold a raw line break: they are taken as already escaped, and the break would split them into
// two lines.
TEST(ExifToolProtocol, RefusedArgumentsLeaveTheBlockAlone) {
    for (const char* arg : {static_cast<const char*>(nullptr), "", "#[CSTR]-Title=a\nb", "#[CSTR]x\r"}) {
        std::string block = "kept\n";
        EXPECT_FALSE(AppendArgumentLine(block, arg));
        EXPECT_EQ(block, "kept\n");
    }
}

TEST(ExifToolProtocol, EscapeCStringOrder) {
    // Existing backslashes are doubled before the line breaks are replaced. The other way round,
    // the backslash of a new \n would be doubled too and the tool would read a backslash and an n.
    EXPECT_EQ(ImageFile::EscapeCString("a\\r\r\nb"), "a\\\\r\\r\\nb");
    EXPECT_EQ(ImageFile::EscapeCString(""), "");
}

TEST(ExifToolProtocol, ReadyMarkers) {
    // Without numbering the 7 is ignored, as the bootstrap block's marker carries no number.
    EXPECT_EQ(ImageFile::ReadyMarker(false, 7), "{ready}");
    EXPECT_EQ(ImageFile::ReadyMarker(true, 0), "{ready0}");
    // The largest 32-bit unsigned value must not come out as -1.
    EXPECT_EQ(ImageFile::ReadyMarker(true, 4294967295u), "{ready4294967295}");
}

TEST(ExifToolProtocol, ExtractAnswer) {
    struct Case {
        const char* output;
        const char* marker;
        bool complete;
        const char* answer;
    } const cases[] = {
        {"12.57\n{ready}\n", "{ready}", true, "12.57"},
        {"12.57\r\n{ready}\r\n", "{ready}", true, "12.57"},
        {"{ready3}\n", "{ready3}", true, ""},                      // only the marker: empty answer
        {"a\nb\n\n{ready3}\n", "{ready3}", true, "a\nb\n"},       // one break belongs to the marker
        {"\n{ready3}\n", "{ready3}", true, ""},                    // an empty line
        {"a\r\n{ready3}\r\n", "{ready3}", true, "a"},
        // The marker counts only on a line of its own: a value may end in its text.
        {"text{ready3}\n", "{ready3}", false, ""},
        {"a\ntext{ready3}\n", "{ready3}", false, ""},
        {"a\ntext{ready3}\r\n", "{ready3}", false, ""},
        {"value{ready3}\n{ready3}\n", "{ready3}", true, "value{ready3}"},
        {"\r{ready3}\n", "{ready3}", false, ""},
        {"x\n{ready13}\n", "{ready3}", false, ""},                 // another number
        {"x\n{ready31}\n", "{ready3}", false, ""},
        {"x\n{ready3}\nmore\n", "{ready3}", false, ""},            // not at the end
        {"x\n{ready3}", "{ready3}", false, ""},                    // line not complete
        {"x\n{ready2}\ny\n{ready3}\n", "{ready3}", true, "x\n{ready2}\ny"},
        {"", "{ready}", false, ""},
    };
    for (const Case& c : cases) {
        std::string answer = "untouched";
        // The length is passed separately, so the terminator of the literal is not part of the
        // output.
        EXPECT_EQ(ImageFile::ExtractAnswer(c.output, std::strlen(c.output), c.marker, answer), c.complete)
            << c.output;
        // While the answer is incomplete, the string must stay as it was, so a reader can try
        // again when more output has arrived.
        if (c.complete) EXPECT_EQ(answer, c.answer) << c.output;
        else EXPECT_EQ(answer, "untouched");
    }
}

// The reader looks at exactly the bytes it is given: no terminator, zeros inside.
TEST(ExifToolProtocol, ExtractAnswerReadsOnlyTheGivenBytes) {
    const char bytes[] = {'a', 0, 'b', '\n', '{', 'r', 'e', 'a', 'd', 'y', '1', '}', '\n', 'X'};
    std::string answer;
    // One byte less than the array leaves out the X, so the marker's line is the last one.
    ASSERT_TRUE(ImageFile::ExtractAnswer(bytes, sizeof(bytes) - 1, "{ready1}", answer));
    // The length 3 is needed because the constructor would otherwise stop at the zero byte.
    EXPECT_EQ(answer, std::string("a\0b", 3));
    // With the X included, something follows the marker's line, so the answer does not count as
    // complete.
    EXPECT_FALSE(ImageFile::ExtractAnswer(bytes, sizeof(bytes), "{ready1}", answer));
    // Only the opening brace is given. The rest of the marker does lie behind it in memory, but a
    // reader that respects the length must not find it.
    EXPECT_FALSE(ImageFile::ExtractAnswer(bytes + 4, 1, "{ready1}", answer));
    EXPECT_FALSE(ImageFile::ExtractAnswer(nullptr, 0, "{ready1}", answer));
}

TEST(ExifToolProtocol, ErrorAnswersAndJsonTrim) {
    // The word counts in either letter case, but only at the very start of the answer and with
    // more behind it: an error on a later line or the bare word "Error" is not one.
    EXPECT_TRUE(ImageFile::IsErrorAnswer("Error: File not found - x"));
    EXPECT_TRUE(ImageFile::IsErrorAnswer("ERROR: x"));
    EXPECT_FALSE(ImageFile::IsErrorAnswer("Warning: x\nError: y"));
    EXPECT_FALSE(ImageFile::IsErrorAnswer("Error"));

    // Brackets go only when the text starts with "[{", ends with "}]" and is longer than 4 bytes.
    // Only the ends decide, so an array of two objects loses its brackets as well, while an array
    // of numbers keeps them.
    struct Case {
        const char* in;
        const char* out;
    } const cases[] = {
        {"[{\"a\":1}]", "{\"a\":1}"},
        {"[{}]", "[{}]"},  // not longer than 4 bytes
        {"[{\"a\":1},{\"b\":2}]", "{\"a\":1},{\"b\":2}"},
        {"{\"a\":1}", "{\"a\":1}"},
        {"[1,2,3]", "[1,2,3]"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        ImageFile::TrimSingleObjectArray(s);
        EXPECT_EQ(s, c.out);
    }
}

}  // namespace
