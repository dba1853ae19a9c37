// Paths as a DOS file system resolves them, on a case-sensitive POSIX host: '\' and '/' both
// separate, and a name that does not exist as written is matched to the entry that differs
// from it only in the case of A to Z. The last directory resolved that way is remembered, so
// that the articles of a folded spool open at the first try.
#include "platform/host_path.h"
#include "common/chars.h"
#include "common/dospath.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

namespace {

// The remembered directory: its plain host form and what it resolved to, both ending in '/'.
char folded_from[HOST_PATHSIZE];
char folded_to[HOST_PATHSIZE];

// Writes the plain host form of `path`; returns its length, or -1 when it does not fit.
int plain_form(const char *path, char *out, size_t size)
{
    size_t len = strlen(path);
    // A drive c: stands for a directory named c: under the working directory.
    size_t drive = len >= 2 && path[1] == ':' && path[2] != '/' && path[2] != '\\' ? 2 : 0;
    if (len + (drive ? 1 : 0) + 1 > size)
        return -1;
    memcpy(out, path, drive);
    if (drive)
        out[drive] = '/';
    char *rest = out + drive + (drive ? 1 : 0);
    memcpy(rest, path + drive, len - drive + 1);
    for (char *p = rest; (p = strchr(p, '\\')) != nullptr; ++p)
        *p = '/';
    return static_cast<int>(len + (drive ? 1 : 0));
}

// Looks in directory `dir` (empty for the working directory) for an entry whose name equals
// `name` ignoring case; copies its name into `found` and returns 1, or returns 0.
int find_folded(const char *dir, const char *name, char *found, size_t size)
{
    DIR *d = opendir(*dir != '\0' ? dir : ".");
    if (d == nullptr)
        return 0;
    int result = 0;
    while (struct dirent *e = readdir(d)) {
        if (fold_equal(e->d_name, name) && strlen(e->d_name) < size) {
            memcpy(found, e->d_name, strlen(e->d_name) + 1);
            result = 1;
            break;
        }
    }
    closedir(d);
    return result;
}

}  // namespace

char *host_path(const char *path, char *out, size_t size)
{
    if (plain_form(path, out, size) < 0)
        return nullptr;
    size_t from = strlen(folded_from);
    if (from > 0 && dir_part_length(out) == from && memcmp(out, folded_from, from) == 0) {
        size_t to = strlen(folded_to), rest = strlen(out + from);
        if (to + rest + 1 > size)
            return nullptr;
        memmove(out + to, out + from, rest + 1);
        memcpy(out, folded_to, to);
    }
    return out;
}

char *host_path_folded(const char *path, char *out, size_t size)
{
    char plain[HOST_PATHSIZE];
    if (plain_form(path, plain, sizeof plain) < 0 || strlen(plain) >= size)
        return nullptr;
    // Walk the components, keeping each one that exists as written and replacing the others.
    size_t n = 0, i = 0;
    while (plain[i] != '\0') {
        if (plain[i] == '/') {
            out[n++] = plain[i++];
            continue;
        }
        size_t len = strcspn(plain + i, "/");
        char component[HOST_PATHSIZE];
        memcpy(component, plain + i, len);
        component[len] = '\0';
        memcpy(out + n, component, len + 1);
        struct stat st;
        if (lstat(out, &st) < 0) {
            char found[HOST_PATHSIZE];
            out[n] = '\0';
            if (!find_folded(out, component, found, sizeof found) || strlen(found) != len)
                return nullptr;
            memcpy(out + n, found, len + 1);
        }
        n += len;
        i += len;
    }
    out[n] = '\0';
    size_t dir = dir_part_length(plain);
    if (dir > 0 && memcmp(plain, out, dir) != 0) {
        memcpy(folded_from, plain, dir);
        folded_from[dir] = '\0';
        memcpy(folded_to, out, dir);
        folded_to[dir] = '\0';
    }
    return out;
}

namespace {

// Writes into `out` (of `size` bytes) the host path under which `path` exists: as host_path
// gives it, else as host_path_folded finds it. Returns 1 then, and also when the look-up failed
// for another reason than a missing name; 0, with host_path's form in `out`, when neither
// exists; or -1 when it does not fit.
int existing_path(const char *path, char *out, size_t size)
{
    struct stat st;
    if (host_path(path, out, size) == nullptr)
        return -1;
    if (lstat(out, &st) == 0 || (errno != ENOENT && errno != ENOTDIR))
        return 1;
    char folded[HOST_PATHSIZE];
    if (host_path_folded(path, folded, sizeof folded) == nullptr)
        return 0;
    return path_copy(folded, out, size) != nullptr ? 1 : -1;
}

}  // namespace

char *host_path_to_write(const char *path, char *target)
{
    int exists = existing_path(path, target, HOST_PATHSIZE);
    if (exists != 0)
        return exists > 0 ? target : nullptr;
    size_t dir = dir_part_length(path);
    if (dir == 0)
        return target;
    char dir_part[HOST_PATHSIZE], resolved[HOST_PATHSIZE];
    if (dir >= sizeof dir_part)
        return nullptr;
    memcpy(dir_part, path, dir);
    dir_part[dir] = '\0';
    struct stat st;
    if (host_path(dir_part, resolved, sizeof resolved) != nullptr && stat(resolved, &st) == 0)
        return target;
    if (host_path_folded(dir_part, resolved, sizeof resolved) == nullptr)
        return nullptr;
    int len = snprintf(target, HOST_PATHSIZE, "%s%s", resolved, path + dir);
    return len >= 0 && len < HOST_PATHSIZE ? target : nullptr;
}

char *host_path_shared(const char *path, char *out, size_t size)
{
    return existing_path(path, out, size) >= 0 ? out : nullptr;
}

void host_path_reset()
{
    folded_from[0] = '\0';
    folded_to[0] = '\0';
}
