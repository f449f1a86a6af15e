/*
 * Checks MD5Generator against known digests and against its call order: Begin, any number of
 * Update calls, End, then GetDigest. Digests are compared as lower-case hex text. Calls made out
 * of that order are expected to change nothing, except that a new Begin drops whatever was fed
 * before.
 */
#include "utils/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Hex(const uint8_t* digest) {
    std::string out;
    // Two hex digits and the terminating NUL that snprintf writes.
    char byte[3];
    for (int i = 0; i < 16; ++i) {
        snprintf(byte, sizeof(byte), "%02x", digest[i]);
        out += byte;
    }
    return out;
}

std::string DigestOf(const std::string& text) {
    MD5Generator md5;
    md5.Begin();
    md5.Update(text.data(), text.size());
    md5.End();
    return Hex(md5.GetDigest());
}

TEST(MD5GeneratorTest, Rfc1321TestSuite) {
    struct Case {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The 62-character input leaves no room in its 64-byte block for the padding and length, and
    // the 80-character one is longer than a block, so both need a second block.
    for (const Case& c : cases) EXPECT_EQ(DigestOf(c.input), c.digest) << '"' << c.input << '"';
}

TEST(MD5GeneratorTest, PiecewiseUpdatesEqualOneUpdate) {
    const std::string text = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    MD5Generator md5;
    md5.Begin();
    // The 80 characters go in as eleven pieces of 7 and a last one of 3. The tenth piece covers
    // bytes 63 to 69 and so straddles the 64-byte block border.
    for (size_t at = 0; at < text.size(); at += 7) md5.Update(text.data() + at, std::min<size_t>(7, text.size() - at));
    md5.End();
    EXPECT_EQ(Hex(md5.GetDigest()), "57edf4a22be3c955ac49da2e2107b67a");
}

TEST(MD5GeneratorTest, BeginDuringARunningDigestRestarts) {
    MD5Generator md5;
    md5.Begin();
    md5.Update("garbage", 7);
    md5.Begin();
    md5.Update("abc", 3);
    md5.End();
    // The digest of "abc" alone: nothing of the first seven bytes may remain.
    EXPECT_EQ(Hex(md5.GetDigest()), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5GeneratorTest, DigestIsZeroUntilEndAndCallsOutsideADigestDoNothing) {
    MD5Generator md5;
    EXPECT_EQ(Hex(md5.GetDigest()), std::string(32, '0'));
    md5.Update("abc", 3);  // not started: ignored
    md5.End();
    EXPECT_FALSE(md5.IsBusy());
    EXPECT_EQ(Hex(md5.GetDigest()), std::string(32, '0'));

    md5.Begin();
    EXPECT_TRUE(md5.IsBusy());
    md5.Update("abc", 3);
    md5.End();
    EXPECT_FALSE(md5.IsBusy());
    md5.Update("more", 4);  // finished: ignored
    md5.End();
    // Still the digest of "abc", so neither the late Update nor the second End disturbed it.
    EXPECT_EQ(Hex(md5.GetDigest()), "900150983cd24fb0d6963f7d28e17f72");

    md5.Begin();  // a new digest reads zero until it ends
    EXPECT_EQ(Hex(md5.GetDigest()), std::string(32, '0'));
}

}  // namespace
