// End to end: whole runs of the built program over real spools, comparing the exit status,
// standard error, the report, the batch file and the last-search-number file byte for byte. Each
// case is a scratch directory and the runs made in it one after another.
#include "support/outcome.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string WORKED = std::string(ARTSIFT_FIXTURES) + "/worked";

// One run of a case: the files written before it, the configuration file cfg and the parameters
// after it, what the run gives and leaves, and the entries of the scratch directory afterwards
// (not compared when empty).
struct run_step {
    std::string what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string config;
    std::vector<std::string> params;
    std::vector<std::string> env;
    run_outcome want;
    std::vector<std::string> listing;
};

// A case: what is put into the scratch directory first, where its runs keep their batch and last
// files, and the runs. Reports are compared sorted, as they follow the listing.
struct complete_case {
    const char *name;
    void (*prepare)(const scratch_dir &dir);  // or null
    run_files files;
    std::vector<run_step> steps;
};

const run_files DOS_FILES = {"c:/faqbatch.bat", "c:/waffle/artsift/lastfind", true};

std::string local(const std::string &config)
{
    return std::string(LOCAL_SETTINGS) + config;
}

void copy_worked_example(const scratch_dir &dir)
{
    dir.copy_tree(WORKED + "/c:", "c:");
    dir.mkdir("c:/waffle/artsift");
    dir.write("c:/waffle/artsift/lastfind", read_file(WORKED + "/lastfind"));
}

// The norun value is or-ed into the status of a run with work (0) or without (1), and the
// result kept to eight bits.
std::vector<run_step> norun_steps()
{
    const struct {
        const char *norun;
        bool work;
        int status;
    } rows[] = {
        {"", true, 0}, {"", false, 1}, {"/norun", true, 1}, {"/norun=2", false, 3},
        {"/norun=2", true, 2}, {"/norun=256", true, 0}, {"/norun=257", true, 1}, {"/norun=-1", true, 255},
        {"/norun", false, 1}, {"/norun=255", false, 255}, {"/norun=-1", false, 255}, {"/norun=256", false, 1},
    };
    std::vector<run_step> steps;
    for (const auto &c : rows)
        steps.push_back({std::string(c.norun) + (c.work ? " with work" : " without work"),
                         {{"last", "0\r\n"}, {"spool/10", c.work ? "Archive-name: a\n" : "Archive-name: other\n"}},
                         local("/archive='a'\n" + std::string(c.norun) + "\n"),
                         {},
                         {},
                         {c.status, BANNER, c.work ? "spool\\10 (a)\n" : "", c.work ? batch_row(10, "") : "<missing>",
                          "10\r\n"},
                         {}});
    return steps;
}

// The saved number is read as an unsigned number of 16 bits: a run after `stored` takes article
// 1000 or does not.
std::vector<run_step> last_number_steps()
{
    const struct {
        const char *stored;
        bool read_1000;
        const char *saved;
    } rows[] = {{"999\r\n", true, "1000\r\n"},   {"  +1000\n", false, "1000\r\n"},
                {"70000\r\n", false, "4464\r\n"}, {"-1\r\n", false, "65535\r\n"},
                {"junk\r\n", true, "1000\r\n"},   {"", true, "1000\r\n"},
                {"\x1a" "5000\r\n", true, "1000\r\n"}, {"\r\n\r\n  2000 3\r\n", false, "2000\r\n"}};
    std::vector<run_step> steps;
    for (const auto &c : rows)
        steps.push_back({c.stored,
                         {{"last", c.stored}, {"spool/1000", "Archive-name: a\n"}},
                         local("/archive='a'\n"),
                         {},
                         {},
                         {c.read_1000 ? 0 : 1, BANNER, c.read_1000 ? "spool\\1000 (a)\n" : "",
                          c.read_1000 ? batch_row(1000, "") : "<missing>", c.saved},
                         {}});
    return steps;
}

std::string lines_before_the_header(int count)
{
    std::string lines;
    for (int i = 1; i <= count; ++i)
        lines += "X-Line: " + std::to_string(i) + "\n";
    return lines;
}

const complete_case CASES[] = {
    {"RoadOfOneArticle",
     nullptr,
     DOS_FILES,
     {{"",
       {{"c:/waffle/artsift/lastfind", "1233\r\n"},
        {"c:/news/news/answers/1233", "Archive-name: unix-faq/faq/part1\n"},
        {"c:/news/news/answers/1234", "Subject: Unix FAQ\nArchive-name: unix-faq/faq/part1\n\nbody\n"}},
       "/file='c:/files/unix.zip' /archive='unix-faq/faq/part1' /name=unix1.faq\n",
       {},
       {},
       {0, BANNER, "c:\\news\\news\\answers\\1234 (unix-faq/faq/part1)\n",
        "copy c:\\news\\news\\answers\\1234 c:\\unix1.faq\r\npkzip -mex c:\\files\\unix.zip c:\\unix1.faq\r\n",
        "1234\r\n"},
       {}}}},
    {"WorkedExampleAndTheRunAfterIt",
     copy_worked_example,
     DOS_FILES,
     {{"the worked example",
       {},
       read_file(WORKED + "/artsift.cfg"),
       {},
       {},
       {0, BANNER, read_file(WORKED + "/expected/report.txt"), read_file(WORKED + "/expected/faqbatch.bat"),
        read_file(WORKED + "/expected/lastfind")},
       {}},
      {"the run after it",
       {},
       read_file(WORKED + "/artsift.cfg"),
       {},
       {},
       {1, BANNER, "", "<missing>", "1237\r\n"},
       {}}}},
    {"NolastReadsEveryNumberedArticle",
     nullptr,
     SORTED_REPORT,
     {{"nolast in the parameters",
       {{"last", "1237\r\n"},
        {"spool/5", "Archive-name: a\n"},
        {"spool/900", "Archive-name: b\n"},
        {"spool/readme", "Archive-name: a\n"}},
       local("/archive='a' /name=a\n/archive='b' /name=b\n"),
       {"/nolast"},
       {},
       {0, BANNER, "spool\\5 (a)\nspool\\900 (b)\n",
        "copy spool\\5 t\\a\r\npkzip -mex (null) t\\a\r\ncopy spool\\900 t\\b\r\npkzip -mex (null) t\\b\r\n",
        "900\r\n"},
       {}},
      {"nolast in the file, nothing wanted",
       {{"spool/1300", "Archive-name: none\n"}},
       local("/nolast\n"),
       {},
       {},
       {1, BANNER, "", "<missing>", "1300\r\n"},
       {}}}},
    {"NorunIsOredIntoTheExitStatus", nullptr, SORTED_REPORT, norun_steps()},
    {"TheHeaderCountsOnLine49AndNotOn50",
     nullptr,
     SORTED_REPORT,
     {{"",
       {{"spool/49", lines_before_the_header(48) + "Archive-name: a\n"},
        {"spool/50", lines_before_the_header(49) + "Archive-name: a\n"}},
       local("/nolast /archive='a'\n"),
       {},
       {},
       {0, BANNER, "spool\\49 (a)\n", "copy spool\\49 t\\\r\npkzip -mex (null) t\\\r\n", "50\r\n"},
       {}}}},
    {"EveryRowOfAnArchiveTakesTheNewestPosting",
     nullptr,
     SORTED_REPORT,
     {{"",
       {{"last", "100\r\n"},
        {"spool/101", "Archive-name: Unix-FAQ/part1\n"},
        {"spool/104", "Archive-name: unix-faq/part1\n"},
        {"spool/100", "Archive-name: unix-faq/part1\n"}},
       local("/file='u.zip' /archive='unix-faq/part1' /name=u1\n/file='v.zip' /archive='UNIX-FAQ/PART1' /name=v1\n"),
       {},
       {},
       {0, BANNER,
        "spool\\101 (Unix-FAQ/part1)\nspool\\101 (Unix-FAQ/part1)\n"
        "spool\\104 (unix-faq/part1)\nspool\\104 (unix-faq/part1)\n",
        "copy spool\\104 t\\u1\r\npkzip -mex u.zip t\\u1\r\ncopy spool\\104 t\\v1\r\npkzip -mex v.zip t\\v1\r\n",
        "104\r\n"},
       {}}}},
    {"TheLastNumberIsReadAsAnUnsignedNumber", nullptr, SORTED_REPORT, last_number_steps()},
    {"PathsAreFoundAsADosFileSystemWouldFindThem",
     nullptr,
     {"out.bat", "State/LAST", true},
     {{"forward slashes",
       {{"News/Answers/7", "Archive-name: a\n"}, {"State/LAST", "6\r\n"}},
       "/dir='news/answers/' /last='state/last' /batch='out.bat' /temp='t/' /archive='a'\n",
       {},
       {},
       {0, BANNER, "news\\answers\\7 (a)\n", "copy news\\answers\\7 t\\\r\npkzip -mex (null) t\\\r\n", "7\r\n"},
       {"News", "State", "cfg", "out.bat"}},
      {"backslashes",
       {{"State/LAST", "6\r\n"}},
       "/dir='news\\answers\\' /last='state\\last' /batch='out.bat' /archive='a'\n",
       {},
       {},
       {0, BANNER, "news\\answers\\7 (a)\n", "copy news\\answers\\7 c:\\\r\npkzip -mex (null) c:\\\r\n", "7\r\n"},
       {}}}},
    // Two directories that differ only in case: the one configured is searched and read, and the
    // batch file copies from it; the report shows the path as the scanner lowers it.
    {"TheSpoolIsReadWhereTheBatchFileCopiesFrom",
     nullptr,
     SORTED_REPORT,
     {{"",
       {{"Spool/7", "Archive-name: a\n"},
        {"Spool/8", "Archive-name: a\n"},
        {"spool/7", "Archive-name: b\n"},
        {"spool/9", "Archive-name: b\n"},
        {"last", "0\r\n"}},
       "/dir='Spool/' /last='last' /batch='out.bat' /archive='a'\n/archive='b'\n",
       {},
       {},
       {0, BANNER, "spool\\7 (a)\nspool\\8 (a)\n", "copy Spool\\8 c:\\\r\npkzip -mex (null) c:\\\r\n", "8\r\n"},
       {"Spool", "cfg", "last", "last.lock", "out.bat", "spool"}}}},
    {"WithSwitcharSlashTheScannerWritesBackslashes",
     nullptr,
     SORTED_REPORT,
     {{"",
       {{"spool/sub/7", "Archive-name: a\n"}, {"last", "0\r\n"}},
       "/dir='spool/sub/' /last='last' /batch='out.bat' /archive='a'\n",
       {},
       {"SWITCHAR=/"},
       {0, BANNER, "spool\\sub\\7 (a)\n", "copy spool\\sub\\7 c:\\\r\npkzip -mex (null) c:\\\r\n", "7\r\n"},
       {}}}},
    // Its last component would be taken for a name to search, and the batch file would name other
    // files than the ones read: the run stops before it touches a file.
    {"ASpoolWithoutTrailingSeparatorIsRefused",
     nullptr,
     SORTED_REPORT,
     {{"",
       {{"spool/7", "Archive-name: a\n"}, {"last", "0\r\n"}},
       "/dir='spool' /last='last' /batch='out.bat' /archive='a'\n",
       {},
       {},
       {1, BANNER + std::string("artsift: \"cfg\" line 1: spool directory \"spool\" does not end with / or \\\n"), "",
        "<missing>", "0\r\n"},
       {"cfg", "last", "spool"}}}},
};

// A failing case is named in the report by its name alone.
void PrintTo(const complete_case &c, std::ostream *os)
{
    *os << c.name;
}

class CompleteRunTest : public ::testing::TestWithParam<complete_case> {
protected:
    scratch_dir dir;
};

TEST_P(CompleteRunTest, EachRunGivesAndLeavesWhatItShould)
{
    const complete_case &c = GetParam();
    if (c.prepare != nullptr)
        c.prepare(dir);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const run_step &s = c.steps[i];
        std::string what = "run " + std::to_string(i + 1) + (s.what.empty() ? "" : ": " + s.what);
        for (const auto &f : s.files)
            dir.write(f.first, f.second);
        dir.write("cfg", s.config);
        std::vector<std::string> args{"cfg"};
        args.insert(args.end(), s.params.begin(), s.params.end());
        run_result r = run_artsift(dir.path(), args, s.env);
        run_outcome want = s.want;
        want.out = sorted_lines(want.out);
        expect_outcome(want, r, dir, what, c.files);
        if (!s.listing.empty()) {
            EXPECT_EQ(s.listing, dir.list()) << what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, CompleteRunTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<complete_case> &info) { return info.param.name; });

}  // namespace
