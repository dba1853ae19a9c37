// The DOS runtime's printf formatting and command-tail splitting, run in the host build.
#include "platform/dos/command_tail.h"
#include "platform/dos/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Checks format_buffer and split_tail by turning each result into one string to compare. formatted
// gives the returned length, a colon and the stored text; split gives every argument in brackets.
// Both also check the edge of what was written: the byte after the buffer, and the null after the
// last argument.
std::string formatted(size_t size, const char *format, ...)
{
    std::vector<char> buf(size + 1, '#');
    va_list args;
    va_start(args, format);
    int len = format_buffer(buf.data(), size, format, args);
    va_end(args);
    EXPECT_EQ('#', buf[size]) << "nothing written past the buffer";
    // With size 0 not even a NUL is stored, so the buffer can't be read as a string.
    std::string text = size > 0 ? std::string(buf.data()) : std::string("<untouched>");
    return std::to_string(len) + ":" + text;
}

TEST(DosFormatTest, TheConversionsTheProgramUses)
{
    EXPECT_EQ("40:copy c:\\spool\\1234 c:\\tmp\\unix1.faq\nz x\n",
              formatted(64, "copy %s%u %s%s\n%s %s\n", "c:\\spool\\", 1234u, "c:\\tmp\\", "unix1.faq", "z", "x"));
    EXPECT_EQ("5:65535", formatted(16, "%u", 65535u));
    EXPECT_EQ("10:4294967295", formatted(16, "%u", UINT_MAX));
    EXPECT_EQ("1:0", formatted(16, "%u", 0u));
    EXPECT_EQ("11:-2147483648", formatted(16, "%d", INT_MIN));
    EXPECT_EQ("2:-1", formatted(16, "%d", -1));
    EXPECT_EQ("6:(null)", formatted(16, "%s", static_cast<const char *>(nullptr)));
    EXPECT_EQ("0:", formatted(16, "%s", ""));
    EXPECT_EQ("4:100%", formatted(16, "%u%%", 100u));
    // What the program never asks for is written as it stands; a '%' at the end too.
    EXPECT_EQ("4:%x %", formatted(16, "%x %"));
}

TEST(DosFormatTest, TheBufferIsCutButTheLengthIsWhole)
{
    // The whole text "abcdef123" has 9 bytes; size 4 leaves room for three and the NUL.
    EXPECT_EQ("9:abc", formatted(4, "%s%u", "abcdef", 123u));
    EXPECT_EQ("3:", formatted(1, "abc"));
    EXPECT_EQ("3:<untouched>", formatted(0, "abc"));
    EXPECT_EQ("3:abc", formatted(4, "abc"));
}

// The arguments a command tail gives, each between brackets.
std::string split(std::string tail)
{
    std::vector<char> buf(tail.begin(), tail.end());
    // Stands for the CR after a DOS tail: an argument that reaches the end of the tail gets its
    // NUL written there.
    buf.push_back('\r');
    char *argv[8];
    argv[0] = const_cast<char *>("artsift");
    int argc = split_tail(buf.data(), tail.size(), argv, 1, 8);
    EXPECT_EQ(nullptr, argv[argc]);
    std::string out;
    for (int i = 1; i < argc; ++i)
        out += "[" + std::string(argv[i]) + "]";
    return out;
}

TEST(DosCommandTailTest, SplitsAsTheDosCompilersDid)
{
    struct tail_case {
        const char *tail, *args;
    };
    // Behind the C++ escapes, two backslashes and a quote give one backslash and open a quoted
    // stretch; three give one backslash and a plain quote. Backslashes before a blank stay, as in
    // c:\spool\.
    const tail_case cases[] = {
        {"", ""},
        {"   \t ", ""},
        {" cfg /nolast", "[cfg][/nolast]"},
        {" cfg\t/a=1  /b", "[cfg][/a=1][/b]"},
        {" \"a b\" c", "[a b][c]"},
        {" x\"a b\"y", "[xa by]"},
        {" \"\"", "[]"},
        {" \"open to the end", "[open to the end]"},
        {" 'a b'", "['a][b']"},
        {" a\\b\\\\c", "[a\\b\\\\c]"},
        {" a\\\"b", "[a\"b]"},
        {" a\\\\\"b c\"", "[a\\b c]"},
        {" a\\\\\\\"b", "[a\\\"b]"},
        {" c:\\spool\\ *.*", "[c:\\spool\\][*.*]"},
    };
    for (const tail_case &c : cases)
        EXPECT_EQ(c.args, split(c.tail)) << '"' << c.tail << '"';
}

TEST(DosCommandTailTest, ArgumentsPastTheSlotsAreDropped)
{
    // Of the eight slots, argv[0] and the final null take two, which leaves six for arguments.
    EXPECT_EQ("[a][b][c][d][e][f]", split(" a b c d e f g h"));
}

}  // namespace
