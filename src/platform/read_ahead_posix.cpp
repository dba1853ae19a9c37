// Reading ahead on a POSIX host: helper threads list the directory, each on its own descriptor,
// and for each wanted file at most READ_AHEAD_FILES ahead of the scan, one of them opens it, asks
// for its first block with posix_fadvise(WILLNEED) and closes it again. The kernel reads those blocks while the scan
// waits for its own, so that a cold spool is read at the disk's pace rather than one file at a
// time. When the scan has already passed an entry (a warm cache), a helper only lists it.
#include "platform/read_ahead.h"
#include "platform/host_path.h"

#include <atomic>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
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
read_ahead_wanted wanted_name = nullptr;
std::atomic<unsigned long> taken{0};
std::atomic<int> stopping{0};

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
        // The scan takes regular files only; the status of a link or an unknown kind is not
        // worth a call here.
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
        int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        posix_fadvise(fd, 0, READ_AHEAD_BYTES, POSIX_FADV_WILLNEED);
        close(fd);
    }
    closedir(d);
    return nullptr;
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

}  // namespace

int read_ahead_start(const char *dir, read_ahead_wanted wanted)
{
    if (running)
        return -1;
    wanted_name = wanted;
    taken.store(0);
    stopping.store(0);
    // Each helper lists the directory on a descriptor of its own, as a shared one would share
    // its position.
    for (int i = 0; i < READ_AHEAD_THREADS; ++i) {
        helper &h = helpers[i];
        h.index = i;
        h.wake_at.store(0);
        h.dir_fd = open_dir(dir);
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
    return running > 0 ? 0 : -1;
}

void read_ahead_taken()
{
    if (running == 0)
        return;
    unsigned long now = taken.fetch_add(1) + 1;
    for (int i = 0; i < running; ++i) {
        helper &h = helpers[i];
        unsigned long want = h.wake_at.load();
        // The exchange lets one post through for each wait.
        if (want != 0 && now >= want && h.wake_at.exchange(0) != 0)
            sem_post(&h.room);
    }
}

void read_ahead_stop()
{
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
