// The read-ahead helpers on a real directory: once the scan is slow they start, ask about every
// entry that may be a regular file, keep no further ahead of the scan than they may, and when
// stopped, waiting or not, they leave no descriptor open. They start only where descriptors are
// plenty, and give theirs to a scan that lacks one, so that a whole run under a low limit on open
// files, slowed as a cold disk slows it, does what a fast one does.
#include "platform/read_ahead.h"
#include "support/scratch.h"
#include "support/shim.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

std::mutex asked_lock;
std::set<std::string> asked;

int wanted(const char *name)
{
    std::lock_guard<std::mutex> hold(asked_lock);
    asked.insert(name);
    return name[0] != 'x';
}

size_t asked_count()
{
    std::lock_guard<std::mutex> hold(asked_lock);
    return asked.size();
}

long long now_us()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

// The lowest free descriptor.
int lowest_free()
{
    int fd = open("/dev/null", O_RDONLY);
    close(fd);
    return fd;
}

// The limit on open files under which exactly `n` descriptors are free in this process.
rlim_t limit_leaving_free(int n)
{
    int fd = 0;
    for (int found = 0; found < n; ++fd)
        found += fcntl(fd, F_GETFD) < 0;
    return static_cast<rlim_t>(fd);
}

// Takes the first READ_AHEAD_PROBE files at a pace that shows a scan waiting for the disk, so
// that the helpers start.
void take_slowly()
{
    for (int i = 0; i < READ_AHEAD_PROBE; ++i) {
        long long since = now_us();
        while (now_us() - since <= 2 * READ_AHEAD_SLOW_US)
            ;
        read_ahead_taken();
    }
}

// Waits until the helpers have asked about `names` names; gives up after 20 s, for a failure.
void wait_for_names(size_t names)
{
    long long give_up = now_us() + 20 * 1000000LL;
    while (asked_count() < names && now_us() < give_up)
        sched_yield();
}

TEST(ReadAheadPosixTest, HelpersStartForASlowScanAndLeaveNothingOpen)
{
    scratch_dir dir;
    const int files = 300;
    for (int i = 1; i <= files; ++i)
        dir.write("spool/" + std::to_string(i), "Archive-name: a\n");
    dir.write("spool/x1", "");
    dir.mkdir("spool/sub");
    dir.fifo("spool/fifo");
    int free_before = lowest_free();
    asked.clear();

    ASSERT_EQ(0, read_ahead_start((dir.path() + "/spool/").c_str(), wanted));
    take_slowly();
    for (int i = READ_AHEAD_PROBE; i < files; ++i)
        read_ahead_taken();
    // With every file taken no helper waits, so each lists the whole directory.
    const size_t names = files + 1;
    wait_for_names(names);
    read_ahead_stop();

    EXPECT_EQ(names, asked.size()) << "every file's name, and no directory's or FIFO's";
    EXPECT_EQ(0u, asked.count("sub"));
    EXPECT_EQ(0u, asked.count("fifo"));
    EXPECT_EQ(free_before, lowest_free()) << "a descriptor was left open";
    // Stopping again, and a new start, are harmless.
    read_ahead_stop();
    ASSERT_EQ(0, read_ahead_start((dir.path() + "/spool/").c_str(), wanted));
    read_ahead_stop();
    EXPECT_EQ(free_before, lowest_free());
}

TEST(ReadAheadPosixTest, HelpersWaitAtTheirDistanceAndAreStoppedWhileWaiting)
{
    scratch_dir dir;
    const int files = 600;
    for (int i = 1; i <= files; ++i)
        dir.write("spool/" + std::to_string(i), "");
    int free_before = lowest_free();
    asked.clear();

    ASSERT_EQ(0, read_ahead_start((dir.path() + "/spool/").c_str(), wanted));
    take_slowly();
    // The scan takes nothing more: each helper stops at its first file past the distance, so that
    // between them they have asked about at most one file more each.
    const size_t reach = READ_AHEAD_PROBE + READ_AHEAD_FILES;
    wait_for_names(reach);
    EXPECT_GE(asked_count(), reach);
    EXPECT_LE(asked_count(), reach + READ_AHEAD_THREADS);
    read_ahead_stop();
    EXPECT_LE(asked.size(), reach + READ_AHEAD_THREADS) << "a helper went on past its distance";
    EXPECT_EQ(free_before, lowest_free()) << "a descriptor was left open";
}

// Sets the limit on open files of this process, the hard one kept, for as long as the object lives.
class scoped_open_files {
public:
    explicit scoped_open_files(rlim_t files)
    {
        getrlimit(RLIMIT_NOFILE, &before);
        struct rlimit lower = {files, before.rlim_max};
        EXPECT_EQ(0, setrlimit(RLIMIT_NOFILE, &lower));
    }
    ~scoped_open_files() { setrlimit(RLIMIT_NOFILE, &before); }
    scoped_open_files(const scoped_open_files &) = delete;
    scoped_open_files &operator=(const scoped_open_files &) = delete;

private:
    struct rlimit before;
};

TEST(ReadAheadPosixTest, HelpersStartOnlyWhereTheirDescriptorsAndTheSpareOnesAreFree)
{
    scratch_dir dir;
    for (int i = 1; i <= 2 * READ_AHEAD_PROBE; ++i)
        dir.write("spool/" + std::to_string(i), "");
    const int needed = 2 * READ_AHEAD_THREADS + READ_AHEAD_SPARE;
    for (int spare : {needed - 1, needed}) {
        scoped_open_files limit(limit_leaving_free(spare));
        ASSERT_EQ(0, read_ahead_start((dir.path() + "/spool/").c_str(), wanted));
        take_slowly();
        // Only running helpers have descriptors to give.
        errno = EMFILE;
        EXPECT_EQ(spare >= needed, read_ahead_let_go() == 1) << spare << " descriptors free";
        read_ahead_stop();
    }
}

TEST(ReadAheadPosixTest, AScanWithoutADescriptorGetsTheHelpersOnesBack)
{
    scratch_dir dir;
    for (int i = 1; i <= 600; ++i)
        dir.write("spool/" + std::to_string(i), "");
    int free_before = lowest_free();
    asked.clear();
    ASSERT_EQ(0, read_ahead_start((dir.path() + "/spool/").c_str(), wanted));
    take_slowly();
    std::vector<int> held;
    {
        // Every descriptor left is taken, as a scan short of them finds it.
        scoped_open_files limit(limit_leaving_free(2 * READ_AHEAD_THREADS + READ_AHEAD_SPARE));
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            held.push_back(fd);
        ASSERT_EQ(EMFILE, errno);
        errno = EACCES;
        EXPECT_EQ(0, read_ahead_let_go()) << "a failure of another kind took the helpers";
        errno = EMFILE;
        EXPECT_EQ(1, read_ahead_let_go());
        int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << "the helpers kept their descriptors";
        if (fd >= 0)
            held.push_back(fd);
        errno = EMFILE;
        EXPECT_EQ(0, read_ahead_let_go()) << "no helper runs any more";
    }
    for (int fd : held)
        close(fd);
    // Nor do they start again in the same listing.
    size_t asked_then = asked_count();
    take_slowly();
    read_ahead_stop();
    EXPECT_EQ(asked_then, asked.size());
    EXPECT_EQ(free_before, lowest_free()) << "a descriptor was left open";
}

TEST(ReadAheadPosixTest, ARunUnderALowLimitOnOpenFilesDoesTheSameWhenTheDiskIsSlow)
{
    if (runs_under_wrapper())
        GTEST_SKIP() << "a wrapper such as memcheck needs descriptors of its own";
    scratch_dir dir;
    dir.write("cfg", std::string(LOCAL_SETTINGS) + "/archive='a' /name=a.faq\n");
    const int articles = 300;
    for (int i = 1; i <= articles; ++i)
        dir.write("spool/" + std::to_string(i), "Archive-name: a\n");
    // What this process was given beyond the standard three is not handed on, so that the child
    // counts its descriptors from 3.
    for (int fd = 3; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) >= 0)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
    // From the fewest open files a run needs to more than the helpers need, where they start.
    for (long files : {7L, 8L, 9L, 10L, 11L, 12L, 16L, 24L, 64L}) {
        run_result runs[2];
        std::string batches[2], lasts[2];
        // Fast, then with every open of an article taking 100 microseconds, so that the helpers
        // would start past the first 64.
        for (int slow = 0; slow < 2; ++slow) {
            dir.write("last", "0\r\n");
            std::vector<std::string> env;
            if (slow)
                env.push_back("SHIM_SLOW_US=100");
            set_child_limits({300, -1, nullptr, files});
            runs[slow] = run_artsift(dir.path(), {"cfg"}, with_shim(env));
            set_child_limits({0, -1});
            batches[slow] = dir.read("out.bat");
            lasts[slow] = dir.read("last");
        }
        const std::string what = "at most " + std::to_string(files) + " open files";
        EXPECT_EQ(0, runs[0].status) << what;
        EXPECT_EQ(std::string(BANNER), runs[0].err) << what;
        EXPECT_EQ(std::to_string(articles) + "\r\n", lasts[0]) << what;
        EXPECT_EQ(runs[0].status, runs[1].status) << what;
        EXPECT_EQ(runs[0].out, runs[1].out) << what << ": the same report in the same order";
        EXPECT_EQ(runs[0].err, runs[1].err) << what;
        EXPECT_EQ(batches[0], batches[1]) << what;
        EXPECT_EQ(lasts[0], lasts[1]) << what;
    }
}

}  // namespace
