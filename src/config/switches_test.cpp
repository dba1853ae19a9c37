// The switch-line parser: whole tables of entries for lines that show each rule.
#include "config/switches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tests parse one line at a time into the global switches table and compare its entries, in
// order, with expected name and value pairs. Both sides are turned to text first, so that a
// failure prints the whole table. The table holds pointers into the parsed line, so that line has
// to outlive the checks made on it.
struct entry {
    const char *name;   // null for the unnamed entry
    const char *value;  // null for no value
};

// The entries are listed in the order of the line; an empty list stands for a line that records
// nothing.
struct parse_case {
    const char *line;
    std::vector<entry> entries;
};

// Keeps a missing value apart from an empty one: "/nolast" shows (null) and "/nolast=" shows a
// pair of quotes.
std::string show(const char *text)
{
    return text == nullptr ? "(null)" : "\"" + std::string(text) + "\"";
}

class SwitchesTest : public ::testing::Test {
protected:
    // The table would otherwise still point into the line of an earlier fixture object, which no
    // longer exists.
    void SetUp() override { switches_reset(); }
    // A member rather than a local of parse(), because names, values and stray point into it after
    // parse() returns.
    char line[512];

    void parse(const char *text)
    {
        // Parsing overwrites the line, so the constant text is copied first.
        snprintf(line, sizeof line, "%s", text);
        parse_switches(line);
    }
};

// Unquoted, "/dir=c:/news/" falls apart: the colon starts the value again at "/news/", and each
// slash opens another entry, "news/" and an empty name. A quote inside a value, as in ab'c d',
// keeps the blank and stays in the text, while only the closing one is cut off.
const parse_case PARSE_CASES[] = {
    {"/dir='c:/news/news/answers/' /nolast /archive='Unix-FAQ/part1' /Name=Unix1.Faq # local\n",
     {{"dir", "c:/news/news/answers/"}, {"nolast", nullptr}, {"archive", "Unix-FAQ/part1"}, {"name", "unix1.faq"}}},
    {"/dir=c:/news/\n", {{"dir", "/news/"}, {"news/", nullptr}, {"", nullptr}}},
    {"", {}},
    {" \t\r\n", {}},
    {"# /dir=x\n", {}},
    {"; /dir=x\n", {}},
    {"/NoLast\n", {{"nolast", nullptr}}},
    {"/nolast=\n", {{"nolast", ""}}},
    {"/nolast/norun", {{"nolast/norun", nullptr}, {"norun", nullptr}}},
    {"/x=a:b", {{"x", "b"}}},
    {"/a /a=2", {{"a", nullptr}, {"a", "2"}}},
    {"hello world /x", {{nullptr, "hello"}, {"x", nullptr}}},
    {"hello=world /x", {{nullptr, "world"}, {"x", nullptr}}},
    {"=abc /x", {{nullptr, "=abc"}, {"x", nullptr}}},
    {"'quoted' /x", {{"x", nullptr}}},
    {"/archive='a;b' /x", {{"archive", "a;b"}, {"x", nullptr}}},
    {"/x= 'a'", {{"x", ""}}},
    {"/name=ab'c d'", {{"name", "ab'c d"}}},
    {"/name=\"A B\"", {{"name", "A B"}}},
    {"/'Dir'=x", {{"'Dir", "x"}}},
    {"/name='open to the end\n", {{"name", "open to the end\n"}}},
    {" /name='a b'", {{"name", "a b"}}},
    {"/n=\xC4\xD6", {{"n", "\xC4\xD6"}}},
    {"/n=x#y /m", {{"n", "x"}}},
};

TEST_F(SwitchesTest, LinesGiveTheirEntries)
{
    for (const parse_case &c : PARSE_CASES) {
        snprintf(line, sizeof line, "%s", c.line);
        int count = parse_switches(line);
        std::string expected, actual;
        for (const entry &e : c.entries)
            expected += show(e.name) + "=" + show(e.value) + " ";
        for (int i = 0; i < switches.count; ++i)
            actual += show(switches.names[i]) + "=" + show(switches.values[i]) + " ";
        EXPECT_EQ(expected, actual) << "line: " << c.line;
        EXPECT_EQ(static_cast<int>(c.entries.size()), count) << "line: " << c.line;
        // The end marker must follow the last entry, also when there is none.
        EXPECT_EQ(nullptr, switches.names[switches.count]) << "line: " << c.line;
    }
}

TEST_F(SwitchesTest, LookupFindsTheFirstEntryAndFallsBack)
{
    // The first /a wins although it has no value, so its lookup gives the fallback and not 2. An
    // empty value, as for /b=, is a value and is returned.
    parse("/a /a=2 /b= /c=3");
    EXPECT_EQ(0, switch_index("a"));
    EXPECT_STREQ("dflt", switch_value("a", "dflt"));
    EXPECT_STREQ("", switch_value("b", "dflt"));
    EXPECT_STREQ("3", switch_value("c", "dflt"));
    EXPECT_EQ(-1, switch_index("d"));
    EXPECT_STREQ("dflt", switch_value("d", "dflt"));
    EXPECT_EQ(-1, switch_index("A"));
    // The null end marker is not taken for an unnamed entry, since the search stops at count.
    EXPECT_EQ(-1, switch_index(nullptr));
}

TEST_F(SwitchesTest, NullKeyFindsTheUnnamedEntry)
{
    // Text before the first switch is recorded with a null name and the text as its value.
    parse("hello /x=1");
    EXPECT_EQ(0, switch_index(nullptr));
    EXPECT_STREQ("hello", switch_value(nullptr, "dflt"));
    EXPECT_EQ(1, switch_index("x"));
}

TEST_F(SwitchesTest, EntriesOfAnEarlierLineDoNotSurvive)
{
    parse("/dir='x/' /nolast");
    // Reuses the same buffer, so an entry left over from the first line would point at bytes of
    // the second.
    parse("/norun");
    EXPECT_EQ(1, switches.count);
    EXPECT_EQ(-1, switch_index("dir"));
    EXPECT_EQ(-1, switch_index("nolast"));
}

TEST_F(SwitchesTest, TwentyFourEntriesFitAndATwentyFifthIsFlagged)
{
    std::string text;
    for (int i = 0; i < 24; ++i)
        text += " /s" + std::to_string(i) + "=" + std::to_string(i);
    parse(text.c_str());
    EXPECT_EQ(24, switches.count);
    EXPECT_EQ(0, switches.overflow);
    EXPECT_STREQ("23", switch_value("s23", nullptr));

    // The first 24 entries stay as they were, the two further ones are dropped, and the end marker
    // keeps its slot at index 24.
    parse((text + " /s24=24 /s25").c_str());
    EXPECT_EQ(24, switches.count);
    EXPECT_EQ(1, switches.overflow);
    EXPECT_EQ(nullptr, switches.names[24]);
    EXPECT_EQ(-1, switch_index("s24"));
}

// Where the first word that no switch takes starts, -1 for none: a switch without its slash, a
// word after a value that a blank ended, quoted text that opens no value.
const struct {
    const char *line;
    // Counted in bytes from the start of the line: in "/archive='a' name=b" the switch takes bytes
    // 0 to 11 and the blank byte 12, which gives 13.
    int stray;
} STRAY_CASES[] = {
    {"/dir='c:/news/' /nolast /archive='a b' # comment\n", -1},
    {"/x=a:b /name=ab'c d' /n=x#y z", -1},
    {"/x =a", -1},
    {"file='x'\n", 0},
    {"  hello world /x", 2},
    {"=abc /x", 0},
    {"'quoted' /x", 0},
    {"/archive='a' name=b", 13},
    {"/x= 'a'", 4},
    {"/x='a' 'b' c", 7},
    {"/x y z", 3},
};

TEST_F(SwitchesTest, AWordThatNoSwitchTakesIsNoted)
{
    // Only the first such word is noted, so "/x='a' 'b' c" gives 7, where 'b' opens, and not the
    // place of c. In "/x =a" the equals sign still belongs to x despite the blank, so nothing is
    // noted.
    for (const auto &c : STRAY_CASES) {
        parse(c.line);
        EXPECT_EQ(c.stray, switches.stray == nullptr ? -1 : static_cast<int>(switches.stray - line)) << c.line;
    }
}

}  // namespace
