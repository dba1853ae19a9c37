// Soaks of the whole promise, run apart from the other tests (tests/soak.sh sets ARTSIFT_SOAK;
// without it they are skipped). Postings arrive into a spool of 60,000 articles while artsift runs
// again and again, each run that ends with status 0 followed by its shell script, which copies
// the postings and adds them to zip archives, as the caller's cron line would. Every wanted
// posting names an archive of its own, so that an archive that does not end up holding exactly
// its posting shows a loss, whatever came after it.
//
// With /commit=batch runs and scripts are killed at random moments, packers fail at random (by
// exit status, and on a full disk when tests/soak.sh can give the archives a small tmpfs), and
// runs overlap each other and the script. With the default /commit=run runs are stopped where that
// mode makes its promise, before the last file is renamed into place (the spool double's kill
// points), and the time from that rename to the exit, when a kill would lose the batch file, is
// measured and printed. Either way nothing may be lost. The outcome does not depend on the
// machine's pace: only how many runs have work, and so how many scripts meet which fault (they
// take the faults in turn), does; those counts are printed, not asserted.
#include "support/scratch.h"
#include "support/shim.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

extern char **environ;

namespace {

const unsigned SPOOL = 60000;    // articles there before the soak
const unsigned POSTINGS = 1000;  // postings that arrive during the soak
const unsigned WANTED = 100;     // every tenth posting is wanted, each of an archive of its own
const int ROUNDS = 24;

bool wanted(unsigned n) { return (n - SPOOL) % 10 == 0; }
std::string archive_of(unsigned n) { return "w" + std::to_string((n - SPOOL) / 10 - 1); }
std::string posting(unsigned n)
{
    return "Archive-name: " + (wanted(n) ? archive_of(n) : std::string("unwanted")) + "\n\nposting " +
           std::to_string(n) + "\n";
}

// Returns what the shell command `command` writes on its standard output.
std::string output_of(const std::string &command)
{
    FILE *p = popen(command.c_str(), "r");
    std::string got;
    char buf[512];
    for (size_t k; p != nullptr && (k = fread(buf, 1, sizeof buf, p)) > 0;)
        got.append(buf, k);
    if (p != nullptr)
        pclose(p);
    return got;
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A child process in the background, its standard output and error going to files.
struct child {
    pid_t pid = -1;
    std::string out, err;
};

// Starts `argv` with the environment and `extra`, in a process group of its own, so that a kill
// reaches whatever it started (a script's zip).
child start(const std::vector<std::string> &argv, const std::string &out, const std::string &err,
            const std::vector<std::string> &extra = {})
{
    child c;
    c.out = out;
    c.err = err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    std::vector<char *> args, env;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (char **e = environ; *e != nullptr; ++e)
        env.push_back(*e);
    for (const std::string &e : extra)
        env.push_back(const_cast<char *>(e.c_str()));
    env.push_back(nullptr);
    if (posix_spawn(&c.pid, argv[0].c_str(), &actions, &attr, args.data(), env.data()) != 0)
        c.pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return c;
}

// Waits for `c`; returns its exit status, or 128 + the signal that ended it.
int wait_for(const child &c)
{
    int status = 0;
    if (c.pid < 0 || waitpid(c.pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What one soak did, for its summary line.
struct tally {
    int runs = 0, with_work = 0, run_kills = 0, kills_landed = 0, overlaps = 0, busy = 0;
    int scripts = 0, script_kills = 0, script_failures = 0, packer_failures = 0, full_disks = 0;
    std::vector<long> windows;  // microseconds from the last rename to the exit
};

class Soak {
public:
    Soak(const char *commit, const char *binary) : binary(binary), random(20261224)
    {
        // Each soak has archives of its own, on the small file system when there is one.
        const char *full = getenv("ARTSIFT_SOAK_FULL");
        archives = full != nullptr ? std::string(full) + "/" + commit : dir.at("arch");
        disk_can_fill = full != nullptr;
        dir.mkdir("spool");
        dir.mkdir("incoming");
        dir.mkdir("t");
        ::mkdir(archives.c_str(), 0755);
        for (unsigned n = 1; n <= SPOOL; ++n)
            dir.write("spool/" + std::to_string(n), "Archive-name: old/" + std::to_string(n % 150) + "\n");
        dir.write("pack", "#!/bin/sh\n"
                          "grep -qxF -- \"$1\" '" + dir.at("failing") + "' 2>/dev/null && exit 1\n"
                          "exec zip -q -j -m \"$1\" \"$2\"\n");
        chmod(dir.at("pack").c_str(), 0755);
        std::string cfg = "/dir='" + dir.at("spool/") + "' /last='" + dir.at("last") + "' /batch='" +
                          dir.at("out.sh") + "' /temp='" + dir.at("t/") + "'\n/script=sh /numbers=32 /commit=" +
                          commit + " /packer='" + dir.at("pack") + "'\n";
        for (unsigned k = 0; k < WANTED; ++k)
            cfg += "/file='" + archives + "/w" + std::to_string(k) + ".zip' /archive='w" + std::to_string(k) +
                   "' /name=w" + std::to_string(k) + ".faq\n";
        dir.write("cfg", cfg);
        dir.write("last", std::to_string(SPOOL) + "\r\n");
    }

    bool paths_fit() const { return archives.size() + 10 <= 65 && dir.path().size() + 8 <= 53; }

    // Posts POSTINGS articles at a random pace, each written whole elsewhere and moved in.
    void start_posting()
    {
        poster = std::thread([this] {
            std::mt19937 pace(7);
            for (unsigned n = SPOOL + 1; n <= SPOOL + POSTINGS; ++n) {
                dir.write("incoming/x", posting(n));
                rename(dir.at("incoming/x").c_str(), dir.at("spool/" + std::to_string(n)).c_str());
                posted = n;
                std::this_thread::sleep_for(std::chrono::microseconds(pace() % 6000));
            }
        });
    }
    void end_posting() { poster.join(); }

    child run(const std::vector<std::string> &env = {})
    {
        std::string id = std::to_string(ids++);
        ++t.runs;
        return start({binary, dir.at("cfg")}, dir.at("run" + id + ".out"), dir.at("run" + id + ".err"), env);
    }

    // Waits for a run; returns 1 when it left a batch file to carry out.
    int finish(const child &c)
    {
        int status = wait_for(c);
        std::string err = slurp(c.err);
        if (status == 128 + SIGKILL)
            ++t.kills_landed;
        else if (err.find("another run is using") != std::string::npos)
            ++t.busy;
        else
            EXPECT_TRUE(status == 0 || status == 1) << status << ": " << err;
        if (status == 0)
            ++t.with_work;
        return status == 0;
    }

    child script()
    {
        ++t.scripts;
        return start({"/bin/sh", dir.at("out.sh")}, dir.at("script.out"), dir.at("script.err"));
    }

    // Fills the archives' file system, so that the packer finds the disk full.
    void fill_disk()
    {
        int fd = open((archives + "/ballast").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        static const char block[4096] = {};
        while (fd >= 0 && write(fd, block, sizeof block) > 0)
            continue;
        if (fd >= 0)
            close(fd);
    }
    void empty_disk() { unlink((archives + "/ballast").c_str()); }

    // What the last script and its packers said (zip writes its errors to standard output).
    std::string dump_status() const { return slurp(dir.at("script.out")) + slurp(dir.at("script.err")); }

    // What the archive of the posting `n` holds, and what lies beside it, for a loss's message.
    std::string show_archive(unsigned n) const
    {
        return output_of("cd '" + archives + "' && ls -la && unzip -l " + archive_of(n) + ".zip 2>&1");
    }

    // The archive of the wanted posting `n` holds exactly it.
    bool delivered(unsigned n) const
    {
        std::string name = archive_of(n);
        return output_of("unzip -p '" + archives + "/" + name + ".zip' " + name + ".faq 2>/dev/null") == posting(n);
    }

    scratch_dir dir;
    std::string archives;
    bool disk_can_fill;
    std::string binary;
    std::mt19937 random;
    std::atomic<unsigned> posted{SPOOL};
    tally t;

private:
    std::thread poster;
    int ids = 0;
};

// Runs artsift and its script without faults until a run finds nothing new; then every wanted
// posting must be in its archive. Returns the number lost.
unsigned settle_and_count(Soak &s)
{
    for (int i = 0; i < 6; ++i) {
        if (!s.finish(s.run()))
            break;
        EXPECT_EQ(0, wait_for(s.script())) << s.dump_status();
    }
    EXPECT_EQ(std::to_string(static_cast<unsigned>(s.posted)) + "\r\n", s.dir.read("last"))
        << "the last run saw every posting";
    unsigned lost = 0;
    for (unsigned n = SPOOL + 1; n <= s.posted; ++n) {
        if (wanted(n) && !s.delivered(n)) {
            ++lost;
            ADD_FAILURE() << "posting " << n << " (" << archive_of(n) << ") lost\n" << s.show_archive(n);
        }
    }
    return lost;
}

const char *binary_to_soak()
{
    const char *b = getenv("ARTSIFT_SOAK_BINARY");
    return b != nullptr ? b : ARTSIFT_BINARY;
}

TEST(SoakTest, CommitByTheBatchFileLosesNothingUnderKillsFailuresAndOverlaps)
{
    if (getenv("ARTSIFT_SOAK") == nullptr)
        GTEST_SKIP() << "run by tests/soak.sh";
    Soak s("batch", binary_to_soak());
    ASSERT_TRUE(s.paths_fit()) << "the scratch directory is too deep for the paths of the soak";
    s.start_posting();
    bool pending = false;  // a batch file of a run that ended with status 0 waits to be carried out
    for (int i = 0; i < ROUNDS; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(s.random() % 100));
        int kind = static_cast<int>(s.random() % 4);  // 0: plain, 1: killed, 2: two at once, 3: beside the script
        std::vector<child> runs{s.run()};
        child beside;
        if (kind == 2) {
            runs.push_back(s.run());
            ++s.t.overlaps;
        }
        if (kind == 3 && pending) {
            beside = s.script();
            ++s.t.overlaps;
        }
        if (kind == 1) {
            ++s.t.run_kills;
            std::this_thread::sleep_for(std::chrono::microseconds(s.random() % 60000));
            kill(-runs[0].pid, SIGKILL);
        }
        for (const child &c : runs)
            pending = s.finish(c) || pending;
        if (beside.pid > 0)
            wait_for(beside);
        if (!pending)
            continue;

        // The script, with the faults in turn: none, killed at a random moment, packers that
        // fail, a full disk, none.
        int fault = s.t.scripts % 5;
        s.dir.write("failing", "");
        if (fault == 2 || (fault == 3 && !s.disk_can_fill)) {
            std::string failing;
            for (unsigned k = 0; k < WANTED; ++k)
                if (s.random() % 2 == 0)
                    failing += s.archives + "/w" + std::to_string(k) + ".zip\n";
            s.dir.write("failing", failing);
            ++s.t.packer_failures;
        } else if (fault == 3) {
            s.fill_disk();
            ++s.t.full_disks;
        }
        child sh = s.script();
        if (fault == 1) {
            std::this_thread::sleep_for(std::chrono::microseconds(s.random() % 20000));
            kill(-sh.pid, SIGKILL);
            ++s.t.script_kills;
        }
        int status = wait_for(sh);
        s.empty_disk();
        if (status != 0)
            ++s.t.script_failures;
        pending = false;
    }
    s.end_posting();
    s.dir.write("failing", "");
    unsigned lost = settle_and_count(s);
    std::cout << "soak, /commit=batch: " << s.posted - SPOOL << " postings, " << WANTED << " wanted, " << s.t.runs
              << " runs (" << s.t.with_work << " with work, " << s.t.run_kills << " kills sent, " << s.t.kills_landed
              << " landed, " << s.t.overlaps << " overlaps, " << s.t.busy << " turned away by the lock), "
              << s.t.scripts << " scripts (" << s.t.script_kills << " killed, " << s.t.packer_failures
              << " with failing packers, " << s.t.full_disks << " on a full disk"
              << (s.disk_can_fill ? "" : " (no tmpfs: packers failed instead)") << ", " << s.t.script_failures
              << " ended non-zero), lost " << lost << "\n";
    EXPECT_EQ(0u, lost);
    EXPECT_EQ(POSTINGS, s.posted - SPOOL);
    EXPECT_GT(s.t.run_kills, 0);
}

TEST(SoakTest, CommitByTheRunLosesNothingWhenKillsLandBeforeTheSave)
{
    if (getenv("ARTSIFT_SOAK") == nullptr)
        GTEST_SKIP() << "run by tests/soak.sh";
    Soak s("run", binary_to_soak());
    ASSERT_TRUE(s.paths_fit()) << "the scratch directory is too deep for the paths of the soak";
    const std::string window_log = s.dir.at("windows");
    s.start_posting();
    for (int i = 0; i < ROUNDS; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(s.random() % 100));
        int kind = static_cast<int>(s.random() % 4);  // 0, 1: plain, 2: killed at a rename, 3: two at once
        std::vector<std::string> env = with_shim({"SHIM_WINDOW_LOG=" + window_log});
        if (kind == 2) {
            // Before the batch file's rename, or the last file's: either way before the save.
            env.push_back("SHIM_KILL_AT_RENAME=" + std::to_string(1 + s.random() % 2));
            ++s.t.run_kills;
        }
        std::vector<child> runs{s.run(env)};
        if (kind == 3) {
            runs.push_back(s.run(env));
            ++s.t.overlaps;
        }
        bool work = false;
        for (const child &c : runs)
            work = s.finish(c) || work;
        if (work) {
            EXPECT_EQ(0, wait_for(s.script())) << s.dump_status();
        }
    }
    s.end_posting();
    unsigned lost = settle_and_count(s);
    std::istringstream windows(s.dir.read("windows"));
    for (long us; windows >> us;)
        s.t.windows.push_back(us);
    std::sort(s.t.windows.begin(), s.t.windows.end());
    long median = s.t.windows.empty() ? 0 : s.t.windows[s.t.windows.size() / 2];
    long most = s.t.windows.empty() ? 0 : s.t.windows.back();
    std::cout << "soak, /commit=run: " << s.posted - SPOOL << " postings, " << WANTED << " wanted, " << s.t.runs
              << " runs (" << s.t.with_work << " with work, " << s.t.kills_landed << " killed before the save, "
              << s.t.overlaps << " overlaps, " << s.t.busy << " turned away by the lock), lost " << lost
              << "; from the save to the exit, where a kill would lose the batch file: median " << median
              << " us, longest " << most << " us over " << s.t.windows.size() << " runs\n";
    EXPECT_EQ(0u, lost);
    EXPECT_GT(s.t.run_kills, 0);
}

}  // namespace
