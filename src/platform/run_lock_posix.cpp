// The run lock on a POSIX host: flock(2) on a lock file, which the kernel lets go of when the
// process ends, however it ends. flock locks a descriptor opened only to read as well, so a lock
// file that an admin made in a state directory the run may not write serves all the same.
#include "platform/run_lock.h"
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
    // A folder that is missing has no room for the lock file, and the number could not be saved.
    if (host_path_to_write(path, host) == nullptr)
        return RUN_FAILED;
    if (path_with_suffix(host, RUN_LOCK_SUFFIX, lock, sizeof lock) == nullptr)
        return RUN_FAILED;
    if (stat(host, &st) == 0 && !S_ISREG(st.st_mode))
        return RUN_UNLOCKED;
    // The descriptor stays open, and so the lock held, for the rest of the process.
    const int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = open(lock, O_RDWR | O_CREAT | flags, 0666);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = open(lock, O_RDONLY | flags);
    if (fd < 0)
        return RUN_FAILED;
    if (fstat(fd, &st) < 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return RUN_FAILED;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return RUN_LOCKED;
    int busy = errno == EWOULDBLOCK;
    close(fd);
    return busy ? RUN_BUSY : RUN_FAILED;
}
