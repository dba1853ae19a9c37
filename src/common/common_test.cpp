// The shared helpers: decimal values that wrap at 16 and 32 bits, DOS path form, case folding,
// a news server's host and port.
#include "common/chars.h"
#include "common/decimal.h"
#include "common/dospath.h"
#include "common/server_address.h"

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
    // 12345678901 less twice 2^32 is 3755744309, whose low 16 bits are 7221; -65536 becomes 2^32 -
    // 65536, whose low 16 bits are 0. "\n5" gives 0 because only blanks and tabs are skipped, and
    // "--1" because one sign is taken and a digit must follow.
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
    // The value wraps to 0, but the name is compared as text with "0". Without that, two file
    // names could stand for one article.
    EXPECT_FALSE(is_plain_number("4294967296", 0));
    EXPECT_FALSE(is_plain_number("00012", 12));
    EXPECT_FALSE(is_plain_number("65537", 1));
}

TEST(DospathTest, SlashesBecomeBackslashesInOneSharedBuffer)
{
    char *first = dospath("c:/news/news/answers/");
    EXPECT_STREQ("c:\\news\\news\\answers\\", first);
    // The first result must be checked before this call, which overwrites it; the equal pointers
    // below show that the buffer is shared.
    char *second = dospath("a\\b/c");
    EXPECT_EQ(first, second);
    EXPECT_STREQ("a\\b\\c", second);
    // Longer than the buffer: 511 bytes and the terminator fill its 512.
    std::string long_path(600, '/');
    EXPECT_EQ(std::string(511, '\\'), dospath(long_path.c_str()));
}

TEST(CharsTest, OnlyAsciiLettersFold)
{
    EXPECT_TRUE(fold_equal("Unix-FAQ/Part1", "unix-faq/part1"));
    EXPECT_FALSE(fold_equal("unix", "unix1"));
    EXPECT_FALSE(fold_equal("\xC4", "\xE4"));  // Latin-1 letters are not folded
    // 0x5B and 0x7B are 0x20 apart, as a letter's two cases are, so this fails if folding changes
    // that bit without checking for A to Z.
    EXPECT_FALSE(fold_equal("[", "{"));
    EXPECT_TRUE(fold_equal("", ""));
    EXPECT_TRUE(fold_equal_n("ARCHIVE-NAME: x", "archive-name:", 13));
    // The first string ends at index 12, where the other has its colon, so a name without its
    // colon does not match.
    EXPECT_FALSE(fold_equal_n("archive-name", "archive-name:", 13));
    // Covers all byte values. The result is compared as unsigned char because plain char may be
    // signed, which would make 0x80 and up negative.
    for (int c = 0; c < 256; ++c) {
        char ch = static_cast<char>(c);
        EXPECT_EQ(c == ' ' || (c >= 0x09 && c <= 0x0D), is_white(ch) != 0) << c;
        EXPECT_EQ(c >= 'A' && c <= 'Z' ? c + 0x20 : c, static_cast<unsigned char>(to_lower(ch))) << c;
    }
}

}  // namespace

// A news server's setting: a host, with a port after a colon, an IPv6 address in brackets.
TEST(server_address, host_and_port)
{
    const struct {
        const char *value;
        int result;
        const char *host;
        unsigned port;
    } cases[] = {
        {"news.example.org", 0, "news.example.org", 0},
        {"news.example.org:119", 0, "news.example.org", 119},
        {"127.0.0.1:65535", 0, "127.0.0.1", 65535},
        {"[::1]", 0, "::1", 0},
        {"[::1]:563", 0, "::1", 563},
        {"", -1, "", 0},
        {":119", -1, "", 0},
        {"host:", -1, "", 0},
        {"host:0", -1, "", 0},
        {"host:65536", -1, "", 0},
        {"host:0119", -1, "", 0},
        {"host:11x", -1, "", 0},
        {"::1", -1, "", 0},
        {"[::1", -1, "", 0},
        {"[::1]x", -1, "", 0},
        {"[]:119", -1, "", 0},
        {"a/b", -1, "", 0},
    };
    for (const auto &c : cases) {
        // Start values that no case expects, so a success that leaves the host or the port unset
        // is noticed.
        char host[32] = "unchanged";
        unsigned port = 7;
        ASSERT_EQ(c.result, split_server(c.value, host, sizeof host, &port)) << c.value;
        // After a failure the outputs are not compared: for "host:" the port has already been set
        // to 0 when the missing digit is found.
        if (c.result == 0) {
            EXPECT_STREQ(c.host, host) << c.value;
            EXPECT_EQ(c.port, port) << c.value;
        }
    }
    // Four bytes hold three characters and the terminator: "abc" just fits, and "toolong" is
    // refused rather than cut.
    char small[4];
    unsigned port;
    EXPECT_EQ(-1, split_server("toolong", small, sizeof small, &port));
    EXPECT_EQ(0, split_server("abc", small, sizeof small, &port));
}
