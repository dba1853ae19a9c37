// The read-ahead helpers on a real directory: once the scan is slow they start, ask about every
// entry that may be a regular file, keep no further ahead of the scan than they may, and when
// stopped, waiting or not, they leave no descriptor open.
#include "platform/read_ahead.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>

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

}  // namespace
