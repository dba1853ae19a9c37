// The shared helpers: decimal values that wrap at 16 and 32 bits, DOS path form, case folding.
#include "common/chars.h"
#include "common/decimal.h"
#include "common/dospath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct decimal_case {
    const char *text;
    unsigned short value;  // the 16-bit value
    uint32_t value32;      // the 32-bit value
};

TEST(DecimalTest, ValuesWrapAtSixteenAndAtThirtyTwoBits)
{
    const decimal_case cases[] = {
        {"1234", 1234, 1234},
        {"", 0, 0},
        {"readme", 0, 0},
        {"  \t42", 42, 42},
        {"+7", 7, 7},
        {"-1", 65535, 4294967295u},
        {"65535", 65535, 65535},
        {"65536", 0, 65536},
        {"65537", 1, 65537},
        {"70000", 4464, 70000},
        {"00012", 12, 12},
        {"12345678901", 7221, 3755744309u},
        {"4294967295", 65535, 4294967295u},
        {"4294967296", 0, 0},
        {"4294967297", 1, 1},
        {"12ab", 12, 12},
        {"- 1", 0, 0},
        {"\n5", 0, 0},
        {"--1", 0, 0},
        {"-0", 0, 0},
        {"-65536", 0, 4294901760u},
    };
    for (const decimal_case &c : cases) {
        EXPECT_EQ(c.value, decimal_value(c.text)) << '"' << c.text << '"';
        EXPECT_EQ(c.value32, decimal_value_32(c.text)) << '"' << c.text << '"';
    }
}

TEST(DecimalTest, PlainNumbersAreTheirOwnDigits)
{
    EXPECT_TRUE(is_plain_number("0", 0));
    EXPECT_TRUE(is_plain_number("65536", 65536));
    EXPECT_TRUE(is_plain_number("4294967295", 4294967295u));
    EXPECT_FALSE(is_plain_number("4294967296", 0));
    EXPECT_FALSE(is_plain_number("00012", 12));
    EXPECT_FALSE(is_plain_number("65537", 1));
}

TEST(DospathTest, SlashesBecomeBackslashesInOneSharedBuffer)
{
    char *first = dospath("c:/news/news/answers/");
    EXPECT_STREQ("c:\\news\\news\\answers\\", first);
    char *second = dospath("a\\b/c");
    EXPECT_EQ(first, second);
    EXPECT_STREQ("a\\b\\c", second);
    std::string long_path(600, '/');
    EXPECT_EQ(std::string(511, '\\'), dospath(long_path.c_str()));
}

TEST(CharsTest, OnlyAsciiLettersFold)
{
    EXPECT_TRUE(fold_equal("Unix-FAQ/Part1", "unix-faq/part1"));
    EXPECT_FALSE(fold_equal("unix", "unix1"));
    EXPECT_FALSE(fold_equal("\xC4", "\xE4"));  // Latin-1 letters are not folded
    EXPECT_FALSE(fold_equal("[", "{"));
    EXPECT_TRUE(fold_equal("", ""));
    EXPECT_TRUE(fold_equal_n("ARCHIVE-NAME: x", "archive-name:", 13));
    EXPECT_FALSE(fold_equal_n("archive-name", "archive-name:", 13));
    for (int c = 0; c < 256; ++c) {
        char ch = static_cast<char>(c);
        EXPECT_EQ(c == ' ' || (c >= 0x09 && c <= 0x0D), is_white(ch) != 0) << c;
        EXPECT_EQ(c >= 'A' && c <= 'Z' ? c + 0x20 : c, static_cast<unsigned char>(to_lower(ch))) << c;
    }
}

}  // namespace
