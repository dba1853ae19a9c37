// Settings and the archive table, filled by whole configurations of parsed lines.
#include "config/settings.h"
#include "config/mkstring.h"
#include "config/switches.h"
#include "support/reset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds configuration lines through parse_switches() and apply_line() and compares the global
// settings and archive table with what the lines should leave there. The fixture clears the state
// before a test, apply() drives a whole configuration and rows() turns the filled rows into text.
// Settings, rows and the last refusal reason pile up in globals, so table-driven tests also call
// settings_reset() before each case. Refusal tests read apply_error() right after the refused
// line, and compare the state with the defaults or with a snapshot.
class SettingsTest : public ::testing::Test {
protected:
    // Settings, rows and the switch table are globals, so without this a test would start from
    // whatever the test before it left behind.
    void SetUp() override
    {
        reset_run_state();
    }

    // Parses and applies each line in turn; returns the index of the first refused line or -1.
    int apply(const std::vector<std::string> &lines)
    {
        // Stops at the first refusal. The lines before it stay applied, and a result of 0 means
        // that the first line was refused, not success.
        for (size_t i = 0; i < lines.size(); ++i) {
            // The parser writes NUL bytes into the line and its table points into it, so it needs
            // a writable copy. The buffer is gone once the line is applied, so a string that a row
            // keeps must not point into it.
            char buf[512];
            // A line of more than 511 characters would be cut here without notice, so test lines
            // must stay shorter.
            snprintf(buf, sizeof buf, "%s", lines[i].c_str());
            // A blank or comment line gives 0 entries and is passed over without a call to
            // apply_line().
            if (parse_switches(buf) > 0 && apply_line() < 0)
                return static_cast<int>(i);
        }
        return -1;
    }

    // The table as text: one "(file, archive, name, found)" per row.
    static std::string rows()
    {
        std::string text;
        // Stops before rows[count], so a file that waits there for the next row does not show;
        // state() is the one that shows it.
        for (unsigned i = 0; i < archive_table.count; ++i) {
            const archive_entry &r = archive_table.rows[i];
            // A file never given prints as "null" and an empty one as nothing, which keeps the two
            // apart. The archive and the name go in unchecked, so a filled row must have both
            // non-null; a row without /name has an empty name.
            text += "(" + std::string(r.file ? r.file : "null") + ", " + r.archive + ", " + r.name + ", " +
                    std::to_string(r.found) + ")";
        }
        return text;
    }
};

TEST_F(SettingsTest, DefaultsStandUntilSet)
{
    EXPECT_STREQ("c:/news/news/answers/", settings.dir);
    EXPECT_STREQ("pkzip -mex", settings.packer);
    EXPECT_STREQ("c:/waffle/artsift/lastfind", settings.last);
    // Of these paths only temp is held in DOS form, with a backslash; the others keep their
    // slashes.
    EXPECT_STREQ("c:\\", settings.temp);
    EXPECT_STREQ("c:/faqbatch.bat", settings.batch);
    EXPECT_EQ(0, settings.nolast);
    EXPECT_EQ(0, settings.norun);
    EXPECT_EQ(0u, archive_table.count);
}

TEST_F(SettingsTest, WorkedConfigurationFillsSettingsAndRows)
{
    // The file on the second line waits in the row about to be filled and then serves both rows
    // that follow, until the last line gives another. The line feeds are whitespace to the parser
    // and end up in no value.
    ASSERT_EQ(-1, apply({"/dir='c:/spool/answers/' /temp='c:/tmp/'\n", "/file='c:/files/unix.zip'\n",
                         "/archive='unix-faq/faq/part1' /name=unix1.faq\n",
                         "/archive='unix-faq/faq/part2' /name=unix2.faq\n",
                         "/file='c:/files/mac.zip' /archive='macintosh/comm-faq'\n"}));
    EXPECT_STREQ("c:/spool/answers/", settings.dir);
    EXPECT_STREQ("c:\\tmp\\", settings.temp);
    EXPECT_EQ("(c:\\files\\unix.zip, unix-faq/faq/part1, unix1.faq, 0)"
              "(c:\\files\\unix.zip, unix-faq/faq/part2, unix2.faq, 0)"
              "(c:\\files\\mac.zip, macintosh/comm-faq, , 0)",
              rows());
    // Compares the two pointers, not the text they point to.
    EXPECT_EQ(archive_table.rows[0].file, archive_table.rows[1].file);  // one shared string
}

struct flag_case {
    std::vector<std::string> lines;
    unsigned short nolast, norun;
};

// Numbers are read leniently and kept modulo 65536, so no line here is refused.
TEST_F(SettingsTest, NumericKeysTakeTheirSixteenBitValue)
{
    // 12345678901 is 188380 * 65536 + 7221, so 7221 is kept; -1 wraps to 65535 and 65536 to 0.
    // Reading stops at the first character that is no digit: "3x" gives 3, "yes" and an empty
    // value give 0. A switch with no value at all counts as 1.
    const flag_case cases[] = {
        {{"/nolast"}, 1, 0},
        {{"/nolast", "/nolast=0"}, 0, 0},
        {{"/nolast", "/nolast=yes"}, 0, 0},
        {{"/norun=2"}, 0, 2},
        {{"/norun"}, 0, 1},
        {{"/norun=12345678901"}, 0, 7221},
        {{"/norun=-1"}, 0, 65535},
        {{"/norun=65536"}, 0, 0},
        {{"/norun=256 /nolast=+7"}, 7, 256},
        {{"/norun=3x"}, 0, 3},
        {{"/norun="}, 0, 0},
    };
    for (const flag_case &c : cases) {
        // Without the reset the 7 that /nolast=+7 stores would still stand in the next case, which
        // expects 0.
        settings_reset();
        ASSERT_EQ(-1, apply(c.lines));
        EXPECT_EQ(c.nolast, settings.nolast) << c.lines.back();
        EXPECT_EQ(c.norun, settings.norun) << c.lines.back();
    }
}


// Unlike the other numbers, a wait is taken only as a plain number in its range: a wrapped, signed
// or cut value would give a wait that never ends, or one of a second.
TEST_F(SettingsTest, TimeoutTakesOnlyAPlainNumberOfSecondsInItsRange)
{
    // 65537 and 4294967297 would both wrap to 1 in sixteen bits, a value in range, so the check
    // has to come before any narrowing. Quotes are taken off by the parser, so '90' passes, but a
    // space inside them belongs to the value and is refused, as is a leading zero.
    const struct {
        const char *line;
        int timeout;  // -1 when refused
    } cases[] = {
        {"/timeout=1", 1},
        {"/timeout=3600", 3600},
        {"/timeout='90'", 90},
        {"/timeout=0", -1},
        {"/timeout=3601", -1},
        {"/timeout=-1", -1},
        {"/timeout=+5", -1},
        {"/timeout=99999999999", -1},
        {"/timeout=4294967297", -1},
        {"/timeout=65537", -1},
        {"/timeout=1e3", -1},
        {"/timeout=2x", -1},
        {"/timeout=060", -1},
        {"/timeout=' 60'", -1},
        {"/timeout=", -1},
        {"/timeout", -1},
    };
    for (const auto &c : cases) {
        settings_reset();
        if (c.timeout < 0) {
            // The 0 is the index of the only line, so it means refused; the accepted cases below
            // expect -1.
            EXPECT_EQ(0, apply({c.line})) << c.line;
            EXPECT_STREQ("value of /timeout is not a number of seconds from 1 to 3600", apply_error()) << c.line;
            // 60 is the default. For "060" and "' 60'" this check alone would prove nothing, since
            // an accepted value would read 60 as well.
            EXPECT_EQ(60, settings.timeout) << c.line;
        } else {
            EXPECT_EQ(-1, apply({c.line})) << c.line;
            EXPECT_EQ(c.timeout, settings.timeout) << c.line;
        }
    }
}
struct table_case {
    const char *what;
    std::vector<std::string> lines;
    const char *rows;
};

TEST_F(SettingsTest, RowsTakeFilesAndNames)
{
    // A switch given twice counts by its first entry. In "/archive=x/name /name=y" the unquoted
    // slash opens an entry "name" without a value, while the archive value runs on to the space as
    // "x/name"; the later /name=y is then the second entry of that name, so the row's name stays
    // empty.
    const table_case cases[] = {
        {"two archive switches add one row", {"/archive='a' /archive='b'"}, "(null, a, , 0)"},
        {"no file before the first rows", {"/archive='a'", "/archive='b'", "/file='f.zip'", "/archive='c'"},
         "(null, a, , 0)(null, b, , 0)(f.zip, c, , 0)"},
        {"a file after the last row changes no row", {"/file='f.zip' /archive='a'", "/file='g.zip'"},
         "(f.zip, a, , 0)"},
        {"a file on its own line applies to the next rows", {"/file='c:/f.zip'", "/archive='a'", "/archive='b'"},
         "(c:\\f.zip, a, , 0)(c:\\f.zip, b, , 0)"},
        {"an empty file counts", {"/file='f.zip' /archive='a'", "/file= /archive='b'"}, "(f.zip, a, , 0)(, b, , 0)"},
        {"name counts only with archive", {"/name=x", "/archive='a'"}, "(null, a, , 0)"},
        {"names go to DOS form", {"/archive='a' /name='sub/x.faq'"}, "(null, a, sub\\x.faq, 0)"},
        {"unquoted archive opens an entry named by its tail", {"/archive=x/name /name=y"}, "(null, x/name, , 0)"},
        {"archive keeps case and slashes as quoted", {"/archive='Unix-FAQ/part1'"}, "(null, Unix-FAQ/part1, , 0)"},
    };
    for (const table_case &c : cases) {
        settings_reset();
        ASSERT_EQ(-1, apply(c.lines)) << c.what;
        EXPECT_EQ(c.rows, rows()) << c.what;
    }
}

TEST_F(SettingsTest, LaterLinesOverrideEarlierOnes)
{
    // A line changes only the settings it names, so the packer of the first line outlives the
    // later ones. The space before the last /dir is skipped.
    ASSERT_EQ(-1, apply({"/dir='a/' /packer='zip -j'", "/dir='b/' /last='l' /batch='x.bat'", " /dir='c/'"}));
    EXPECT_STREQ("c/", settings.dir);
    EXPECT_STREQ("zip -j", settings.packer);
    EXPECT_STREQ("l", settings.last);
    EXPECT_STREQ("x.bat", settings.batch);
}

TEST_F(SettingsTest, ValuesThatFitTheirStorageAreKeptWhole)
{
    // 65 and 99 characters are the longest values taken; the refusal cases use one character more.
    std::string path(65, 'p'), packer(99, 'k');
    ASSERT_EQ(-1, apply({"/dir='" + path + "' /packer='" + packer + "'"}));
    EXPECT_EQ(path, settings.dir);
    EXPECT_EQ(packer, settings.packer);
}

// The expected index of the refused line, or -1 when the whole configuration is taken; the reason
// is compared only for a refusal.
struct refusal_case {
    std::vector<std::string> lines;
    int refused_line;
    const char *reason;
};

TEST_F(SettingsTest, LinesAskingForTooMuchAreRefusedWhole)
{
    std::vector<std::string> rows100;
    for (int i = 0; i < 100; ++i)
        rows100.push_back("/archive='a" + std::to_string(i) + "'");
    std::vector<std::string> rows101 = rows100;
    // The line also sets /dir, so that the check of the directory would catch a line applied in
    // part before its row was refused.
    rows101.push_back("/file='f' /archive='extra' /dir='changed/'");
    std::vector<std::string> rows100_then_file = rows100;
    // Accepted with all 100 rows taken: the table has one slot more, rows[100], where the file
    // waits without counting as a row.
    rows100_then_file.push_back("/file='after.zip'");
    std::string many;
    // 25 switches, one more than the 24 that the parser records.
    for (int i = 0; i < 25; ++i)
        many += " /x" + std::to_string(i);
    const refusal_case cases[] = {
        {{"/dir='" + std::string(66, 'd') + "'"}, 0, "value of /dir longer than 65 characters"},
        {{"/last='" + std::string(66, 'l') + "'"}, 0, "value of /last longer than 65 characters"},
        {{"/batch='" + std::string(66, 'b') + "'"}, 0, "value of /batch longer than 65 characters"},
        {{"/temp='" + std::string(66, 't') + "'"}, 0, "value of /temp longer than 65 characters"},
        {{"/packer='" + std::string(100, 'k') + "'"}, 0, "value of /packer longer than 99 characters"},
        {rows101, 100, "more than 100 archive rows"},
        {{"/nolast", many}, 1, "more than 24 switches on one line"},
        {{"/server='" + std::string(80, 's') + "' /dir='changed/'"}, 0, "value of /server longer than 79 characters"},
        {{"/group='" + std::string(80, 'g') + "' /dir='changed/'"}, 0, "value of /group longer than 79 characters"},
        {{"/dir='changed/' /server='host:x'"}, 0, "value of /server is not HOST, HOST:PORT or [ADDRESS]:PORT"},
        {{"/dir='changed/' /server='[::1'"}, 0, "value of /server is not HOST, HOST:PORT or [ADDRESS]:PORT"},
        {{"/dir='changed/' /timeout=0"}, 0, "value of /timeout is not a number of seconds from 1 to 3600"},
        {{"/dir='changed/' /tls=both"}, 0, "value of /tls is neither starttls nor implicit"},
        {rows100_then_file, -1, ""},
    };
    for (const refusal_case &c : cases) {
        settings_reset();
        EXPECT_EQ(c.refused_line, apply(c.lines)) << c.reason;
        if (c.refused_line >= 0) {
            EXPECT_STREQ(c.reason, apply_error());
        }
        EXPECT_STREQ("c:/news/news/answers/", settings.dir) << c.reason;  // nothing of it applied
    }
    // Reads what the last case left, so the configuration with 100 rows and a trailing file must
    // stay at the end of the table.
    EXPECT_EQ(100u, archive_table.count);
}

// Every setting and every row, the one about to be filled too, as text.
std::string state()
{
    const run_settings &s = settings;
    // Covers the settings that the line `every` below gives. A key added there needs its field
    // here too, or a change to it would go unseen.
    std::string text = std::string(s.dir) + "|" + s.packer + "|" + s.last + "|" + s.temp + "|" + s.batch + "|" +
                       s.temp_host + "|" + std::to_string(s.nolast) + "|" + std::to_string(s.norun) + "|" +
                       std::to_string(s.script) + "|" + std::to_string(s.numbers) + "|" + std::to_string(s.commit) +
                       "|" + std::to_string(s.dryrun) + "|" + std::to_string(archive_table.count);
    // Runs up to and including rows[count], to catch a waiting file that was changed. With a full
    // table this reads rows[100], which is still inside the array.
    for (unsigned i = 0; i <= archive_table.count; ++i) {
        const archive_entry &r = archive_table.rows[i];
        // In the row not yet filled these pointers may be null, and a std::string must not be
        // built from a null pointer.
        for (const char *field : {r.file, r.archive, r.name, r.file_host, r.name_host})
            text += std::string("|") + (field != nullptr ? field : "null");
    }
    return text;
}

struct fault_case {
    std::string fault;   // put first on the line, as the first entry of a name is the one read
    const char *reason;
};

// A line that every check but one would let through sets every key, and is still refused whole.
TEST_F(SettingsTest, ARefusedLineChangesNoSettingAndNoRow)
{
    // Each value differs from the one that `before` or the defaults leave, so a setting that
    // slipped through would change the text of state(). The leading space lets a fault be put
    // straight in front.
    const std::string every = " /dir='n/' /last='n' /packer='n' /batch='n' /temp='n/' /script=bat /numbers=16"
                              " /commit=run /nolast=5 /norun=6 /dryrun=7 /file='n.zip' /archive='n' /name='n'";
    std::string many;  // with the 14 of `every`, one more than a line records
    for (int i = 0; i < 11; ++i)
        many += " /x" + std::to_string(i);
    // The line feed in /temp reaches the value because the parser leaves whitespace inside quotes
    // alone. /numbers is refused even with no value, unlike /nolast, which then counts as 1.
    const fault_case cases[] = {
        {"/dir='" + std::string(66, 'd') + "'", "value of /dir longer than 65 characters"},
        {"/packer='" + std::string(100, 'k') + "'", "value of /packer longer than 99 characters"},
        {"/temp='" + std::string(66, 't') + "'", "value of /temp longer than 65 characters"},
        {"/last='l\x01'", "value of /last holds a control character"},
        {"/temp='t\n'", "value of /temp holds a control character"},
        {"/file='f\r'", "value of /file holds a control character"},
        {"/archive='a\x1f'", "value of /archive holds a control character"},
        {"/name='n\x7'", "value of /name holds a control character"},
        {"/script=ksh", "value of /script is neither bat nor sh"},
        {"/numbers", "value of /numbers is neither 16 nor 32"},
        {"/commit=later", "value of /commit is neither run nor batch"},
        {many, "more than 24 switches on one line"},
    };
    // Ends with a file on its own line, so that a row in waiting exists and a refused /file that
    // overwrote it would be noticed.
    const std::vector<std::string> before = {"/dir='o/' /temp='c:/o/' /packer='o' /script=sh /numbers=32",
                                             "/commit=batch /nolast=1 /norun=2 /dryrun=3", "/file='c:/o.zip'",
                                             "/archive='o' /name='o/x'", "/file='p.zip'"};
    for (const fault_case &c : cases) {
        settings_reset();
        ASSERT_EQ(-1, apply(before));
        const std::string was = state();
        EXPECT_EQ(0, apply({c.fault + every})) << c.reason;
        EXPECT_STREQ(c.reason, apply_error());
        EXPECT_EQ(was, state()) << c.reason;
    }

    // The row that would be the 101st.
    settings_reset();
    std::vector<std::string> rows100 = before;
    // Starts at 1 because `before` already fills one row; 99 more make 100.
    for (int i = 1; i < 100; ++i)
        rows100.push_back("/archive='a" + std::to_string(i) + "'");
    rows100.push_back("/file='q.zip'");
    ASSERT_EQ(-1, apply(rows100));
    const std::string was = state();
    // Faultless by itself, the line is refused only because its /archive needs a row beyond the
    // hundredth. The leading space is dropped, as no fault stands before it.
    EXPECT_EQ(0, apply({every.substr(1)}));
    EXPECT_STREQ("more than 100 archive rows", apply_error());
    EXPECT_EQ(was, state());
}

struct order_case {
    std::string line;
    const char *reason;
};

// Of several faults on one line, the one told is the first by the order of the checks: too many
// switches, a value too long for its setting, a control byte, a row too many, then a word that a
// two-word setting does not take, where the last such is told. Within a check the keys go in a
// fixed order (dir, last, packer, batch, temp, script, numbers, commit, file, archive, name),
// whatever their order on the line.
TEST_F(SettingsTest, OfSeveralFaultsTheFirstCheckedIsTold)
{
    const std::string long_dir = "/dir='" + std::string(66, 'd') + "'";
    const std::string long_batch = "/batch='" + std::string(66, 'b') + "'";
    const std::string long_packer = "/packer='" + std::string(100, 'k') + "'";
    std::string many;
    // 24 switches, which together with the /dir in front make 25, one too many.
    for (int i = 0; i < 24; ++i)
        many += " /x" + std::to_string(i);
    // In the second case the control byte is in /dir, which comes before /packer in the key order,
    // yet the length of /packer is told: a check goes through all its keys before the next check
    // starts. In the last case /commit is valid, so the last wrong word is that of /numbers,
    // though /script stands later on the line.
    const order_case cases[] = {
        {long_dir + many, "more than 24 switches on one line"},
        {"/dir='d\x01' " + long_packer, "value of /packer longer than 99 characters"},
        {long_batch + " " + long_packer + " " + long_dir, "value of /dir longer than 65 characters"},
        {long_batch + " " + long_packer, "value of /packer longer than 99 characters"},
        {"/name='\x01' /archive='\x01' /file='\x01'", "value of /file holds a control character"},
        {"/archive='\x01' /temp='\x01'", "value of /temp holds a control character"},
        {"/script=ksh /archive='a\x01'", "value of /archive holds a control character"},
        {"/script=ksh /numbers=64", "value of /numbers is neither 16 nor 32"},
        {"/commit=later /script=ksh", "value of /commit is neither run nor batch"},
        {"/numbers=8 /commit=run /script=ksh", "value of /numbers is neither 16 nor 32"},
    };
    for (const order_case &c : cases) {
        settings_reset();
        EXPECT_EQ(0, apply({c.line})) << c.reason;
        EXPECT_STREQ(c.reason, apply_error());
    }

    // With every row taken, a row too many is told before a wrong word, after a control byte.
    std::vector<std::string> rows100;
    for (int i = 0; i < 100; ++i)
        rows100.push_back("/archive='a" + std::to_string(i) + "'");
    const order_case full[] = {
        {"/script=ksh /archive='x'", "more than 100 archive rows"},
        {"/archive='x' /name='\x01'", "value of /name holds a control character"},
    };
    for (const order_case &c : full) {
        settings_reset();
        std::vector<std::string> lines = rows100;
        lines.push_back(c.line);
        // The 100 filling lines have the indexes 0 to 99, so 100 is the faulty line, and the rows
        // before it must all be accepted.
        EXPECT_EQ(100, apply(lines)) << c.reason;
        EXPECT_STREQ(c.reason, apply_error());
    }
}

TEST_F(SettingsTest, EveryKeyOfTheConfigurationIsKnownAndNoOther)
{
    // Keys are given without their slash and compared in lower case, the form in which
    // parse_switches() leaves a name written outside quotes.
    for (const char *key : {"dir", "last", "packer", "batch", "temp", "script", "numbers", "commit", "nolast",
                            "norun", "dryrun", "server", "group", "auth", "tls", "plainauth", "cafile", "timeout",
                            "file", "archive", "name"})
        EXPECT_EQ(1, is_known_key(key)) << key;
    // Prefixes, longer words, a trailing space and capitals must not match, nor may fields such as
    // temp_host or found, which are filled by the program and have no switch of their own.
    for (const char *key : {"", "Dir", "DIR", "di", "dirs", "temp_host", "file_host", "name_host", "found",
                            "archives", "nolast ", "help"})
        EXPECT_EQ(0, is_known_key(key)) << key;
}

}  // namespace
