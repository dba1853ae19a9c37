// End to end: /check looks at the whole configuration without a run. A good one gives one line
// with its rows and status 0; a fault gives the message the run gives and status 1. Either way
// no file is written, no lock file made and no lock taken: the scratch directory is as it was.
#include "support/nntp_server.h"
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

// Every file under `relative` of `dir` with its bytes and mode, and every directory as "<dir>".
void take_snapshot(const scratch_dir &dir, const std::string &relative, std::map<std::string, std::string> &files)
{
    for (const std::string &name : dir.list(relative)) {
        std::string path = relative == "." ? name : relative + "/" + name;
        struct stat st;
        if (lstat(dir.at(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            files[path] = "<dir>";
            take_snapshot(dir, path, files);
        } else {
            files[path] = dir.read(path) + " mode " + std::to_string(st.st_mode);
        }
    }
}

std::map<std::string, std::string> snapshot(const scratch_dir &dir)
{
    std::map<std::string, std::string> files;
    take_snapshot(dir, ".", files);
    return files;
}

const char ROWS[] = "/file='u.zip'\n/archive='a' /name=a\n/archive='b' /name=b\n";

// A spool with an article that a run would take, a saved number below it and an old batch file.
void set_up(const scratch_dir &dir, const std::string &config)
{
    dir.write("spool/5", "Archive-name: a\n");
    dir.write("last", "4\r\n");
    dir.write("out.bat", "the old batch file\r\n");
    dir.mkdir("t");
    dir.write("cfg", std::string(LOCAL_SETTINGS) + config);
}

struct check_case {
    const char *what;
    const char *config;  // the configuration after LOCAL_SETTINGS
    std::vector<std::string> params;  // before /check
    int status;
    const char *err;  // after the banner
    const char *out;
};

TEST(CheckTest, SaysTheConfigurationIsGoodOrWhatIsWrongAndChangesNothing)
{
    const char *good = "artsift: configuration good, rows: 2\n";
    const check_case cases[] = {
        {"good", ROWS, {}, 0, "", good},
        {"good, /check in the file", "/check\n/file='u.zip'\n/archive='a' /name=a\n/archive='b' /name=b\n", {}, 0, "",
         good},
        {"good, no rows", "", {}, 0, "", "artsift: configuration good, rows: 0\n"},
        {"a quoted comment sign is a row", "/file='/srv/c#.zip' /archive='c-sharp-faq' ; a row\n", {}, 0, "",
         "artsift: configuration good, rows: 1\n"},
        {"/dryrun does not undo it", ROWS, {"/dryrun"}, 0, "", good},
        {"an unknown switch", ROWS, {"/chek"}, 1,
         "artsift: command line: unknown switch /chek, ignored; did you mean /check?\n", ""},
        {"text outside any switch", "archive=a\n", {}, 1,
         "artsift: \"cfg\" line 2: text \"archive=a\" outside any switch, ignored\n", ""},
        {"a line that cannot be honoured", ROWS, {"/timeout=0"}, 1,
         "artsift: command line: value of /timeout is not a number of seconds from 1 to 3600\n", ""},
        {"a file named twice", ROWS, {"/batch='last'"}, 1,
         "artsift: command line: /batch \"last\" and /last \"last\" name the same file\n", ""},
        {"a spool that cannot be searched", ROWS, {"/dir='nospool/'"}, 1,
         "artsift: cannot search spool directory \"nospool/\": No such file or directory\n", ""},
        {"a last file in a missing folder", ROWS, {"/last='no/last'"}, 1,
         "artsift: cannot take the lock file \"no/last.lock\": No such file or directory\n", ""},
        {"a batch file in a missing folder", ROWS, {"/batch='no/out.bat'"}, 1,
         "artsift: cannot open batch file \"no/out.bat\" for write\n", ""},
        {"a last file that is a folder", ROWS, {"/last='t'"}, 1,
         "artsift: could not open file \"t\" for writing last search number\n", ""},
        {"/check=3 checks the lines alone", ROWS, {"/dir='nospool/'", "/batch='no/out.bat'", "/check=3"}, 0, "",
         good},
        {"/check=3 still refuses a line", ROWS, {"/chek", "/check=3"}, 1,
         "artsift: command line: unknown switch /chek, ignored; did you mean /check?\n", ""},
    };
    for (const check_case &c : cases) {
        scratch_dir dir;
        set_up(dir, c.config);
        std::map<std::string, std::string> before = snapshot(dir);
        std::vector<std::string> args{"cfg"};
        args.insert(args.end(), c.params.begin(), c.params.end());
        args.push_back("/check");
        run_result r = run_artsift(dir.path(), args);
        EXPECT_EQ(c.status, r.status) << c.what;
        EXPECT_EQ(std::string(BANNER) + c.err, r.err) << c.what;
        EXPECT_EQ(c.out, r.out) << c.what;
        EXPECT_EQ(before, snapshot(dir)) << c.what;
    }
}

// Another run holding the lock does not fail the check, which takes none, nor is it kept waiting.
TEST(CheckTest, TakesNoLock)
{
    scratch_dir dir;
    set_up(dir, ROWS);
    dir.write("last.lock", "");
    int held = open(dir.at("last.lock").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, flock(held, LOCK_EX));
    std::map<std::string, std::string> before = snapshot(dir);
    run_result r = run_artsift(dir.path(), {"cfg", "/check"});
    close(held);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(BANNER, r.err);
    EXPECT_EQ("artsift: configuration good, rows: 2\n", r.out);
    EXPECT_EQ(before, snapshot(dir));
}

const std::string CAPS = "101 capabilities\r\nVERSION 2\r\nREADER\r\nHDR\r\n.\r\n";
const std::string GROUP = "GROUP news.answers";

struct server_case {
    const char *what;
    std::vector<nntp_step> steps;
    const char *extra;     // switches on the /server line
    mode_t auth_mode;      // of the auth file "pw"
    int status;
    std::string err;       // after the banner; "SERVER" stands for the server's address
    const char *out;
    const char *check = "/check";
};

// Returns `text` with every "SERVER" in it replaced by `address`.
std::string with_address(std::string text, const std::string &address)
{
    for (size_t at = text.find("SERVER"); at != std::string::npos; at = text.find("SERVER", at))
        text.replace(at, 6, address);
    return text;
}

// With /server the check connects, reads the greeting, selects the group and says QUIT: no
// listing and no fetch. The auth file is read first and refused when others may read it. With
// /check=2 it does not connect.
TEST(CheckTest, WithAServerConnectsSelectsTheGroupAndQuits)
{
    const std::vector<nntp_step> good = {
        {"", "200 welcome\r\n"}, {"CAPABILITIES", CAPS}, {GROUP, "211 4 3 6 news.answers\r\n"}, {"QUIT", "205 bye\r\n"}};
    const std::vector<nntp_step> login = {{"", "200 welcome\r\n"},
                                          {"CAPABILITIES", CAPS},
                                          {"AUTHINFO USER joe", "381 password\r\n"},
                                          {"AUTHINFO PASS secret", "281 welcome\r\n"},
                                          {"CAPABILITIES", CAPS},
                                          {GROUP, "211 4 3 6 news.answers\r\n"},
                                          {"QUIT", "205 bye\r\n"}};
    const char *rows = "artsift: configuration good, rows: 1\n";
    const server_case cases[] = {
        {"good", good, "", 0600, 0, "", rows},
        {"good, with a login", login, "/auth=pw /plainauth=yes", 0600, 0, "", rows},
        {"no such group",
         {{"", "200 welcome\r\n"}, {"CAPABILITIES", CAPS}, {GROUP, "411 no such group\r\n"}},
         "",
         0600,
         1,
         "artsift: news server \"SERVER\": GROUP news.answers: 411 no such group\n",
         ""},
        {"a refused greeting",
         {{"", "502 go away\r\n"}},
         "",
         0600,
         1,
         "artsift: news server \"SERVER\": greeting: 502 go away\n",
         ""},
        {"an auth file others may read",
         {},
         "/auth=pw /plainauth=yes",
         0604,
         1,
         "artsift: auth file \"pw\" may be read by others: let no user but its owner and group use it (chmod o-rwx)\n",
         ""},
        {"/check=2 leaves the server alone", {}, "", 0600, 0, "", rows, "/check=2"},
    };
    for (const server_case &c : cases) {
        scratch_dir dir;
        nntp_server server(c.steps);
        dir.mkdir("spool");
        dir.write("last", "2\r\n");
        dir.write("pw", "joe\nsecret\n");
        chmod(dir.at("pw").c_str(), c.auth_mode);
        dir.write("cfg", LOCAL_SETTINGS + ("/server='" + server.address() + "' " + c.extra + "\n") +
                             "/group=news.answers\n/archive='a/one' /name=one\n");
        std::map<std::string, std::string> before = snapshot(dir);
        run_result r = run_artsift(dir.path(), {"cfg", c.check});
        EXPECT_EQ(whole_log(c.steps), server.finish()) << c.what;
        EXPECT_EQ(c.status, r.status) << c.what;
        EXPECT_EQ(BANNER + with_address(c.err, server.address()), r.err) << c.what;
        EXPECT_EQ(c.out, r.out) << c.what;
        EXPECT_EQ(before, snapshot(dir)) << c.what;
    }
}

}  // namespace
