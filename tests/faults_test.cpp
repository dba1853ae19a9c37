// End to end: runs that meet a fault in the files around them: a batch file that cannot be
// written, a last-search-number file that cannot be written, a spool or a configuration file
// that is not what it should be. Each run gives its message and exit status, and leaves the
// saved number so that the next run still looks at every article the faulty one did not
// deliver: the same run again does the same, and once the fault is mended the article is taken.
// A lock that cannot be taken and a standard descriptor left closed stop the run the same way;
// files rewritten where they stand, or replaced, keep nothing of the old file but its mode.
#include "support/outcome.h"
#include "support/scratch.h"
#include "support/shim.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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
        set_child_limits({CHILD_SECONDS, c.file_size});
        run_result r = run_artsift(dir.path(), {c.config});
        set_child_limits({CHILD_SECONDS, -1});
        return r;
    }

    void expect(const fault_case &c, const run_result &r, const char *which)
    {
        expect_outcome({c.status, BANNER + std::string(c.message), c.report, c.batch, c.last}, r, dir,
                       std::string(c.fault) + ", " + which);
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
    // Its lock file cannot be made there either, and the run stops before it reads anything.
    {"last file in a missing directory", "/last='nodir/last'", "cfg", -1, 1,
     "artsift: cannot take the lock file \"nodir/last.lock\": No such file or directory\n", "", "<missing>", "3\r\n"},
    {"last file that is a directory", "/last='lastdir'", "cfg", -1, 0,
     "artsift: could not open file \"lastdir\" for writing last search number\n", REPORT_7, BATCH_7, "3\r\n"},
    {"last file on a full device, norun 4", "/last='/dev/full' /norun=4", "cfg", -1, 4, LAST_MESSAGE_DEV_FULL,
     REPORT_7, BATCH_7, "3\r\n"},
    {"spool that does not exist", "/dir='nospool/'", "cfg", -1, 1,
     "artsift: cannot search spool directory \"nospool/\": No such file or directory\n", "", "<missing>", "3\r\n"},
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

// The run of the spool and configuration of FaultTest, with the test double's `shim` settings.
run_result run_base(const scratch_dir &dir, const std::vector<std::string> &shim = {})
{
    dir.write("cfg", BASE);
    return run_artsift(dir.path(), {"cfg"}, shim.empty() ? std::vector<std::string>{} : with_shim(shim));
}

struct lock_case {
    const char *what;
    const char *shim;  // a setting of the test double, or null
    const char *why;   // what the message says after the name
};

TEST_F(FaultTest, ALockThatCannotBeTakenStopsTheRun)
{
    dir.write("other", "kept\n");
    const lock_case cases[] = {
        {"lock file that is a directory", nullptr, ": Is a directory"},
        {"lock file that is a dangling link", nullptr, ": Too many levels of symbolic links"},
        {"lock file that is a link to a file", nullptr, ": Too many levels of symbolic links"},
        {"lock file that cannot be made", "SHIM_READ_ONLY=last.lock",
         ": Permission denied; run artsift as a user who may write in its folder"},
    };
    for (const lock_case &c : cases) {
        std::string what = c.what;
        if (what == "lock file that is a directory")
            dir.mkdir("last.lock");
        else if (what == "lock file that is a dangling link")
            dir.symlink("nowhere", "last.lock");
        else if (what == "lock file that is a link to a file")
            dir.symlink("other", "last.lock");
        run_result r = run_base(dir, c.shim != nullptr ? std::vector<std::string>{c.shim} : std::vector<std::string>{});
        expect_outcome({1, BANNER + std::string("artsift: cannot take the lock file \"last.lock\"") + c.why + "\n", "",
                        "<missing>", "3\r\n"},
                       r, dir, c.what);
        EXPECT_EQ("kept\n", dir.read("other")) << c.what;
        EXPECT_FALSE(dir.exists("nowhere")) << c.what;

        // With the lock file mended, the next run takes article 7.
        dir.remove("last.lock");
        run_result mended = run_base(dir);
        EXPECT_EQ(0, mended.status) << c.what << ": " << mended.err;
        EXPECT_EQ("7\r\n", dir.read("last")) << c.what;
        dir.remove("last.lock");
        dir.remove("out.bat");
        dir.write("last", "3\r\n");
    }
}

TEST_F(FaultTest, ALockFileThatMayOnlyBeReadIsLockedAllTheSame)
{
    // As an admin prepares it for a run in a state directory that the run may not write: a lock
    // file the run may read, and a last file of its own, which is then rewritten in place.
    for (const char *deny_new : {"SHIM_DENY_NEW", "SHIM_DENY_NEW=1"}) {
        dir.write("last.lock", "");
        dir.write("last", "3\r\n");
        run_result r = run_base(dir, {"SHIM_READ_ONLY=last.lock", deny_new, "SHIM_LOCK_PROBE=" + dir.at("last.lock"),
                                      "SHIM_LOG=" + dir.at("shim.log")});
        EXPECT_EQ(0, r.status) << deny_new << ": " << r.err;
        EXPECT_EQ(REPORT_7, r.out) << deny_new;
        EXPECT_EQ("7\r\n", dir.read("last")) << deny_new;
        EXPECT_EQ(BATCH_7, dir.read("out.bat")) << deny_new;
        EXPECT_NE(std::string::npos, dir.read("shim.log").find("lock busy\n"))
            << deny_new << ": " << dir.read("shim.log");
        EXPECT_EQ("", dir.read("last.lock")) << deny_new;
    }
}

struct descriptor_case {
    const char *redirections;  // what the caller closed, in sh syntax
    int status;
    const char *message;       // standard error, when it is open, after the banner
    bool delivered;            // the report, batch file and number are delivered
};

TEST_F(FaultTest, AClosedStandardDescriptorIsNeverAFileOfTheRun)
{
    // The program is started by a shell that closes the descriptors first; a wrapper such as
    // valgrind would wrap the shell, not the program.
    if (runs_under_wrapper())
        GTEST_SKIP() << "the program is started by a shell here";
    const descriptor_case cases[] = {
        {">&-", 1, "artsift: cannot write the match report\n", false},
        {"<&-", 0, "", true},
        {"2>&-", 0, nullptr, true},
        {"<&- >&-", 1, "artsift: cannot write the match report\n", false},
        {"<&- >&- 2>&-", 1, nullptr, false},
    };
    dir.write("cfg", BASE);
    for (const descriptor_case &c : cases) {
        std::string script = std::string("exec \"$0\" \"$@\" ") + c.redirections;
        run_result r = run_artsift(dir.path(), {"-c", script, ARTSIFT_BINARY, "cfg"}, {}, "/bin/sh");
        expect_outcome({c.status, c.message != nullptr ? BANNER + std::string(c.message) : "",
                        c.delivered ? REPORT_7 : "", c.delivered ? BATCH_7 : "<missing>",
                        c.delivered ? "7\r\n" : "3\r\n"},
                       r, dir, c.redirections);
        EXPECT_EQ("", dir.read("last.lock")) << c.redirections;
        dir.remove("out.bat");
        dir.write("last", "3\r\n");
    }
}

TEST_F(FaultTest, AFileRewrittenInPlaceKeepsNothingOfALongerOldOne)
{
    // Where the directory may not be written, the old files are rewritten where they stand.
    std::string stale;
    for (int i = 0; i < 20; ++i)
        stale += "copy spool\\" + std::to_string(100 + i) + " t\\stale.faq\r\n";
    dir.write("out.bat", stale);
    dir.write("last", "0000000003\r\n");
    run_result r = run_base(dir, {"SHIM_DENY_NEW=1"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(BATCH_7, dir.read("out.bat"));
    EXPECT_EQ("7\r\n", dir.read("last"));
}

TEST_F(FaultTest, AFileReplacedKeepsItsMode)
{
    for (const char *deny_new : {"SHIM_DENY_NEW", "SHIM_DENY_NEW=1"}) {
        dir.write("out.bat", "old\r\n");
        dir.write("last", "3\r\n");
        ASSERT_EQ(0, chmod(dir.at("out.bat").c_str(), 0750));
        ASSERT_EQ(0, chmod(dir.at("last").c_str(), 0600));
        run_result r = run_base(dir, {deny_new});
        EXPECT_EQ(0, r.status) << deny_new << ": " << r.err;
        EXPECT_EQ(BATCH_7, dir.read("out.bat")) << deny_new;
        EXPECT_EQ("7\r\n", dir.read("last")) << deny_new;
        struct stat st;
        ASSERT_EQ(0, stat(dir.at("out.bat").c_str(), &st));
        EXPECT_EQ(0750u, st.st_mode & 07777u) << deny_new;
        ASSERT_EQ(0, stat(dir.at("last").c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 07777u) << deny_new;
    }
}

}  // namespace
