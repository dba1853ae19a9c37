// End to end: whole runs of the built program over real spools, comparing the report, the batch
// file, the last-search-number file and the exit status byte for byte.
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

const std::string WORKED = std::string(ARTSIFT_FIXTURES) + "/worked";

// Settings that keep every file of a run inside its scratch directory.
class CompleteRunTest : public ::testing::Test {
protected:
    run_result run(const std::string &config, const std::vector<std::string> &params = {},
                   const std::vector<std::string> &env = {})
    {
        dir.write("cfg", config);
        std::vector<std::string> args{"cfg"};
        args.insert(args.end(), params.begin(), params.end());
        return run_artsift(dir.path(), args, env);
    }

    scratch_dir dir;
};

TEST_F(CompleteRunTest, RoadOfOneArticle)
{
    dir.write("c:/waffle/artsift/lastfind", "1233\r\n");
    dir.write("c:/news/news/answers/1233", "Archive-name: unix-faq/faq/part1\n");
    dir.write("c:/news/news/answers/1234", "Subject: Unix FAQ\nArchive-name: unix-faq/faq/part1\n\nbody\n");
    run_result r = run("/file='c:/files/unix.zip' /archive='unix-faq/faq/part1' /name=unix1.faq\n");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(BANNER, r.err);
    EXPECT_EQ("c:\\news\\news\\answers\\1234 (unix-faq/faq/part1)\n", r.out);
    EXPECT_EQ("copy c:\\news\\news\\answers\\1234 c:\\unix1.faq\r\n"
              "pkzip -mex c:\\files\\unix.zip c:\\unix1.faq\r\n",
              dir.read("c:/faqbatch.bat"));
    EXPECT_EQ("1234\r\n", dir.read("c:/waffle/artsift/lastfind"));
}

TEST_F(CompleteRunTest, WorkedExampleAndTheRunAfterIt)
{
    dir.copy_tree(WORKED + "/c:", "c:");
    dir.mkdir("c:/waffle/artsift");
    dir.write("c:/waffle/artsift/lastfind", read_file(WORKED + "/lastfind"));
    std::string config = read_file(WORKED + "/artsift.cfg");

    run_result first = run(config);
    EXPECT_EQ(0, first.status);
    EXPECT_EQ(BANNER, first.err);
    EXPECT_EQ(read_file(WORKED + "/expected/report.txt"), sorted_lines(first.out));
    EXPECT_EQ(read_file(WORKED + "/expected/faqbatch.bat"), dir.read("c:/faqbatch.bat"));
    EXPECT_EQ(read_file(WORKED + "/expected/lastfind"), dir.read("c:/waffle/artsift/lastfind"));

    run_result second = run(config);
    EXPECT_EQ(1, second.status);
    EXPECT_EQ(BANNER, second.err);
    EXPECT_EQ("", second.out);
    EXPECT_FALSE(dir.exists("c:/faqbatch.bat"));
    EXPECT_EQ("1237\r\n", dir.read("c:/waffle/artsift/lastfind"));
}

TEST_F(CompleteRunTest, NolastReadsEveryNumberedArticle)
{
    dir.write("last", "1237\r\n");
    dir.write("spool/5", "Archive-name: a\n");
    dir.write("spool/900", "Archive-name: b\n");
    dir.write("spool/readme", "Archive-name: a\n");
    run_result r = run(std::string(LOCAL_SETTINGS) + "/archive='a' /name=a\n/archive='b' /name=b\n", {"/nolast"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("spool\\5 (a)\nspool\\900 (b)\n", sorted_lines(r.out));
    EXPECT_EQ("copy spool\\5 t\\a\r\npkzip -mex (null) t\\a\r\ncopy spool\\900 t\\b\r\npkzip -mex (null) t\\b\r\n",
              dir.read("out.bat"));
    EXPECT_EQ("900\r\n", dir.read("last"));

    dir.write("spool/1300", "Archive-name: none\n");
    run_result empty = run(std::string(LOCAL_SETTINGS) + "/nolast\n");
    EXPECT_EQ(1, empty.status);
    EXPECT_EQ("1300\r\n", dir.read("last"));
}

struct status_case {
    const char *norun;
    bool work;
    int status;
};

TEST_F(CompleteRunTest, NorunIsOredIntoTheExitStatus)
{
    const status_case cases[] = {
        {"", true, 0}, {"", false, 1}, {"/norun", true, 1}, {"/norun=2", false, 3},
        {"/norun=2", true, 2}, {"/norun=256", true, 0}, {"/norun=257", true, 1}, {"/norun=-1", true, 255},
        {"/norun", false, 1}, {"/norun=255", false, 255}, {"/norun=-1", false, 255}, {"/norun=256", false, 1},
    };
    for (const status_case &c : cases) {
        dir.write("last", "0\r\n");
        dir.write("spool/10", c.work ? "Archive-name: a\n" : "Archive-name: other\n");
        run_result r = run(std::string(LOCAL_SETTINGS) + "/archive='a'\n" + c.norun + "\n");
        EXPECT_EQ(c.status, r.status) << c.norun << (c.work ? " with work" : " without work");
        EXPECT_EQ(c.work, dir.exists("out.bat")) << c.norun;
        EXPECT_EQ("10\r\n", dir.read("last")) << c.norun;
    }
}

TEST_F(CompleteRunTest, TheHeaderCountsOnLine49AndNotOn50)
{
    std::string lines;
    for (int i = 1; i <= 48; ++i)
        lines += "X-Line: " + std::to_string(i) + "\n";
    dir.write("spool/49", lines + "Archive-name: a\n");
    dir.write("spool/50", lines + "X-Line: 49\nArchive-name: a\n");
    run_result r = run(std::string(LOCAL_SETTINGS) + "/nolast /archive='a'\n");
    EXPECT_EQ("spool\\49 (a)\n", r.out);
    EXPECT_EQ("copy spool\\49 t\\\r\npkzip -mex (null) t\\\r\n", dir.read("out.bat"));
    EXPECT_EQ("50\r\n", dir.read("last"));
}

TEST_F(CompleteRunTest, EveryRowOfAnArchiveTakesTheNewestPosting)
{
    dir.write("last", "100\r\n");
    dir.write("spool/101", "Archive-name: Unix-FAQ/part1\n");
    dir.write("spool/104", "Archive-name: unix-faq/part1\n");
    dir.write("spool/100", "Archive-name: unix-faq/part1\n");
    run_result r = run(std::string(LOCAL_SETTINGS) + "/file='u.zip' /archive='unix-faq/part1' /name=u1\n" +
                       "/file='v.zip' /archive='UNIX-FAQ/PART1' /name=v1\n");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("spool\\101 (Unix-FAQ/part1)\nspool\\101 (Unix-FAQ/part1)\n"
              "spool\\104 (unix-faq/part1)\nspool\\104 (unix-faq/part1)\n",
              sorted_lines(r.out));
    EXPECT_EQ("copy spool\\104 t\\u1\r\npkzip -mex u.zip t\\u1\r\ncopy spool\\104 t\\v1\r\npkzip -mex v.zip t\\v1\r\n",
              dir.read("out.bat"));
    EXPECT_EQ("104\r\n", dir.read("last"));
}

TEST_F(CompleteRunTest, TheLastNumberIsReadAsAnUnsignedNumber)
{
    const struct {
        const char *stored;
        bool read_1000;
    } cases[] = {{"999\r\n", true}, {"  +1000\n", false}, {"70000\r\n", false}, {"-1\r\n", false},
                 {"junk\r\n", true}, {"", true}, {"\x1a" "5000\r\n", true}, {"\r\n\r\n  2000 3\r\n", false}};
    for (const auto &c : cases) {
        dir.write("last", c.stored);
        dir.write("spool/1000", "Archive-name: a\n");
        run_result r = run(std::string(LOCAL_SETTINGS) + "/archive='a'\n");
        EXPECT_EQ(c.read_1000 ? "spool\\1000 (a)\n" : "", r.out) << c.stored;
    }
    dir.write("last", "70000\r\n");  // kept to its low 16 bits: 4464
    run_result r = run(std::string(LOCAL_SETTINGS) + "/archive='a'\n");
    EXPECT_EQ("4464\r\n", dir.read("last"));
    EXPECT_EQ(1, r.status);
}

TEST_F(CompleteRunTest, PathsAreFoundAsADosFileSystemWouldFindThem)
{
    dir.write("News/Answers/7", "Archive-name: a\n");
    dir.write("State/LAST", "6\r\n");
    run_result r = run("/dir='news/answers/' /last='state/last' /batch='out.bat' /temp='t/' /archive='a'\n");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("news\\answers\\7 (a)\n", r.out);
    EXPECT_EQ("7\r\n", dir.read("State/LAST"));
    EXPECT_EQ((std::vector<std::string>{"News", "State", "cfg", "out.bat"}), dir.list());

    dir.write("State/LAST", "6\r\n");
    run_result backslashes = run("/dir='news\\answers\\' /last='state\\last' /batch='out.bat' /archive='a'\n");
    EXPECT_EQ("news\\answers\\7 (a)\n", backslashes.out);
    EXPECT_EQ("7\r\n", dir.read("State/LAST"));
}

TEST_F(CompleteRunTest, TheSpoolIsReadWhereTheBatchFileCopiesFrom)
{
    // Two directories that differ only in case: the one configured is searched and read, and the
    // batch file copies from it; the report shows the path as the scanner lowers it.
    dir.write("Spool/7", "Archive-name: a\n");
    dir.write("Spool/8", "Archive-name: a\n");
    dir.write("spool/7", "Archive-name: b\n");
    dir.write("spool/9", "Archive-name: b\n");
    dir.write("last", "0\r\n");
    run_result r = run("/dir='Spool/' /last='last' /batch='out.bat' /archive='a'\n/archive='b'\n");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("spool\\7 (a)\nspool\\8 (a)\n", sorted_lines(r.out));
    EXPECT_EQ("copy Spool\\8 c:\\\r\npkzip -mex (null) c:\\\r\n", dir.read("out.bat"));
    EXPECT_EQ("8\r\n", dir.read("last"));
    EXPECT_EQ((std::vector<std::string>{"Spool", "cfg", "last", "last.lock", "out.bat", "spool"}), dir.list());
}

TEST_F(CompleteRunTest, WithSwitcharSlashTheScannerWritesBackslashes)
{
    dir.write("spool/sub/7", "Archive-name: a\n");
    dir.write("last", "0\r\n");
    run_result r = run("/dir='spool/sub/' /last='last' /batch='out.bat' /archive='a'\n", {}, {"SWITCHAR=/"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("spool\\sub\\7 (a)\n", r.out);
    EXPECT_EQ("copy spool\\sub\\7 c:\\\r\npkzip -mex (null) c:\\\r\n", dir.read("out.bat"));
}

TEST_F(CompleteRunTest, ASpoolWithoutTrailingSeparatorIsRefused)
{
    // Its last component would be taken for a name to search, and the batch file would name
    // other files than the ones read: the run stops before it touches a file.
    dir.write("spool/7", "Archive-name: a\n");
    dir.write("last", "0\r\n");
    run_result r = run("/dir='spool' /last='last' /batch='out.bat' /archive='a'\n");
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("line 1: spool directory \"spool\" does not end with / or \\\n"))
        << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_EQ("0\r\n", dir.read("last"));
    EXPECT_FALSE(dir.exists("last.lock"));
}

TEST_F(CompleteRunTest, ABatchFileThatCannotBeWrittenIsNotReportedAsWork)
{
    dir.write("spool/7", "Archive-name: a\n");
    const struct {
        const char *batch;
        const char *message;
    } cases[] = {
        {"/dev/full", "artsift: cannot write batch file \"/dev/full\"\n"},
        {"nodir/x.bat", "artsift: cannot open batch file \"nodir/x.bat\" for write\n"},
    };
    for (const auto &c : cases) {
        dir.write("last", "3\r\n");
        run_result r = run(std::string("/dir='spool/' /last='last' /archive='a' /batch='") + c.batch + "'\n");
        EXPECT_EQ(1, r.status) << c.batch;
        EXPECT_EQ(std::string(BANNER) + c.message, r.err) << c.batch;
        EXPECT_EQ("spool\\7 (a)\n", r.out) << c.batch;
        EXPECT_EQ("3\r\n", dir.read("last")) << c.batch;  // the next run looks at article 7 again
    }
    struct stat st;
    ASSERT_EQ(0, stat("/dev/full", &st));
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(CompleteRunTest, ALastFileThatCannotBeWrittenIsReportedAndTheRunGoesOn)
{
    dir.write("spool/7", "Archive-name: a\n");
    for (const char *last : {"/dev/full", "nodir/last"}) {
        run_result r = run(std::string("/dir='spool/' /batch='out.bat' /archive='a' /last='") + last + "'\n");
        EXPECT_EQ(0, r.status) << last;
        EXPECT_EQ(std::string(BANNER) + "artsift: could not open file \"" + last +
                      "\" for writing last search number\n",
                  r.err);
        EXPECT_EQ("copy spool\\7 c:\\\r\npkzip -mex (null) c:\\\r\n", dir.read("out.bat"));
    }
}

}  // namespace
