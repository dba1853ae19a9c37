// Settings and the archive table, filled by whole configurations of parsed lines.
#include "config/settings.h"
#include "config/mkstring.h"
#include "config/switches.h"
#include "support/reset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_run_state();
    }

    // Parses and applies each line in turn; returns the index of the first refused line or -1.
    int apply(const std::vector<std::string> &lines)
    {
        for (size_t i = 0; i < lines.size(); ++i) {
            char buf[512];
            snprintf(buf, sizeof buf, "%s", lines[i].c_str());
            if (parse_switches(buf) > 0 && apply_line() < 0)
                return static_cast<int>(i);
        }
        return -1;
    }

    // The table as text: one "(file, archive, name, found)" per row.
    static std::string rows()
    {
        std::string text;
        for (unsigned i = 0; i < archive_table.count; ++i) {
            const archive_entry &r = archive_table.rows[i];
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
    EXPECT_STREQ("c:\\", settings.temp);
    EXPECT_STREQ("c:/faqbatch.bat", settings.batch);
    EXPECT_EQ(0, settings.nolast);
    EXPECT_EQ(0, settings.norun);
    EXPECT_EQ(0u, archive_table.count);
}

TEST_F(SettingsTest, WorkedConfigurationFillsSettingsAndRows)
{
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
    EXPECT_EQ(archive_table.rows[0].file, archive_table.rows[1].file);  // one shared string
}

struct flag_case {
    std::vector<std::string> lines;
    unsigned short nolast, norun;
};

TEST_F(SettingsTest, NumericKeysTakeTheirSixteenBitValue)
{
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
        settings_reset();
        ASSERT_EQ(-1, apply(c.lines));
        EXPECT_EQ(c.nolast, settings.nolast) << c.lines.back();
        EXPECT_EQ(c.norun, settings.norun) << c.lines.back();
    }
}

struct table_case {
    const char *what;
    std::vector<std::string> lines;
    const char *rows;
};

TEST_F(SettingsTest, RowsTakeFilesAndNames)
{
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
    ASSERT_EQ(-1, apply({"/dir='a/' /packer='zip -j'", "/dir='b/' /last='l' /batch='x.bat'", " /dir='c/'"}));
    EXPECT_STREQ("c/", settings.dir);
    EXPECT_STREQ("zip -j", settings.packer);
    EXPECT_STREQ("l", settings.last);
    EXPECT_STREQ("x.bat", settings.batch);
}

TEST_F(SettingsTest, ValuesThatFitTheirStorageAreKeptWhole)
{
    std::string path(65, 'p'), packer(99, 'k');
    ASSERT_EQ(-1, apply({"/dir='" + path + "' /packer='" + packer + "'"}));
    EXPECT_EQ(path, settings.dir);
    EXPECT_EQ(packer, settings.packer);
}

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
    rows101.push_back("/file='f' /archive='extra' /dir='changed/'");
    std::vector<std::string> rows100_then_file = rows100;
    rows100_then_file.push_back("/file='after.zip'");
    std::string many;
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
    EXPECT_EQ(100u, archive_table.count);
}

}  // namespace
