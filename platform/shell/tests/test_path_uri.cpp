/*
 * Checks that paths are percent-encoded byte by byte, so a two-byte UTF-8 letter becomes two
 * escapes while slashes stay.
 */
#include "platform/shell/path_uri.h"

#include <gtest/gtest.h>

namespace {

TEST(PathUri, EncodesEverythingButUnreservedAndSlash) {
    EXPECT_EQ(platform::PercentEncodePath("/a b/c\"d',e%.jpg"), "/a%20b/c%22d%27%2Ce%25.jpg");
    EXPECT_EQ(platform::PercentEncodePath("/Fotos/\xC3\xA9t\xC3\xA9~_-.x"), "/Fotos/%C3%A9t%C3%A9~_-.x");
    EXPECT_EQ(platform::FileUri("/tmp/x\ny"), "file:///tmp/x%0Ay");
}

}  // namespace
