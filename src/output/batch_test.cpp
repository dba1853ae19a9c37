// The batch file's rules that need no run: the length of a row's batch lines as the host's limit
// is checked against (for every kind of row, the longest line longest_row_line gives is the
// longest that write_batch writes for the row with an article name of 8 characters), and the
// exit status: 1 for a run without work, or-ed with /norun and kept to the low 8 bits that MS-DOS
// hands on as the error level, on every host the same; and that a reset forgets the batch file
// being written.
#include "output/batch.h"
#include "config/settings.h"
#include "config/switches.h"
#include "platform/text_file.h"
#include "support/reset.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct row_case {
    const char *what;
    std::vector<std::string> lines;  // the configuration
};

TEST(BatchTest, TheLongestLineOfARowIsTheLongestThatTheBatchFileGets)
{
    const std::string long_dir = "/dir='c:/spool/" + std::string(43, 's') + "/'";
    const std::string long_temp = "/temp='c:/tmp/" + std::string(58, 't') + "'";
    const row_case cases[] = {
        {"the defaults", {"/archive=a"}},
        {"a file and a name", {"/file='c:/files/unix.zip' /archive=a /name=unix1.faq"}},
        {"the longest spool directory and temp prefix", {long_dir + " " + long_temp, "/archive=a /name=a.faq"}},
        {"a packer with options and a long file",
         {"/packer='d:\\tools\\pkzip -mex -ex'", "/file='c:/" + std::string(200, 'f') + ".zip' /archive=a /name=n"}},
        {"forward slashes in every path", {"/dir='c:/a/b/' /temp='c:/t/u/'", "/file='c:/x/y.zip' /archive=a /name=q/r.txt"}},
        {"rows of their own lengths",
         {"/archive=a /name=short", "/file='c:/" + std::string(90, 'g') + "' /archive=b /name=" + std::string(60, 'n'),
          "/archive=c /name=" + std::string(120, 'm')}},
    };
    scratch_dir dir;
    scoped_chdir in(dir.path());
    for (const row_case &c : cases) {
        reset_run_state();
        std::vector<std::string> lines = c.lines;
        lines.push_back("/batch='out.bat'");
        for (const std::string &line : lines) {
            char buf[512];
            snprintf(buf, sizeof buf, "%s", line.c_str());
            ASSERT_TRUE(parse_switches(buf) <= 0 || apply_line() == 0) << c.what << ": " << line;
        }
        for (unsigned i = 0; i < archive_table.count; ++i)
            archive_table.rows[i].found = 99999999;
        ASSERT_EQ(archive_table.count, write_batch(settings.dir, 99999999, 1)) << c.what;
        put_batch_in_place();
        // Two lines for each row (four with /commit=batch), in the table's order, each ending in
        // CR LF.
        std::istringstream written(dir.read("out.bat"));
        for (unsigned i = 0; i < archive_table.count; ++i) {
            size_t longest = 0;
            for (int n = 0; n < (settings.commit == COMMIT_BATCH ? 4 : 2); ++n) {
                std::string line;
                ASSERT_TRUE(std::getline(written, line)) << c.what;
                ASSERT_FALSE(line.empty());
                ASSERT_EQ('\r', line.back());
                longest = std::max(longest, line.size() - 1);
            }
            EXPECT_EQ(longest, longest_row_line(archive_table.rows[i], settings.dir)) << c.what << ", row " << i + 1;
        }
    }
    reset_run_state();
}

TEST(BatchTest, AResetForgetsTheBatchFileBeingWritten)
{
    // The reset closes every file; a batch file still taken for waiting would be another file
    // by the time a later drop_batch discards it.
    scratch_dir dir;
    scoped_chdir in(dir.path());
    reset_run_state();
    char line[] = "/batch='out.bat' /archive=a";
    ASSERT_TRUE(parse_switches(line) > 0 && apply_line() == 0);
    archive_table.rows[0].found = 5;
    ASSERT_EQ(1u, write_batch(settings.dir, 5, 1));
    reset_run_state();
    text_file *other = text_open("other.txt", "w");
    ASSERT_NE(nullptr, other);
    ASSERT_EQ(0, text_write(other, "kept\n", 5));
    drop_batch();
    EXPECT_EQ(0, text_close(other));
    EXPECT_EQ("kept\r\n", dir.read("other.txt"));
    reset_run_state();
}

struct status_case {
    unsigned short norun;
    unsigned batch_count;
    int status;
};

TEST(ExitStatusTest, NorunIsOredInAndOnlyTheLowEightBitsAreKept)
{
    const status_case cases[] = {
        {0, 1, 0}, {0, 0, 1}, {1, 3, 1}, {2, 0, 3}, {255, 1, 255},
        {256, 1, 0}, {256, 0, 1}, {257, 1, 1}, {512, 2, 0}, {65535, 1, 255},
    };
    for (const status_case &c : cases) {
        reset_run_state();
        settings.norun = c.norun;
        EXPECT_EQ(c.status, exit_status(c.batch_count)) << "norun " << c.norun << ", rows " << c.batch_count;
    }
    reset_run_state();
}

}  // namespace
