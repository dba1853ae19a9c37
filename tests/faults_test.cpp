// End to end: runs that meet a fault in the files around them: a batch file that cannot be
// written, a last-search-number file that cannot be written, a spool or a configuration file
// that is not what it should be. Each run gives its message and exit status, and leaves the
// saved number so that the next run still looks at every article the faulty one did not
// deliver: the same run again does the same, and once the fault is mended the article is taken.
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// The article 7 of the wanted archive, in the spool spool/ and in every file of the run.
const std::string BASE = std::string(LOCAL_SETTINGS) + "/archive='a' /name=a.faq\n";
const std::string BATCH_7 = batch_row(7, "a.faq");
const char REPORT_7[] = "spool\\7 (a)\n";

struct fault_case {
    const char *fault;
    const char *settings;      // a configuration line after BASE that brings the fault about
    const char *config;        // the configuration file given on the command line
    long file_size;            // the largest file the run may write (-1: any), as on a full disk
    int status;
    const char *message;       // standard error after the banner
    const char *report;        // standard output
    std::string batch;         // out.bat afterwards ("<missing>" for none)
    const char *last;          // the file last afterwards
};

class FaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.write("spool/7", "Archive-name: a\n");
        dir.write("last", "3\r\n");
        dir.mkdir("empty");
        dir.mkdir("lastdir");
        dir.mkdir("batchdir");
        dir.mkdir("cfgdir");
    }
    void TearDown() override { set_child_limits({0, -1}); }

    run_result run(const fault_case &c)
    {
        dir.write("cfg", std::string(BASE) + c.settings + "\n");
        set_child_limits({300, c.file_size});
        run_result r = run_artsift(dir.path(), {c.config});
        set_child_limits({300, -1});
        return r;
    }

    void expect(const fault_case &c, const run_result &r, const char *which)
    {
        std::string what = std::string(c.fault) + ", " + which;
        EXPECT_EQ(c.status, r.status) << what;
        EXPECT_EQ(std::string(BANNER) + c.message, r.err) << what;
        EXPECT_EQ(c.report, r.out) << what;
        EXPECT_EQ(c.batch, dir.read("out.bat")) << what;
        EXPECT_EQ(c.last, dir.read("last")) << what;
    }

    scratch_dir dir;
};

const char LAST_MESSAGE_DEV_FULL[] = "artsift: could not open file \"/dev/full\" for writing last search number\n";

const fault_case CASES[] = {
    {"batch file on a full device", "/batch='/dev/full'", "cfg", -1, 1,
     "artsift: cannot write batch file \"/dev/full\"\n", REPORT_7, "<missing>", "3\r\n"},
    {"batch file on a full disk", "", "cfg", 40, 1, "artsift: cannot write batch file \"out.bat\"\n", REPORT_7,
     "<missing>", "3\r\n"},
    {"batch file on a full disk, in a directory named in another case", "/batch='BATCHDIR/out.bat'", "cfg", 40, 1,
     "artsift: cannot write batch file \"BATCHDIR/out.bat\"\n", REPORT_7, "<missing>", "3\r\n"},
    {"batch file in a missing directory", "/batch='nodir/x.bat'", "cfg", -1, 1,
     "artsift: cannot open batch file \"nodir/x.bat\" for write\n", REPORT_7, "<missing>", "3\r\n"},
    {"batch file that is a directory", "/batch='batchdir'", "cfg", -1, 1,
     "artsift: cannot open batch file \"batchdir\" for write\n", REPORT_7, "<missing>", "3\r\n"},
    {"empty batch file on a full device", "/batch='/dev/full' /dir='empty/'", "cfg", -1, 1, "", "", "<missing>",
     "3\r\n"},
    {"last file on a full device", "/last='/dev/full'", "cfg", -1, 0, LAST_MESSAGE_DEV_FULL, REPORT_7, BATCH_7,
     "3\r\n"},
    // Opening the last file empties it, and on a full disk nothing more goes in: the next run
    // starts from 0 and so skips nothing.
    {"last file on a full disk keeps the number it held", "/dir='empty/'", "cfg", 0, 1,
     "artsift: could not open file \"last\" for writing last search number\n", "", "<missing>", "3\r\n"},
    {"last file in a missing directory", "/last='nodir/last'", "cfg", -1, 0,
     "artsift: could not open file \"nodir/last\" for writing last search number\n", REPORT_7, BATCH_7, "3\r\n"},
    {"last file that is a directory", "/last='lastdir'", "cfg", -1, 0,
     "artsift: could not open file \"lastdir\" for writing last search number\n", REPORT_7, BATCH_7, "3\r\n"},
    {"last file on a full device, norun 4", "/last='/dev/full' /norun=4", "cfg", -1, 4, LAST_MESSAGE_DEV_FULL,
     REPORT_7, BATCH_7, "3\r\n"},
    {"spool that does not exist", "/dir='nospool/'", "cfg", -1, 1,
     "artsift: cannot search spool directory \"nospool/\"\n", "", "<missing>", "3\r\n"},
    {"configuration file that is a directory", "", "cfgdir", -1, 1,
     "artsift: can't open configuration file \"cfgdir\"\n", "", "<missing>", "3\r\n"},
};

TEST_F(FaultTest, EachFaultIsReportedAndNoArticleIsSkippedByTheNextRun)
{
    for (const fault_case &c : CASES) {
        dir.write("last", "3\r\n");
        expect(c, run(c), "first run");
        // Nothing of the faulty run is remembered: the same run again does the same.
        dir.remove("out.bat");
        expect(c, run(c), "the same run again");
        dir.remove("out.bat");

        // With the fault mended, the next run takes article 7.
        fault_case mended = {c.fault, "", "cfg", -1, 0, "", REPORT_7, BATCH_7, "7\r\n"};
        expect(mended, run(mended), "the run after the fault is mended");
        dir.remove("out.bat");

        struct stat st;
        ASSERT_EQ(0, stat("/dev/full", &st)) << c.fault;
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << c.fault << ": /dev/full was replaced";
        EXPECT_FALSE(dir.exists("nodir")) << c.fault;
        EXPECT_FALSE(dir.exists("nospool")) << c.fault;
        EXPECT_EQ((std::vector<std::string>{}), dir.list("batchdir")) << c.fault;
        EXPECT_EQ((std::vector<std::string>{}), dir.list("lastdir")) << c.fault;
    }
}

TEST_F(FaultTest, ASpoolThatAppearsLaterIsReadWhole)
{
    // A missing spool leaves the saved number where it was, so that the articles in the spool
    // once it is there are all new.
    const fault_case *missing = nullptr;
    for (const fault_case &c : CASES)
        if (std::string(c.fault) == "spool that does not exist")
            missing = &c;
    ASSERT_NE(nullptr, missing);
    expect(*missing, run(*missing), "spool missing");
    dir.write("nospool/5", "Archive-name: a\n");
    dir.write("nospool/4", "Archive-name: b\n");
    dir.write("nospool/3", "Archive-name: a\n");
    fault_case there = {"spool there", "/dir='nospool/'", "cfg", -1, 0, "", "nospool\\5 (a)\n",
                        "copy nospool\\5 t\\a.faq\r\npkzip -mex (null) t\\a.faq\r\n", "5\r\n"};
    expect(there, run(there), "spool there");
}

}  // namespace
