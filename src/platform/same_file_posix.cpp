// Telling two names apart on a POSIX host. A name that exists is its device and inode, of the
// name itself and not of what a link points to (a link in the way is replaced, not written
// through). Any other name is its directory's device and inode and its last component, whose
// case is ignored, as the program finds a name of another case in its place. Directories are
// not listed unless a directory part does not exist as written.
#include "platform/same_file.h"
#include "common/chars.h"
#include "platform/host_path.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

namespace {

struct host_name {
    int exists;         // 1: `file` is the file's own identity
    struct stat file;
    int dir_known;      // 1: `dir` is the directory's identity; 0: `last` is the whole host path
    struct stat dir;
    char last[HOST_PATHSIZE];
};

// Resolves `path` with `suffix` into `out`; returns 0, or -1 when it does not fit.
int resolve(const char *path, const char *suffix, host_name *out)
{
    char host[HOST_PATHSIZE];
    if (host_path(*path != '\0' ? path : "./", host, sizeof host) == nullptr)
        return -1;
    size_t len = strlen(host);
    if (path_with_suffix(host, suffix, host, sizeof host) == nullptr)
        return -1;
    out->exists = lstat(host, &out->file) == 0;
    // A name ending in '/' is a directory, whose last component is the whole name.
    size_t dir_len = len;
    while (dir_len > 0 && host[dir_len - 1] == '/')
        --dir_len;
    while (dir_len > 0 && host[dir_len - 1] != '/')
        --dir_len;
    snprintf(out->last, sizeof out->last, "%s", host + dir_len);
    char dir[HOST_PATHSIZE];
    snprintf(dir, sizeof dir, "%.*s", static_cast<int>(dir_len), host);
    out->dir_known = stat(dir_len > 0 ? dir : ".", &out->dir) == 0;
    if (!out->dir_known && (errno == ENOENT || errno == ENOTDIR) && dir_len > 0) {
        char folded[HOST_PATHSIZE];
        out->dir_known = host_path_folded(dir, folded, sizeof folded) != nullptr && stat(folded, &out->dir) == 0;
    }
    if (!out->dir_known)
        snprintf(out->last, sizeof out->last, "%s", host);
    return 0;
}

}  // namespace

int same_file(const char *a, const char *a_suffix, const char *b, const char *b_suffix)
{
    host_name x, y;
    if (resolve(a, a_suffix, &x) < 0 || resolve(b, b_suffix, &y) < 0)
        return 0;
    if (x.exists && y.exists)
        return x.file.st_dev == y.file.st_dev && x.file.st_ino == y.file.st_ino;
    if (x.dir_known != y.dir_known || !fold_equal(x.last, y.last))
        return 0;
    return !x.dir_known || (x.dir.st_dev == y.dir.st_dev && x.dir.st_ino == y.dir.st_ino);
}
