// The run lock on a POSIX host: flock(2) on a lock file, which the kernel lets go of when the
// process ends, however it ends. flock locks a descriptor opened only to read as well, so a lock
// file that an admin made in a state directory the run may not write serves all the same.
#include "platform/run_lock.h"
#include "platform/host_failure.h"
#include "platform/host_path.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Writes into `host` and `lock` (HOST_PATHSIZE bytes each) the host paths of `path` and its lock
// file; returns RUN_LOCKED when a lock is needed, else what run_lock returns.
int lock_names(const char *path, char *host, char *lock)
{
    struct stat st;
    // A folder that is missing has no room for the lock file, and the number could not be saved.
    if (host_path_to_write(path, host) == nullptr) {
        host_failure_keep(ENOENT);
        return RUN_FAILED;
    }
    if (path_with_suffix(host, RUN_LOCK_SUFFIX, lock, HOST_PATHSIZE) == nullptr) {
        host_failure_keep(ENAMETOOLONG);
        return RUN_FAILED;
    }
    if (stat(host, &st) == 0 && !S_ISREG(st.st_mode))
        return RUN_UNLOCKED;
    return RUN_LOCKED;
}

// Returns RUN_LOCKED when `path` may be used as `mode` asks, else RUN_FAILED with the reason kept.
int may(const char *path, int mode)
{
    if (access(path, mode) == 0)
        return RUN_LOCKED;
    host_failure_keep(errno);
    return RUN_FAILED;
}

}  // namespace

int run_lock_check(const char *path)
{
    char host[HOST_PATHSIZE], lock[HOST_PATHSIZE];
    int names = lock_names(path, host, lock);
    if (names != RUN_LOCKED)
        return names;
    struct stat st;
    if (lstat(lock, &st) == 0) {
        if (S_ISREG(st.st_mode))
            return may(lock, R_OK);
        // The reasons that the lock's own open would give.
        host_failure_keep(S_ISDIR(st.st_mode) ? EISDIR : S_ISLNK(st.st_mode) ? ELOOP : FAILURE_NOT_A_FILE);
        return RUN_FAILED;
    }
    // A lock file still to be made needs a folder that may be written.
    char *slash = strrchr(lock, '/');
    if (slash == nullptr)
        return may(".", W_OK | X_OK);
    slash[1] = '\0';
    return may(lock, W_OK | X_OK);
}

int run_lock(const char *path)
{
    char host[HOST_PATHSIZE], lock[HOST_PATHSIZE];
    struct stat st;
    int names = lock_names(path, host, lock);
    if (names != RUN_LOCKED)
        return names;
    // The descriptor stays open, and so the lock held, for the rest of the process.
    const int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = open(lock, O_RDWR | O_CREAT | flags, 0666);
    // A lock file that may be neither made nor opened to read was refused for the first reason:
    // that it is not there says no more than that it could not be made.
    int refused = fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS) ? errno : 0;
    if (refused != 0)
        fd = open(lock, O_RDONLY | flags);
    if (fd < 0) {
        host_failure_keep(refused != 0 && errno == ENOENT ? refused : errno);
        return RUN_FAILED;
    }
    if (fstat(fd, &st) < 0 || !S_ISREG(st.st_mode)) {
        host_failure_keep(FAILURE_NOT_A_FILE);
        close(fd);
        return RUN_FAILED;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return RUN_LOCKED;
    int error = errno;
    close(fd);
    if (error == EWOULDBLOCK)
        return RUN_BUSY;
    host_failure_keep(error);
    return RUN_FAILED;
}
