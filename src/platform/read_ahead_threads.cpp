// The read-ahead's pacing on the hosts that have threads: when the helpers start, which wanted
// file each takes, how far ahead of the scan it may be, when a waiting one is woken, and how
// they are stopped. Each host (read_ahead_posix.cpp, read_ahead_win32.cpp) gives the threads,
// the waits, the clock, the listing and the prefetch itself.
#include "platform/read_ahead_host.h"

#include <atomic>

namespace {

// A helper as far ahead as it may be waits until the scan has taken `wake_at` files (0 while it
// does not wait), which is half the distance on, so that it is woken once for every
// READ_AHEAD_FILES / 2 files rather than for each one.
std::atomic<unsigned long> wake_at[READ_AHEAD_THREADS];
unsigned long listed[READ_AHEAD_THREADS];  // wanted files each helper has listed

int running = 0;  // helpers started
int armed = 0;    // read_ahead_start was called and read_ahead_stop not yet
long long probe_start;  // when the scan had taken the last multiple of READ_AHEAD_PROBE
read_ahead_wanted wanted_name = nullptr;
std::atomic<unsigned long> taken{0};
std::atomic<int> stopping{0};

void start_helpers()
{
    if (!host_read_ahead_room())
        return;
    for (int i = 0; i < READ_AHEAD_THREADS; ++i) {
        wake_at[i].store(0);
        listed[i] = 0;
        if (host_read_ahead_spawn(i) < 0)
            break;
        ++running;
    }
}

}  // namespace

read_ahead_step read_ahead_next(int helper, const char *name)
{
    if (!wanted_name(name))
        return READ_AHEAD_PASS;
    // The open of a cold file waits for its entry to be read, so that one thread alone keeps the
    // disk busy only half the time; each helper takes every READ_AHEAD_THREADS-th wanted file.
    unsigned long place = ++listed[helper];  // among the wanted files, from 1
    if ((place - 1) % READ_AHEAD_THREADS != static_cast<unsigned long>(helper) ||
        place <= taken.load(std::memory_order_relaxed))
        return READ_AHEAD_PASS;
    if (place > taken.load() + READ_AHEAD_FILES) {
        unsigned long want = place - READ_AHEAD_FILES / 2;
        wake_at[helper].store(want);
        while (taken.load() < want && !stopping.load())
            host_read_ahead_wait(helper);
        wake_at[helper].store(0);
    }
    return stopping.load() ? READ_AHEAD_END : READ_AHEAD_FETCH;
}

int read_ahead_stopping()
{
    return stopping.load(std::memory_order_relaxed);
}

int read_ahead_start(const char *dir, read_ahead_wanted wanted)
{
    if (armed || host_read_ahead_dir(dir) < 0)
        return -1;
    wanted_name = wanted;
    taken.store(0);
    stopping.store(0);
    probe_start = host_read_ahead_clock();
    armed = 1;
    return 0;
}

void read_ahead_taken()
{
    if (!armed)
        return;
    unsigned long now = taken.fetch_add(1) + 1;
    if (running == 0) {
        if (now % READ_AHEAD_PROBE != 0)
            return;
        long long t = host_read_ahead_clock();
        if (t - probe_start > static_cast<long long>(READ_AHEAD_PROBE) * READ_AHEAD_SLOW_US)
            start_helpers();
        probe_start = t;
        return;
    }
    for (int i = 0; i < running; ++i) {
        unsigned long want = wake_at[i].load();
        // The exchange lets one wake through for each wait.
        if (want != 0 && now >= want && wake_at[i].exchange(0) != 0)
            host_read_ahead_wake(i);
    }
}

int read_ahead_let_go()
{
    if (running == 0 || !host_read_ahead_lacked_descriptor())
        return 0;
    read_ahead_stop();
    return 1;
}

void read_ahead_stop()
{
    armed = 0;
    if (running == 0)
        return;
    stopping.store(1);
    for (int i = 0; i < running; ++i)
        host_read_ahead_wake(i);
    for (int i = 0; i < running; ++i)
        host_read_ahead_join(i);
    running = 0;
}
