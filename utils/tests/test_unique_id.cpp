/*
 * Checks the text form, order, copying and generation of UniqueID. Identifiers are mostly built
 * with FromString and read back with ToString, so the two are tested against each other as well as
 * against fixed texts. The order compares bytes as they lie in memory, which can differ from the
 * order of the printed texts. Generated identifiers are checked for their version digits and for
 * being distinct.
 */
#include "utils/unique_id.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

bool AllZero(const UniqueID& id) { return id == ZeroUniqueID; }

TEST(UniqueIdTest, ParsesEitherCaseAndPrintsUpperCase) {
    UniqueID id;
    ASSERT_TRUE(id.FromString("0123abcd-ABCD-ef01-2345-6789ABCDEF01"));
    EXPECT_STREQ(id.ToString(), "0123ABCD-ABCD-EF01-2345-6789ABCDEF01");
    EXPECT_EQ(id.data1, 0x0123ABCDu);
    EXPECT_EQ(id.data2, 0xABCD);
    EXPECT_EQ(id.data3, 0xEF01);
    // The last two groups are kept as plain bytes in printed order, so 2345 becomes 23 45, while
    // data1 to data3 are compared as numbers.
    const uint8_t tail[8] = {0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01};
    EXPECT_EQ(memcmp(id.data4, tail, 8), 0);
}

TEST(UniqueIdTest, MalformedTextsAreRefusedAndLeaveZero) {
    const char* cases[] = {
        "0123ABCD-ABCD-EF01-2345-6789ABCDEF0",    // 35 characters
        "0123ABCD-ABCD-EF01-2345-6789ABCDEF012",  // 37 characters
        "0123ABCD-ABCD-EF01-2345-6789ABCD EF0",   // a blank
        "0123ABCD-ABCD-EF01-2345-6789ABCDEFG1",   // a G
        "0123ABCDA-BCD-EF01-2345-6789ABCDEF01",   // first dash at 9
        "0123ABCD-ABCD-EF01-2345+6789ABCDEF01",   // last dash replaced
        "0123ABCD-ABCD-EF01-23456-789ABCDEF01",   // dash moved inside the last group
        "",
    };
    for (const char* text : cases) {
        UniqueID id;
        // Starting from all FF gives the zero check its meaning: a refusal that left the old value
        // in place would fail it.
        id.FromString("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF");
        EXPECT_FALSE(id.FromString(text)) << text;
        EXPECT_TRUE(AllZero(id)) << text;
    }
}

TEST(UniqueIdTest, NullTextChangesNothing) {
    UniqueID id;
    ASSERT_TRUE(id.FromString("0123ABCD-ABCD-EF01-2345-6789ABCDEF01"));
    // Unlike malformed text, which clears the identifier, a null pointer leaves the old value
    // standing.
    EXPECT_FALSE(id.FromString(nullptr));
    EXPECT_STREQ(id.ToString(), "0123ABCD-ABCD-EF01-2345-6789ABCDEF01");
}

TEST(UniqueIdTest, ConstantsAreZeroAndNull) {
    UniqueID fresh;
    EXPECT_STREQ(fresh.ToString(), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(fresh, ZeroUniqueID);

    // Despite its name, the null identifier is all FF bytes, not zero.
    UniqueID null = NullUniqueID;
    EXPECT_STREQ(null.ToString(), "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF");
    EXPECT_NE(NullUniqueID, ZeroUniqueID);
    UniqueID parsed;
    ASSERT_TRUE(parsed.FromString("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"));
    EXPECT_EQ(parsed, NullUniqueID);
}

TEST(UniqueIdTest, OrderFollowsTheBytesInMemory) {
    // In the first case 01000000 lies in memory as 00 00 00 01 and 000000FF as FF 00 00 00, so the
    // text that looks larger is the smaller identifier.
    struct Case {
        const char* smaller;
        const char* larger;
    } cases[] = {
        // data1 is stored little-endian: its least significant byte comes first in memory.
        {"01000000-0000-0000-0000-000000000000", "000000FF-0000-0000-0000-000000000000"},
        // Unsigned bytes: 0x80 sorts above 0x7F.
        {"0000007F-0000-0000-0000-000000000000", "00000080-0000-0000-0000-000000000000"},
        // The null identifier is above every identifier whose first byte is below FF.
        {"FFFFFFFE-FFFF-FFFF-FFFF-FFFFFFFFFFFF", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"},
        {"000000FE-FFFF-FFFF-FFFF-FFFFFFFFFFFF", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"},
        // The last byte decides between identifiers equal elsewhere.
        {"12345678-9ABC-DEF0-1234-56789ABCDE00", "12345678-9ABC-DEF0-1234-56789ABCDE01"},
    };
    for (const Case& c : cases) {
        UniqueID a, b;
        ASSERT_TRUE(a.FromString(c.smaller));
        ASSERT_TRUE(b.FromString(c.larger));
        EXPECT_TRUE(a < b) << c.smaller;
        EXPECT_FALSE(b < a) << c.smaller;
        EXPECT_NE(a, b);
    }
    // An identifier must not be below itself; std::map, used with UniqueID keys further down,
    // depends on that.
    EXPECT_FALSE(NullUniqueID < NullUniqueID);
    EXPECT_TRUE(ZeroUniqueID < NullUniqueID);
}

TEST(UniqueIdTest, CopiesCarryTheBytes) {
    UniqueID a;
    ASSERT_TRUE(a.Generate());
    UniqueID b(a);
    EXPECT_EQ(a, b);
    UniqueID c;
    c = a;
    EXPECT_EQ(std::string(c.ToString()), std::string(a.ToString()));
}

TEST(UniqueIdTest, GeneratedIdentifiersAreVersion4AndDistinct) {
    std::set<std::string> seen;
    std::map<UniqueID, int> byId;
    for (int i = 0; i < 1000; ++i) {
        UniqueID id;
        ASSERT_TRUE(id.Generate());
        std::string text = id.ToString();
        // Index 14 is the first digit of the third group and holds the version. Index 19 opens the
        // fourth group, where the top bits 10 leave 8, 9, A or B.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        UniqueID parsed;
        ASSERT_TRUE(parsed.FromString(text.c_str()));
        EXPECT_EQ(parsed, id);
        seen.insert(text);
        byId[id] = i;
    }
    // The set tells identifiers apart by text, the map by operator<; a duplicate, or an order that
    // takes two for equal, would leave fewer than 1000.
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_EQ(byId.size(), 1000u);
}

}  // namespace
