// The directory search: 8.3 template matching, the attribute rules on real directories, the
// packed time and date words, and the search state that each search keeps to itself.
#include "support/dir_search_fixture.h"
#include "platform/host_path.h"
#include "platform/local_time.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <string.h>
#include <time.h>

#include <map>
#include <string>

namespace {

struct match_case {
    const char *pattern;
    const char *name;
    bool matches;
};

TEST(DirSearchMatchTest, TemplatesMatchNamesByDosRules)
{
    const match_case cases[] = {
        // "*.*" takes every name that has an 8.3 form, with or without an extension.
        {"*.*", "1234", true},
        {"*.*", "readme.txt", true},
        {"*.*", "x", true},
        {"*.*", "a.b", true},
        {"*.*", "abcdefgh.ijk", true},
        {"*.*", ".", true},
        {"*.*", "..", true},
        {"*.*", ".ab", true},
        // Names no DOS directory could hold never match, whatever the pattern.
        {"*.*", "abcdefghi", false},
        {"*.*", "abcdefghi.txt", false},
        {"*.*", "abc.defg", false},
        {"*.*", "a.b.c", false},
        {"*.*", "longfilename", false},
        {"*.*", "verylongname.txt", false},
        {"*.*", ".profile", false},
        {"*.*", "...", false},
        {"????????.???", "abcdefghi", false},
        {"abcdefgh", "abcdefghi", false},
        // "*" and "*." only take names without an extension.
        {"*", "1234", true},
        {"*", "x", true},
        {"*", "readme.txt", false},
        {"*", "a.b", false},
        {"*.", "1234", true},
        {"*.", "readme.txt", false},
        {"*.", "a.b", false},
        // "x." is "x": the name X with no extension.
        {"x.", "x", true},
        {"x.", "X", true},
        {"x.", "x.t", false},
        {"x.", "xy", false},
        {"x", "x", true},
        {"x", "X", true},
        {"x", "x.t", false},
        {"x", "xy", false},
        // A '?' also matches the blank padding, so it matches "nothing" at the end of a field.
        {"ab?", "ab", true},
        {"ab?", "abc", true},
        {"ab?", "ABZ", true},
        {"ab?", "abcd", false},
        {"ab?", "a", false},
        {"ab?", "ab.c", false},
        {"12??", "12", true},
        {"12??", "123", true},
        {"12??", "1234", true},
        {"12??", "12345", false},
        {"12??", "1", false},
        {"12??", "1234.x", false},
        {"*.t?", "a.t", true},
        {"*.t?", "a.tx", true},
        {"*.t?", "a.txt", false},
        {"*.t?", "a", false},
        {"*.t?", "b.ut", false},
        {"?", "a", true},
        {"?", "ab", false},
        {"????????.???", "abcdefgh.ijk", true},
        {"????????.???", "a", true},
        // What follows a '*' in its field is ignored: "a*b.c" is "a*.c".
        {"a*b.c", "a.c", true},
        {"a*b.c", "axyz.c", true},
        {"a*b.c", "ab.c", true},
        {"a*b.c", "b.c", false},
        {"a*b.c", "a.cd", false},
        {"*x.*", "abc", true},
        {"a.*x", "a.bcd", true},
        {"a.*x", "b.bc", false},
        // Pattern bytes that do not fit their field are dropped.
        {"abcdefghij.txtx", "abcdefgh.txt", true},
        {"abcdefghij", "abcdefgh", true},
        // Case is folded for A to Z only.
        {"README.TXT", "readme.txt", true},
        {"readme.txt", "ReadMe.Txt", true},
        {"\xe4", "\xc4", false},
        {"a~{", "A^[", false},
        {"\xc4", "\xc4", true},
        // "." and ".." stand for themselves.
        {".", ".", true},
        {".", "..", false},
        {"..", "..", true},
        {"..", ".", false},
        // Without wildcards a pattern names one entry.
        {"1234", "1234", true},
        {"1234", "1235", false},
        {"1234", "1234.x", false},
    };
    for (const match_case &c : cases) {
        char tmpl[11];
        make_template(c.pattern, tmpl);
        EXPECT_EQ(c.matches ? 1 : 0, match_83(tmpl, c.name)) << c.pattern << " against " << c.name;
    }
}

TEST_F(DirSearchTest, PatternsWithoutWildcardsTestOneName)
{
    dir.write("d/1234", "");
    dir.write("d/readme.txt", "");
    dir.mkdir("d/sub");
    EXPECT_EQ((std::map<std::string, int>{{"1234", 0x20}}), attributes(dir.at("d/1234"), 0));
    EXPECT_EQ((std::map<std::string, int>{{"readme.txt", 0x20}}), attributes(dir.at("d/README.TXT"), 0));
    EXPECT_TRUE(attributes(dir.at("d/1235"), 0).empty());
    EXPECT_TRUE(attributes(dir.at("d/sub"), 0).empty()) << "a directory needs 0x10";
    EXPECT_EQ((std::map<std::string, int>{{"sub", 0x10}}), attributes(dir.at("d/sub"), 0x10));
    EXPECT_EQ((std::map<std::string, int>{{".", 0x10}}), attributes(dir.at("d/sub/."), 0x10));
    EXPECT_EQ((std::map<std::string, int>{{"..", 0x10}}), attributes(dir.at("d/sub/.."), 0x10));
}

TEST_F(DirSearchTest, EmptyLastComponentFindsNothingAndAMissingDirectoryCannotBeSearched)
{
    dir.write("d/1", "");
    find_data fd;
    EXPECT_EQ(FIND_NONE, find_first((dir.at("d") + "/").c_str(), 0x3F, &fd));
    EXPECT_EQ(nullptr, fd.handle);
    EXPECT_EQ(FIND_CANNOT_SEARCH, find_first(dir.at("missing/*.*").c_str(), 0x3F, &fd));
    EXPECT_EQ(nullptr, fd.handle);
    EXPECT_EQ(FIND_CANNOT_SEARCH, find_first(dir.at("d/1/*.*").c_str(), 0x3F, &fd)) << "a file is no directory";
    EXPECT_EQ(FIND_NONE, find_first(dir.at("d/2").c_str(), 0x3F, &fd));
    EXPECT_EQ(nullptr, fd.handle);
}

TEST_F(DirSearchTest, BackslashSeparatesAndDirectoriesFoldCase)
{
    dir.write("Spool/News/1234", "");
    dir.write("Spool/News/README", "");
    scoped_chdir in(dir.path());
    const std::map<std::string, int> both = {{"1234", 0x20}, {"README", 0x20}};
    EXPECT_EQ(both, attributes("Spool\\News\\*.*", 0));
    EXPECT_EQ(both, attributes("spool/news/*.*", 0));
    EXPECT_EQ(both, attributes("SPOOL\\news/*.*", 0));
    EXPECT_TRUE(attributes("spool/new/*.*", 0).empty());
}

TEST_F(DirSearchTest, SearchesNestAndReleaseTheirDirectories)
{
    dir.write("a/1", "");
    dir.write("a/2", "");
    dir.write("b/x", "");
    dir.write("b/y", "");
    dir.write("b/z", "");
    int before = open_descriptors();
    std::string seen;
    find_data outer;
    for (int r = find_first(dir.at("a/*.*").c_str(), 0, &outer); r == 0; r = find_next(&outer)) {
        std::string name = outer.name;
        find_data inner;
        for (int s = find_first(dir.at("b/*.*").c_str(), 0, &inner); s == 0; s = find_next(&inner))
            seen += name + inner.name + " ";
        EXPECT_EQ(name, outer.name) << "the inner search left the outer one alone";
    }
    // readdir order is the host's; compare as a set of pairs.
    for (const char *pair : {"1x ", "1y ", "1z ", "2x ", "2y ", "2z "})
        EXPECT_NE(std::string::npos, seen.find(pair)) << pair;
    EXPECT_EQ(18u, seen.size());

    // A search abandoned after its first match is released by find_close; closing twice is harmless.
    find_data fd;
    ASSERT_EQ(0, find_first(dir.at("b/*.*").c_str(), 0, &fd));
    EXPECT_EQ(before + 1, open_descriptors());
    find_close(&fd);
    find_close(&fd);
    EXPECT_EQ(before, open_descriptors());
}

}  // namespace
