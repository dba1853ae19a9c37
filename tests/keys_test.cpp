// End to end: the configuration's keys as a user meets them: the help text that lists them, and
// a row string never given, as each kind of batch file writes it.
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The whole text is compared as one string, so a changed switch, default, range or column of
// blanks in the help fails here until the expected text is changed with it. The help goes to
// standard output and only the banner to standard error, with status 0, and the directory is left
// empty because /help is answered without a configuration.
TEST(KeysTest, TheHelpTextListsEverySwitchInItsOwnLayout)
{
    scratch_dir dir;
    run_result r = run_artsift(dir.path(), {"--help"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(BANNER, r.err);
    EXPECT_EQ("usage: artsift config_file [config_params...]\n"
              "Picks wanted FAQ postings out of a news spool and writes a batch file that archives them.\n"
              "The configuration file holds lines of switches; the parameters are one more line, read last:\n"
              "  /dir=PATH/      spool directory, ending with its separator\n"
              "  /last=PATH      file with the highest article number seen\n"
              "  /batch=PATH     batch file written          /script=bat|sh  DOS batch file or shell script\n"
              "  /temp=PREFIX    prefix of the copies        /packer=COMMAND archiver at the head of a line\n"
              "  /file=PATH      archive of the rows         /archive=NAME   wanted Archive-name (a row)\n"
              "  /name=NAME      name of the row's copy      /numbers=16|32  bits of an article number\n"
              "  /nolast         look at every article       /norun=N        or-ed into the exit status\n"
              "  /commit=run|batch  the run saves the number, or the batch file once every row succeeded\n"
              "  /dryrun /check  report, or check the configuration; no file written\n"
              "  /server=HOST[:PORT]  read /group over NNTP into /dir (port 119, or 563 with /tls=implicit)\n"
              "  /group=NAME     newsgroup on the server     /auth=PATH      file of user name and password\n"
              "  /tls=starttls|implicit  STARTTLS after the greeting, or TLS from the first byte\n"
              "  /plainauth=no|yes  yes: /auth sends the password even without /tls, in the clear\n"
              "  /cafile=PATH    CA certificates (PEM)       /timeout=N      seconds to wait, 1 to 3600\n"
              "  /maxarticle=KB  largest article fetched from the server, 1 to 65535 kilobytes (1024)\n"
              "Exit status 0: run the batch file; 1: nothing to do, or an error. See artsift(1).\n",
              r.out);
}

// A first row given before any /file has no archive file: both kinds of batch file hand the
// packer the word (null) for it.
TEST(KeysTest, ARowWithoutAFileHandsThePackerNull)
{
    // Each case pairs a value of /script with the whole batch file it must give for the same two
    // rows. In the shell script, `cp && pkzip || status=1` records a failure of either command,
    // and the next row still runs.
    const struct {
        const char *script;
        // The first batch_row call names no archive, as its row has none; the second passes f.zip.
        std::string batch;
    } cases[] = {
        {"bat", batch_row(7, "a.faq") + batch_row(8, "b.faq", "f.zip")},
        {"sh", "#!/bin/sh\n"
               "# Written by artsift. A failed copy or packer run does not stop the rows after it;\n"
               "# the script then ends with status 1.\n"
               "status=0\n"
               "cp -- 'spool/7' 't/a.faq' &&\n"
               "pkzip -mex '(null)' 't/a.faq' || status=1\n"
               "cp -- 'spool/8' 't/b.faq' &&\n"
               "pkzip -mex 'f.zip' 't/b.faq' || status=1\n"
               "exit $status\n"},
    };
    for (const auto &c : cases) {
        // A new directory for each case keeps the out.bat of the first from being read as the
        // result of the second.
        scratch_dir dir;
        dir.write("spool/7", "Archive-name: a\n");
        dir.write("spool/8", "Archive-name: b\n");
        // The order of the lines matters: /file comes after the row for a and before the row for
        // b, so only b gets f.zip. With /file above both rows, nothing would be left to show
        // (null).
        dir.write("cfg", std::string(LOCAL_SETTINGS) + "/script=" + c.script +
                             "\n/archive='a' /name=a.faq\n/file='f.zip' /archive='b' /name=b.faq\n");
        // No file of the last number is written here, and /nolast has articles 7 and 8 both looked
        // at whatever their numbers.
        run_result r = run_artsift(dir.path(), {"cfg", "/nolast"});
        EXPECT_EQ(0, r.status) << c.script << ": " << r.err;
        // The file is out.bat for the shell script too, as /script changes what is written and not
        // the name.
        EXPECT_EQ(c.batch, dir.read("out.bat")) << c.script;
    }
}

}  // namespace
