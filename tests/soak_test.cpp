// A soak of the whole promise, run apart from the other tests (tests/soak.sh sets ARTSIFT_SOAK;
// without it the test is skipped): postings arrive every few milliseconds into a spool of 60,000
// articles while artsift runs twenty times, some runs killed at a random moment and some started
// two at once. After each run that ends with status 0 its batch file is carried out, as the
// caller's script would. At the end every wanted posting must have been reported by such a run,
// and every wanted archive must have received its newest posting.
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

extern char **environ;

namespace {

const unsigned SPOOL = 60000;    // articles there before the soak
const unsigned ARCHIVES = 150;   // posting n names the archive w<n % ARCHIVES>
const unsigned WANTED = 100;     // rows want w0 to w99
const int RUNS = 20;

std::string archive_of(unsigned n) { return "w" + std::to_string(n % ARCHIVES); }

// One run of the program in the background, its report and messages going to files.
struct child {
    pid_t pid;
    std::string out, err;
};

child start(const scratch_dir &dir, int id)
{
    child c{-1, dir.at("run" + std::to_string(id) + ".out"), dir.at("run" + std::to_string(id) + ".err")};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string cfg = dir.at("cfg");
    char *argv[] = {const_cast<char *>(ARTSIFT_BINARY), const_cast<char *>(cfg.c_str()), nullptr};
    if (posix_spawn(&c.pid, ARTSIFT_BINARY, &actions, nullptr, argv, environ) != 0)
        c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return c;
}

int wait_for(const child &c)
{
    int status = 0;
    waitpid(c.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SoakTest, NoWantedPostingIsLostUnderArrivalsKillsAndOverlaps)
{
    if (getenv("ARTSIFT_SOAK") == nullptr)
        GTEST_SKIP() << "run by tests/soak.sh";
    scratch_dir dir;
    dir.mkdir("spool");
    dir.mkdir("incoming");
    for (unsigned n = 1; n <= SPOOL; ++n)
        dir.write("spool/" + std::to_string(n), "Archive-name: " + archive_of(n) + "\n");
    std::string cfg = "/dir='" + dir.path() + "/spool/' /last='" + dir.path() + "/last' /batch='" + dir.path() +
                      "/out.bat' /temp='t/'\n";
    for (unsigned k = 0; k < WANTED; ++k)
        cfg += "/archive='w" + std::to_string(k) + "' /name=w" + std::to_string(k) + ".faq\n";
    ASSERT_LE(dir.path().size() + 7, 53u) << "the scratch directory is too deep for a spool path";
    dir.write("cfg", cfg);
    dir.write("last", std::to_string(SPOOL) + "\r\n");

    // The poster: one article every 2 ms, each written whole elsewhere and moved into the spool.
    std::atomic<bool> posting{true};
    std::atomic<unsigned> posted{SPOOL};
    std::thread poster([&] {
        for (unsigned n = SPOOL + 1; posting; ++n) {
            dir.write("incoming/x", "Archive-name: " + archive_of(n) + "\n\nposting " + std::to_string(n) + "\n");
            rename(dir.at("incoming/x").c_str(), dir.at("spool/" + std::to_string(n)).c_str());
            posted = n;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    std::mt19937 random(20261224);
    std::set<unsigned> reported;           // by runs that ended with status 0
    std::map<std::string, unsigned> delivered;  // per copy name, the newest article copied
    int kills = 0, overlaps = 0, busy = 0, completed = 0, id = 0;
    auto carry_out = [&](const child &c) {
        std::istringstream report(slurp(c.out));
        for (std::string line; std::getline(report, line);)
            reported.insert(static_cast<unsigned>(std::stoul(line.substr(line.rfind('\\') + 1))));
        std::istringstream batch(dir.read("out.bat"));
        for (std::string line; std::getline(batch, line);) {
            if (line.compare(0, 5, "copy ") != 0)
                continue;
            size_t blank = line.find(' ', 5);
            std::string source = line.substr(5, blank - 5);
            unsigned n = static_cast<unsigned>(std::stoul(source.substr(source.rfind('\\') + 1)));
            std::string name = line.substr(line.rfind('\\') + 1);
            name.erase(name.find_last_not_of('\r') + 1);
            EXPECT_EQ("w" + std::to_string(n % ARCHIVES) + ".faq", name) << line;
            delivered[name] = std::max(delivered[name], n);
        }
    };
    for (int i = 0; i < RUNS; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 150));
        int kind = static_cast<int>(random() % 4);  // 0 and 1: plain, 2: killed, 3: two at once
        std::vector<child> children{start(dir, id++)};
        if (kind == 3) {
            children.push_back(start(dir, id++));
            ++overlaps;
        }
        if (kind == 2) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 80000));
            kill(children[0].pid, SIGKILL);
        }
        for (const child &c : children) {
            int status = wait_for(c);
            if (status == 128 + SIGKILL)
                ++kills;
            else if (slurp(c.err).find("another run is using") != std::string::npos)
                ++busy;
            else
                EXPECT_TRUE(status == 0 || status == 1) << status << ": " << slurp(c.err);
            if (status == 0) {
                ++completed;
                carry_out(c);
            }
        }
    }
    posting = false;
    poster.join();
    child last_run = start(dir, id++);
    int status = wait_for(last_run);
    ASSERT_TRUE(status == 0 || status == 1) << slurp(last_run.err);
    if (status == 0)
        carry_out(last_run);
    ASSERT_EQ(std::to_string(posted) + "\r\n", dir.read("last")) << "the last run saw every posting";

    unsigned wanted = 0, lost = 0;
    for (unsigned n = SPOOL + 1; n <= posted; ++n) {
        if (n % ARCHIVES >= WANTED)
            continue;
        ++wanted;
        std::string name = archive_of(n) + ".faq";
        if (reported.count(n) == 0 || delivered[name] < n) {
            ++lost;
            ADD_FAILURE() << "posting " << n << " (" << name << ") lost";
        }
    }
    std::cout << "soak: " << posted - SPOOL << " postings, " << wanted << " wanted, " << RUNS + 1 << " runs ("
              << completed << " with work, " << kills << " killed, " << overlaps << " overlaps, " << busy
              << " turned away by the lock), lost " << lost << "\n";
    EXPECT_EQ(0u, lost);
    EXPECT_GT(kills, 0);
    EXPECT_GT(overlaps, 0);
}

}  // namespace
