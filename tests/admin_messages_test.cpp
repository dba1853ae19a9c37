// End to end: what an admin reads when a run meets a path the host refuses (the host's reason
// and, where it is plain, what to do, after the message's usual start) or a switch it cannot
// use (the nearest known switch to a typo, a path with "/" outside quotes told once, as the
// parser reads it). Refusals that root would not meet are made by the test double, so that each
// case gives the same bytes for every user.
#include "support/outcome.h"
#include "support/scratch.h"
#include "support/shim.h"

#include <gtest/gtest.h>

#include <ctype.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const std::string BASE = LOCAL_SETTINGS;
const std::string ROW = "/archive='x'\n";

struct message_case {
    const char *what;
    std::vector<std::string> params;  // the parameters after "cfg"
    std::vector<std::string> shim;    // settings of the test double; none: it is not loaded
    int status;
    std::string message;              // standard error after the banner
    std::string last;                 // the last file afterwards, which starts as "0\r\n"
};

const std::string SEARCH = "artsift: cannot search spool directory ";
const std::string LOCK = "artsift: cannot take the lock file \"last.lock\": ";

class AdminMessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.write("spool/1", "Archive-name: x\n");
        dir.write("afile", "");
        dir.mkdir("state");
        dir.write("cfg", BASE + ROW);
    }

    void check(const message_case &c)
    {
        dir.write("last", "0\r\n");
        std::vector<std::string> args{"cfg"};
        args.insert(args.end(), c.params.begin(), c.params.end());
        run_result r = run_artsift(dir.path(), args, c.shim.empty() ? c.shim : with_shim(c.shim));
        EXPECT_EQ(c.status, r.status) << c.what;
        EXPECT_EQ(BANNER + c.message, r.err) << c.what;
        EXPECT_EQ(c.last, dir.read("last")) << c.what;
        dir.remove("out.bat");
        dir.remove("last.lock");
    }

    scratch_dir dir;
};

TEST_F(AdminMessagesTest, ARefusedPathIsToldWithTheHostsReason)
{
    const message_case cases[] = {
        {"a spool that is missing", {"/dir='nospool/'"}, {}, 1, SEARCH + "\"nospool/\": No such file or directory\n",
         "0\r\n"},
        {"a spool that may not be read", {}, {"SHIM_OPENDIR_FAIL=1"}, 1,
         SEARCH + "\"spool/\": Permission denied; run artsift as a user who may read it, such as news\n", "0\r\n"},
        {"a spool that is a file", {"/dir='afile/'"}, {}, 1,
         SEARCH + "\"afile/\": Not a directory; /dir must name a folder\n", "0\r\n"},
        {"a spool under a file", {"/dir='afile/spool/'"}, {}, 1,
         SEARCH + "\"afile/spool/\": Not a directory; /dir must name a folder\n", "0\r\n"},
        {"an article that may not be read", {}, {"SHIM_FAIL=1:open:EACCES"}, 1,
         "artsift: cannot read article \"spool/1\": Permission denied\n", "0\r\n"},
        {"an article that cannot be read", {}, {"SHIM_FAIL=1:read:EIO"}, 1,
         "artsift: cannot read article \"spool/1\": Input/output error\n", "0\r\n"},
        {"a lock file that may not be made", {}, {"SHIM_READ_ONLY=last.lock"}, 1,
         LOCK + "Permission denied; run artsift as a user who may write in its folder\n", "0\r\n"},
        {"a lock file that is a directory", {"/last='other'"}, {}, 1,
         "artsift: cannot take the lock file \"other.lock\": Is a directory\n", "0\r\n"},
    };
    dir.mkdir("other.lock");
    for (const message_case &c : cases)
        check(c);

    // The stop's text as it has always been, byte for byte, for the scripts that match it.
    run_result r = run_artsift(dir.path(), {"nope.cfg"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(BANNER + std::string("artsift: can't open configuration file \"nope.cfg\"\n"), r.err);
}

// The auth file is read before the server is asked anything, so no server need answer.
TEST_F(AdminMessagesTest, AnAuthFileThatCannotBeOpenedIsToldWithTheHostsReason)
{
    const std::vector<std::string> server = {"/server='127.0.0.1:9'", "/group=g", "/plainauth=yes", "/dir='fetched/'"};
    dir.mkdir("fetched");
    struct auth_case {
        const char *what;
        const char *auth;
        std::string message;
    };
    std::vector<auth_case> cases = {
        {"missing", "noauth", "artsift: cannot open auth file \"noauth\": No such file or directory\n"},
        {"under a file", "afile/auth", "artsift: cannot open auth file \"afile/auth\": Not a directory\n"},
    };
    // Root opens any file, so a file it may not read is tried only by another user.
    dir.write("secret", "user\npassword\n");
    chmod(dir.at("secret").c_str(), 0);
    if (geteuid() != 0)
        cases.push_back({"not to be read", "secret", "artsift: cannot open auth file \"secret\": Permission denied\n"});
    for (const auth_case &c : cases) {
        std::vector<std::string> params = server;
        params.push_back(std::string("/auth='") + c.auth + "'");
        check({c.what, params, {}, 1, c.message, "0\r\n"});
    }
    chmod(dir.at("secret").c_str(), 0600);
}

TEST_F(AdminMessagesTest, ALockFileThatIsAFifoIsToldAsNoRegularFile)
{
    dir.fifo("last.lock");
    check({"a FIFO", {}, {}, 1, LOCK + "Not a regular file\n", "0\r\n"});
}

TEST_F(AdminMessagesTest, ATypoNamesTheNearestKnownSwitch)
{
    const std::string line = "artsift: command line: unknown switch ";
    const message_case cases[] = {
        {"a letter dropped", {"/comit=run"}, {}, 0, line + "/comit, ignored; did you mean /commit?\n", "1\r\n"},
        {"two letters swapped", {"/nmae=n"}, {}, 0, line + "/nmae, ignored; did you mean /name?\n", "1\r\n"},
        {"two letters swapped in a short name", {"/dri='spool/'"}, {}, 0, line + "/dri, ignored; did you mean /dir?\n",
         "1\r\n"},
        {"a letter added and one changed", {"/dryrum"}, {}, 0, line + "/dryrum, ignored; did you mean /dryrun?\n",
         "1\r\n"},
        {"too far from every switch", {"/xyzzy"}, {}, 0, line + "/xyzzy, ignored\n", "1\r\n"},
        {"a short name two edits away", {"/fl"}, {}, 0, line + "/fl, ignored\n", "1\r\n"},
        {"a name longer than any switch", {"/plainauthentication=yes"}, {}, 0,
         line + "/plainauthentication, ignored\n", "1\r\n"},
    };
    for (const message_case &c : cases)
        check(c);
}

TEST_F(AdminMessagesTest, APathWithASlashOutsideQuotesIsToldOnceAsTheRunReadsIt)
{
    const std::string spool = dir.at("spool/");
    // The parser folds a value outside quotes to lower case, as the run then takes it.
    std::string folded = spool;
    for (char &ch : folded)
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    const std::string held = " holds \"/\" outside quotes, so each \"/\" in it also starts a switch";
    const std::string quote = "; quote a path that holds \"/\", as in ";
    const message_case cases[] = {
        // Every "/" of an absolute path started a switch of its own; the run uses the path whole.
        {"an absolute spool", {"/dir=" + spool}, {}, 0,
         "artsift: command line: /dir=" + spool + held + ", and /dir takes \"" + folded + "\"" + quote + "/dir='" +
             spool + "'\n",
         "1\r\n"},
        // The "/" that ends the path starts a switch with no name, which was told as "unknown switch /".
        {"a relative spool before another switch", {"/dir=spool/", "/last=last"}, {}, 0,
         "artsift: command line: /dir=spool/" + held + ", and /dir takes \"spool/\"" + quote + "/dir='spool/'\n",
         "1\r\n"},
        // A colon outside quotes moves the value on: the run takes what follows it.
        {"a drive letter", {"/dir=c:/nospool/"}, {}, 1,
         "artsift: command line: /dir=c:/nospool/" + held + ", and /dir takes \"/nospool/\"" + quote +
             "/dir='c:/nospool/'\nartsift: cannot search spool directory \"/nospool/\": No such file or directory\n",
         "0\r\n"},
        // A known name after a "/" in a value is read as that switch.
        {"a switch's name at the end of a path", {"/last=state/nolast"}, {}, 0,
         "artsift: command line: /last=state/nolast" + held + ", and /last takes \"state/nolast\"" + quote +
             "/last='state/nolast'\nartsift: command line: the \"/nolast\" in the value of /last is read as the "
             "switch /nolast as well\n",
         "0\r\n"},
        // An unknown switch takes nothing, and is told as unknown besides.
        {"a misspelt switch with a path", {"/dri=spool/"}, {}, 0,
         "artsift: command line: /dri=spool/" + held + quote +
             "/dri='spool/'\nartsift: command line: unknown switch /dri, ignored; did you mean /dir?\n",
         "1\r\n"},
        {"a quoted path says nothing", {"/dir='" + spool + "'"}, {}, 0, "", "1\r\n"},
    };
    for (const message_case &c : cases)
        check(c);
    EXPECT_EQ("1\r\n", dir.read("state/nolast"));
}

}  // namespace
