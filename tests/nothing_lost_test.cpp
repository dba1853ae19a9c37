// End to end: no wanted posting is skipped for good. Articles that arrive while the spool is
// listed, articles that cannot be read for a passing reason, a report that cannot be delivered,
// a second run at the same time, links in place of the files written and a kill before a file is
// put in place: each run either delivers an article or leaves the saved number below it, so
// that the runs that follow deliver it. In a directory that may not be written, a file of its
// own is rewritten in place rather than not at all. A scan slowed as a cold disk slows it, which
// starts the read-ahead helpers, does exactly what a fast one does. The races and faults are
// brought about by the spool's test double, preloaded into the program, at a set point.
#include "support/outcome.h"
#include "support/scratch.h"
#include "support/shim.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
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
        set_child_limits({CHILD_SECONDS, -1});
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
    const char *last_before = nullptr;  // the last file before the run, when not the default
    const char *extra = "";             // a further configuration line
};

// The numbers from..to without those of `left_out`.
std::vector<unsigned> range_without(unsigned from, unsigned to, const std::set<unsigned> &left_out)
{
    std::vector<unsigned> numbers;
    for (unsigned n = from; n <= to; ++n)
        if (left_out.count(n) == 0)
            numbers.push_back(n);
    return numbers;
}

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
        {"a spool of 5000 is taken whole", range(1, 5000), {}, "0", "", range(1, 5000), "5000\r\n", {}, "0"},
        // 900 comes to the listing after 5000: its number is 4096 below the missed 4996's.
        {"an arrival a window's width below another", range_without(1, 5000, {900, 4996}), {900, 4996}, "5000",
         "4996", range(11, 5000), "5000\r\n", {}},
        {"arrivals far below the highest number seen are looked up", range_without(1, 5000, {40, 600, 601}),
         {40, 600}, "100", "40,600", range_without(11, 5000, {601}), "5000\r\n", {}},
        {"a server that numbers out of order by thousands", {1, 2, 3, 4, 5, 10000}, {20, 30, 5000, 9990}, "2",
         "20,30,5000,9990", {20, 30, 5000, 9990, 10000}, "10000\r\n", {}},
        {"the spool listed again reads 32-bit names", range(70001, 70005), {70150, 70290, 70300}, "2",
         "70150,70290", {70001, 70002, 70003, 70004, 70005, 70150, 70290, 70300}, "70300\r\n", {}, "70000",
         "/numbers=32"},
    };
    for (const arrival_case &c : cases) {
        dir.remove("spool");
        dir.remove("arriving");
        dir.mkdir("arriving");
        dir.write("last", c.last_before != nullptr ? std::string(c.last_before) + "\r\n"
                          : c.there.size() > 10      ? "10\r\n"
                          : c.there.size() > 5       ? "5\r\n"
                                                     : "0\r\n");
        dir.write("cfg", CONFIG + c.extra + "\n");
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
    dir.write("cfg", CONFIG);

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

TEST_F(NothingLostTest, ABurstOfArrivalsLargerThanAnyWindowIsTakenWhole)
{
    // 5,000 articles arrive after the listing has given two entries; two of them, far below the
    // highest number, it never gives. Whether the others are listed or found afterwards, each
    // is reported.
    dir.mkdir("arriving");
    spool({1, 2, 3, 4, 5, 5200});
    spool(range(101, 5100), "arriving/");
    dir.write("last", "0\r\n");
    run_result r = run(with_shim({"SHIM_ARRIVE_FROM=" + dir.at("arriving"), "SHIM_ARRIVE_AFTER=2",
                                  "SHIM_ARRIVE_HIDDEN=150,290"}));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(BANNER, r.err);
    std::vector<unsigned> all = range(1, 5), got = reported(r.out);
    for (unsigned n = 101; n <= 5100; ++n)
        all.push_back(n);
    all.push_back(5200);
    got.erase(std::unique(got.begin(), got.end()), got.end());
    EXPECT_EQ(all, got);
    EXPECT_EQ("5200\r\n", dir.read("last"));
}

TEST_F(NothingLostTest, AListingThatFailsKeepsTheNumberAndSaysSo)
{
    const std::string message = "artsift: cannot search spool directory \"spool/\": ";
    const struct {
        const char *what;
        std::vector<std::string> faults;  // settings of the test double
        const char *why;
    } cases[] = {
        {"the reads of the directory fail part-way", {"SHIM_LIST_FAIL_AFTER=100"}, "Input/output error\n"},
        {"the reads fail before the first entry", {"SHIM_LIST_FAIL_AFTER=0"}, "Input/output error\n"},
        // 150 and 290 are missed among so many numbers that the spool is listed again.
        {"the spool cannot be opened for the second listing",
         {"SHIM_OPENDIR_FAIL=2", "SHIM_ARRIVE_FROM=" + dir.at("arriving"), "SHIM_ARRIVE_AFTER=2",
          "SHIM_ARRIVE_HIDDEN=150,290"},
         "Permission denied; run artsift as a user who may read it, such as news\n"},
    };
    for (const auto &c : cases) {
        dir.remove("spool");
        dir.remove("arriving");
        dir.mkdir("arriving");
        spool(range(1, 120));
        spool({150, 290, 600}, "arriving/");
        dir.write("last", "0\r\n");
        run_result r = run(with_shim(c.faults));
        EXPECT_EQ(std::string(BANNER) + message + c.why, r.err) << c.what;
        EXPECT_EQ("0\r\n", dir.read("last")) << c.what;
        // What was read is handed on, and the next run takes it again with the rest.
        std::vector<unsigned> got = reported(r.out);
        EXPECT_EQ(got.empty() ? "<missing>" : batch_row(got.back(), "a.faq"), dir.read("out.bat")) << c.what;
        dir.remove("arriving");
        dir.mkdir("arriving");
        for (unsigned n : {150u, 290u, 600u})
            if (!dir.exists("spool/" + std::to_string(n)))
                spool({n});
        run_result mended = run();
        std::vector<unsigned> all = range(1, 120);
        all.insert(all.end(), {150, 290, 600});
        EXPECT_EQ(all, reported(mended.out)) << c.what;
        EXPECT_EQ("600\r\n", dir.read("last")) << c.what;
    }
}

// Makes a socket of the path `path`.
void make_socket(const std::string &path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(0, bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address));
    close(fd);
}

TEST_F(NothingLostTest, ANameThatIsNoFileIsPassedOverHoweverItIsFound)
{
    // The listing passes over a socket, a link to itself and links to devices; the numbers it
    // did not give are then looked up by name, a few of them one by one and many by a second
    // listing, and either way these are passed over too.
    const std::string device = host_char_device();
    ASSERT_NE("", device) << "no character device on this host";
    for (bool many : {false, true}) {
        const char *what = many ? "by a second listing" : "by name";
        dir.remove("spool");
        spool({1, 2, 3, 8, 9, many ? 900u : 10u});
        make_socket(dir.at("spool/4"));
        dir.symlink("5", "spool/5");
        dir.symlink("/dev/tty", "spool/6");
        dir.symlink(device, "spool/7");
        dir.write("last", "0\r\n");
        for (const char *which : {"first run", "the same run again"}) {
            run_result r = run();
            EXPECT_EQ(0, r.status) << what << ", " << which;
            EXPECT_EQ(BANNER, r.err) << what << ", " << which;
            std::vector<unsigned> taken = {1, 2, 3, 8, 9, many ? 900u : 10u};
            EXPECT_EQ(taken, reported(r.out)) << what;
            EXPECT_EQ(many ? "900\r\n" : "10\r\n", dir.read("last")) << what << ", " << which;
            dir.write("last", "0\r\n");
        }
    }
}

TEST_F(NothingLostTest, ALinkToAnArticleThatCannotBeReachedHoldsTheNumberBelowIt)
{
    // The target lies in a directory that may not be searched: its status and its open fail.
    // A link that points to nothing is passed over, as nothing will ever be read through it.
    dir.write("elsewhere/5", ARTICLE);
    const struct {
        const char *what;
        const char *target;
        const char *faults;
        const char *message;
        std::vector<unsigned> taken;
        const char *last;
    } cases[] = {
        {"a target that cannot be reached", "../elsewhere/5", "5:stat:EACCES,5:open:EACCES",
         "artsift: cannot read article \"spool/5\": Permission denied\n", {4, 6}, "4\r\n"},
        {"a target that can be reached", "../elsewhere/5", "", "", {4, 5, 6}, "6\r\n"},
        {"a link to nothing", "../elsewhere/none", "", "", {4, 6}, "6\r\n"},
    };
    for (const auto &c : cases) {
        for (bool many : {false, true}) {
            std::string what = std::string(c.what) + (many ? ", with a second listing" : "");
            dir.remove("spool");
            // 300 to 302 arrive unseen, so many numbers that the spool is listed again.
            dir.remove("arriving");
            dir.mkdir("arriving");
            spool({4, 6});
            dir.symlink(c.target, "spool/5");
            std::vector<std::string> env = {std::string("SHIM_FAIL=") + c.faults};
            std::vector<unsigned> taken = c.taken;
            if (many) {
                spool({300}, "arriving/");
                env.insert(env.end(), {"SHIM_ARRIVE_FROM=" + dir.at("arriving"), "SHIM_ARRIVE_AFTER=0"});
                taken.push_back(300);
            }
            dir.write("last", "3\r\n");
            run_result r = run(with_shim(env));
            EXPECT_EQ(std::string(BANNER) + c.message, r.err) << what;
            EXPECT_EQ(taken, reported(r.out)) << what;
            EXPECT_EQ(many && c.message[0] == '\0' ? "300\r\n" : c.last, dir.read("last")) << what;
        }
    }
}

TEST_F(NothingLostTest, AnArticleCaughtEmptyHoldsTheNumberWhileItMayBeBeingWritten)
{
    // A server makes the article's file, then writes it. Empty and changed less than ten minutes
    // ago, or dated up to a day ahead of the clock (a server's clock may be ahead), it holds the
    // number below it; empty for longer, it is a stray file and is passed over.
    const time_t now = time(nullptr);
    const struct {
        const char *what;
        time_t changed;
        bool held;
    } cases[] = {
        {"just made", now, true},
        {"nine minutes ago", now - 9 * 60, true},
        {"an hour ahead of the clock", now + 3600, true},
        {"eleven minutes ago", now - 11 * 60, false},
        {"two days ahead of the clock", now + 2 * 86400, false},
    };
    for (const auto &c : cases) {
        dir.remove("spool");
        spool({5, 7});
        dir.write("spool/6", "");
        set_mtime(dir.at("spool/6"), c.changed);
        dir.write("last", "4\r\n");
        run_result r = run();
        EXPECT_EQ(0, r.status) << c.what;
        EXPECT_EQ(std::string(BANNER) + "artsift: empty article \"spool/6\" " + (c.held ? "held back" : "passed over") +
                      "\n",
                  r.err)
            << c.what;
        EXPECT_EQ((std::vector<unsigned>{5, 7}), reported(r.out)) << c.what;
        EXPECT_EQ(c.held ? "5\r\n" : "7\r\n", dir.read("last")) << c.what;
        // Written at last, it is taken by the next run when it was held.
        dir.write("spool/6", ARTICLE);
        run_result next = run();
        std::vector<unsigned> again = c.held ? std::vector<unsigned>{6, 7} : std::vector<unsigned>{};
        EXPECT_EQ(again, reported(next.out)) << c.what;
        EXPECT_EQ("7\r\n", dir.read("last")) << c.what;
    }
}

TEST_F(NothingLostTest, ANameThatIsNotItsNumberRaisesNothing)
{
    // 123456~1 is how DOS shows article 123456789 under its short name (57920 modulo 65536);
    // -1 would count as 65535. Neither is taken, and neither may raise the saved number past
    // articles still to come.
    spool({1237, 1238});
    dir.write("spool/123456~1", ARTICLE);
    dir.write("spool/-1", ARTICLE);
    dir.write("last", "1236\r\n");
    run_result r = run();
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(BANNER, r.err);
    EXPECT_EQ((std::vector<unsigned>{1237, 1238}), reported(r.out));
    EXPECT_EQ("1238\r\n", dir.read("last"));
    spool({1239});
    run_result next = run();
    EXPECT_EQ((std::vector<unsigned>{1239}), reported(next.out));

    // A 16-bit run on a spool whose numbers have passed 65535 says once that it needs 32 bits;
    // the rest of the run is as it would be without the names above 65535.
    spool({70000, 70001});
    dir.write("last", "1236\r\n");
    run_result wide = run();
    EXPECT_EQ(0, wide.status);
    EXPECT_EQ(std::string(BANNER) +
                  "artsift: spool directory \"spool/\" holds article numbers above 65535; use /numbers=32\n",
              wide.err);
    EXPECT_EQ(range(1237, 1239), reported(wide.out));
    EXPECT_EQ(batch_row(1239, "a.faq"), dir.read("out.bat"));
    EXPECT_EQ("1239\r\n", dir.read("last"));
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
        {"no permission to open", "6:open:EACCES", "artsift: cannot read article \"spool/6\": Permission denied\n",
         {4, 5, 7}, "5\r\n"},
        {"no descriptor left", "6:open:EMFILE", "artsift: cannot read article \"spool/6\": Too many open files\n",
         {4, 5, 7}, "5\r\n"},
        {"an I/O error on reading", "6:read:EIO", "artsift: cannot read article \"spool/6\": Input/output error\n",
         {4, 5, 7}, "5\r\n"},
        {"two of them: below the lowest", "7:read:EIO,5:open:EACCES",
         "artsift: cannot read article \"spool/5\": Permission denied\n"
         "artsift: cannot read article \"spool/7\": Input/output error\n",
         {4, 6}, "4\r\n"},
        {"never below the last search number", "4:open:EACCES",
         "artsift: cannot read article \"spool/4\": Permission denied\n",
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
        set_child_limits({CHILD_SECONDS, -1, to});
        run_result r = run();
        set_child_limits({CHILD_SECONDS, -1});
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
        expect_outcome({1, BANNER + std::string("artsift: another run is using \"last\"\n"), "",
                        "the batch file being run\r\n", "7\r\n"},
                       second, dir, params);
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
