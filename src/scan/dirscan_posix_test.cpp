// The directory scanner against real directories: pattern normalization, the missing-name
// record, name and extension, the dot option, stopping, nesting, descriptors, the spool
// patterns the program uses, and the SWITCHAR choice in child processes.
#include "scan/dirscan.h"
#include "platform/host_path.h"
#include "platform/local_time.h"
#include "platform/text_file.h"
#include "support/scratch.h"
#include "support/reset.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// What a callback saw of one record.
struct seen {
    // The strings are copies, because dirscan fills one record over and over and its path buffer
    // holds the next entry's name after the callback returns.
    std::string path, name, ext;
    int attribute;
    uint32_t size;
    dos_tm mtm;
    time_t mtime;
};

// Where collect and descend put what they see. It points at the fixture's `got` while a test runs,
// or at a local vector inside articles(), and is null between tests, so a scan with these
// callbacks must run after SetUp.
std::vector<seen> *sink = nullptr;
size_t stop_after = 0;  // the callback that returns non-zero, counted from 1; 0 for none

// Copies the record while it is valid, checking on the way that name and ext point into the
// record's own path. The upper bound is inclusive because an empty extension points at the
// terminating NUL.
seen take(const scan_record *r)
{
    seen s;
    s.path = r->path;
    size_t len = strlen(r->path);
    EXPECT_TRUE(r->name >= r->path && r->name <= r->path + len) << r->path;
    s.name = r->name;
    // A missing name's record has no extension; every entry found has 0x10 or 0x20.
    if (r->attribute != 0) {
        EXPECT_TRUE(r->ext >= r->name && r->ext <= r->path + len) << r->path;
        s.ext = r->ext;
    } else {
        // The marker keeps a missing name apart from a found entry whose extension is empty.
        s.ext = "<unset>";
    }
    s.attribute = r->attribute;
    s.size = r->size;
    s.mtm = r->mtm;
    s.mtime = r->mtime;
    return s;
}

// Stops the scan once the sink holds `stop_after` records. The count is that of the sink, not of
// the scan, so a test that reuses the sink must clear it before it relies on the stop.
int collect(scan_record *r, void *)
{
    sink->push_back(take(r));
    return stop_after != 0 && sink->size() >= stop_after;
}

// Runs each test inside its own scratch directory, with SWITCHAR unset and the time zone fixed, so
// that relative patterns and converted times do not depend on the machine.
class DirscanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied before unsetenv, which may invalidate what getenv returned; the flag
        // tells a variable that was unset from one set to an empty string.
        const char *s = getenv("SWITCHAR");
        had_switchar = s != nullptr;
        if (had_switchar)
            old_switchar = s;
        // The variable must be gone before the first scan, since choose_separators reads it once
        // and keeps the choice until it is reset.
        unsetenv("SWITCHAR");
        reset_run_state();
        sink = &got;
        stop_after = 0;
    }

    void TearDown() override
    {
        // Nothing has to be undone when the variable was unset at the start: the tests that set it
        // do so in child processes.
        if (had_switchar)
            setenv("SWITCHAR", old_switchar.c_str(), 1);
        reset_run_state();
        sink = nullptr;
    }

    // The sorted paths that a scan of `pattern` reports.
    std::vector<std::string> paths(const char *pattern, unsigned flags = 0)
    {
        got.clear();
        int result = dirscan(pattern, flags, collect, nullptr);
        // The result counts callbacks, so it equals the records collected as long as no callback
        // stops the scan; `stop_after` must be 0 here, or the result is -1.
        EXPECT_EQ(static_cast<int>(got.size()), result) << pattern;
        std::vector<std::string> p;
        for (const seen &s : got)
            p.push_back(s.path);
        // A directory lists its entries in no fixed order, so the paths are compared sorted.
        std::sort(p.begin(), p.end());
        return p;
    }

    scratch_dir dir;
    // Must follow `dir`, as members are initialized in the order they are declared and this one
    // reads dir.path().
    scoped_chdir in{dir.path()};
    scoped_tz zone{"UTC0"};
    std::vector<seen> got;
    bool had_switchar = false;
    std::string old_switchar;
};

using paths_t = std::vector<std::string>;

// One scan and the paths it must report. The expected paths are written in byte order, because
// paths() returns them sorted.
struct normalize_case {
    const char *pattern;
    unsigned flags;
    paths_t paths;
};

// For example, "SUB\\." is copied as "sub/.", with the name starting at 4 and the length 5. The
// lone dot is dropped, the length equals the name's start, and "*.*" is appended, so the whole of
// sub is listed.
TEST_F(DirscanTest, PatternsAreNormalized)
{
    // On this host "c:" is an ordinary directory inside the scratch directory. README.TXT and
    // README are upper case on disk, to show that the records carry the lowered name.
    for (const char *name : {"1234", "a.txt", "README.TXT", "x", "sub/1", "sub/x.y", "sub/.ab", "c:/news/1234",
                             "c:/news/1235", "c:/news/README"})
        dir.write(name, "");
    // A last component of one dot is replaced by "*.*", but ".." is two characters long and stays
    // a plain name, so "sub/.." reports just that entry, and needs ATTR_DIRECTORY to be found.
    const normalize_case cases[] = {
        // An empty pattern, a lone '.' and a pattern ending in a separator search "*.*".
        {"", 0, {"1234", "a.txt", "readme.txt", "x"}},
        {".", 0, {"1234", "a.txt", "readme.txt", "x"}},
        {"sub/.", 0, {"sub/.ab", "sub/1", "sub/x.y"}},
        {"SUB\\.", 0, {"sub/.ab", "sub/1", "sub/x.y"}},
        {"sub/", 0, {"sub/.ab", "sub/1", "sub/x.y"}},
        {"Sub\\", 0, {"sub/.ab", "sub/1", "sub/x.y"}},
        {"sub\\*.*", 0, {"sub/.ab", "sub/1", "sub/x.y"}},
        {"C:\\NEWS\\", 0, {"c:/news/1234", "c:/news/1235", "c:/news/readme"}},
        {"C:/News/12??", 0, {"c:/news/1234", "c:/news/1235"}},
        {"c:news/*.", 0, {"c:news/1234", "c:news/1235", "c:news/readme"}},
        // "x." keeps its dot, and still finds the name x.
        {"x.", 0, {"x"}},
        {"X", 0, {"x"}},
        {"*.TXT", 0, {"a.txt", "readme.txt"}},
        {"README.TXT", 0, {"readme.txt"}},
        {"sub/..", ATTR_DIRECTORY, {"sub/.."}},
        // A pattern that matches nothing shows its normalized form in the missing-name record.
        {"NOPE.", SCAN_MISSING, {"nope."}},
        {"Sub\\Nope", SCAN_MISSING, {"sub/nope"}},
        {"C:NOPE", SCAN_MISSING, {"c:nope"}},
        {"C:\\NOPE\\X.Y", SCAN_MISSING, {"c:/nope/x.y"}},
        {"\xc4X.\xe4", SCAN_MISSING, {"\xc4x.\xe4"}},
        {"sub/none/..", SCAN_MISSING, {"sub/none/.."}},
    };
    for (const normalize_case &c : cases)
        EXPECT_EQ(c.paths, paths(c.pattern, c.flags)) << '"' << c.pattern << '"';
}

// A colon ends the directory part as a separator does, and no separator is added after it: "c:1"
// keeps its path as written and has the name "1".
TEST_F(DirscanTest, NameStartsAfterTheLastSeparatorOrColon)
{
    dir.write("sub/readme.txt", "");
    dir.write("c:/1", "");
    ASSERT_EQ(1, dirscan("SUB/README.TXT", 0, collect, nullptr));
    ASSERT_EQ(1, dirscan("c:1", 0, collect, nullptr));
    ASSERT_EQ(1, dirscan("c:x", SCAN_MISSING, collect, nullptr));
    // The sink is not cleared between the three scans, so the records stand in the order of the
    // calls.
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ("readme.txt", got[0].name);
    EXPECT_EQ("1", got[1].name);
    EXPECT_EQ("c:1", got[1].path);
    EXPECT_EQ("x", got[2].name);
    EXPECT_EQ("c:x", got[2].path);
}

// The missing-name record needs both SCAN_MISSING and a pattern without wildcards. It is given
// even when the directory itself does not exist, as for "nodir\\X", because dirscan tests for the
// wildcards before it looks at why the search failed.
TEST_F(DirscanTest, AMissingNameIsReportedOnceWhenAsked)
{
    dir.write("sub/1", "");
    dir.mkdir("sub/dir");
    // Without SCAN_MISSING, or with a wildcard, nothing is reported.
    EXPECT_EQ(0, dirscan("sub/none", 0, collect, nullptr));
    // One wildcard is enough to suppress the record: the search found no match, and a pattern is
    // not a name that could be reported.
    EXPECT_EQ(0, dirscan("sub/none*", SCAN_MISSING, collect, nullptr));
    EXPECT_EQ(0, dirscan("sub/n?ne", SCAN_MISSING, collect, nullptr));
    // The appended "*.*" counts as two wildcards, so the failure to list the directory is returned
    // instead of a missing-name record.
    EXPECT_EQ(SCAN_CANNOT_SEARCH, dirscan("nodir/", SCAN_MISSING, collect, nullptr)) << "an empty last component is \"*.*\"";
    EXPECT_TRUE(got.empty());

    // A directory without 0x10 is not found either, so it is reported as missing.
    struct missing_case {
        const char *pattern, *path, *name;
    };
    const missing_case cases[] = {
        {"SUB/NONE", "sub/none", "none"},
        {"sub/dir", "sub/dir", "dir"},
        {"nodir\\X", "nodir/x", "x"},
    };
    for (const missing_case &c : cases) {
        got.clear();
        EXPECT_EQ(1, dirscan(c.pattern, SCAN_MISSING, collect, nullptr)) << c.pattern;
        ASSERT_EQ(1u, got.size()) << c.pattern;
        const seen &s = got[0];
        EXPECT_EQ(c.path, s.path);
        EXPECT_EQ(c.name, s.name);
        EXPECT_EQ(0, s.attribute);
        // The time is cleared before dirscan branches on the failed search, so this record has
        // zeros here and not leftovers of the stack.
        EXPECT_EQ(0, s.mtime);
        EXPECT_EQ(0u, s.size);
        EXPECT_EQ(0, s.mtm.tm_sec);
        EXPECT_EQ(0, s.mtm.tm_min);
        EXPECT_EQ(0, s.mtm.tm_hour);
        EXPECT_EQ(0, s.mtm.tm_mday);
        EXPECT_EQ(0, s.mtm.tm_mon);
        EXPECT_EQ(0, s.mtm.tm_year);
        EXPECT_EQ(-1, s.mtm.tm_isdst);
    }

    // A callback that stops on it makes the result -1.
    got.clear();
    // The callback still receives the record before it stops, so one record is collected although
    // the result is -1 and not 1.
    stop_after = 1;
    EXPECT_EQ(-1, dirscan("sub/none", SCAN_MISSING, collect, nullptr));
    EXPECT_EQ(1u, got.size());
    // A name that is there is reported as itself.
    got.clear();
    stop_after = 0;
    // The result is 1 for a found and for a missing name alike; the attribute tells them apart,
    // being 0 for the missing one.
    EXPECT_EQ(1, dirscan("sub/1", SCAN_MISSING, collect, nullptr));
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(ATTR_ARCHIVE, got[0].attribute);
}

// take_name moves ext behind each dot it copies, so the last dot wins. With no dot ext is the end
// of the name, and a name ending in a dot, such as "..", gives the same empty extension.
TEST_F(DirscanTest, ExtensionFollowsTheLastDot)
{
    for (const char *name : {"readme.txt", "1234", "a.b", "Upper.TXT"})
        dir.write(std::string("d/") + name, "");
    dir.mkdir("d/sub");
    // Four files, the directory sub, and the entries "." and "..", which the mask ATTR_DIRECTORY
    // lets through.
    ASSERT_EQ(7, dirscan("d/", ATTR_DIRECTORY, collect, nullptr));
    std::vector<std::string> names_and_exts;
    for (const seen &s : got)
        names_and_exts.push_back(s.name + "|" + s.ext);
    // The joined strings are sorted, not the names, so "..|" comes before ".|": a dot is less than
    // a bar.
    std::sort(names_and_exts.begin(), names_and_exts.end());
    EXPECT_EQ((std::vector<std::string>{"..|", ".|", "1234|", "a.b|b", "readme.txt|txt", "sub|",
                                        "upper.txt|txt"}),
              names_and_exts);
}

// A hidden name is skipped before the callback and is not counted, which paths() confirms by
// comparing the result with the number of records.
TEST_F(DirscanTest, DotOptionHidesNamesBeginningWithADot)
{
    dir.write("sub/1", "");
    dir.write("sub/.ab", "");
    dir.write("sub/.x", "");
    dir.mkdir("sub/d");
    const normalize_case cases[] = {
        {"sub/", ATTR_DIRECTORY, {"sub/.", "sub/..", "sub/.ab", "sub/.x", "sub/1", "sub/d"}},
        {"sub/", SCAN_NO_DOTS | ATTR_DIRECTORY, {"sub/1", "sub/d"}},
        {"sub/", SCAN_NO_DOTS, {"sub/1"}},
        {"sub/.", SCAN_NO_DOTS | ATTR_DIRECTORY, {"sub/1", "sub/d"}},
        // With the hidden bit in the mask nothing is left out.
        {"sub/", SCAN_NO_DOTS | ATTR_DIRECTORY | ATTR_HIDDEN, {"sub/.", "sub/..", "sub/.ab", "sub/.x", "sub/1", "sub/d"}},
        // A pattern whose own name begins with a dot reports every entry its search returns.
        {"sub/..", SCAN_NO_DOTS | ATTR_DIRECTORY, {"sub/.."}},
        {"sub/.*", SCAN_NO_DOTS | ATTR_DIRECTORY, {"sub/.ab", "sub/.x"}},
        {"sub/.ab", SCAN_NO_DOTS, {"sub/.ab"}},
        {"sub/.no", SCAN_NO_DOTS | SCAN_MISSING, {"sub/.no"}},
        {"sub/.no", SCAN_MISSING, {"sub/.no"}},
    };
    for (const normalize_case &c : cases)
        EXPECT_EQ(c.paths, paths(c.pattern, c.flags)) << c.pattern << " flags " << c.flags;
}

TEST_F(DirscanTest, ACallbackThatStopsEndsTheScan)
{
    for (int i = 0; i < 10; ++i)
        dir.write("sub/" + std::to_string(i), "");
    // With 10 the callback stops on the last entry, and the result is still -1: a stop is reported
    // as such even when nothing is left to list.
    for (size_t k : {1u, 2u, 10u}) {
        got.clear();
        stop_after = k;
        EXPECT_EQ(-1, dirscan("sub/", 0, collect, nullptr)) << k;
        EXPECT_EQ(k, got.size());
    }
    got.clear();
    // The eleventh callback does not come, so the scan runs to its end and returns its count.
    stop_after = 11;
    EXPECT_EQ(10, dirscan("sub/", 0, collect, nullptr));
    EXPECT_EQ(SCAN_CANNOT_SEARCH, dirscan("nodir/", 0, collect, nullptr));
    EXPECT_EQ(SCAN_CANNOT_SEARCH, dirscan("sub/1/", 0, collect, nullptr)) << "a file is no directory";
    // The directory can be listed and nothing in it matches, which is 0 and not
    // SCAN_CANNOT_SEARCH.
    EXPECT_EQ(0, dirscan("sub/*.txt", 0, collect, nullptr));
}

// Scans every subdirectory of the entry from within the callback.
int descend(scan_record *r, void *)
{
    sink->push_back(take(r));
    if (!(r->attribute & ATTR_DIRECTORY))
        return 0;
    std::string before = r->path;
    std::string inner = before + "/";
    // SCAN_NO_DOTS is needed for the recursion to end, as "." would otherwise lead back into the
    // same directory. Each dirscan call has its own record, with the search state in it, so the
    // inner scan does not disturb the outer one.
    int n = dirscan(inner.c_str(), SCAN_NO_DOTS | ATTR_DIRECTORY, descend, nullptr);
    EXPECT_EQ(before, r->path) << "the inner scan left the outer record alone";
    // Any negative result of the inner scan, a stop or a directory that cannot be listed, stops
    // the outer scan as well.
    return n < 0;
}

TEST_F(DirscanTest, ScansNestFromACallback)
{
    for (const char *name : {"t/a/1", "t/a/2", "t/a/b/3", "t/b/4", "t/f"})
        dir.write(name, "");
    // Each scan counts just its own callbacks: the outer one has t/a, t/b and t/f, while the
    // shared sink gathers all eight entries of the tree.
    EXPECT_EQ(3, dirscan("t/", SCAN_NO_DOTS | ATTR_DIRECTORY, descend, nullptr));
    std::vector<std::string> p;
    for (const seen &s : got)
        p.push_back(s.path);
    std::sort(p.begin(), p.end());
    EXPECT_EQ((paths_t{"t/a", "t/a/1", "t/a/2", "t/a/b", "t/a/b/3", "t/b", "t/b/4", "t/f"}), p);
}

// Goes in turn through the ways a scan can end: listed to the end, stopped by the callback, not
// opened, nothing matched, and nested. A descriptor left open by one of them would add up over its
// 2000 rounds.
TEST_F(DirscanTest, TenThousandScansLeaveNoDescriptorOpen)
{
    for (const char *name : {"sub/1", "sub/2", "sub/3", "sub/d/4"})
        dir.write(name, "");
    int before = open_descriptors();
    for (int i = 0; i < 10000; ++i) {
        // Needed in each round, since collect compares `stop_after` with the size of the sink.
        got.clear();
        int result = 0, expected = 0;
        switch (i % 5) {
        case 0:  // to the end
            stop_after = 0;
            result = dirscan("sub/", ATTR_DIRECTORY, collect, nullptr);
            // The files 1, 2 and 3, the directory d, and the entries "." and "..".
            expected = 6;
            break;
        case 1:  // stopped at the first entry
            stop_after = 1;
            result = dirscan("sub/", ATTR_DIRECTORY, collect, nullptr);
            expected = -1;
            break;
        case 2:  // no directory
            // `stop_after` is still 1 from the round before, which does not matter as no callback
            // runs.
            result = dirscan("nodir/*.*", ATTR_DIRECTORY, collect, nullptr);
            expected = SCAN_CANNOT_SEARCH;
            break;
        case 3:  // nothing matches, reported as missing
            stop_after = 0;
            result = dirscan("sub/none", SCAN_MISSING, collect, nullptr);
            expected = 1;
            break;
        case 4:  // nested
            stop_after = 0;
            result = dirscan("sub/", SCAN_NO_DOTS | ATTR_DIRECTORY, descend, nullptr);
            // The entries 1, 2, 3 and d; the file d/4 is counted by the inner scan.
            expected = 4;
            break;
        }
        if (result != expected) {
            ADD_FAILURE() << "scan " << i << " gave " << result << ", not " << expected;
            // Leaves the loop, not the test, so one wrong result is reported once and the
            // descriptors are still compared.
            break;
        }
    }
    EXPECT_EQ(before, open_descriptors());
}

// The records of a scan of `pattern` with the mask ATTR_ARCHIVE, by path, with each article's first line.
std::vector<std::string> articles(const char *pattern)
{
    std::vector<seen> found;
    std::vector<seen> *saved = sink;
    // A vector of its own lets this run without touching what the test has collected. The old sink
    // is put back right after the scan, and `stop_after` must be 0 for a full listing.
    sink = &found;
    int n = dirscan(pattern, ATTR_ARCHIVE, collect, nullptr);
    sink = saved;
    std::vector<std::string> result;
    for (const seen &s : found) {
        std::string line = "<not opened>";
        // Opens the path exactly as the record gives it, lowered and with the chosen separator, so
        // the first line proves that a reported path can be opened again.
        if (text_file *f = text_open(s.path.c_str(), "rt")) {
            char buf[LINESIZE];
            line = text_gets(buf, sizeof buf, f) != nullptr ? buf : "<empty>";
            text_close(f);
        }
        result.push_back(s.path + " " + line);
    }
    std::sort(result.begin(), result.end());
    // A result that is not the count is added as one more line after the sort. A directory that
    // cannot be listed thus gives "result -2" and fails the comparison visibly, instead of looking
    // like an empty spool.
    if (n != static_cast<int>(found.size()))
        result.push_back("result " + std::to_string(n));
    return result;
}

// The three spellings of the directory must give the same list. The subdirectory is left out, and
// so are the two names with more than three characters after their dot.
TEST_F(DirscanTest, TheSpoolIsFoundFromTheConfiguredDirectory)
{
    dir.write("c:/news/1234", "Archive-name: a\r\n");
    dir.write("c:/news/1235", "Archive-name: b\r\n");
    dir.write("c:/news/.overview", "");
    dir.write("c:/news/article.12345", "");
    dir.mkdir("c:/news/sub");
    // The files end their lines with "\r\n", but text mode hands them over with "\n" alone, and
    // text_gets keeps that newline.
    const std::vector<std::string> spool = {"c:/news/1234 Archive-name: a\n", "c:/news/1235 Archive-name: b\n"};
    EXPECT_EQ(spool, articles("C:/NEWS/"));
    EXPECT_EQ(spool, articles("c:\\news\\"));
    EXPECT_EQ(spool, articles("c:/news/*.*"));
}

TEST_F(DirscanTest, ASpoolWithUpperCaseOnDiskIsFoundFromTheLowerCasePattern)
{
    dir.write("Srv/News/Answers/1234", "Archive-name: a\n");
    dir.write("Srv/News/Answers/README", "first\r\n");
    const std::vector<std::string> spool = {"srv/news/answers/1234 Archive-name: a\n",
                                            "srv/news/answers/readme first\n"};
    EXPECT_EQ(spool, articles("srv/news/answers/"));
    // The folded directory is remembered: its articles open at the first try.
    char host[HOST_PATHSIZE];
    // No file 9999 exists, so the upper case letters in the result can come just from the
    // directory remembered by the scan before.
    EXPECT_STREQ("Srv/News/Answers/9999", host_path("srv/news/answers/9999", host, sizeof host));
    // Forgets the remembered directory, so that the next scan has to match the case on disk anew.
    host_path_reset();
    EXPECT_EQ(spool, articles("SRV\\NEWS\\ANSWERS\\"));
    host_path_reset();
    // The scratch path counts towards PATHSIZE here: with "/Srv/News/Answers/" and "readme" taking
    // 24 of the 65 usable characters, it may be at most 41 long.
    std::string absolute = dir.path() + "/Srv/News/Answers/";
    std::vector<std::string> lowered;
    // Lowering does not change a path's length, so the prefix can be cut off by the length of the
    // original, plus one for the slash.
    for (const std::string &s : articles(absolute.c_str()))
        lowered.push_back(s.substr(dir.path().size() + 1));
    EXPECT_EQ(spool, lowered);
}

// The date and time are as people write them, with the full year and months from 1. The last three
// are as in struct tm: the weekday counts from Sunday as 0 and the day of the year from 0.
struct time_case {
    int year, month, day, hour, minute, second;
    int wday, yday, isdst;
};

TEST_F(DirscanTest, RecordsCarryTheLocalModificationTime)
{
    // Replaces the fixture's UTC with a zone that has summer time, so that the conversion has to
    // work out tm_isdst, which take_entry hands over as -1.
    scoped_tz cet("CET-1CEST,M3.5.0,M10.5.0/3");
    // 15 July 2021 has 181 days before its month and 14 before it within the month, hence 195.
    // 1980 is the first year an entry's date can hold, as take_entry adds 80 to the year field.
    const time_case cases[] = {
        {2021, 7, 15, 13, 45, 31, 4, 195, 1},
        {2021, 1, 10, 8, 0, 2, 0, 9, 0},
        {1993, 4, 5, 23, 59, 58, 1, 94, 1},
        {1980, 1, 1, 0, 0, 0, 2, 0, 0},
    };
    for (const time_case &c : cases) {
        time_t t = local_time(c.year, c.month, c.day, c.hour, c.minute, c.second);
        dir.write("f", "12345");
        // Follows the write, which would itself set the modification time.
        set_mtime("f", t);
        got.clear();
        ASSERT_EQ(1, dirscan("f", SCAN_STATUS, collect, nullptr));
        const seen &s = got[0];
        std::string when = std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day);
        EXPECT_EQ(c.year - 1900, s.mtm.tm_year) << when;
        EXPECT_EQ(c.month - 1, s.mtm.tm_mon) << when;
        EXPECT_EQ(c.day, s.mtm.tm_mday) << when;
        EXPECT_EQ(c.hour, s.mtm.tm_hour) << when;
        EXPECT_EQ(c.minute, s.mtm.tm_min) << when;
        // An entry's time counts in steps of two seconds: 31 is stored as 15 and comes back as 30,
        // and mtime is then one second before the time set.
        EXPECT_EQ(c.second / 2 * 2, s.mtm.tm_sec) << when;
        EXPECT_EQ(c.wday, s.mtm.tm_wday) << when;
        EXPECT_EQ(c.yday, s.mtm.tm_yday) << when;
        EXPECT_EQ(c.isdst, s.mtm.tm_isdst) << when;
        EXPECT_EQ(t - c.second % 2, s.mtime) << when;
        EXPECT_EQ(5u, s.size) << when;
        EXPECT_EQ(ATTR_ARCHIVE, s.attribute) << when;
    }
}

struct status_case {
    const char *name;
    unsigned flags;
    int attribute;
    uint32_t size;  // ANY_SIZE for a directory's, which the file system chooses
    bool has_time;
};

// No file in the test has this size, so it can serve as the mark for "not compared".
const uint32_t ANY_SIZE = 0xFFFFFFFFu;

// The same files are scanned with and without SCAN_STATUS. Without it take_entry returns after
// setting the kind, so a read-only file looks like any other, and size and time stay 0.
TEST_F(DirscanTest, TimeSizeAndReadOnlyBitOnlyOnRequest)
{
    // An even second, so the time comes back unchanged from the two-second steps.
    time_t t = local_time(2021, 7, 15, 13, 45, 30);
    dir.write("s/plain", "12345");
    dir.write("s/locked", "123");
    dir.mkdir("s/dir");
    // Under SCAN_STATUS the link is expected with the size of its target, the 5 bytes of "plain".
    ASSERT_EQ(0, symlink("plain", dir.at("s/link").c_str()));
    ASSERT_EQ(0, mkfifo(dir.at("s/fifo").c_str(), 0644));
    for (const char *name : {"s/plain", "s/locked", "s/dir", "s/link"})
        set_mtime(name, t);
    ASSERT_EQ(0, chmod(dir.at("s/locked").c_str(), 0444));
    const status_case cases[] = {
        {"plain", 0, ATTR_ARCHIVE, 0, false},
        {"locked", 0, ATTR_ARCHIVE, 0, false},
        {"dir", ATTR_DIRECTORY, ATTR_DIRECTORY, 0, false},
        {"link", 0, ATTR_ARCHIVE, 0, false},
        {"plain", SCAN_STATUS, ATTR_ARCHIVE, 5, true},
        {"locked", SCAN_STATUS, ATTR_ARCHIVE | ATTR_READONLY, 3, true},
        {"dir", SCAN_STATUS | ATTR_DIRECTORY, ATTR_DIRECTORY, ANY_SIZE, true},
        {"link", SCAN_STATUS, ATTR_ARCHIVE, 5, true},
    };
    for (const status_case &c : cases) {
        std::string pattern = std::string("s/") + c.name;
        std::string what = pattern + " flags " + std::to_string(c.flags);
        got.clear();
        ASSERT_EQ(1, dirscan(pattern.c_str(), c.flags, collect, nullptr)) << what;
        const seen &s = got[0];
        EXPECT_EQ(c.attribute, s.attribute) << what;
        if (c.size != ANY_SIZE) {
            EXPECT_EQ(c.size, s.size) << what;
        }
        EXPECT_EQ(c.has_time ? t : 0, s.mtime) << what;
        EXPECT_EQ(c.has_time ? 121 : 0, s.mtm.tm_year) << what;
        EXPECT_EQ(c.has_time ? 15 : 0, s.mtm.tm_mday) << what;
        EXPECT_EQ(c.has_time ? 195 : 0, s.mtm.tm_yday) << what;
        // The conversion settles the flag to 0 in UTC, while a record without status keeps the -1
        // that clear_time wrote.
        EXPECT_EQ(c.has_time ? 0 : -1, s.mtm.tm_isdst) << what;
    }
    // Neither kind of search returns a FIFO.
    for (unsigned flags : {0u, unsigned(SCAN_STATUS)})
        EXPECT_EQ((paths_t{"s/link", "s/locked", "s/plain"}), paths("s/", flags)) << flags;
}

TEST_F(DirscanTest, PathsThatDoNotFitAreLeftOut)
{
    // 60 bytes of directory leave room for a 5-byte name.
    std::string deep = std::string(59, 'd') + "/";
    // A path holds 65 characters and its NUL. "12345" ends at exactly 65; "123456" would need 66,
    // so take_name refuses it and the scan goes on to the next entry without counting it.
    dir.write(deep + "1", "");
    dir.write(deep + "12345", "");
    dir.write(deep + "123456", "");
    dir.write(deep + "abcdefgh.ijk", "");
    EXPECT_EQ((paths_t{deep + "1", deep + "12345"}), paths(deep.c_str()));
    // A pattern that does not fit is no pattern at all.
    std::string too_long = deep + "abcdef";
    // The pattern is 66 characters long, and normalize gives up before any search is made, so even
    // SCAN_MISSING reports nothing.
    EXPECT_EQ(0, dirscan(too_long.c_str(), SCAN_MISSING, collect, nullptr));
    std::string no_room_for_stars = std::string(62, 'e') + "/";
    dir.write(no_room_for_stars + "1", "");
    // The directory is 63 characters long and fits by itself, but the three of "*.*" make 66 and
    // leave no place for the NUL. The result is 0 although the directory holds a file.
    EXPECT_EQ(0, dirscan(no_room_for_stars.c_str(), ATTR_DIRECTORY, collect, nullptr));
}

// A suite name ending in DeathTest makes GoogleTest run these tests ahead of the others. They use
// child processes because the separators are chosen once per process and SWITCHAR is changed on
// the way.
class DirscanDeathTest : public DirscanTest {};

// Runs in the child: sets SWITCHAR (null unsets it), scans `pattern`, then changes SWITCHAR
// and scans again; returns what differs from `expected` for both scans, or "".
std::string switchar_run(const char *value, const char *pattern, const std::vector<std::string> &expected)
{
    if (value != nullptr)
        setenv("SWITCHAR", value, 1);
    else
        unsetenv("SWITCHAR");
    std::string differences;
    // The scans run under `value`, then under "/", then under "-", and each must give the list
    // that the first choice of separators leads to.
    for (const char *later : {"/", "-", static_cast<const char *>(nullptr)}) {
        std::vector<std::string> got = articles(pattern);
        if (got != expected) {
            differences += "got:";
            for (const std::string &s : got)
                differences += " [" + s + "]";
            differences += "\n";
        }
        // The choice is made once: what SWITCHAR says now changes nothing.
        if (later != nullptr)
            setenv("SWITCHAR", later, 1);
        else
            unsetenv("SWITCHAR");
    }
    return differences;
}

// The expected lines are variadic, as the commas between them would otherwise split them into
// macro arguments. _exit ends the child without running destructors, so the scratch directory
// stays the parent's to handle, and the differences go to standard error, which GoogleTest shows
// when the check fails.
#define EXPECT_SWITCHAR(value, pattern, ...)                                          \
    EXPECT_EXIT(                                                                      \
        {                                                                             \
            std::string d = switchar_run(value, pattern, {__VA_ARGS__});             \
            fputs(d.c_str(), stderr);                                                 \
            _exit(d.empty() ? 0 : 1);                                                 \
        },                                                                            \
        ::testing::ExitedWithCode(0), "")

// Just the first character of SWITCHAR decides: "/x" selects the backslash, while "x/", "-" and an
// empty value leave the slash. The pattern's own separators do not matter, since the other kind is
// converted, even when both are mixed.
TEST_F(DirscanDeathTest, SwitcharSlashMakesBackslashTheSeparatorOnceAndForAll)
{
    dir.write("c:/news/1234", "Archive-name: a\r\n");
    dir.write("c:/news/sub/1", "in sub\r\n");
    const char *const slash = "c:/news/1234 Archive-name: a\n";
    const char *const backslash = "c:\\news\\1234 Archive-name: a\n";
    EXPECT_SWITCHAR(nullptr, "C:\\NEWS\\", slash);
    EXPECT_SWITCHAR(nullptr, "C:/NEWS/", slash);
    EXPECT_SWITCHAR("", "C:\\NEWS\\", slash);
    EXPECT_SWITCHAR("-", "C:\\NEWS\\", slash);
    EXPECT_SWITCHAR("x/", "C:\\NEWS\\", slash);
    EXPECT_SWITCHAR("/", "C:\\NEWS\\", backslash);
    EXPECT_SWITCHAR("/", "C:/NEWS/", backslash);
    EXPECT_SWITCHAR("/x", "c:/news/", backslash);
    EXPECT_SWITCHAR("/", "c:/news/sub/.", "c:\\news\\sub\\1 in sub\n");
    EXPECT_SWITCHAR(nullptr, "c:\\news/sub\\", "c:/news/sub/1 in sub\n");
}

// Both steps have to cope with the backslash and the changed case together: the search for the
// directory, and the opening of each article by the lowered path in its record.
TEST_F(DirscanDeathTest, SwitcharSlashStillFindsAFoldedSpoolAndItsArticles)
{
    dir.write("c:/News/Answers/1234", "Archive-name: a\r\n");
    dir.write("c:/News/Answers/1235", "Archive-name: b\r\n");
    EXPECT_SWITCHAR("/", "C:/NEWS/ANSWERS/", "c:\\news\\answers\\1234 Archive-name: a\n",
                    "c:\\news\\answers\\1235 Archive-name: b\n");
    EXPECT_SWITCHAR(nullptr, "C:\\NEWS\\ANSWERS\\", "c:/news/answers/1234 Archive-name: a\n",
                    "c:/news/answers/1235 Archive-name: b\n");
}

}  // namespace
