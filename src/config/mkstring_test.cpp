// The string pool: copies last, blocks are used to their last byte, and a string longer than a
// block stops the program.
#include "config/mkstring.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

class MkstringTest : public ::testing::Test {
protected:
    void SetUp() override { mkstring_reset(); }
};

TEST_F(MkstringTest, CopiesAreLastingAndDistinct)
{
    EXPECT_EQ(nullptr, mkstring(nullptr));
    char text[] = "unix-faq/part1";
    char *a = mkstring(text);
    char *b = mkstring(text);
    memset(text, 'x', sizeof text - 1);
    EXPECT_STREQ("unix-faq/part1", a);
    EXPECT_STREQ("unix-faq/part1", b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a + strlen(a) + 1, b);  // packed one after another in one block
    EXPECT_STREQ("", mkstring(""));
}

TEST_F(MkstringTest, ACopyThatExactlyFillsTheBlockStaysInIt)
{
    std::string first(999, 'a');   // 1000 bytes with the terminator
    std::string second(1047, 'b'); // 1048 bytes: exactly what is left
    char *a = mkstring(first.c_str());
    char *b = mkstring(second.c_str());
    EXPECT_EQ(a + 1000, b);
    char *c = mkstring("c");       // nothing is left: a new block
    EXPECT_NE(b + 1048, c);
    EXPECT_EQ(second, b);
    EXPECT_STREQ("c", c);
}

TEST_F(MkstringTest, TheLongestStringFillsAWholeNewBlock)
{
    mkstring("x");
    std::string longest(ALLOCATE - 1, 'z');
    char *copy = mkstring(longest.c_str());
    EXPECT_EQ(longest, copy);
    char *next = mkstring("y");
    EXPECT_NE(copy + ALLOCATE, next);
}

using MkstringDeathTest = MkstringTest;

TEST_F(MkstringDeathTest, AStringLongerThanABlockStops)
{
    std::string too_long(ALLOCATE, 'z');
    EXPECT_EXIT(mkstring(too_long.c_str()), ::testing::ExitedWithCode(3),
                "^Assertion failed: length<=ALLOCATE, file mkstring\\.cpp, line \\w+\n\r?\nabnormal program "
                "termination\r?\n$");
}

}  // namespace
