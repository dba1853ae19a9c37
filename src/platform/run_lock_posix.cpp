// The run lock on a POSIX host: flock(2) on a lock file, which the kernel lets go of when the
// process ends, however it ends. flock locks a descriptor opened only to read as well, so a lock
// file that an admin made in a state directory the run may not write serves all the same.
#include "platform/run_lock.h"
#include "platform/host_failure.h"
#include "platform/host_path.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

int run_lock(const char *path)
{
    char host[HOST_PATHSIZE], lock[HOST_PATHSIZE];
    struct stat st;
    if (host_path_to_write(path, host) == nullptr)
        return RUN_UNLOCKED;
    if (path_with_suffix(host, RUN_LOCK_SUFFIX, lock, sizeof lock) == nullptr) {
        host_failure_keep(ENAMETOOLONG);
        return RUN_FAILED;
    }
    if (stat(host, &st) == 0 && !S_ISREG(st.st_mode))
        return RUN_UNLOCKED;
    // The descriptor stays open, and so the lock held, for the rest of the process.
    const int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = open(lock, O_RDWR | O_CREAT | flags, 0666);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR))
        return RUN_UNLOCKED;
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
