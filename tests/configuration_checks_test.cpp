// End to end: configurations that only the whole of them shows to be wrong, refused once they are
// read and before any file is touched. Two of the run's files that are one file however they are
// spelt (the configuration, batch and last files, the new files written before them, the lock
// file, and with a news server the auth and CA files), a file written where it would be an
// article of the spool, a file read where a news server's article would be fetched, and a row
// whose batch lines could not be written with the longest article number.
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

const char ARTICLE[] = "Archive-name: a\n";
const char LAST[] = "3\r\n";

class ConfigurationCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.write("spool/7", ARTICLE);
        dir.write("last", LAST);
        dir.mkdir("t");
        dir.symlink(".", "alias");
    }

    // Runs with LOCAL_SETTINGS, the line `settings` and then `params` on the command line.
    run_result run(const std::string &settings, const std::vector<std::string> &params = {})
    {
        config = std::string(LOCAL_SETTINGS) + settings + "\n/archive='a' /name=a.faq\n";
        dir.write("cfg", config);
        std::vector<std::string> args = {"cfg"};
        args.insert(args.end(), params.begin(), params.end());
        return run_artsift(dir.path(), args);
    }

    // Every file is as it was before a refused run: nothing written, made or locked.
    void expect_untouched(const std::string &what)
    {
        EXPECT_EQ(config, dir.read("cfg")) << what;
        EXPECT_EQ(LAST, dir.read("last")) << what;
        EXPECT_EQ(ARTICLE, dir.read("spool/7")) << what;
        EXPECT_EQ((std::vector<std::string>{"7"}), dir.list("spool")) << what;
        EXPECT_EQ((std::vector<std::string>{"alias", "cfg", "last", "spool", "t"}), dir.list()) << what;
    }

    scratch_dir dir;
    std::string config;
};

struct refusal {
    const char *what;
    const char *settings;             // line 2 of the configuration file
    std::vector<std::string> params;  // the command-line parameters
    const char *message;              // standard error after the banner
};

TEST_F(ConfigurationCheckTest, FilesNamedTwiceAreRefusedAsTheHostResolvesThem)
{
    const refusal cases[] = {
        {"batch file is the last file", "/batch='last'", {},
         "artsift: \"cfg\" line 2: /batch \"last\" and /last \"last\" name the same file\n"},
        {"batch file is the last file's new file", "/batch='last.new'", {},
         "artsift: \"cfg\" line 2: /batch \"last.new\" and the new file \"last.new\" of /last name the same file\n"},
        {"batch file is the lock file", "/batch='last.lock'", {},
         "artsift: \"cfg\" line 2: /batch \"last.lock\" and the lock file \"last.lock\" of /last name the same file\n"},
        {"batch file is the configuration file", "/batch='cfg'", {},
         "artsift: \"cfg\" line 2: /batch \"cfg\" and the configuration file \"cfg\" name the same file\n"},
        {"last file is the configuration file", "/last='./cfg'", {},
         "artsift: \"cfg\" line 2: /last \"./cfg\" and the configuration file \"cfg\" name the same file\n"},
        {"last file is the batch file's new file", "/batch='b' /last='b.new'", {},
         "artsift: \"cfg\" line 2: /last \"b.new\" and the new file \"b.new\" of /batch name the same file\n"},
        {"spelt in another case with the other separator", "/batch='.\\LAST'", {},
         "artsift: \"cfg\" line 2: /batch \".\\LAST\" and /last \"last\" name the same file\n"},
        {"reached through a link to the directory", "/batch='alias/last'", {},
         "artsift: \"cfg\" line 2: /batch \"alias/last\" and /last \"last\" name the same file\n"},
        {"neither file there yet", "/batch='new' /last='t/../NEW'", {},
         "artsift: \"cfg\" line 2: /batch \"new\" and /last \"t/../NEW\" name the same file\n"},
        {"set on the command line", "", {"/batch=last"},
         "artsift: command line: /batch \"last\" and /last \"last\" name the same file\n"},
        {"last file is an article", "/last='spool/7'", {},
         "artsift: \"cfg\" line 2: /last \"spool/7\" names an article of the spool directory \"spool/\"\n"},
        {"batch file would be an article", "/batch='alias/SPOOL/8'", {},
         "artsift: \"cfg\" line 2: /batch \"alias/SPOOL/8\" names an article of the spool directory \"spool/\"\n"},
        {"32-bit article", "/numbers=32 /batch='spool/70000'", {},
         "artsift: \"cfg\" line 2: /batch \"spool/70000\" names an article of the spool directory \"spool/\"\n"},
        // The auth and CA files are read for a news server.
        {"batch file is the auth file", "/server=localhost /group=g /tls=starttls /auth='pw' /batch='pw'", {},
         "artsift: \"cfg\" line 2: /batch \"pw\" and /auth \"pw\" name the same file\n"},
        {"lock file is the auth file", "/server=localhost /group=g /tls=starttls /auth='LAST.lock'", {},
         "artsift: \"cfg\" line 2: the lock file \"last.lock\" of /last and /auth \"LAST.lock\" name the same file\n"},
        {"last file is the CA file", "/server=localhost /group=g /cafile='alias/last'", {},
         "artsift: \"cfg\" line 2: /last \"last\" and /cafile \"alias/last\" name the same file\n"},
        {"auth file set on the command line is a new file", "/server=localhost /group=g /tls=implicit",
         {"/auth=out.bat.new"},
         "artsift: command line: the new file \"out.bat.new\" of /batch and /auth \"out.bat.new\" name the same "
         "file\n"},
        // With a news server the run writes every article it fetches into /dir under its number.
        {"auth file where an article is fetched", "/server=localhost /group=g /tls=starttls /auth='spool/7'", {},
         "artsift: \"cfg\" line 2: /auth \"spool/7\" names an article that the fetch into /dir \"spool/\" would "
         "write over\n"},
        {"CA file where an article would be fetched", "/server=localhost /group=g /tls=starttls",
         {"/cafile='alias/SPOOL/9'"},
         "artsift: command line: /cafile \"alias/SPOOL/9\" names an article that the fetch into /dir \"spool/\" would "
         "write over\n"},
        {"auth file at a 32-bit number with 16-bit numbers", "/server=localhost /group=g /tls=starttls "
         "/auth='spool/4294967295'", {},
         "artsift: \"cfg\" line 2: /auth \"spool/4294967295\" names an article that the fetch into /dir \"spool/\" "
         "would write over\n"},
        {"batch file at a 32-bit number with 16-bit numbers", "/server=localhost /group=g /batch='spool/70000'", {},
         "artsift: \"cfg\" line 2: /batch \"spool/70000\" names an article of the spool directory \"spool/\"\n"},
        {"news server set after the auth file", "/auth='spool/7'", {"/server=localhost", "/group=g", "/tls=starttls"},
         "artsift: command line: /auth \"spool/7\" names an article that the fetch into /dir \"spool/\" would "
         "write over\n"},
    };
    for (const refusal &c : cases) {
        run_result r = run(c.settings, c.params);
        EXPECT_EQ(1, r.status) << c.what;
        EXPECT_EQ(std::string(BANNER) + c.message, r.err) << c.what;
        EXPECT_EQ("", r.out) << c.what;
        expect_untouched(c.what);
    }
}

TEST_F(ConfigurationCheckTest, NamesThatOnlyLookAlikeAreNoneOfTheRunsFiles)
{
    // Names the scan never takes for articles, files beside each other's names, and a link to
    // the last file, which the batch file replaces instead of writing through it.
    dir.symlink("last", "lnk");
    const char *accepted[][2] = {{"/batch='lnk'", "lnk"},{"/batch='spool/007'", "spool/007"},
                                 {"/batch='spool/7.bat'", "spool/7.bat"},
                                 {"/batch='spool/70000'", "spool/70000"},
                                 {"/batch='last.bat'", "last.bat"},
                                 {"/batch='lastx' /last='last'", "lastx"},
                                 // A spool run reads neither file, and writes no article.
                                 {"/auth='out.bat' /cafile='spool/8'", "out.bat"}};
    for (const auto &c : accepted) {
        run_result r = run(c[0]);
        EXPECT_EQ(0, r.status) << c[0] << ": " << r.err;
        EXPECT_EQ("7\r\n", dir.read("last")) << c[0];
        EXPECT_EQ("copy spool\\7 t\\a.faq\r\npkzip -mex (null) t\\a.faq\r\n", dir.read(c[1])) << c[0];
        dir.remove(c[1]);
        dir.write("last", LAST);
    }
}

// The configuration file itself lies where a fetch would write an article: refused with a news
// server, read as ever without one.
TEST_F(ConfigurationCheckTest, AConfigurationFileWhereAnArticleWouldBeFetchedIsRefused)
{
    const std::string settings = std::string(LOCAL_SETTINGS) + "/archive='a' /name=a.faq\n";
    const std::string remote = settings + "/server=localhost /group=g\n";
    dir.write("spool/8", remote);
    run_result r = run_artsift(dir.path(), {"alias/spool/8"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(std::string(BANNER) + "artsift: \"alias/spool/8\" line 3: the configuration file \"alias/spool/8\" names "
                                    "an article that the fetch into /dir \"spool/\" would write over\n",
              r.err);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(remote, dir.read("spool/8"));
    EXPECT_EQ(LAST, dir.read("last"));
    EXPECT_FALSE(dir.exists("out.bat"));

    dir.write("spool/8", settings);
    r = run_artsift(dir.path(), {"spool/8"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("8\r\n", dir.read("last"));
    EXPECT_EQ(settings, dir.read("spool/8"));
}

// Returns `count` apostrophes followed by `rest`, as a /name value in double quotes.
std::string apostrophes(size_t count, const std::string &rest = "")
{
    return "/name=\"" + std::string(count, '\'') + rest + "\"";
}

TEST_F(ConfigurationCheckTest, ARowWhoseBatchLinesCouldNotBeWrittenIsRefused)
{
    // A shell line quotes an apostrophe in four characters. With these settings the row's two
    // lines are 65 characters and eight for every apostrophe and two for every other character of
    // the name, and five more for a 32-bit number than for 65535: 247 apostrophes and three more
    // characters give 2047, as many as the batch file's writer holds.
    const std::string sh = "/script=sh /batch='out.sh' ";
    struct row_case {
        const char *what;
        std::string settings;
        const char *message;
    } cases[] = {
        {"480 apostrophes", sh + "/archive='a' " + apostrophes(480),
         "artsift: \"cfg\" line 2: the batch lines of this row would be longer than 2047 characters\n"},
        {"one character past the room", sh + "/archive='a' " + apostrophes(248),
         "artsift: \"cfg\" line 2: the batch lines of this row would be longer than 2047 characters\n"},
        {"a 32-bit number past the room", sh + "/numbers=32 /archive='a' " + apostrophes(247, "abc"),
         "artsift: \"cfg\" line 2: the batch lines of this row would be longer than 2047 characters\n"},
        {"the room exactly", sh + "/archive='a' " + apostrophes(247, "abc"), ""},
        {"on the command line", sh,
         "artsift: command line: the batch lines of this row would be longer than 2047 characters\n"},
    };
    for (const row_case &c : cases) {
        std::vector<std::string> params;
        if (std::string(c.what) == "on the command line")
            params = {"/archive=b", "/name=\"" + std::string(480, '\'') + "\""};
        run_result r = run(c.settings, params);
        EXPECT_EQ(std::string(BANNER) + c.message, r.err) << c.what;
        if (c.message[0] != '\0') {
            EXPECT_EQ(1, r.status) << c.what;
            expect_untouched(c.what);
            continue;
        }
        // What the check lets through, the writer writes.
        EXPECT_EQ(0, r.status) << c.what;
        EXPECT_EQ("7\r\n", dir.read("last")) << c.what;
        std::string quoted_name = "'t/";
        for (int i = 0; i < 247; ++i)
            quoted_name += "'\\''";
        EXPECT_NE(std::string::npos, dir.read("out.sh").find(quoted_name + "abc' &&\n")) << c.what;
        unlink(dir.at("out.sh").c_str());
        unlink(dir.at("last.lock").c_str());
        dir.write("last", LAST);
    }
}

}  // namespace
