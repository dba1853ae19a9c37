// End to end: the run frame of the built program: banner, usage, the configuration file, the
// parameters line, and the refusals that stop a run before any file is touched.
#include "support/outcome.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Compared whole, line feed included: after the banner it must be the entire standard error of a
// run without arguments, and it must also open the standard output of the help words.
const char USAGE[] = "usage: artsift config_file [config_params...]\n";

// A spool of one article of the archive x, and settings that keep every file in the scratch dir.
const std::string BASE = LOCAL_SETTINGS;

// GoogleTest builds a new fixture for each test, so tests share no files. The cases inside one
// test do share the directory, and a run can change `last` and `out.bat`, so the loops put back
// what the next case relies on before they start the program.
class RunTest : public ::testing::Test {
protected:
    // Article 1 is new when the saved number is 0 and already seen when it is 1 or more, so the
    // number a test writes to `last` decides whether the run takes the article.
    void SetUp() override { dir.write("spool/1", "Archive-name: x\n"); }

    run_result run(const std::string &config, const std::vector<std::string> &params = {})
    {
        dir.write("cfg", config);
        std::vector<std::string> args{"cfg"};
        args.insert(args.end(), params.begin(), params.end());
        return run_artsift(dir.path(), args);
    }

    scratch_dir dir;
};

// Status 2 is kept apart from the 1 that a refused configuration gives, and the usage line goes to
// standard error, not to standard output as it does for `--help`.
TEST_F(RunTest, NoArgumentGivesTheUsageLine)
{
    run_result r = run_artsift(dir.path(), {});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(std::string(BANNER) + USAGE, r.err);
    EXPECT_EQ("", r.out);
}

TEST_F(RunTest, MessagesSayArtsiftWhateverTheProgramFileIsCalled)
{
    // Only the bytes are copied, not the file's mode, so the copy has to be made executable before
    // it can be started.
    dir.write("renamed", read_file(ARTSIFT_BINARY));
    chmod(dir.at("renamed").c_str(), 0755);
    run_result usage = run_artsift(dir.path(), {}, {}, dir.at("renamed"));
    EXPECT_EQ(2, usage.status);
    EXPECT_EQ(std::string(BANNER) + USAGE, usage.err);
    // The second run checks the other place where the name appears: the prefix of an error
    // message, where the usage line has it in its text.
    run_result missing = run_artsift(dir.path(), {"nope.cfg"}, {}, dir.at("renamed"));
    EXPECT_EQ(1, missing.status);
    EXPECT_EQ(std::string(BANNER) + "artsift: can't open configuration file \"nope.cfg\"\n", missing.err);
}

// Four ways for the open to fail: a name that does not exist, a directory, a directory with a
// trailing slash, and a file below directories that do not exist. The message repeats the path as
// it was given.
TEST_F(RunTest, AConfigurationFileThatCannotBeOpenedStopsTheRun)
{
    dir.mkdir("cfgdir");
    for (const char *path : {"nope.cfg", "cfgdir", "cfgdir/", "missing/dir/x.cfg"}) {
        run_result r = run_artsift(dir.path(), {path, "/nolast"});
        EXPECT_EQ(1, r.status) << path;
        EXPECT_EQ(std::string(BANNER) + "artsift: can't open configuration file \"" + path + "\"\n", r.err);
        EXPECT_EQ("", r.out);
    }
    // `run()` is not used here, so no `cfg` exists. The list holds names of the top level, and
    // nothing beyond the two directories may appear, neither a last file nor a batch file.
    EXPECT_EQ((std::vector<std::string>{"cfgdir", "spool"}), dir.list());
}

// `BASE` is left out on purpose, so the built-in paths apply. On a POSIX system `c:` is an
// ordinary directory name, and these paths resolve inside the scratch directory. The directory of
// the last file is made first, ready for the run to write `lastfind` there.
TEST_F(RunTest, AnEmptyConfigurationRunsWithTheDefaults)
{
    dir.mkdir("c:/waffle/artsift");
    dir.write("c:/news/news/answers/7", "Archive-name: nothing/wanted\n");
    run_result r = run("");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(BANNER, r.err);
    EXPECT_EQ("", r.out);
    // The saved number moves on to 7 although no archive was asked for: articles that were looked
    // at count as seen, wanted or not. Status 1 tells that nothing was found.
    EXPECT_EQ("7\r\n", dir.read("c:/waffle/artsift/lastfind"));
    EXPECT_FALSE(dir.exists("c:/faqbatch.bat"));
}

// `batch` is the whole content expected in `out.bat`. `message` has a default, so rows that expect
// silence can leave it out.
struct line_case {
    const char *what;
    std::string config;
    std::vector<std::string> params;
    std::string batch;
    std::string message = "";  // standard error after the banner
};

// A row takes the values of its own line and those set on earlier lines, not later ones. With
// `/file='a.zip'` in the file and `/archive='x'` in the parameters the row gets `a.zip`; with
// `/archive='x'` in the file and `/file='f.zip'` in the parameters it gets no file.
TEST_F(RunTest, TheParametersLineComesLastAndIsJoinedWithBlanks)
{
    // `/archive='x'` has 12 bytes and 499 blanks fill it up to 511, the most one read takes.
    // `/name=second` then falls into the next line and misses the row. The counterpart below has
    // 490 blanks, 20 bytes of switches and the line feed, 511 in all, and stays one line.
    const std::string long_first_piece = "/archive='x'" + std::string(511 - 12, ' ');
    const line_case cases[] = {
        {"parameters override the file", "/dir='elsewhere/' /archive='x' /name=f\n", {"/dir='spool/'"},
         batch_row(1, "f")},
        {"an archive in the parameters adds the last row", "/file='a.zip'\n", {"/archive='x'", "/name=p"},
         batch_row(1, "p", "a.zip")},
        {"joined arguments are separate words", "", {"/archive='x'", "/name=a", "b"}, batch_row(1, "a"),
         "artsift: command line: text \"b\" outside any switch, ignored\n"},
        {"a comment in a parameter ends the line", "", {"/archive='x'", "#", "/name=z"}, batch_row(1, "")},
        {"a quote runs across the joining blank", "", {"/archive='x'", "/name='a", "b'"}, batch_row(1, "a b")},
        {"a 600-byte line is two lines", long_first_piece + "/name=second\n", {}, batch_row(1, "")},
        {"a 511-byte line is one line", std::string(511 - 21, ' ') + "/archive='x' /name=n\n", {},
         batch_row(1, "n")},
        {"a last line without a line end is a line", "/archive='x' /name=last", {"/file='f.zip'"},
         batch_row(1, "last")},
        {"the parameters follow a last line without a line end", "/file='f.zip'", {"/archive='x'"},
         batch_row(1, "", "f.zip")},
        {"bare nolast on the command line", "/archive='x'\n", {"/nolast"}, batch_row(1, "")},
    };
    for (const line_case &c : cases) {
        // A run that takes article 1 saves 1, and the next case would then find nothing new.
        dir.write("last", "0\r\n");
        run_result r = run(BASE + c.config, c.params);
        EXPECT_EQ(0, r.status) << c.what;
        EXPECT_EQ(c.batch, dir.read("out.bat")) << c.what;
        EXPECT_EQ(BANNER + c.message, r.err) << c.what;
    }
}

// `message` is the text between the `artsift: ` prefix and the line feed. It names the place as
// well: `"cfg" line N` for the file, `command line` for the parameters.
struct refusal_case {
    const char *what;
    std::string config;
    std::vector<std::string> params;
    std::string message;
};

TEST_F(RunTest, WhatCannotBeHonouredIsRefusedAndChangesNothing)
{
    std::string rows;
    for (int i = 0; i < 100; ++i)
        rows += "/archive='a" + std::to_string(i) + "'\n";
    std::string switches;
    // 25 switches, one above the limit. Their names are unknown too, yet the count is the single
    // message expected, so the line is refused before any of them is reported as unknown.
    for (int i = 0; i < 25; ++i)
        switches += " /s" + std::to_string(i);
    // 53 letters and the slash make 54 characters: short enough for the 65 a path value may have,
    // one too long for a spool directory. The case with 66 letters stops at the first of these
    // limits instead and gets the other message.
    const std::string dir54 = "/dir='" + std::string(53, 'd') + "/'";
    // Limits are mostly passed by one: the parameters of 300 and 211 bytes make 512 with the
    // joining blank. The control character cases matter because values such as `/packer` are
    // copied into the batch file, where a line feed would begin a new command line.
    const refusal_case cases[] = {
        {"a path longer than its setting", "/dir='" + std::string(66, 'd') + "'\n", {},
         "\"cfg\" line 2: value of /dir longer than 65 characters"},
        {"a packer longer than its setting", "/packer='" + std::string(100, 'p') + "'\n", {},
         "\"cfg\" line 2: value of /packer longer than 99 characters"},
        {"a value in the parameters", "", {"/last='" + std::string(66, 'l') + "'"},
         "command line: value of /last longer than 65 characters"},
        {"a 101st archive row", rows + "/archive='one-too-many'\n", {},
         "\"cfg\" line 102: more than 100 archive rows"},
        {"a 101st row from the command line", rows, {"/archive='x'"}, "command line: more than 100 archive rows"},
        {"too many switches on a line", switches + "\n", {}, "\"cfg\" line 2: more than 24 switches on one line"},
        {"a parameters line longer than a line", "", {std::string(300, 'a'), std::string(211, 'b')},
         "command line: parameters longer than 511 characters"},
        {"a spool directory from the file with no room for names", dir54 + "\n", {},
         "\"cfg\" line 2: spool directory longer than 53 characters"},
        {"a spool directory from the command line", "", {dir54},
         "command line: spool directory longer than 53 characters"},
        {"a spool directory that names an article", "/dir='spool/1'\n", {},
         "\"cfg\" line 2: spool directory \"spool/1\" does not end with / or \\"},
        {"a spool directory with a wildcard", "/dir='spool/*'\n", {},
         "\"cfg\" line 2: spool directory \"spool/*\" holds a wildcard"},
        {"a spool directory with a wildcard and a separator", "", {"/dir='sp?ol/'"},
         "command line: spool directory \"sp?ol/\" holds a wildcard"},
        {"an unclosed quote takes the line feed into the value", "/file='c:/f.zip\n", {},
         "\"cfg\" line 2: value of /file holds a control character"},
        {"a line feed in a parameter", "", {"/packer='pkzip -a\ndel c:\\*.*'"},
         "command line: value of /packer holds a control character"},
        {"a lone carriage return in quotes", "/archive='a\rb'\n", {},
         "\"cfg\" line 2: value of /archive holds a control character"},
        {"any other control byte", "/archive='x' /name='a\x01'\n", {},
         "\"cfg\" line 2: value of /name holds a control character"},
        {"a control byte in a path", "/batch='a\x1b.bat'\n", {},
         "\"cfg\" line 2: value of /batch holds a control character"},
        {"a script kind that does not exist", "/script=ksh\n", {}, "\"cfg\" line 2: value of /script is neither bat nor sh"},
        {"a script switch without a kind", "", {"/script"}, "command line: value of /script is neither bat nor sh"},
        {"numbers of another width", "/numbers=64\n", {}, "\"cfg\" line 2: value of /numbers is neither 16 nor 32"},
        {"a commit that does not exist", "", {"/commit=later"},
         "command line: value of /commit is neither run nor batch"},
    };
    for (const refusal_case &c : cases) {
        dir.write("last", "1\r\n");
        run_result r = run(BASE + c.config, c.params);
        EXPECT_EQ(1, r.status) << c.what;
        EXPECT_EQ(std::string(BANNER) + "artsift: " + c.message + "\n", r.err) << c.what;
        EXPECT_EQ("", r.out) << c.what;
        EXPECT_EQ("1\r\n", dir.read("last")) << c.what;
        // `cfg` and `last` were written by the test and `spool` by `SetUp`, so this list proves
        // that the refused run left no batch file or other new file at the top level.
        EXPECT_EQ((std::vector<std::string>{"cfg", "last", "spool"}), dir.list()) << c.what;
    }
}

// A typo that makes the run pass a switch over is told on standard error, and the run does what
// it would have done without the switch: the same report, batch file, last file and status.
TEST_F(RunTest, ATypoThatPassesASwitchOverIsTold)
{
    const std::string unknown = "artsift: \"cfg\" line 2: unknown switch ";
    // The row with the drive letter shows how an unquoted slash splits a value: `/file` ends up
    // with `/f.zip`, written as `\f.zip` in the batch file. In the last row `(null)` stands where
    // a `/file` value would go, since none was set.
    const struct {
        const char *what;
        std::string config;
        std::vector<std::string> params;
        std::string message;  // after the banner
        std::string batch;
    } cases[] = {
        {"a misspelt key", "/archve='y' /archive='x'\n", {}, unknown + "/archve, ignored; did you mean /archive?\n", batch_row(1, "")},
        {"a drive letter without quotes", "/archive='x' /file=c:/f.zip\n", {},
         "artsift: \"cfg\" line 2: /file=c:/f.zip holds \"/\" outside quotes, so each \"/\" in it also starts a "
         "switch, and /file takes \"/f.zip\"; quote a path that holds \"/\", as in /file='c:/f.zip'\n",
         batch_row(1, "", "\\f.zip")},
        {"a switch without its slash", "file='a.zip'\n/archive='x'\n", {},
         "artsift: \"cfg\" line 2: text \"file='a.zip'\" outside any switch, ignored\n", batch_row(1, "")},
        {"a word after a value", "/archive='x' unix1.faq\n", {},
         "artsift: \"cfg\" line 2: text \"unix1.faq\" outside any switch, ignored\n", batch_row(1, "")},
        {"in the parameters", "/archive='x'\n", {"/nolst"}, "artsift: command line: unknown switch /nolst, ignored; did you mean /nolast?\n",
         batch_row(1, "")},
        {"known keys in any order say nothing",
         "/commit=run /script=bat /numbers=16 /norun=0 /nolast=0 /temp='t/' /packer='p'\n/archive='x' /name=n\n",
         {}, "", "copy spool\\1 t\\n\r\np (null) t\\n\r\n"},
    };
    for (const auto &c : cases) {
        dir.write("last", "0\r\n");
        run_result r = run(BASE + c.config, c.params);
        // The saved number goes from 0 to 1 in each case, so article 1 is taken despite the typo.
        // The fields are status, standard error, report, batch file and last file.
        expect_outcome({0, BANNER + c.message, "spool\\1 (x)\n", c.batch, "1\r\n"}, r, dir, c.what);
    }
}

struct word_case {
    const char *what;
    std::vector<std::string> args;  // after the program name; "cfg" is BASE with the row x
    int status;
    std::string message;            // standard error after the banner
    std::string last;               // the last file afterwards, which starts as "3\r\n"
};

// The arguments go straight to `run_artsift`, since some cases have no configuration file in
// front. With `/norun=4` a missing spool gives status 5 where the like cases give 1, so a caller
// can still see the switch.
TEST_F(RunTest, ASpoolThatCannotBeSearchedIsToldAndTheHelpAndVersionWordsAnswer)
{
    dir.write("notadir", "");
    dir.mkdir("empty");
    dir.mkdir("locked");
    // Mode 0 makes the search fail with a permission error for an ordinary user.
    chmod(dir.at("locked").c_str(), 0);
    const std::string cannot = "artsift: cannot search spool directory ";
    const std::string missing = ": No such file or directory\n";
    const word_case cases[] = {
        {"a spool that does not exist", {"cfg", "/dir='nospool/'"}, 1, cannot + "\"nospool/\"" + missing, "3\r\n"},
        {"a spool that is a file", {"cfg", "/dir='notadir/'"}, 1,
         cannot + "\"notadir/\": Not a directory; /dir must name a folder\n", "3\r\n"},
        {"a missing spool with nolast keeps the saved number", {"cfg", "/dir='nospool/' /nolast"}, 1,
         cannot + "\"nospool/\"" + missing, "3\r\n"},
        {"a missing spool keeps the status of norun", {"cfg", "/dir='nospool/' /norun=4"}, 5,
         cannot + "\"nospool/\"" + missing, "3\r\n"},
        {"a missing spool with 32-bit numbers", {"cfg", "/dir='nospool/' /numbers=32"}, 1,
         cannot + "\"nospool/\"" + missing, "3\r\n"},
        {"a spool that cannot be read", {"cfg", "/dir='locked/'"}, 1,
         cannot + "\"locked/\": Permission denied; run artsift as a user who may read it, such as news\n",
         "3\r\n"},
        {"an empty spool is searched and says nothing", {"cfg", "/dir='empty/' /nolast"}, 1, "", "0\r\n"},
        {"--version", {"--version"}, 0, "", "3\r\n"},
        {"--help", {"--help"}, 0, "", "3\r\n"},
        {"-h", {"-h"}, 0, "", "3\r\n"},
        {"/?", {"/?"}, 0, "", "3\r\n"},
        {"a help word after the configuration file is a parameter", {"cfg", "/nolast", "--help"}, 0,
         "artsift: command line: text \"--help\" outside any switch, ignored\n", "1\r\n"},
    };
    dir.write("cfg", BASE + "/archive='x'\n");
    std::string help;
    for (const word_case &c : cases) {
        // Root reads any directory, so a locked one shows nothing there.
        if (geteuid() == 0 && c.args.size() > 1 && c.args[1] == "/dir='locked/'")
            continue;
        // 3 differs from what a search can save here: the empty spool with `/nolast` leaves 0 and
        // article 1 leaves 1. A 3 afterwards therefore means the saved number was kept.
        dir.write("last", "3\r\n");
        // An old batch file tells two outcomes apart: the help and version words leave it alone,
        // while a run that finds nothing removes it, so a stale one cannot be executed by mistake.
        dir.write("out.bat", "old");
        run_result r = run_artsift(dir.path(), c.args);
        EXPECT_EQ(c.status, r.status) << c.what;
        EXPECT_EQ(std::string(BANNER) + c.message, r.err) << c.what;
        EXPECT_EQ(c.last, dir.read("last")) << c.what;
        if (c.args[0] == "--version") {
            EXPECT_EQ("artsift 1.0\n", r.out);
        } else if (c.args[0] != "cfg") {
            EXPECT_EQ(0u, r.out.find(USAGE)) << c.what << ": " << r.out;
            EXPECT_NE(std::string::npos, r.out.find("/script=bat|sh")) << c.what;
            // The first help word met supplies the text, and the other spellings must print
            // exactly the same.
            if (help.empty())
                help = r.out;
            EXPECT_EQ(help, r.out) << c.what;
        }
        // A run that read its configuration searched and wrote as one that found nothing (or
        // article 1); the words alone leave the batch file as it was.
        if (c.args[0] != "cfg") {
            EXPECT_EQ("old", dir.read("out.bat")) << c.what;
        } else if (c.status != 0) {
            EXPECT_FALSE(dir.exists("out.bat")) << c.what;
        }
    }
    // Removing a directory tree means listing the directories in it, which mode 0 would prevent.
    // The loop uses `EXPECT`, not `ASSERT`, so a failed check still gets here.
    chmod(dir.at("locked").c_str(), 0755);
}

TEST_F(RunTest, LimitsThemselvesAreAccepted)
{
    // A tab is no control byte to refuse: it stays in the value.
    dir.write("last", "0\r\n");
    // `ASSERT` ends the test here on failure, as the batch file read next exists only if the run
    // found the article.
    ASSERT_EQ(0, run(BASE + "/packer='pkzip\t-a' /archive='x'\n").status);
    EXPECT_EQ("copy spool\\1 t\\\r\npkzip\t-a (null) t\\\r\n", dir.read("out.bat"));

    // 510 bytes of parameters with their blanks make a 511-byte line, which fits.
    const std::string padding(511 - 14 - 1, 'z');
    dir.write("last", "0\r\n");
    run_result r = run(BASE, {"/archive='x'", "#" + padding});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(batch_row(1, ""), dir.read("out.bat"));
}

}  // namespace
