// Reading ahead on a POSIX host: each helper is a thread that lists the directory on its own
// descriptor and, for each file the pacing (read_ahead_threads.cpp) hands it, opens it, asks for
// its first block with posix_fadvise(WILLNEED) and closes it again. The kernel reads those blocks
// while the scan waits for its own, so that a cold spool is read at the disk's pace rather than
// one file at a time.
//
// Each helper holds two descriptors at most, its directory and one file. They start only when
// those and READ_AHEAD_SPARE more are free, a helper whose open finds no descriptor left ends,
// and a scan whose own open finds none stops them all and tries again: a low limit on open files
// costs the scan nothing.
#include "platform/read_ahead_host.h"
#include "platform/host_path.h"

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

struct helper {
    pthread_t thread;
    int dir_fd;
    sem_t room;  // posted to wake the helper from its wait
};

helper helpers[READ_AHEAD_THREADS];
char dir_setting[HOST_PATHSIZE];

// Whether an open failed with `error` for want of a descriptor, the process's or the system's.
int out_of_descriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

void *read_ahead(void *arg)
{
    helper *h = static_cast<helper *>(arg);
    const int index = static_cast<int>(h - helpers);
    DIR *d = fdopendir(h->dir_fd);
    if (d == nullptr) {
        close(h->dir_fd);
        return nullptr;
    }
    while (!read_ahead_stopping()) {
        struct dirent *e = readdir(d);
        if (e == nullptr)
            break;
        // The scan takes regular files only, and links to them.
        if (e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
            continue;
        read_ahead_step step = read_ahead_next(index, e->d_name);
        if (step == READ_AHEAD_END)
            break;
        if (step == READ_AHEAD_PASS)
            continue;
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

int host_read_ahead_dir(const char *dir)
{
    size_t len = strlen(dir);
    if (len >= sizeof dir_setting)
        return -1;
    memcpy(dir_setting, dir, len + 1);
    return 0;
}

long long host_read_ahead_clock()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

// The helpers' descriptors and READ_AHEAD_SPARE more must be free under the limit on open
// files. It looks at the lowest numbers only until it has found them, which an open would take
// first.
int host_read_ahead_room()
{
    const int wanted = 2 * READ_AHEAD_THREADS + READ_AHEAD_SPARE;
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    int found = 0;
    for (rlim_t fd = 0; fd < limit.rlim_cur && fd < 0x7FFFFFFF && found < wanted; ++fd)
        if (fcntl(static_cast<int>(fd), F_GETFD) < 0 && errno == EBADF)
            ++found;
    return found >= wanted;
}

// Each helper lists the directory on a descriptor of its own, as a shared one would share its
// position.
int host_read_ahead_spawn(int index)
{
    helper &h = helpers[index];
    h.dir_fd = open_dir(dir_setting);
    if (h.dir_fd < 0)
        return -1;
    if (sem_init(&h.room, 0, 0) != 0) {
        close(h.dir_fd);
        return -1;
    }
    if (pthread_create(&h.thread, nullptr, read_ahead, &h) != 0) {
        sem_destroy(&h.room);
        close(h.dir_fd);
        return -1;
    }
    return 0;
}

void host_read_ahead_wait(int index)
{
    sem_wait(&helpers[index].room);
}

void host_read_ahead_wake(int index)
{
    sem_post(&helpers[index].room);
}

void host_read_ahead_join(int index)
{
    pthread_join(helpers[index].thread, nullptr);
    sem_destroy(&helpers[index].room);
}

int host_read_ahead_lacked_descriptor()
{
    return out_of_descriptors(errno);
}
