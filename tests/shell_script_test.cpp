// End to end: the shell-script batch file of /script=sh. Paths full of what a shell would take
// for its own (blanks, quotes, $, backticks, ;, *, a leading -) are written so that the script,
// checked with sh -n and then run, touches exactly the intended files; the articles are copied from
// the spool the scan read, however the spool directory was spelt; a value that no shell line can
// carry is refused when the configuration is read.
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

const char ARTICLE[] = "Archive-name: a\nSubject: the wanted posting\n\nbody\n";

// A packer for the tests: appends the copy to the archive and removes the copy, as zip -m moves
// it into the archive.
const char PACK[] = "#!/bin/sh\ncat -- \"$2\" >> \"$1\" && rm -- \"$2\"\n";

// Returns `value` as a configuration value: in apostrophes, or in double quotes when it holds one.
std::string quoted(const std::string &value)
{
    char q = value.find('\'') == std::string::npos ? '\'' : '"';
    return q + value + q;
}

// Runs `command` with sh in `cwd`; returns its exit status.
int run_sh(const std::string &cwd, const std::string &command)
{
    std::string line = "cd '" + cwd + "' && " + command + " >/dev/null 2>&1";
    int status = system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every file and directory under `relative` of `dir` ("d/" marks a directory), sorted.
void tree(const scratch_dir &dir, const std::string &relative, std::vector<std::string> *out)
{
    for (const std::string &name : dir.list(relative)) {
        std::string path = relative == "." ? name : relative + "/" + name;
        struct stat st;
        if (lstat(dir.at(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            out->push_back(path + "/");
            tree(dir, path, out);
        } else {
            out->push_back(path);
        }
    }
}

std::vector<std::string> tree(const scratch_dir &dir)
{
    std::vector<std::string> out;
    tree(dir, ".", &out);
    return out;
}

struct script_case {
    const char *what;
    std::string spool;   // the spool directory, ending with '/'
    std::string temp;    // the prefix of the copy
    std::string name;    // the copy's name
    std::string file;    // the archive
};

TEST(ShellScriptTest, PathsThatAShellWouldTakeForItsOwnReachOnlyTheirFiles)
{
    const script_case cases[] = {
        {"blanks", "news spool/", "my copies/", "unix 1.faq", "faq archive/unix.zip"},
        {"apostrophes", "spool'x/", "it's/", "o'brien.faq", "a'b/''c.zip"},
        {"dollar signs", "sp$1/", "${x}/", "$HOME.faq", "$(touch pwned).zip"},
        {"backticks", "sp`x`/", "t`/", "`touch pwned`.faq", "a`id`.zip"},
        {"semicolons", "a;b/", "t;/", "x;touch pwned", "b;rm -rf q.zip"},
        {"stars", "spool/", "t*/", "*.faq", "arch*.zip"},
        {"a leading minus", "-spool/", "", "-rf.faq", "-x.zip"},
        {"a leading minus in the prefix", "spool/", "-t/", "x.faq", "-/-x.zip"},
        {"a tab and a backslash", "spool/", "t\\/", "a\tb.faq", "c\\d.zip"},
        {"everything together", "s 'p$`;/", "t 'x$`;*/", "-'$`; *.faq", "z 'y$(id)`;*.zip"},
    };
    for (const script_case &c : cases) {
        scratch_dir dir;
        dir.write(c.spool + "7", ARTICLE);
        dir.write("pack", PACK);
        if (!c.temp.empty())
            dir.mkdir(c.temp);
        size_t slash = c.file.rfind('/');
        if (slash != std::string::npos)
            dir.mkdir(c.file.substr(0, slash));
        dir.write("cfg", "/dir=" + quoted(c.spool) + " /last='last' /batch='out.sh' /temp=" + quoted(c.temp) +
                             " /packer='sh pack' /script=sh\n/file=" + quoted(c.file) +
                             " /archive='a' /name=" + quoted(c.name) + "\n");
        std::vector<std::string> before = tree(dir);

        run_result r = run_artsift(dir.path(), {"cfg"});
        ASSERT_EQ(0, r.status) << c.what << ": " << r.err;
        EXPECT_EQ("7\r\n", dir.read("last")) << c.what;
        std::string script = dir.read("out.sh");
        EXPECT_EQ(0u, script.find("#!/bin/sh\n")) << c.what;
        EXPECT_EQ(std::string::npos, script.find('\r')) << c.what;
        EXPECT_EQ(0, run_sh(dir.path(), "sh -n out.sh")) << c.what << ":\n" << script;

        ASSERT_EQ(0, run_sh(dir.path(), "sh out.sh")) << c.what << ":\n" << script;
        EXPECT_EQ(ARTICLE, dir.read(c.file)) << c.what;
        EXPECT_EQ(ARTICLE, dir.read(c.spool + "7")) << c.what << ": the spool is left as it was";
        // Only the archive is new: the copy has gone into it, and nothing else was made.
        std::vector<std::string> expected = before;
        expected.push_back("last");
        expected.push_back("last.lock");
        expected.push_back("out.sh");
        expected.push_back(c.file);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, tree(dir)) << c.what << ":\n" << script;
    }
}

TEST(ShellScriptTest, TheScriptHasTheStepsOfTheDosBatchFile)
{
    scratch_dir dir;
    dir.write("spool/7", "Archive-name: a\n");
    dir.write("spool/8", "Archive-name: b\n");
    const std::string base = "/dir='spool/' /last='last' /batch='out.bat' /temp='c:/tmp/' /packer='zip -m'\n"
                             "/file='c:/files/a.zip' /archive='a' /name=a.faq\n/archive='b' /name=b.faq\n";
    dir.write("cfg", base + "/script=sh\n");
    run_result r = run_artsift(dir.path(), {"cfg"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("#!/bin/sh\n"
              "# Written by artsift. A failed copy or packer run does not stop the rows after it;\n"
              "# the script then ends with status 1.\n"
              "status=0\n"
              "cp -- 'spool/7' 'c:/tmp/a.faq' &&\n"
              "zip -m 'c:/files/a.zip' 'c:/tmp/a.faq' || status=1\n"
              "cp -- 'spool/8' 'c:/tmp/b.faq' &&\n"
              "zip -m 'c:/files/a.zip' 'c:/tmp/b.faq' || status=1\n"
              "exit $status\n",
              dir.read("out.bat"));

    // /script=bat, or a later line that sets it back, is the DOS batch file of no switch at all.
    const std::string dos = "copy spool\\7 c:\\tmp\\a.faq\r\nzip -m c:\\files\\a.zip c:\\tmp\\a.faq\r\n"
                            "copy spool\\8 c:\\tmp\\b.faq\r\nzip -m c:\\files\\a.zip c:\\tmp\\b.faq\r\n";
    for (const char *line : {"", "/script=bat\n", "/script=sh\n/script='BAT'\n"}) {
        dir.write("cfg", base + line);
        r = run_artsift(dir.path(), {"cfg", "/nolast"});
        EXPECT_EQ(0, r.status) << line;
        EXPECT_EQ(dos, dir.read("out.bat")) << line;
    }

    // Nothing new: the script is removed, as the batch file is.
    dir.write("cfg", base + "/script=sh\n");
    r = run_artsift(dir.path(), {"cfg"});
    EXPECT_EQ(1, r.status);
    EXPECT_FALSE(dir.exists("out.bat"));
}

TEST(ShellScriptTest, AFailedStepDoesNotStopTheOtherRowsButTheStatusSaysSo)
{
    scratch_dir dir;
    for (int n : {7, 8, 9})
        dir.write("spool/" + std::to_string(n), "Archive-name: a" + std::to_string(n) + "\n");
    dir.write("pack", PACK);
    dir.mkdir("t");
    dir.mkdir("arch");
    dir.write("cfg", "/dir='spool/' /last='last' /batch='out.sh' /temp='t/' /packer='sh pack' /script=sh\n"
                     "/file='arch/7.zip' /archive='a7' /name=7.faq\n"
                     "/file='gone/8.zip' /archive='a8' /name=8.faq\n"
                     "/file='arch/9.zip' /archive='a9' /name=9.faq\n");
    ASSERT_EQ(0, run_artsift(dir.path(), {"cfg"}).status);
    dir.remove("spool/7");  // expired before the script ran: its copy fails, so no packer runs
    EXPECT_EQ(1, run_sh(dir.path(), "sh out.sh"));
    EXPECT_FALSE(dir.exists("arch/7.zip"));
    EXPECT_FALSE(dir.exists("t/7.faq"));
    EXPECT_TRUE(dir.exists("t/8.faq")) << "the packer of row 8 failed and left its copy";
    EXPECT_EQ("Archive-name: a9\n", dir.read("arch/9.zip"));
    EXPECT_FALSE(dir.exists("t/9.faq"));
}

TEST(ShellScriptTest, AControlCharacterInAValueOfTheLinesIsRefused)
{
    scratch_dir dir;
    dir.write("spool/7", "Archive-name: a\n");
    dir.write("last", "3\r\n");
    dir.write("cfg", "/dir='spool/' /last='last' /batch='out.sh' /temp='t/' /script=sh\n/archive='a' /name=a.faq\n");
    const char *keys[] = {"name", "file", "temp", "packer", "dir"};
    for (int c = 1; c < 0x20; ++c) {
        if (c == '\t')
            continue;
        const char *key = keys[c % 5];
        std::string value = std::string("x") + static_cast<char>(c) + "y/";
        run_result r = run_artsift(dir.path(), {"cfg", std::string("/") + key + "='" + value + "'"});
        EXPECT_EQ(1, r.status) << c;
        EXPECT_EQ(std::string(BANNER) + "artsift: command line: value of /" + key + " holds a control character\n",
                  r.err)
            << c;
        EXPECT_EQ("", r.out) << c;
        EXPECT_EQ("3\r\n", dir.read("last")) << c;
        EXPECT_FALSE(dir.exists("out.sh")) << c;
    }
    // A tab is no control character here: it stays inside its quotes.
    run_result r = run_artsift(dir.path(), {"cfg", "/name='a\tb.faq'"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(0, run_sh(dir.path(), "sh -n out.sh"));
}

// A packer that, as most do, takes a word with a leading - for an option: it fails then.
const char STRICT_PACK[] =
    "#!/bin/sh\nfor a in \"$1\" \"$2\"; do case \"$a\" in -*) exit 9;; esac; done\ncat \"$2\" >> \"$1\" && rm \"$2\"\n";

TEST(ShellScriptTest, ACopyWithALeadingMinusReachesThePackerAsAPath)
{
    scratch_dir dir;
    dir.write("spool/7", ARTICLE);
    dir.write("pack", STRICT_PACK);
    dir.write("cfg", "/dir='spool/' /last='last' /batch='out.sh' /temp= /packer='sh pack' /script=sh\n"
                     "/file='a.zip' /archive='a' /name=-r.faq\n");
    run_result r = run_artsift(dir.path(), {"cfg"});
    ASSERT_EQ(0, r.status) << r.err;
    std::string script = dir.read("out.sh");
    EXPECT_NE(std::string::npos, script.find("cp -- 'spool/7' './-r.faq' &&\nsh pack 'a.zip' './-r.faq' || status=1\n"))
        << script;
    ASSERT_EQ(0, run_sh(dir.path(), "sh out.sh")) << script;
    EXPECT_EQ(ARTICLE, dir.read("a.zip"));
    EXPECT_FALSE(dir.exists("-r.faq"));
}

TEST(ShellScriptTest, TheArticlesAreCopiedFromTheSpoolTheScanRead)
{
    // The scan finds the spool in another case and with either separator; the script's cp does
    // neither, so it is given the directory as the scan found it.
    const char *cases[][2] = {
        {"SPOOL/", "'spool/7'"},
        {"spool\\", "'spool/7'"},
        {"./Spool/", "'./spool/7'"},
        {"Sub\\SPOOL/", "'sub/spool/7'"},
        {"spool/", "'spool/7'"},
    };
    for (const auto &c : cases) {
        scratch_dir dir;
        dir.write("sub/spool/7", ARTICLE);
        dir.write("spool/7", ARTICLE);
        dir.write("pack", PACK);
        dir.mkdir("t");
        dir.write("cfg", std::string("/dir='") + c[0] + "' /last='last' /batch='out.sh' /temp='t/' /packer='sh pack'"
                         " /script=sh\n/file='a.zip' /archive='a' /name=a.faq\n");
        run_result r = run_artsift(dir.path(), {"cfg"});
        ASSERT_EQ(0, r.status) << c[0] << ": " << r.err;
        EXPECT_EQ("7\r\n", dir.read("last")) << c[0];
        std::string script = dir.read("out.sh");
        EXPECT_NE(std::string::npos, script.find(std::string("cp -- ") + c[1] + " 't/a.faq' &&\n"))
            << c[0] << ":\n" << script;
        ASSERT_EQ(0, run_sh(dir.path(), "sh out.sh")) << c[0] << ":\n" << script;
        EXPECT_EQ(ARTICLE, dir.read("a.zip")) << c[0];
    }
}

}  // namespace
