// End to end: a dry run gives the report, the messages and the exit status of a real run on the
// same files, and leaves every file as it found it: no batch file, no last file, no lock file.
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Every file under `relative` of `dir` with its bytes, and every directory as "<dir>".
void take_snapshot(const scratch_dir &dir, const std::string &relative, std::map<std::string, std::string> &files)
{
    for (const std::string &name : dir.list(relative)) {
        std::string path = relative == "." ? name : relative + "/" + name;
        struct stat st;
        if (lstat(dir.at(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            files[path] = "<dir>";
            take_snapshot(dir, path, files);
        } else {
            files[path] = dir.read(path);
        }
    }
}

std::map<std::string, std::string> snapshot(const scratch_dir &dir)
{
    std::map<std::string, std::string> files;
    take_snapshot(dir, ".", files);
    return files;
}

// Three articles, two of them wanted, a saved number, and an old batch file that a real run
// replaces or removes.
void set_up(const scratch_dir &dir, const std::string &last, const std::string &config)
{
    dir.write("spool/5", "Archive-name: a\n");
    dir.write("spool/6", "Archive-name: b\n");
    dir.write("spool/7", "Archive-name: other\n");
    dir.write("last", last);
    dir.write("out.bat", "the old batch file\r\n");
    dir.write("cfg", std::string(LOCAL_SETTINGS) + "/file='u.zip'\n/archive='a' /name=a\n/archive='b' /name=b\n" +
                         config);
}

struct dry_case {
    const char *what;
    const char *last;    // the last file before the runs
    const char *config;  // lines added to the configuration
    std::vector<std::string> params;
    int status;          // of the real run, and so of the dry one
};

TEST(DryRunTest, ReportsWhatTheRunWouldTakeAndWritesNothing)
{
    const dry_case cases[] = {
        {"work, the run saves", "4\r\n", "", {}, 0},
        {"work in a shell script that saves", "4\r\n", "/script=sh /commit=batch /numbers=32\n", {}, 0},
        {"nothing new", "7\r\n", "", {}, 1},
        {"nolast takes every article", "7\r\n", "", {"/nolast"}, 0},
        {"norun or-ed into work", "4\r\n", "", {"/norun=4"}, 4},
        {"norun or-ed into nothing new", "7\r\n", "", {"/norun=4"}, 5},
        {"a spool that cannot be searched", "4\r\n", "/dir='nospool/'\n", {}, 1},
        {"no last file yet", "", "", {}, 0},
    };
    for (const dry_case &c : cases) {
        scratch_dir real, dry;
        set_up(real, c.last, c.config);
        set_up(dry, c.last, c.config);
        if (c.last[0] == '\0') {
            real.remove("last");
            dry.remove("last");
        }
        std::map<std::string, std::string> before = snapshot(dry);

        std::vector<std::string> args{"cfg"};
        args.insert(args.end(), c.params.begin(), c.params.end());
        run_result r = run_artsift(real.path(), args);
        args.push_back("/dryrun");
        run_result d = run_artsift(dry.path(), args);

        EXPECT_EQ(c.status, r.status) << c.what;
        EXPECT_EQ(r.status, d.status) << c.what;
        EXPECT_EQ(r.out, d.out) << c.what;
        EXPECT_EQ(r.err, d.err) << c.what;
        EXPECT_EQ(before, snapshot(dry)) << c.what;
        // The real run did write: the comparison above would show a dry run that did too.
        EXPECT_NE(before, snapshot(real)) << c.what;
    }
}

TEST(DryRunTest, TakesNoLockAndSoRunsBesideARealRun)
{
    scratch_dir dir;
    set_up(dir, "4\r\n", "");
    dir.write("last.lock", "");
    int held = open(dir.at("last.lock").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, flock(held, LOCK_EX));
    std::map<std::string, std::string> before = snapshot(dir);

    run_result refused = run_artsift(dir.path(), {"cfg"});
    EXPECT_EQ(1, refused.status);
    EXPECT_EQ(std::string(BANNER) + "artsift: another run is using \"last\"\n", refused.err);
    run_result d = run_artsift(dir.path(), {"cfg", "/dryrun"});
    close(held);
    EXPECT_EQ(0, d.status);
    EXPECT_EQ(BANNER, d.err);
    EXPECT_EQ("spool\\5 (a)\nspool\\6 (b)\n", sorted_lines(d.out));
    EXPECT_EQ(before, snapshot(dir));
}

TEST(DryRunTest, DryrunZeroOnTheCommandLineMakesARealRunAgain)
{
    scratch_dir dir;
    set_up(dir, "4\r\n", "/dryrun\n");
    run_result dry = run_artsift(dir.path(), {"cfg"});
    EXPECT_EQ(0, dry.status);
    EXPECT_EQ("the old batch file\r\n", dir.read("out.bat"));
    EXPECT_EQ("4\r\n", dir.read("last"));

    run_result real = run_artsift(dir.path(), {"cfg", "/dryrun=0"});
    EXPECT_EQ(0, real.status);
    EXPECT_EQ(dry.out, real.out);
    EXPECT_EQ(batch_row(5, "a", "u.zip") + batch_row(6, "b", "u.zip"), dir.read("out.bat"));
    EXPECT_EQ("7\r\n", dir.read("last"));
}

}  // namespace
