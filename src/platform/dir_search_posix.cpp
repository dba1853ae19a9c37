// Find first / find next on a POSIX host. The pattern's directory is opened once and read entry
// by entry; a name is matched against the 8.3 template before anything else is done with it, so
// only matching names cost a status call, and in a lean search only those whose kind the
// listing does not tell (a link, or a file system that does not say). The open directory lives
// in the caller's find_data.
//
// Attributes as a DOS directory would show them: a directory is 0x10, a regular file 0x20 plus
// 0x01 when its owner cannot write it; hidden and system are never set. Anything else (FIFOs,
// sockets, devices) is not returned. A symbolic link counts as what it points to: one that
// points to nothing or to itself is not returned, and one whose target cannot be reached for
// another reason (a directory on the way that may not be searched, an I/O error) is a file, so
// that opening it tells why it cannot be read. A read of the directory that fails ends the search
// as one that could not list it.
#include "platform/dir_search.h"
#include "platform/host_failure.h"
#include "platform/host_path.h"
#include "platform/local_time.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

namespace {

// Returns 1 when the directory part `dir` (host form) names a root, which has no "." or "..".
int is_root(const char *dir)
{
    if (dir[0] == '/')
        return strspn(dir, "/") == strlen(dir);
    return dir[0] != '\0' && dir[1] == ':' && strspn(dir + 2, "/") == strlen(dir + 2);
}

// Fills the entry's attribute, time and size from its status `st`, or from `error` when the
// status call failed (`st` null); returns 0, or -1 when the search under its mask passes it over.
int take_status(find_data *fd, const struct stat *st, int error)
{
    if (st == nullptr) {
        if (error == ENOENT || error == ENOTDIR || error == ELOOP)
            return -1;
        // Dated 1980-01-01, the earliest an entry can be.
        fd->attribute = ATTR_ARCHIVE;
        fd->time = 0;
        fd->date = (1 << 5) | 1;
        fd->size = 0;
        return 0;
    }
    unsigned char attribute;
    if (S_ISDIR(st->st_mode))
        attribute = ATTR_DIRECTORY;
    else if (S_ISREG(st->st_mode))
        attribute = static_cast<unsigned char>(ATTR_ARCHIVE | ((st->st_mode & S_IWUSR) ? 0 : ATTR_READONLY));
    else
        return -1;
    if (attribute & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY) & ~fd->mask)
        return -1;
    fd->attribute = attribute;
    pack_dos_time(st->st_mtime, &fd->time, &fd->date);
    fd->size = st->st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st->st_size);
    return 0;
}

int next_match(find_data *fd)
{
    DIR *d = static_cast<DIR *>(fd->handle);
    if (d == nullptr)
        return -1;
    for (;;) {
        // Only errno tells the end of the directory from a read that failed.
        errno = 0;
        struct dirent *e = readdir(d);
        if (e == nullptr)
            break;
        const char *name = e->d_name;
        int dots = strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
        // "." and ".." are directories: there is nothing to ask about them unless the mask
        // wants directories and the directory is not a root.
        if ((dots && (fd->at_root || !(fd->mask & ATTR_DIRECTORY))) || !match_83(fd->tmpl, name))
            continue;
        if (fd->lean && (e->d_type == DT_REG || e->d_type == DT_DIR)) {
            unsigned char attribute = e->d_type == DT_DIR ? ATTR_DIRECTORY : ATTR_ARCHIVE;
            if (attribute & ~fd->mask & ATTR_DIRECTORY)
                continue;
            fd->attribute = attribute;
            fd->time = fd->date = 0;
            fd->size = 0;
        } else {
            // Only a kind the listing does not tell needs the status: a FIFO, a socket or a
            // device is never returned.
            if (fd->lean && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
                continue;
            struct stat st;
            int got = fstatat(dirfd(d), name, &st, 0);
            if (take_status(fd, got == 0 ? &st : nullptr, errno) < 0)
                continue;
        }
        memcpy(fd->name, name, strlen(name) + 1);
        return 0;
    }
    int failed = errno != 0;
    if (failed)
        host_failure_keep(errno);
    find_close(fd);
    return failed ? FIND_CANNOT_SEARCH : -1;
}

}  // namespace

int find_first(const char *pattern, unsigned mask, find_data *fd)
{
    char dir[HOST_PATHSIZE];
    long dir_len = start_search(pattern, mask, fd, dir, sizeof dir);
    if (dir_len < 0)
        return FIND_NONE;

    char host[HOST_PATHSIZE];
    DIR *d = nullptr;
    errno = ENAMETOOLONG;
    if (host_path(dir, host, sizeof host) != nullptr)
        d = opendir(*host != '\0' ? host : ".");
    int first_error = errno;
    if (d == nullptr && (errno == ENOENT || errno == ENOTDIR) && dir_len > 0 &&
        host_path_folded(dir, host, sizeof host) != nullptr)
        d = opendir(host);
    // The folded name is only a second try: what the name as written met is the reason.
    if (d == nullptr) {
        host_failure_keep(first_error);
        return FIND_CANNOT_SEARCH;
    }
    fd->at_root = static_cast<unsigned char>(is_root(host));
    fd->handle = d;
    return next_match(fd);
}

int find_next(find_data *fd)
{
    return next_match(fd);
}

int find_name(const char *path, unsigned mask, find_data *fd)
{
    char dir[HOST_PATHSIZE], host[HOST_PATHSIZE];
    long dir_len = start_search(path, mask, fd, dir, sizeof dir);
    const char *name = path + (dir_len < 0 ? 0 : dir_len);
    if (dir_len < 0 || !match_83(fd->tmpl, name) || host_path(path, host, sizeof host) == nullptr)
        return FIND_NONE;
    struct stat st;
    int got = stat(host, &st);
    if (take_status(fd, got == 0 ? &st : nullptr, errno) < 0)
        return FIND_NONE;
    memcpy(fd->name, name, strlen(name) + 1);
    return 0;
}

void find_close(find_data *fd)
{
    if (fd->handle != nullptr) {
        closedir(static_cast<DIR *>(fd->handle));
        fd->handle = nullptr;
    }
}
