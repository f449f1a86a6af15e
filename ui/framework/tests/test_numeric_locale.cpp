// A user whose language writes numbers with a decimal comma: the Qt application takes
// the language from the environment, and still every number the program writes or reads
// for its files, its value edits and its formatted texts uses '.'.
#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include "platform/window/ui_loop.h"
#include "ui/framework/system_texts.h"
#include "utils/number_text.h"
#include "utils/tests/xml_number_round_trip.h"
#include "utils/text_format.h"

namespace {

constexpr char kCommaLocale[] = "de_DE.UTF-8";

std::string Printed(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", value);
    return text;
}

// Writer, reader, formatter and an XML document written and read back.
void ExpectPointNumbers() {
    ExpectXmlNumbersRoundTrip();
    double value = 7;
    EXPECT_FALSE(ReadDouble("0,5", value));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(localization::FormatText(L"%.2f %s", {2.5, L"MB"}), L"2.50 MB");
}

TEST(NumericLocale, TheLanguageStaysButNumbersUseAPoint) {
    const locale_t comma = newlocale(LC_ALL_MASK, kCommaLocale, static_cast<locale_t>(0));
    ASSERT_NE(comma, static_cast<locale_t>(0)) << kCommaLocale << " is not installed: scripts/setup.sh generates it";
    freelocale(comma);
    // The application took the language from the environment ...
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), kCommaLocale);
    EXPECT_STREQ(setlocale(LC_MESSAGES, nullptr), kCommaLocale);
    EXPECT_EQ(QLocale::system().decimalPoint(), QStringLiteral(","));
    // ... all but the numbers.
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_EQ(Printed(0.5), "0.5");
    EXPECT_EQ(FormatNumber(2.5, 2), L"2.5");
    ExpectPointNumbers();
}

// Should a library switch the numbers to the language after all, files and texts keep '.'.
TEST(NumericLocale, ReaderWriterAndFormatterIgnoreACommaLocale) {
    ASSERT_TRUE(setlocale(LC_NUMERIC, kCommaLocale)) << kCommaLocale << " is not installed: scripts/setup.sh generates it";
    EXPECT_EQ(Printed(0.5), "0,5");  // the comma is really in force
    ExpectPointNumbers();
    setlocale(LC_NUMERIC, "C");
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LC_ALL", kCommaLocale, 1);
    platform::window::InitializeUi(argc, argv);
    return RUN_ALL_TESTS();
}
