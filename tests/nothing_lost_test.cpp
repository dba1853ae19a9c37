// End to end: no wanted posting is skipped for good. Articles that arrive while the spool is
// listed, articles that cannot be read for a passing reason, a report that cannot be delivered,
// a second run at the same time, links in place of the files written and a kill before a file is
// put in place: each run either delivers an article or leaves the saved number below it, so
// that the runs that follow deliver it. In a directory that may not be written, a file of its
// own is rewritten in place rather than not at all. A scan slowed as a cold disk slows it, which
// starts the read-ahead helpers, does exactly what a fast one does. The races and faults are
// brought about by the spool's test double, preloaded into the program, at a set point.
#include "support/scratch.h"
#include "support/shim.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every article holds the wanted archive a, so the report lists every article looked at.
const std::string CONFIG = std::string(LOCAL_SETTINGS) + "/archive='a' /name=a.faq\n";
const char ARTICLE[] = "Archive-name: a\n";

class NothingLostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.write("cfg", CONFIG);
        dir.mkdir("spool");
        set_child_limits({300, -1});
    }
    void TearDown() override { set_child_limits({0, -1}); }

    void spool(const std::vector<unsigned> &numbers, const std::string &where = "spool/")
    {
        for (unsigned n : numbers)
            dir.write(where + std::to_string(n), ARTICLE);
    }

    run_result run(const std::vector<std::string> &env = {}) { return run_artsift(dir.path(), {"cfg"}, env); }

    // The article numbers of a report, in order.
    static std::vector<unsigned> reported(const std::string &report)
    {
        std::vector<unsigned> numbers;
        std::istringstream in(report);
        for (std::string line; std::getline(in, line);)
            numbers.push_back(static_cast<unsigned>(std::stoul(line.substr(line.find('\\') + 1))));
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

    static std::vector<unsigned> range(unsigned from, unsigned to)
    {
        std::vector<unsigned> numbers;
        for (unsigned n = from; n <= to; ++n)
            numbers.push_back(n);
        return numbers;
    }

    std::string shim_log() { return dir.read("shim.log"); }

    // The lines of the test double's log that open the spool directory.
    std::string spool_listings()
    {
        std::istringstream in(shim_log());
        std::string lines;
        for (std::string line; std::getline(in, line);)
            if (line.find("spool") != std::string::npos)
                lines += line + "\n";
        return lines;
    }

    scratch_dir dir;
};

struct arrival_case {
    const char *what;
    std::vector<unsigned> there;     // articles in the spool when the run starts
    std::vector<unsigned> arriving;  // articles that arrive while it lists the spool
    const char *after;               // entries the listing has given when they arrive
    const char *hidden;              // arrivals the listing never gives
    std::vector<unsigned> taken;     // what the run reports
    const char *last;                // the number it saves
    std::vector<unsigned> next;      // what the run after it reports
};

TEST_F(NothingLostTest, ArticlesThatArriveWhileTheSpoolIsListedAreTaken)
{
    const arrival_case cases[] = {
        {"arrivals the listing misses, below one it gives, are looked up", range(1, 20), {21, 22, 23}, "5",
         "21,22", range(11, 23), "23\r\n", {}},
        {"so many numbers missed that the spool is listed again", range(1, 5), {150, 290, 300}, "2", "150,290",
         {1, 2, 3, 4, 5, 150, 290, 300}, "300\r\n", {}},
        {"an arrival above the highest number seen is left to the next run", range(1, 10), {11, 12}, "3", "12",
         range(6, 11), "11\r\n", {12}},
        {"arrivals at the very end of the listing", range(1, 8), {9, 10}, "8", "9", range(6, 10), "10\r\n", {}},
    };
    for (const arrival_case &c : cases) {
        dir.remove("spool");
        dir.remove("arriving");
        dir.mkdir("arriving");
        dir.write("last", c.there.size() > 10 ? "10\r\n" : c.there.size() > 5 ? "5\r\n" : "0\r\n");
        spool(c.there);
        spool(c.arriving, "arriving/");
        run_result r = run(with_shim({"SHIM_ARRIVE_FROM=" + dir.at("arriving"), std::string("SHIM_ARRIVE_AFTER=") + c.after,
                                      std::string("SHIM_ARRIVE_HIDDEN=") + c.hidden}));
        EXPECT_EQ(0, r.status) << c.what;
        EXPECT_EQ(BANNER, r.err) << c.what;
        EXPECT_EQ(c.taken, reported(r.out)) << c.what;
        EXPECT_EQ(c.last, dir.read("last")) << c.what;
        EXPECT_EQ((std::vector<std::string>{}), dir.list("arriving")) << c.what << ": every arrival arrived";

        run_result after = run();
        EXPECT_EQ(c.next, reported(after.out)) << c.what << ", the run after";
    }

    // An arrival found by name is reported with the spool's path, even when the listing reported
    // nothing (00007 is not its number written plainly, and 7 is no wanted posting).
    dir.remove("spool");
    dir.write("spool/00007", ARTICLE);
    dir.write("spool/7", "From: x\n");
    dir.write("arriving/6", ARTICLE);
    dir.write("last", "0\r\n");
    run_result r = run(with_shim({"SHIM_ARRIVE_FROM=" + dir.at("arriving"), "SHIM_ARRIVE_HIDDEN=6"}));
    EXPECT_EQ("spool\\6 (a)\n", r.out);
    EXPECT_EQ("7\r\n", dir.read("last"));
}

struct fault_case {
    const char *what;
    const char *faults;          // SHIM_FAIL of the test double
    const char *message;         // standard error after the banner
    std::vector<unsigned> taken; // what the faulty run reports
    const char *last;            // the number it saves
};

TEST_F(NothingLostTest, AnArticleThatCannotBeReadHoldsTheNumberBelowIt)
{
    const fault_case cases[] = {
        {"no permission to open", "6:open:EACCES", "artsift: cannot read article \"spool/6\"\n", {4, 5, 7}, "5\r\n"},
        {"no descriptor left", "6:open:EMFILE", "artsift: cannot read article \"spool/6\"\n", {4, 5, 7}, "5\r\n"},
        {"an I/O error on reading", "6:read:EIO", "artsift: cannot read article \"spool/6\"\n", {4, 5, 7}, "5\r\n"},
        {"two of them: below the lowest", "7:read:EIO,5:open:EACCES",
         "artsift: cannot read article \"spool/5\"\nartsift: cannot read article \"spool/7\"\n", {4, 6}, "4\r\n"},
        {"never below the last search number", "4:open:EACCES", "artsift: cannot read article \"spool/4\"\n",
         {5, 6, 7}, "3\r\n"},
    };
    spool({2, 3, 4, 5, 6, 7});
    for (const fault_case &c : cases) {
        for (const char *which : {"first run", "the same run again"}) {
            dir.write("last", "3\r\n");
            run_result r = run(with_shim({std::string("SHIM_FAIL=") + c.faults}));
            EXPECT_EQ(0, r.status) << c.what << ", " << which;
            EXPECT_EQ(sorted_lines(std::string(BANNER) + c.message), sorted_lines(r.err)) << c.what << ", " << which;
            EXPECT_EQ(c.taken, reported(r.out)) << c.what << ", " << which;
            EXPECT_EQ(batch_row(c.taken.back(), "a.faq"), dir.read("out.bat")) << c.what << ", " << which;
            EXPECT_EQ(c.last, dir.read("last")) << c.what << ", " << which;
        }
        // Mended, the next run looks at everything above the saved number again.
        run_result mended = run();
        EXPECT_EQ(BANNER, mended.err) << c.what;
        unsigned from = static_cast<unsigned>(std::stoul(c.last)) + 1;
        EXPECT_EQ(range(from, 7), reported(mended.out)) << c.what;
        EXPECT_EQ("7\r\n", dir.read("last")) << c.what;
    }
}

TEST_F(NothingLostTest, AnArticleThatIsGoneOrNoFileIsPassedOverSilently)
{
    spool({5, 6, 7});
    dir.write("last", "3\r\n");
    // Expired or cancelled since the listing: the name is not looked for again in another case,
    // so that a spool of vanished articles costs one open each and no directory read.
    run_result gone = run(with_shim({"SHIM_VANISH=1", "SHIM_LOG=" + dir.at("shim.log")}));
    EXPECT_EQ(1, gone.status);
    EXPECT_EQ(BANNER, gone.err);
    EXPECT_EQ("", gone.out);
    EXPECT_EQ("7\r\n", dir.read("last"));
    EXPECT_EQ("opendir spool/\n", spool_listings());

    // Swapped for a FIFO whose writer never writes: not waited for.
    spool({8, 9, 10});
    run_result fifo = run(with_shim({"SHIM_FIFO=9"}));
    EXPECT_EQ(0, fifo.status);
    EXPECT_EQ(BANNER, fifo.err);
    EXPECT_EQ((std::vector<unsigned>{8, 10}), reported(fifo.out));
    EXPECT_EQ("10\r\n", dir.read("last"));
}

TEST_F(NothingLostTest, AReportThatCannotBeDeliveredDeliversNothing)
{
    spool({5, 6, 7});
    for (const char *to : {"/dev/full", CLOSED_PIPE}) {
        dir.write("last", "3\r\n");
        dir.write("out.bat", "the batch file of an earlier run\r\n");
        set_child_limits({300, -1, to});
        run_result r = run();
        set_child_limits({300, -1});
        EXPECT_EQ(1, r.status) << to;
        EXPECT_EQ(std::string(BANNER) + "artsift: cannot write the match report\n", r.err) << to;
        EXPECT_EQ("<missing>", dir.read("out.bat")) << to;
        EXPECT_EQ("3\r\n", dir.read("last")) << to;
    }
    run_result mended = run();
    EXPECT_EQ(range(5, 7), reported(mended.out));
    EXPECT_EQ(batch_row(7, "a.faq"), dir.read("out.bat"));
    EXPECT_EQ("7\r\n", dir.read("last"));
}

TEST_F(NothingLostTest, OneRunAtATime)
{
    spool({5, 6, 7});
    dir.write("last", "3\r\n");
    // The lock is held from before the number is read until after it is saved: a second run
    // trying it during the scan finds it taken.
    run_result first = run(with_shim({"SHIM_LOCK_PROBE=" + dir.at("last.lock"), "SHIM_LOG=" + dir.at("shim.log")}));
    EXPECT_EQ(0, first.status);
    EXPECT_EQ("opendir spool/\n", spool_listings());
    EXPECT_NE(std::string::npos, shim_log().find("lock busy\n"));
    EXPECT_EQ("7\r\n", dir.read("last"));

    // A run that finds the lock taken writes nothing and does not wait.
    spool({8});
    dir.write("out.bat", "the batch file being run\r\n");
    int held = open(dir.at("last.lock").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, flock(held, LOCK_EX));
    for (const char *params : {"", "/nolast"}) {
        run_result second = run_artsift(dir.path(), params[0] != '\0' ? std::vector<std::string>{"cfg", params}
                                                                      : std::vector<std::string>{"cfg"});
        EXPECT_EQ(1, second.status) << params;
        EXPECT_EQ(std::string(BANNER) + "artsift: another run is using \"last\"\n", second.err) << params;
        EXPECT_EQ("", second.out) << params;
        EXPECT_EQ("the batch file being run\r\n", dir.read("out.bat")) << params;
        EXPECT_EQ("7\r\n", dir.read("last")) << params;
    }
    close(held);
    run_result after = run();
    EXPECT_EQ((std::vector<unsigned>{8}), reported(after.out));
    EXPECT_EQ("8\r\n", dir.read("last"));
}

TEST_F(NothingLostTest, LinksInPlaceOfTheFilesAreReplacedNotWrittenThrough)
{
    spool({5});
    dir.write("victim", "not the program's\n");
    dir.write("last", "3\r\n");
    dir.symlink("victim", "out.bat");
    // A link planted under the name of the new file is removed first.
    dir.symlink("victim", "out.bat.new");
    run_result work = run();
    EXPECT_EQ(0, work.status);
    EXPECT_EQ("not the program's\n", dir.read("victim"));
    EXPECT_EQ(batch_row(5, "a.faq"), dir.read("out.bat"));
    struct stat st;
    ASSERT_EQ(0, lstat(dir.at("out.bat").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));

    // A run with nothing to do removes only the name of a linked batch file.
    dir.remove("out.bat");
    dir.symlink("victim", "out.bat");
    dir.remove("last");
    ASSERT_EQ(0, link(dir.at("victim").c_str(), dir.at("last").c_str()));
    dir.write("cfg", CONFIG + "/nolast\n");
    run_result none = run();
    EXPECT_EQ(0, none.status);
    dir.write("cfg", CONFIG);
    dir.remove("spool/5");
    dir.remove("out.bat");
    dir.symlink("victim", "out.bat");
    run_result nothing = run();
    EXPECT_EQ(1, nothing.status);
    EXPECT_FALSE(dir.exists("out.bat"));
    EXPECT_EQ("not the program's\n", dir.read("victim")) << "the hard link to it was replaced, not rewritten";
    EXPECT_EQ("5\r\n", dir.read("last"));
    EXPECT_EQ((std::vector<std::string>{"cfg", "last", "last.lock", "spool", "victim"}), dir.list());
}

TEST_F(NothingLostTest, InADirectoryThatMayNotBeWrittenAFileOfItsOwnIsRewrittenInPlace)
{
    spool({5, 6});
    dir.write("last", "3\r\n");
    dir.write("out.bat", "the old batch file\r\n");
    run_result r = run(with_shim({"SHIM_DENY_NEW=1"}));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(BANNER, r.err);
    EXPECT_EQ(batch_row(6, "a.faq"), dir.read("out.bat"));
    EXPECT_EQ("6\r\n", dir.read("last"));
    EXPECT_FALSE(dir.exists("out.bat.new") || dir.exists("last.new"));

    // A file with a second name is not written through it: the number stays, and the run says so.
    ASSERT_EQ(0, link(dir.at("last").c_str(), dir.at("other").c_str()));
    spool({7});
    run_result linked = run(with_shim({"SHIM_DENY_NEW=1"}));
    EXPECT_EQ(0, linked.status);
    EXPECT_EQ(std::string(BANNER) + "artsift: could not open file \"last\" for writing last search number\n",
              linked.err);
    EXPECT_EQ(batch_row(7, "a.faq"), dir.read("out.bat"));
    EXPECT_EQ("6\r\n", dir.read("last"));
    EXPECT_EQ("6\r\n", dir.read("other"));
}

struct slow_case {
    const char *what;
    bool arrivals;                // 301 to 303 arrive after 120 entries, 301 and 302 unlisted
    const char *faults;           // SHIM_FAIL, or null
    std::vector<unsigned> taken;  // what both runs report
    const char *last;
};

TEST_F(NothingLostTest, AScanThatWaitsForTheDiskDoesTheSameWithTheReadAhead)
{
    std::vector<unsigned> all = range(1, 303), faulty = range(1, 300);
    faulty.erase(std::find(faulty.begin(), faulty.end(), 180));
    faulty.erase(std::find(faulty.begin(), faulty.end(), 150));
    const slow_case cases[] = {
        {"a plain scan", false, nullptr, range(1, 300), "300\r\n"},
        {"arrivals that the listing misses", true, nullptr, all, "303\r\n"},
        {"passing faults", false, "150:open:EACCES,180:read:EIO", faulty, "149\r\n"},
    };
    spool(range(1, 300));
    dir.mkdir("arriving");
    for (const slow_case &c : cases) {
        run_result runs[2];
        std::string batches[2], lasts[2];
        // Fast, then with every open of an article taking 100 microseconds: past the first 64
        // articles the scan is seen waiting, and the helpers start.
        for (int slow = 0; slow < 2; ++slow) {
            // The spool directory stays the same, so that both runs list it in the same order.
            for (unsigned n : {301u, 302u, 303u})
                ::rename(dir.at("spool/" + std::to_string(n)).c_str(), dir.at("arriving/" + std::to_string(n)).c_str());
            spool({301, 302, 303}, "arriving/");
            dir.write("last", "0\r\n");
            dir.remove("shim.log");
            std::vector<std::string> env = {"SHIM_LOG=" + dir.at("shim.log")};
            if (c.arrivals)
                env.insert(env.end(), {"SHIM_ARRIVE_FROM=" + dir.at("arriving"), "SHIM_ARRIVE_AFTER=120",
                                       "SHIM_ARRIVE_HIDDEN=301,302"});
            if (c.faults != nullptr)
                env.push_back(std::string("SHIM_FAIL=") + c.faults);
            if (slow)
                env.push_back("SHIM_SLOW_US=100");
            runs[slow] = run(with_shim(env));
            batches[slow] = dir.read("out.bat");
            lasts[slow] = dir.read("last");
            // A loaded machine, or memcheck, may make the fast run slow enough for them too.
            if (slow) {
                EXPECT_NE(std::string::npos, shim_log().find("helpers opened articles")) << c.what;
            }
        }
        EXPECT_EQ(c.taken, reported(runs[0].out)) << c.what;
        EXPECT_EQ(c.last, lasts[0]) << c.what;
        EXPECT_EQ(runs[0].status, runs[1].status) << c.what;
        EXPECT_EQ(runs[0].out, runs[1].out) << c.what << ": the same report in the same order";
        EXPECT_EQ(runs[0].err, runs[1].err) << c.what;
        EXPECT_EQ(batches[0], batches[1]) << c.what;
        EXPECT_EQ(lasts[0], lasts[1]) << c.what;
    }
}

TEST_F(NothingLostTest, AKillBeforeAFileIsInPlaceLeavesTheOldOneWhole)
{
    if (runs_under_wrapper())
        GTEST_SKIP() << "a killed run has not given back the C library's blocks that memcheck counts";
    spool({5, 6});
    struct {
        const char *what;
        const char *rename;     // which rename the run is killed at: the batch file's, then the number's
        const char *batch;      // out.bat afterwards
        const char *last;
    } cases[] = {
        {"killed before the batch file is in place", "1", "the old batch file\r\n", "3\r\n"},
        {"killed before the number is in place", "2", nullptr, "3\r\n"},
    };
    for (const auto &c : cases) {
        dir.write("last", "3\r\n");
        dir.write("out.bat", "the old batch file\r\n");
        run_result killed = run(with_shim({std::string("SHIM_KILL_AT_RENAME=") + c.rename}));
        EXPECT_EQ(128 + SIGKILL, killed.status) << c.what;
        EXPECT_EQ(c.batch != nullptr ? c.batch : batch_row(6, "a.faq"), dir.read("out.bat")) << c.what;
        EXPECT_EQ(c.last, dir.read("last")) << c.what;
        // The next run looks at the same articles again and puts its files in place.
        run_result again = run();
        EXPECT_EQ((std::vector<unsigned>{5, 6}), reported(again.out)) << c.what;
        EXPECT_EQ(batch_row(6, "a.faq"), dir.read("out.bat")) << c.what;
        EXPECT_EQ("6\r\n", dir.read("last")) << c.what;
        EXPECT_FALSE(dir.exists("out.bat.new") || dir.exists("last.new")) << c.what;
    }
}

}  // namespace
