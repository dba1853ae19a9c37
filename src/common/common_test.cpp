// The shared helpers: decimal values that wrap at 16 bits, DOS path form, case folding.
#include "common/chars.h"
#include "common/decimal.h"
#include "common/dospath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct decimal_case {
    const char *text;
    unsigned short value;
};

TEST(DecimalTest, ValuesWrapAtSixteenBits)
{
    const decimal_case cases[] = {
        {"1234", 1234}, {"", 0},          {"readme", 0},  {"  \t42", 42},      {"+7", 7},     {"-1", 65535},
        {"65535", 65535}, {"65536", 0},   {"65537", 1},   {"70000", 4464},     {"00012", 12}, {"12345678901", 7221},
        {"12ab", 12},   {"- 1", 0},       {"\n5", 0},     {"--1", 0},          {"-0", 0},     {"-65536", 0},
    };
    for (const decimal_case &c : cases)
        EXPECT_EQ(c.value, decimal_value(c.text)) << '"' << c.text << '"';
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
