// End to end: who saves the last search number. By default the run saves it, and from the
// moment its batch file goes in place no signal that can be held back stops it before its exit
// status tells the caller to run that file. With /commit=batch a batch file with work in it
// saves the number as its last step, and only when every row's copy and packer succeeded, so
// that a run or a script stopped at any point, a batch file never run and a row that fails all
// leave the number as it was: the next run takes the same postings again.
#include "support/outcome.h"
#include "support/scratch.h"
#include "support/shim.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

namespace {

// Rows for the archives a and b, with copies under t/ and archives under arch/.
const std::string ROWS = "/file='arch/a.zip' /archive='a' /name=a.faq\n/file='arch/b.zip' /archive='b' /name=b.faq\n";

// A packer for the tests: appends the copy to the archive and removes the copy, as zip -m moves
// it into the archive. An archive named in the file `fail` makes it fail; one named in `kill`
// makes it kill the script that runs it, as a reboot would stop it.
const char PACK[] = "#!/bin/sh\n"
                    "grep -qxF -- \"$1\" fail 2>/dev/null && exit 1\n"
                    "grep -qxF -- \"$1\" kill 2>/dev/null && kill -9 $PPID && exit 1\n"
                    "cat -- \"$2\" >> \"$1\" && rm -- \"$2\"\n";

// Runs `command` with sh in `cwd`; returns its exit status, or 128 + the signal that ended it.
int run_sh(const std::string &cwd, const std::string &command)
{
    std::string line = "cd '" + cwd + "' && " + command + " >/dev/null 2>&1";
    int status = system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class CommitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.write("spool/7", "Archive-name: a\n\nposting 7\n");
        dir.write("spool/8", "Archive-name: nobody/wants\n");
        dir.write("spool/9", "Archive-name: b\n\nposting 9\n");
        dir.write("last", "3\r\n");
        dir.mkdir("t");
        dir.mkdir("arch");
        dir.write("pack", PACK);
        chmod(dir.at("pack").c_str(), 0755);
    }

    run_result run(const std::string &settings, const std::vector<std::string> &env = {})
    {
        dir.write("cfg", std::string(LOCAL_SETTINGS) + settings + "\n" + ROWS);
        return run_artsift(dir.path(), {"cfg"}, env);
    }

    scratch_dir dir;
};

TEST_F(CommitTest, TheBatchFileEndsWithTheSaveAndTheRunLeavesTheNumber)
{
    // Each row runs whatever the rows before it did; its copy is judged by the file it leaves.
    const auto bat_row = [](const std::string &n, const std::string &name, const std::string &i) {
        const std::string copy = "t\\" + name + ".faq";
        return "if exist " + copy + " del " + copy + "\r\ncopy spool\\" + n + " " + copy + "\r\nif not exist " + copy +
               " goto failed" + i + "\r\npkzip -mex arch\\" + name + ".zip " + copy +
               "\r\nif not errorlevel 1 goto done" + i + "\r\n:failed" + i + "\r\nset ARTSIFT_OK=\r\n:done" + i + "\r\n";
    };
    const std::string bat_row_a = bat_row("7", "a", "1");
    const std::string bat_row_b = bat_row("9", "b", "2");
    const struct {
        const char *what;
        const char *settings;
        std::string batch;
    } cases[] = {
        {"a DOS batch file", "/commit=batch",
         "set ARTSIFT_OK=1\r\n" + bat_row_a + bat_row_b +
             "if not \"%ARTSIFT_OK%\"==\"1\" goto notsaved\r\n>last.new echo 9\r\nif errorlevel 1 goto notsaved\r\n"
             "move /y last.new last >nul\r\n:notsaved\r\nset ARTSIFT_OK=\r\n"},
        {"a shell script", "/commit=batch /script=sh /packer='./pack'",
         "#!/bin/sh\n"
         "# Written by artsift. A failed copy or packer run does not stop the rows after it;\n"
         "# the script then ends with status 1.\n"
         "# Only when every row succeeded does it save the last search number.\n"
         "status=0\n"
         "cp -- 'spool/7' 't/a.faq' &&\n./pack 'arch/a.zip' 't/a.faq' || status=1\n"
         "cp -- 'spool/9' 't/b.faq' &&\n./pack 'arch/b.zip' 't/b.faq' || status=1\n"
         "if [ $status -eq 0 ]; then\n"
         "  last='last'\n"
         "  rm -f -- \"$last.new\" && { [ ! -f \"$last\" ] || cp -p -- \"$last\" \"$last.new\"; } &&\n"
         "    printf '9\\r\\n' >\"$last.new\" && mv -f -- \"$last.new\" \"$last\" || status=1\n"
         "fi\n"
         "exit $status\n"},
    };
    for (const auto &c : cases) {
        dir.write("last", "3\r\n");
        run_result r = run(c.settings);
        expect_outcome({0, BANNER, sorted_lines("spool\\7 (a)\nspool\\9 (b)\n"), c.batch, "3\r\n"}, r, dir, c.what,
                       SORTED_REPORT);
    }
}

TEST_F(CommitTest, ARunWithNothingToHandOnSavesTheNumberItself)
{
    dir.write("last", "7\r\n");
    run_result r = run("/commit=batch");
    EXPECT_EQ(0, r.status);
    dir.write("last", "9\r\n");
    dir.write("spool/10", "Archive-name: nobody/wants\n");
    r = run("/commit=batch");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ("<missing>", dir.read("out.bat"));
    EXPECT_EQ("10\r\n", dir.read("last"));
}

// The script saves exactly what the run would have saved, replacing the last file whole and
// keeping its mode, and only when every row succeeded; otherwise the number stays, and the next
// run's script holds every row of the one it replaces.
TEST_F(CommitTest, TheScriptSavesTheNumberOnlyWhenEveryRowSucceeded)
{
    const struct {
        const char *what;
        const char *fail;     // archives whose packer fails
        const char *kill;     // archives whose packer kills the script
        bool remove_article;  // the article 9 is gone before the script runs
        int status;           // the script's
        const char *last;     // afterwards
    } cases[] = {
        {"every row succeeds", "", "", false, 0, "9\r\n"},
        {"a packer fails", "arch/b.zip\n", "", false, 1, "3\r\n"},
        {"a copy fails", "", "", true, 1, "3\r\n"},
        {"the script is killed half-way", "", "arch/a.zip\n", false, 137, "3\r\n"},
    };
    scratch_dir by_run;  // the same spool with the run saving the number
    by_run.copy_tree(dir.path());
    by_run.write("cfg", std::string(LOCAL_SETTINGS) + "/script=sh\n" + ROWS);
    run_artsift(by_run.path(), {"cfg"});
    for (const auto &c : cases) {
        dir.write("last", "3\r\n");
        chmod(dir.at("last").c_str(), 0640);
        dir.write("fail", c.fail);
        dir.write("kill", c.kill);
        dir.remove("arch");
        dir.mkdir("arch");
        ASSERT_EQ(0, run("/commit=batch /script=sh /packer='./pack'").status) << c.what;
        if (c.remove_article)
            dir.remove("spool/9");
        EXPECT_EQ(c.status, run_sh(dir.path(), "sh out.bat")) << c.what;
        EXPECT_EQ(c.last, dir.read("last")) << c.what;
        if (c.status == 0) {
            EXPECT_EQ(by_run.read("last"), dir.read("last")) << c.what;
        }
        struct stat st;
        ASSERT_EQ(0, stat(dir.at("last").c_str(), &st));
        EXPECT_EQ(0640u, st.st_mode & 07777) << c.what;
        EXPECT_FALSE(dir.exists("last.new")) << c.what;
        if (c.status == 0)
            continue;

        // Mended, with a newer posting of b: the next run takes the same rows again, b's newer.
        dir.write("fail", "");
        dir.write("kill", "");
        dir.write("spool/9", "Archive-name: b\n\nposting 9\n");
        dir.write("spool/12", "Archive-name: b\n\nposting 12\n");
        run_result again = run("/commit=batch /script=sh /packer='./pack'");
        EXPECT_EQ(0, again.status) << c.what;
        EXPECT_EQ(sorted_lines("spool\\12 (b)\nspool\\7 (a)\nspool\\9 (b)\n"), sorted_lines(again.out)) << c.what;
        EXPECT_EQ(0, run_sh(dir.path(), "sh out.bat")) << c.what;
        EXPECT_EQ("12\r\n", dir.read("last")) << c.what;
        EXPECT_NE(std::string::npos, dir.read("arch/a.zip").find("posting 7")) << c.what;
        EXPECT_NE(std::string::npos, dir.read("arch/b.zip").find("posting 12")) << c.what;
        dir.remove("spool/12");
    }
}

// The script saves into the file the run reads: named as the host resolves it (another case, the
// other separator), and quoted so that a shell takes nothing in its name for its own.
TEST_F(CommitTest, TheScriptSavesIntoTheFileTheRunReads)
{
    const struct {
        const char *what;
        const char *configured;  // the /last value
        const char *file;        // the file that holds the number
    } cases[] = {
        {"another case and separator", "STATE\\Last", "state/last"},
        {"what a shell takes for its own", "-s $x`id`;'q' *", "-s $x`id`;'q' *"},
    };
    dir.mkdir("state");
    for (const auto &c : cases) {
        dir.write(c.file, "3\r\n");
        std::string q = std::string(c.configured).find('\'') == std::string::npos ? "'" : "\"";
        ASSERT_EQ(0, run("/commit=batch /script=sh /packer='./pack' /last=" + q + c.configured + q).status) << c.what;
        EXPECT_EQ("3\r\n", dir.read(c.file)) << c.what;
        EXPECT_EQ(0, run_sh(dir.path(), "sh out.bat")) << c.what;
        EXPECT_EQ("9\r\n", dir.read(c.file)) << c.what;
        EXPECT_FALSE(dir.exists(std::string(c.file) + ".new")) << c.what;
        for (const std::string &n : dir.list())
            EXPECT_TRUE(n == "arch" || n == "cfg" || n == "out.bat" || n == "pack" || n == "spool" || n == "state" ||
                        n == "t" || n == "last" || n == c.file || n == std::string(c.file) + ".lock")
                << c.what << ": " << n;
        dir.remove(c.file);
        dir.remove("arch");
        dir.mkdir("arch");
    }
}

// A signal that lands once the batch file is in place, before or after the number is saved,
// waits until the run has ended with the status that tells the caller to run that batch file;
// ended there, the run would leave a batch file that the next run replaces unrun.
TEST_F(CommitTest, ASignalOnceTheBatchFileIsInPlaceWaitsForTheExit)
{
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        for (int rename : {1, 2}) {
            std::string what = "signal " + std::to_string(sig) + " after rename " + std::to_string(rename);
            dir.write("last", "3\r\n");
            dir.remove("out.bat");
            run_result r =
                run("", with_shim({"SHIM_SIGNAL_AFTER_RENAME=" + std::to_string(rename) + ":" + std::to_string(sig)}));
            EXPECT_EQ(0, r.status) << what;
            EXPECT_EQ(batch_row(7, "a.faq", "arch\\a.zip") + batch_row(9, "b.faq", "arch\\b.zip"), dir.read("out.bat"))
                << what;
            EXPECT_EQ("9\r\n", dir.read("last")) << what;
        }
    }
}

TEST_F(CommitTest, AListingThatFailsPartWayLeavesTheNumberToTheScriptAsToTheRun)
{
    // What was read is handed on, but the number stays as the run itself would leave it: the
    // articles the listing did not reach are taken next time.
    for (int n = 10; n <= 40; ++n)
        dir.write("spool/" + std::to_string(n), "Archive-name: a\n\nposting " + std::to_string(n) + "\n");
    for (const char *form : {"/script=sh /packer='./pack'", ""}) {
        dir.write("last", "3\r\n");
        run_result r = run(std::string("/commit=batch ") + form, with_shim({"SHIM_LIST_FAIL_AFTER=12"}));
        EXPECT_EQ(0, r.status) << form;
        EXPECT_EQ(std::string(BANNER) + "artsift: cannot search spool directory \"spool/\": Input/output error\n",
                  r.err)
            << form;
        const std::string batch = dir.read("out.bat");
        EXPECT_EQ(std::string::npos, batch.find("echo")) << form << ": " << batch;
        EXPECT_EQ(std::string::npos, batch.find("printf")) << form << ": " << batch;
        if (*form != '\0') {
            EXPECT_EQ(0, run_sh(dir.path(), "sh out.bat")) << form;
            EXPECT_EQ("3\r\n", dir.read("last")) << form;
        } else {
            const std::string cleared = "set ARTSIFT_OK=\r\n";
            EXPECT_EQ(cleared, batch.substr(batch.size() - cleared.size())) << form;
        }
    }
}

}  // namespace
