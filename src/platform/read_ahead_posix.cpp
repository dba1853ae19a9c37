// Reading ahead on a POSIX host: helper threads list the directory, each on its own descriptor,
// and for each wanted file at most READ_AHEAD_FILES ahead of the scan, one of them opens it, asks
// for its first block with posix_fadvise(WILLNEED) and closes it again. The kernel reads those
// blocks while the scan waits for its own, so that a cold spool is read at the disk's pace rather
// than one file at a time. The helpers start only once the scan is seen waiting for the disk, and
// a helper that finds the scan past an entry only lists it.
//
// Each helper holds two descriptors at most, its directory and one file. They start only when
// those and READ_AHEAD_SPARE more are free, a helper whose open finds no descriptor left ends,
// and a scan whose own open finds none stops them all and tries again: a low limit on open files
// costs the scan nothing.
#include "platform/read_ahead.h"
#include "platform/host_path.h"

#include <atomic>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// The open of a cold file waits for its inode to be read, so that one thread alone keeps the
// disk busy only half the time; each helper takes every READ_AHEAD_THREADS-th wanted file.
struct helper {
    pthread_t thread;
    int dir_fd;
    int index;
    // A helper as far ahead as it may be waits on `room` until the scan has taken `wake_at`
    // files (0 while it does not wait), which is half the distance on, so that it is woken once
    // for every READ_AHEAD_FILES / 2 files rather than for each one.
    sem_t room;
    std::atomic<unsigned long> wake_at;
};

helper helpers[READ_AHEAD_THREADS];
int running = 0;  // helpers started
int armed = 0;    // read_ahead_start was called and read_ahead_stop not yet
char dir_setting[HOST_PATHSIZE];
struct timespec probe_start;  // when the scan had taken the last multiple of READ_AHEAD_PROBE
read_ahead_wanted wanted_name = nullptr;
std::atomic<unsigned long> taken{0};
std::atomic<int> stopping{0};

// Whether an open failed with `error` for want of a descriptor, the process's or the system's.
int out_of_descriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

void *read_ahead(void *arg)
{
    helper *h = static_cast<helper *>(arg);
    DIR *d = fdopendir(h->dir_fd);
    if (d == nullptr) {
        close(h->dir_fd);
        return nullptr;
    }
    unsigned long listed = 0;
    while (!stopping.load(std::memory_order_relaxed)) {
        struct dirent *e = readdir(d);
        if (e == nullptr)
            break;
        // The scan takes regular files only, and links to them.
        if ((e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) || !wanted_name(e->d_name))
            continue;
        if (listed++ % READ_AHEAD_THREADS != static_cast<unsigned long>(h->index) ||
            listed <= taken.load(std::memory_order_relaxed))
            continue;
        if (listed > taken.load() + READ_AHEAD_FILES) {
            unsigned long want = listed - READ_AHEAD_FILES / 2;
            h->wake_at.store(want);
            while (taken.load() < want && !stopping.load())
                sem_wait(&h->room);
            h->wake_at.store(0);
        }
        if (stopping.load())
            break;
        // What a link or an entry of unknown kind is, its status tells: a device is never opened.
        struct stat st;
        if (e->d_type != DT_REG && (fstatat(dirfd(d), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)))
            continue;
        int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0 && out_of_descriptors(errno))
            break;
        if (fd < 0)
            continue;
        posix_fadvise(fd, 0, READ_AHEAD_BYTES, POSIX_FADV_WILLNEED);
        close(fd);
    }
    closedir(d);
    return nullptr;
}

// Microseconds from `from` to `to`.
long long microseconds(const struct timespec &from, const struct timespec &to)
{
    return (to.tv_sec - from.tv_sec) * 1000000LL + (to.tv_nsec - from.tv_nsec) / 1000;
}

// Opens the host directory that the path setting `dir` names; returns its descriptor or -1.
int open_dir(const char *dir)
{
    char host[HOST_PATHSIZE];
    int fd = -1;
    if (host_path(dir, host, sizeof host) != nullptr)
        fd = open(*host != '\0' ? host : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && host_path_folded(dir, host, sizeof host) != nullptr)
        fd = open(host, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

// Whether at least `wanted` descriptors are free under the limit on open files. It looks at
// the lowest numbers only until it has found them, which an open would take first.
int descriptors_free(int wanted)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    int found = 0;
    for (rlim_t fd = 0; fd < limit.rlim_cur && fd < 0x7FFFFFFF && found < wanted; ++fd)
        if (fcntl(static_cast<int>(fd), F_GETFD) < 0 && errno == EBADF)
            ++found;
    return found >= wanted;
}

// Starts the helpers where descriptors are plenty; each lists the directory on a descriptor of
// its own, as a shared one would share its position.
void start_helpers()
{
    if (!descriptors_free(2 * READ_AHEAD_THREADS + READ_AHEAD_SPARE))
        return;
    for (int i = 0; i < READ_AHEAD_THREADS; ++i) {
        helper &h = helpers[i];
        h.index = i;
        h.wake_at.store(0);
        h.dir_fd = open_dir(dir_setting);
        if (h.dir_fd < 0)
            break;
        if (sem_init(&h.room, 0, 0) != 0) {
            close(h.dir_fd);
            break;
        }
        if (pthread_create(&h.thread, nullptr, read_ahead, &h) != 0) {
            sem_destroy(&h.room);
            close(h.dir_fd);
            break;
        }
        ++running;
    }
}

}  // namespace

int read_ahead_start(const char *dir, read_ahead_wanted wanted)
{
    size_t len = strlen(dir);
    if (armed || len >= sizeof dir_setting)
        return -1;
    memcpy(dir_setting, dir, len + 1);
    wanted_name = wanted;
    taken.store(0);
    stopping.store(0);
    clock_gettime(CLOCK_MONOTONIC, &probe_start);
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
        struct timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        if (microseconds(probe_start, t) > static_cast<long long>(READ_AHEAD_PROBE) * READ_AHEAD_SLOW_US)
            start_helpers();
        probe_start = t;
        return;
    }
    for (int i = 0; i < running; ++i) {
        helper &h = helpers[i];
        unsigned long want = h.wake_at.load();
        // The exchange lets one post through for each wait.
        if (want != 0 && now >= want && h.wake_at.exchange(0) != 0)
            sem_post(&h.room);
    }
}

int read_ahead_let_go()
{
    if (running == 0 || !out_of_descriptors(errno))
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
        sem_post(&helpers[i].room);
    for (int i = 0; i < running; ++i) {
        pthread_join(helpers[i].thread, nullptr);
        sem_destroy(&helpers[i].room);
    }
    running = 0;
}
