// End to end, and on the selection itself: the ways around the promise that nothing is lost or
// replaced that is not the run's to replace. A last file that a batch file saving the number
// would replace, and is no regular file, is refused; the run's own replace never takes the place
// of one either. A failed row does not stop the rows after it. A last file's missing folder stops
// the run. The store of listed numbers halves without losing or repeating an article; an
// unreadable highest article and an empty one at the edge of its wait hold the number as they
// should; a replace whose rename fails is told; and a dry run gives the real run's messages and
// status for the files it would write.
#include "config/mkstring.h"
#include "config/settings.h"
#include "platform/text_file.h"
#include "select/select.h"
#include "support/reset.h"
#include "support/scratch.h"
#include "support/shim.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

const std::string ROWS = "/file='arch/a.zip' /archive='a' /name=a.faq\n/file='arch/b.zip' /archive='b' /name=b.faq\n";

// A packer for the shell script: appends the copy to the archive and removes it; an archive named
// in the file `fail` makes it fail.
const char PACK[] = "#!/bin/sh\n"
                    "grep -qxF -- \"$1\" fail 2>/dev/null && exit 1\n"
                    "cat -- \"$2\" >> \"$1\" && rm -- \"$2\"\n";

// A spool of articles 7 (a), 8 (unwanted) and 9 (b), the saved number 3, and the folders of the
// copies and the archives.
void set_up(const scratch_dir &dir)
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

run_result run(const scratch_dir &dir, const std::string &settings, const std::vector<std::string> &env = {})
{
    dir.write("cfg", std::string(LOCAL_SETTINGS) + settings + "\n" + ROWS);
    return run_artsift(dir.path(), {"cfg"}, env);
}

// Returns the kind of what `path` names without following a link: 'f', 'd', 'c', 'p', 'l', or
// '-' for nothing.
char kind_of(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) < 0)
        return '-';
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        return S_ISREG(st.st_mode) ? 'f' : 'd';
    return S_ISCHR(st.st_mode) ? 'c' : S_ISFIFO(st.st_mode) ? 'p' : 'l';
}

TEST(BatchHolesTest, ABatchFileThatSavesIsRefusedALastFileThatIsNoRegularFile)
{
    // The script's save moves a new file over the last file: a device there would become a
    // regular file, and a directory would take the new file in while the script reports success.
    const std::string device = host_char_device();
    ASSERT_NE("", device);
    const struct {
        const char *what;
        std::string last;  // the /last value
        char kind;         // what it is before and after the run
    } refused[] = {
        {"a directory", "lastdir", 'd'},
        {"a link to a directory", "dirlink", 'l'},
        {"a character device", device, 'c'},
        {"a link to a character device", "devlink", 'l'},
        {"a FIFO", "fifo", 'p'},
    };
    for (const char *form : {"/script=sh /packer='./pack'", ""}) {
        for (const auto &c : refused) {
            scratch_dir dir;
            set_up(dir);
            dir.mkdir("lastdir");
            dir.symlink(dir.at("lastdir"), "dirlink");
            dir.symlink(device, "devlink");
            dir.fifo("fifo");
            // Named on the line after /last's, the line of /commit is the one told.
            dir.write("cfg",
                      std::string(LOCAL_SETTINGS) + "/last='" + c.last + "'\n/commit=batch " + form + "\n" + ROWS);
            run_result r = run_artsift(dir.path(), {"cfg"});
            const std::string what = std::string(c.what) + " " + form;
            EXPECT_EQ(1, r.status) << what;
            EXPECT_EQ(std::string(BANNER) + "artsift: \"cfg\" line 3: /commit=batch with /last \"" + c.last +
                          "\", which is not a regular file\n",
                      r.err)
                << what;
            EXPECT_EQ("", r.out) << what;
            EXPECT_FALSE(dir.exists("out.bat")) << what;
            EXPECT_EQ(c.kind, kind_of(c.last[0] == '/' ? c.last : dir.at(c.last))) << what;
            EXPECT_EQ("3\r\n", dir.read("last")) << what;
        }
    }
    // A regular file, one still to be made, and a link to a regular file are the script's to
    // replace. The line told is the later of the two, the command line among them.
    for (const char *last : {"last", "newlast", "filelink"}) {
        scratch_dir dir;
        set_up(dir);
        dir.symlink(dir.at("last"), "filelink");
        run_result r = run(dir, std::string("/commit=batch /script=sh /packer='./pack' /last='") + last + "'");
        EXPECT_EQ(0, r.status) << last;
        EXPECT_EQ(BANNER, r.err) << last;
    }
    scratch_dir dir;
    set_up(dir);
    dir.mkdir("lastdir");
    dir.write("cfg", std::string(LOCAL_SETTINGS) + "/last='lastdir'\n" + ROWS);
    EXPECT_EQ(std::string(BANNER) + "artsift: command line: /commit=batch with /last \"lastdir\", which is not a "
                                    "regular file\n",
              run_artsift(dir.path(), {"cfg", "/commit=batch"}).err);
}

TEST(BatchHolesTest, TheRunItselfReplacesNothingButARegularFile)
{
    // With the run saving the number, a device is written where it is, and a directory or a FIFO
    // with no reader is told and left as it was.
    const std::string device = host_char_device();
    ASSERT_NE("", device);
    const struct {
        const char *what;
        std::string last;
        char kind;
        const char *message;
    } cases[] = {
        {"a character device", device, 'c', ""},
        {"a directory", "lastdir", 'd', "could not open file \"lastdir\" for writing last search number\n"},
        {"a FIFO", "fifo", 'p', "could not open file \"fifo\" for writing last search number\n"},
    };
    for (const auto &c : cases) {
        scratch_dir dir;
        set_up(dir);
        dir.mkdir("lastdir");
        dir.fifo("fifo");
        run_result r = run(dir, "/last='" + c.last + "'");
        EXPECT_EQ(0, r.status) << c.what;
        EXPECT_EQ(std::string(BANNER) + (c.message[0] != '\0' ? "artsift: " : "") + c.message, r.err) << c.what;
        EXPECT_EQ(c.kind, kind_of(c.last[0] == '/' ? c.last : dir.at(c.last))) << c.what;
        EXPECT_FALSE(dir.exists(c.last + ".new")) << c.what;
    }
}

// Runs `command` with sh in `cwd`; returns its exit status.
int run_sh(const std::string &cwd, const std::string &command)
{
    std::string line = "cd '" + cwd + "' && " + command + " >/dev/null 2>&1";
    int status = system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(BatchHolesTest, AFailedFirstRowOfTheScriptLeavesTheRowsAfterItToRun)
{
    scratch_dir dir;
    set_up(dir);
    dir.write("fail", "arch/a.zip\n");
    ASSERT_EQ(0, run(dir, "/commit=batch /script=sh /packer='./pack'").status);
    EXPECT_EQ(1, run_sh(dir.path(), "sh out.bat"));
    EXPECT_EQ("<missing>", dir.read("arch/a.zip"));
    EXPECT_EQ("Archive-name: b\n\nposting 9\n", dir.read("arch/b.zip"));
    EXPECT_EQ("3\r\n", dir.read("last"));
}

TEST(BatchHolesTest, ADosRowWithoutANameNamesItsCopyByTheArticlesNumber)
{
    // Never the folder alone: "del t\" would empty it, and "exist t\" is never true of a folder.
    scratch_dir dir;
    set_up(dir);
    dir.write("cfg", std::string(LOCAL_SETTINGS) + "/commit=batch\n/file='arch/a.zip' /archive='a'\n");
    run_result r = run_artsift(dir.path(), {"cfg"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("set ARTSIFT_OK=1\r\nif exist t\\7 del t\\7\r\ncopy spool\\7 t\\7\r\nif not exist t\\7 goto failed1\r\n"
              "pkzip -mex arch\\a.zip t\\7\r\nif not errorlevel 1 goto done1\r\n:failed1\r\nset ARTSIFT_OK=\r\n:done1\r\n"
              "if not \"%ARTSIFT_OK%\"==\"1\" goto notsaved\r\n>last.new echo 9\r\nif errorlevel 1 goto notsaved\r\n"
              "move /y last.new last >nul\r\n:notsaved\r\nset ARTSIFT_OK=\r\n",
              dir.read("out.bat"));
}

TEST(BatchHolesTest, ALastFileWhoseFolderIsMissingStopsTheRunBeforeItReads)
{
    // No lock file can be made there, and the number could not be saved: every night would take
    // everything again.
    for (const char *settings : {"", "/commit=batch /script=sh", "/nolast"}) {
        scratch_dir dir;
        set_up(dir);
        dir.write("out.bat", "the old batch file\r\n");
        run_result r = run(dir, std::string("/last='nodir/last' ") + settings);
        EXPECT_EQ(1, r.status) << settings;
        EXPECT_EQ(std::string(BANNER) +
                      "artsift: cannot take the lock file \"nodir/last.lock\": No such file or directory\n",
                  r.err)
            << settings;
        EXPECT_EQ("", r.out) << settings;
        EXPECT_EQ("the old batch file\r\n", dir.read("out.bat")) << settings;
        EXPECT_FALSE(dir.exists("nodir")) << settings;
    }
}

TEST(BatchHolesTest, AnUnreadableHighestArticleHoldsTheNumberBelowIt)
{
    scratch_dir dir;
    for (unsigned n = 2; n <= 7; ++n)
        dir.write("spool/" + std::to_string(n), "Archive-name: a\n");
    dir.write("last", "3\r\n");
    dir.mkdir("t");
    run_result r = run(dir, "", with_shim({"SHIM_FAIL=7:open:EACCES"}));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(std::string(BANNER) + "artsift: cannot read article \"spool/7\": Permission denied\n", r.err);
    EXPECT_EQ("spool\\4 (a)\nspool\\5 (a)\nspool\\6 (a)\n", sorted_lines(r.out));
    EXPECT_EQ("6\r\n", dir.read("last"));
}

TEST(BatchHolesTest, AReplaceWhoseRenameFailsIsTold)
{
    // As when the file is a mount point: the new file goes, the old one stays, and the run says so.
    const struct {
        const char *what;
        const char *name;  // whose rename fails
        int status;
        const char *message;
        const char *batch;  // afterwards
    } cases[] = {
        {"the last file", "last", 0, "artsift: could not open file \"last\" for writing last search number\n", nullptr},
        {"the batch file", "out.bat", 1, "artsift: cannot write batch file \"out.bat\"\n", "<missing>"},
    };
    for (const auto &c : cases) {
        scratch_dir dir;
        set_up(dir);
        run_result r = run(dir, "", with_shim({std::string("SHIM_RENAME_FAIL=") + c.name}));
        EXPECT_EQ(c.status, r.status) << c.what;
        EXPECT_EQ(std::string(BANNER) + c.message, r.err) << c.what;
        EXPECT_EQ("3\r\n", dir.read("last")) << c.what;
        if (c.batch != nullptr) {
            EXPECT_EQ(c.batch, dir.read("out.bat")) << c.what;
        }
        EXPECT_FALSE(dir.exists("last.new")) << c.what;
        EXPECT_FALSE(dir.exists("out.bat.new")) << c.what;
    }
}

// Every file under `relative` of `dir` with its bytes, and every directory as "<dir>".
void take_snapshot(const scratch_dir &dir, const std::string &relative, std::map<std::string, std::string> &files)
{
    for (const std::string &name : dir.list(relative)) {
        std::string path = relative == "." ? name : relative + "/" + name;
        if (kind_of(dir.at(path)) == 'd') {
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

TEST(BatchHolesTest, ADryRunGivesTheMessagesAndStatusOfTheRealRunForTheFilesItWouldWrite)
{
    const struct {
        const char *what;
        const char *settings;
        const char *stdout_to;  // null: captured
    } cases[] = {
        {"a batch file in a missing folder", "/batch='no/b.bat'", nullptr},
        {"a batch file that is a directory", "/batch='arch'", nullptr},
        {"a batch file in a missing folder, nothing new", "/batch='no/b.bat' /dir='t/'", nullptr},
        {"a last file that is a directory", "/last='arch'", nullptr},
        {"a last file that is a directory, nothing new", "/last='arch' /dir='t/'", nullptr},
        {"a last file that is a directory, the batch file saving", "/last='lastdir' /commit=run /norun=2", nullptr},
        {"a last file whose folder is missing", "/last='no/last'", nullptr},
        {"a lock file that is a directory", "", nullptr},
        {"a report that cannot be delivered", "", "/dev/full"},
    };
    for (const auto &c : cases) {
        scratch_dir real, dry;
        for (const scratch_dir *d : {&real, &dry}) {
            set_up(*d);
            d->mkdir("lastdir");
            if (std::string(c.what) == "a lock file that is a directory")
                d->mkdir("last.lock");
            d->write("cfg", std::string(LOCAL_SETTINGS) + c.settings + "\n" + ROWS);
        }
        std::map<std::string, std::string> before = snapshot(dry);
        set_child_limits({CHILD_SECONDS, -1, c.stdout_to});
        run_result r = run_artsift(real.path(), {"cfg"});
        run_result d = run_artsift(dry.path(), {"cfg", "/dryrun"});
        set_child_limits({CHILD_SECONDS, -1});
        EXPECT_EQ(r.status, d.status) << c.what;
        EXPECT_EQ(r.err, d.err) << c.what;
        EXPECT_EQ(sorted_lines(r.out), sorted_lines(d.out)) << c.what;
        EXPECT_NE(BANNER, d.err) << c.what << ": a case with nothing to tell";
        EXPECT_EQ(before, snapshot(dry)) << c.what;
    }
}

// A source of numbered articles, files of a scratch directory, whose listing leaves out the
// numbers in `hidden` (they arrived behind its cursor) and whose look-up finds every file;
// each article's age is `age`.
struct hiding_source {
    std::string dir;
    std::vector<unsigned> numbers;
    std::vector<unsigned> hidden;
    long age;
    std::string path;
    int lookups;
};

hiding_source hiding;

const char *hiding_path(void *own, uint32_t n)
{
    hiding_source *s = static_cast<hiding_source *>(own);
    s->path = s->dir + std::to_string(n);
    return s->path.c_str();
}

int hiding_list(void *own, uint32_t, const article_listing *to)
{
    hiding_source *s = static_cast<hiding_source *>(own);
    for (unsigned n : s->numbers) {
        bool hidden = false;
        for (unsigned h : s->hidden)
            hidden = hidden || h == n;
        if (!hidden)
            to->listed(to->selection, std::to_string(n).c_str(), 0, hiding_path(own, n), nullptr);
    }
    return 0;
}

const char *hiding_look_up(void *own, uint32_t n)
{
    hiding_source *s = static_cast<hiding_source *>(own);
    ++s->lookups;
    for (unsigned m : s->numbers)
        if (m == n)
            return hiding_path(own, n);
    return nullptr;
}

text_file *hiding_open(void *own, uint32_t n, int *unreadable)
{
    // Its own name: the path the report names the article by stays as the listing gave it.
    const std::string path = static_cast<hiding_source *>(own)->dir + std::to_string(n);
    text_file *f = text_open(path.c_str(), "r");
    *unreadable = f == nullptr && text_open_failure() == TEXT_FAILED;
    return f;
}

int hiding_age(void *own, uint32_t, long *age)
{
    *age = static_cast<hiding_source *>(own)->age;
    return 0;
}

article_source hiding_articles = {&hiding, "spool directory \"test\"", 0, hiding_list, hiding_look_up, hiding_open,
                                  hiding_age, hiding_path, nullptr, nullptr, nullptr, nullptr};

class SelectionEdgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_run_state();
        archive_entry &row = archive_table.rows[archive_table.count++];
        row.archive = mkstring("a");
        row.name = mkstring("");
        hiding = hiding_source();
        hiding.dir = dir.path() + "/";
    }

    void TearDown() override
    {
        reset_run_state();
    }

    // Scans above `last` with room for `room` listed numbers (0: all); the report goes into
    // `out`, the messages into `err`.
    scan_result scan(uint32_t last, unsigned room, std::string *out, std::string *err)
    {
        select_reset();
        select_limit_room(room);
        archive_table.rows[0].found = 0;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        scan_result found = scan_articles(&hiding_articles, last);
        fflush(stdout);
        *out = testing::internal::GetCapturedStdout();
        *err = testing::internal::GetCapturedStderr();
        return found;
    }

    scratch_dir dir;
};

TEST_F(SelectionEdgeTest, AStoreThatHalvesReportsEveryArticleOnceAndSavesTheExactNumber)
{
    // Room for 8 numbers, 1 to 20 listed but for 3, which a look-up finds. Each run keeps the
    // lower half of the store when it fills, and saves the number below the first it let go.
    for (unsigned n = 1; n <= 20; ++n) {
        dir.write(std::to_string(n), "Archive-name: a\n");
        hiding.numbers.push_back(n);
    }
    hiding.hidden = {3};
    const uint32_t saves[] = {5, 9, 13, 20};
    uint32_t last = 0;
    std::map<unsigned, int> reported_ever;
    for (uint32_t want : saves) {
        std::string out, err;
        scan_result found = scan(last, 8, &out, &err);
        ASSERT_EQ(1, found.searched);
        EXPECT_EQ(want, found.highest) << "above " << last;
        std::map<unsigned, int> reported;
        for (size_t at = 0, end; (end = out.find(" (a)\n", at)) != std::string::npos; at = end + 5) {
            unsigned n = static_cast<unsigned>(atoi(out.c_str() + out.rfind('\\', end) + 1));
            ++reported[n];
            ++reported_ever[n];
        }
        for (const auto &r : reported) {
            EXPECT_EQ(1, r.second) << "article " << r.first << " above " << last;
            EXPECT_GT(r.first, last);
        }
        if (want < 20) {
            EXPECT_EQ("artsift: more new articles than one run can follow; the next run looks above " +
                          std::to_string(want) + " again\n",
                      err);
        } else {
            EXPECT_EQ("", err);
        }
        last = found.highest;
    }
    EXPECT_EQ(1, reported_ever[3]) << "the hidden arrival is reported";
    for (unsigned n = 1; n <= 20; ++n)
        EXPECT_GE(reported_ever[n], 1) << n;
}

TEST_F(SelectionEdgeTest, AnEmptyArticleIsHeldOnlyWithinItsWait)
{
    // Changed less than EMPTY_WAIT seconds ago, or less than EMPTY_AHEAD ahead of the clock, it
    // holds the number below it; at either edge exactly it is passed over.
    const struct {
        long age;
        bool held;
    } cases[] = {
        {EMPTY_WAIT - 1, true},
        {EMPTY_WAIT, false},
        {-(EMPTY_AHEAD - 1), true},
        {-EMPTY_AHEAD, false},
        {0, true},
    };
    for (unsigned n = 5; n <= 7; ++n)
        hiding.numbers.push_back(n);
    dir.write("5", "Archive-name: a\n");
    dir.write("6", "");
    dir.write("7", "Archive-name: a\n");
    for (const auto &c : cases) {
        hiding.age = c.age;
        std::string out, err;
        scan_result found = scan(4, 0, &out, &err);
        EXPECT_EQ(c.held ? 5u : 7u, found.highest) << c.age;
        EXPECT_EQ(std::string("artsift: empty article \"") + dir.path() + "/6\" " +
                      (c.held ? "held back" : "passed over") + "\n",
                  err)
            << c.age;
    }
}

}  // namespace
