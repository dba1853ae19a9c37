// The DOS runtime's string and memory functions, each held against the host C library's own on
// a table of inputs, run in the host build.
#include "platform/dos/strings.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

// Only the host's results pass through this, as the standard fixes just their sign; the DOS
// functions must return exactly -1, 0 or 1.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

// The 0xe4 bytes are negative where char is signed, so they catch comparisons not made as unsigned
// char.
const char *const TEXTS[] = {"", "a", "abc", "abd", "ab", "c:/news/1234", "\xe4x", "x\xe4", "%s\n"};
const char *const SETS[] = {"", "a", "\n\t ", "/\\:", "cba", "\xe4"};

TEST(DosStringsTest, AgreeWithTheHostLibrary)
{
    for (const char *a : TEXTS) {
        EXPECT_EQ(strlen(a), dos_strlen(a)) << a;
        for (const char *b : TEXTS) {
            EXPECT_EQ(sign(strcmp(a, b)), dos_strcmp(a, b)) << a << " / " << b;
            // "ab" against "abc" gives 0 at n = 2 and -1 at n = 3; n = 0 compares nothing.
            for (size_t n = 0; n < 5; ++n)
                EXPECT_EQ(sign(strncmp(a, b, n)), dos_strncmp(a, b, n)) << a << " / " << b << " " << n;
        }
        for (int c : {0, int('a'), int('b'), int('/'), 0xe4, int('\n')}) {
            EXPECT_EQ(strchr(a, c), dos_strchr(a, c)) << a << " " << c;
            EXPECT_EQ(strrchr(a, c), dos_strrchr(a, c)) << a << " " << c;
            // Counting the terminator lets a search for 0 succeed; with n - 1 it must return null.
            size_t n = strlen(a) + 1;
            EXPECT_EQ(memchr(a, c, n), dos_memchr(a, c, n)) << a << " " << c;
            EXPECT_EQ(memchr(a, c, n - 1), dos_memchr(a, c, n - 1)) << a << " " << c;
        }
        for (const char *set : SETS) {
            EXPECT_EQ(strspn(a, set), dos_strspn(a, set)) << a << " / " << set;
            EXPECT_EQ(strcspn(a, set), dos_strcspn(a, set)) << a << " / " << set;
            EXPECT_EQ(strpbrk(a, set), dos_strpbrk(a, set)) << a << " / " << set;
        }
    }
    EXPECT_EQ(0, dos_memcmp("ab", "ac", 1));
    EXPECT_EQ(-1, dos_memcmp("ab", "ac", 2));
    EXPECT_EQ(1, dos_memcmp("\xe4", "a", 1));
}

TEST(DosStringsTest, CopiesMovesAndFills)
{
    char buf[16] = "0123456789";
    // The ranges overlap with the target higher: copying upwards byte by byte would give
    // "0101010789".
    EXPECT_EQ(buf + 2, dos_memmove(buf + 2, buf, 5));
    EXPECT_STREQ("0101234789", buf);
    // Here the target is lower, so copying downwards would spoil the source.
    EXPECT_EQ(buf, dos_memmove(buf, buf + 3, 5));
    EXPECT_STREQ("1234734789", buf);
    EXPECT_EQ(buf + 1, dos_memcpy(buf + 1, "xy", 2));
    EXPECT_STREQ("1xy4734789", buf);
    EXPECT_EQ(buf, dos_memset(buf, 0x1A + 0x100, 3));
    // The literal is split because \x would take the following 4 as another hex digit.
    EXPECT_STREQ("\x1a\x1a\x1a" "4734789", buf);
    EXPECT_EQ(buf, dos_memset(buf, 'z', 0));
    EXPECT_EQ('\x1a', buf[0]);
}

}  // namespace
