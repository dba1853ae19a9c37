// Host files on a POSIX host: names resolved as a DOS file system would (either separator, the
// case of A to Z folded where the name as written does not exist), descriptors opened without
// blocking so that a FIFO in the way cannot hold the run, and files written as a new file beside
// the old one that is renamed over it when it is kept, so that a kill at any point leaves the
// old file or the new one, whole, and a link in the way is replaced instead of written through
// (the close that does so, and the buffers, are in host_file_rename.cpp). Only where the
// directory may not be written is a file rewritten in place.
#include "platform/host_file.h"
#include "platform/host_failure.h"
#include "platform/host_path.h"
#include "platform/replacement.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The directory of the last file opened stays open, so that the next file in it (the next
// article of the spool) is opened relative to it and the kernel does not walk the whole path
// again.
int last_dir = -1;
char last_dir_path[HOST_PATHSIZE];

int gone(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

// Opens the host path `host` like open(2), relative to the directory kept open.
int open_relative(const char *host, int flags)
{
    const char *slash = strrchr(host, '/');
    if (slash == nullptr)
        return open(host, flags);
    size_t dir_len = static_cast<size_t>(slash - host) + 1;
    if (last_dir < 0 || strncmp(last_dir_path, host, dir_len) != 0 || last_dir_path[dir_len] != '\0') {
        char dir[HOST_PATHSIZE];
        memcpy(dir, host, dir_len);
        dir[dir_len] = '\0';
        int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return open(host, flags);
        if (last_dir >= 0)
            close(last_dir);
        last_dir = fd;
        memcpy(last_dir_path, dir, dir_len + 1);
    }
    return openat(last_dir, slash + 1, flags);
}

// Opens the host file that `path` names to read: the name as written, else (unless `listed`)
// the entry that differs from it only in case. Returns the descriptor, HOST_GONE or -1.
int open_to_read(const char *path, int listed)
{
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    char host[HOST_PATHSIZE];
    if (host_path(path, host, sizeof host) == nullptr)
        return -1;
    int fd = open_relative(host, flags);
    if (fd >= 0 || !gone(errno))
        return fd;
    // What the name as written met is the reason, whatever the other case meets.
    int error = errno;
    if (!listed && host_path_folded(path, host, sizeof host) != nullptr) {
        fd = open(host, flags);
        if (fd >= 0 || !gone(errno))
            return fd;
    }
    errno = error;
    return HOST_GONE;
}

// Opens the file that is to replace the host file `path`, or the device or FIFO it names.
int open_to_replace(const char *path)
{
    replacement *r = replacement_slot();
    errno = r == nullptr ? EMFILE : ENOENT;
    if (r == nullptr || host_path_to_write(path, r->target) == nullptr)
        return -1;
    struct stat st;
    int exists = lstat(r->target, &st) == 0;
    errno = EISDIR;
    if (exists && S_ISDIR(st.st_mode))
        return -1;
    // A device or a FIFO is written where it is; there is nothing to replace.
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return open(r->target, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    // A file that may not be written is not replaced either, as it could not be rewritten.
    if (exists && S_ISREG(st.st_mode) && access(r->target, W_OK) < 0)
        return -1;
    errno = ENAMETOOLONG;
    if (name_replacement(r) < 0)
        return -1;
    // What a killed run left under the new file's name, a link included, goes first.
    unlink(r->temp);
    int fd = open(r->temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // In a directory that may not be written, a file of its own (no link of either kind) is
    // rewritten in place, as on MS-DOS, rather than not at all.
    if (fd < 0 && errno == EACCES && exists && S_ISREG(st.st_mode) && st.st_nlink == 1)
        return open(r->target, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    if (exists && S_ISREG(st.st_mode))
        fchmod(fd, st.st_mode & 07777);
    r->fd = fd;
    return fd;
}

// Drops the no-blocking flag the file was opened with: a pipe that has a reader is written at
// the reader's pace.
void make_blocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

}  // namespace

int host_open(const char *path, int mode)
{
    int fd = mode == HOST_REPLACE ? open_to_replace(path) : open_to_read(path, mode == HOST_READ_LISTED);
    if (fd < 0)
        host_failure_keep(errno);
    return fd;
}

long host_read(int fd, char *buf, size_t size)
{
    for (;;) {
        ssize_t got = read(fd, buf, size);
        if (got >= 0)
            return static_cast<long>(got);
        // A FIFO or a device with nothing to give now is not waited for.
        if (errno == EISDIR || errno == EAGAIN) {
            host_failure_keep(errno == EISDIR ? EISDIR : FAILURE_NOT_A_FILE);
            return HOST_NOT_A_FILE;
        }
        if (errno != EINTR) {
            host_failure_keep(errno);
            return -1;
        }
    }
}

long host_write(int fd, const char *buf, size_t size)
{
    for (;;) {
        ssize_t put = write(fd, buf, size);
        if (put >= 0)
            return static_cast<long>(put);
        if (errno == EAGAIN) {
            make_blocking(fd);
        } else if (errno != EINTR) {
            host_failure_keep(errno);
            return -1;
        }
    }
}

int host_close_descriptor(int fd)
{
    return close(fd);
}

int host_move_over(const char *from, const char *to)
{
    return rename(from, to);
}

void host_delete_new(const char *path)
{
    unlink(path);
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

int host_can_replace(const char *path)
{
    char host[HOST_PATHSIZE];
    struct stat st;
    if (host_path_to_write(path, host) == nullptr)
        return 0;
    int exists = lstat(host, &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return 0;
    // A device is written where it is; a FIFO only while something reads it.
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return S_ISCHR(st.st_mode) && access(host, W_OK) == 0 ? 1 : 0;
    if (exists && S_ISREG(st.st_mode) && access(host, W_OK) < 0)
        return 0;
    // The new file goes beside the old one; only a file of its own is rewritten in place.
    char *slash = strrchr(host, '/');
    int dir_writable = slash == nullptr ? access(".", W_OK | X_OK) == 0 : 0;
    if (slash != nullptr) {
        slash[1] = '\0';
        dir_writable = access(host, W_OK | X_OK) == 0;
    }
    return dir_writable || (exists && S_ISREG(st.st_mode) && st.st_nlink == 1) ? 1 : 0;
}

int host_not_a_file(const char *path)
{
    char host[HOST_PATHSIZE];
    struct stat st;
    return host_path_to_write(path, host) != nullptr && stat(host, &st) == 0 && !S_ISREG(st.st_mode) ? 1 : 0;
}

void host_files_reset()
{
    if (last_dir >= 0)
        close(last_dir);
    last_dir = -1;
    drop_replacements();
}

const char host_line_end[] = "\n";
