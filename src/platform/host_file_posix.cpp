// Host files on a POSIX host: names resolved as a DOS file system would (either separator, the
// case of A to Z folded where the name as written does not exist), descriptors opened without
// blocking so that a FIFO in the way cannot hold the run.
#include "platform/host_file.h"
#include "platform/host_path.h"
#include "common/dospath.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drops the no-blocking flag the file was opened with: a pipe that has a writer is read, or
// written, at the writer's pace.
void make_blocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

// The directory of the last file opened stays open, so that the next file in it (the next
// article of the spool) is opened relative to it and the kernel does not walk the whole path
// again.
int last_dir = -1;
char last_dir_path[HOST_PATHSIZE];

// Opens the host path `host` like open(2), relative to the directory kept open.
int open_relative(const char *host, int flags)
{
    const char *slash = strrchr(host, '/');
    if (slash == nullptr)
        return open(host, flags, 0666);
    size_t dir_len = static_cast<size_t>(slash - host) + 1;
    if (last_dir < 0 || strncmp(last_dir_path, host, dir_len) != 0 || last_dir_path[dir_len] != '\0') {
        char dir[HOST_PATHSIZE];
        memcpy(dir, host, dir_len);
        dir[dir_len] = '\0';
        int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return open(host, flags, 0666);
        if (last_dir >= 0)
            close(last_dir);
        last_dir = fd;
        memcpy(last_dir_path, dir, dir_len + 1);
    }
    return openat(last_dir, slash + 1, flags, 0666);
}

// Opens the host file that `path` names: the name as written, else the entry that differs from
// it only in case, so that writing replaces a file of another case instead of adding a second
// one. A file to be created goes into its directory as that resolves, under the name as written.
int open_host(const char *path, int flags)
{
    char host[HOST_PATHSIZE];
    if (host_path(path, host, sizeof host) == nullptr)
        return -1;
    int fd = open_relative(host, flags & ~O_CREAT);
    if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR))
        return fd;
    if (host_path_folded(path, host, sizeof host) != nullptr)
        return open(host, flags & ~O_CREAT);
    if (!(flags & O_CREAT) || host_path(path, host, sizeof host) == nullptr)
        return -1;
    fd = open(host, flags, 0666);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    size_t dir = dir_part_length(path);
    char dir_part[HOST_PATHSIZE];
    if (dir == 0 || dir >= sizeof dir_part)
        return -1;
    memcpy(dir_part, path, dir);
    dir_part[dir] = '\0';
    if (host_path_folded(dir_part, host, sizeof host) == nullptr)
        return -1;
    size_t len = strlen(host), name = strlen(path + dir);
    if (len + name + 1 > sizeof host)
        return -1;
    memcpy(host + len, path + dir, name + 1);
    return open(host, flags, 0666);
}

}  // namespace

int host_open(const char *path, int writing)
{
    return open_host(path, writing ? O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK
                                   : O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

long host_read(int fd, char *buf, size_t size)
{
    for (;;) {
        ssize_t got = read(fd, buf, size);
        if (got >= 0)
            return static_cast<long>(got);
        if (errno == EISDIR)
            return HOST_NOT_A_FILE;
        if (errno == EAGAIN)
            make_blocking(fd);
        else if (errno != EINTR)
            return -1;
    }
}

long host_write(int fd, const char *buf, size_t size)
{
    for (;;) {
        ssize_t put = write(fd, buf, size);
        if (put >= 0)
            return static_cast<long>(put);
        if (errno == EAGAIN)
            make_blocking(fd);
        else if (errno != EINTR)
            return -1;
    }
}

int host_close(int fd)
{
    return close(fd);
}

int host_remove(const char *path)
{
    char host[HOST_PATHSIZE];
    struct stat st;
    if (host_path(path, host, sizeof host) == nullptr)
        return -1;
    if (stat(host, &st) < 0 && (host_path_folded(path, host, sizeof host) == nullptr || stat(host, &st) < 0))
        return -1;
    return S_ISREG(st.st_mode) ? unlink(host) : -1;
}

void host_files_reset()
{
    if (last_dir >= 0)
        close(last_dir);
    last_dir = -1;
}
