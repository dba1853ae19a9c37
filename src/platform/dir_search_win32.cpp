// Find first / find next on a Windows host. The pattern's directory is searched for every entry
// ("*") and each entry's name is matched against the 8.3 template here, so that the matching is
// exactly the one of the other hosts rather than the file system's own wildcard rules. A long name
// that has no 8.3 form is looked at in its short form (LONGFI~1.TXT) when the file system keeps
// one. The open search handle lives in the caller's find_data.
//
// Attributes: the low bits of the host's attributes are the DOS bits themselves (read-only,
// hidden, system, directory, archive). Devices are not returned.
#include "platform/dir_search.h"
#include "platform/host_failure.h"
#include "platform/host_path.h"
#include "platform/local_time.h"

#include <windows.h>

#include <string.h>
#include <time.h>

namespace {

const DWORD DOS_BITS = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                       FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;

// The template of "*.*": a name matches it exactly when it has an 8.3 form.
const char ANY_83[11] = {'?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?'};

// Seconds since 1970 of a file time (100 ns units since 1601).
time_t unix_time(const FILETIME &ft)
{
    const long long SECONDS_1601_TO_1970 = 11644473600LL;
    unsigned long long ticks = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<time_t>(static_cast<long long>(ticks / 10000000ULL) - SECONDS_1601_TO_1970);
}

// Takes the entry `w` into `fd` when it matches the search; returns 0 then, else -1.
int take(find_data *fd, const WIN32_FIND_DATAA &w)
{
    const char *name = w.cFileName;
    int dots = strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
    if (!dots && !match_83(ANY_83, name))
        name = w.cAlternateFileName;
    if (name[0] == '\0' || !match_83(fd->tmpl, name))
        return -1;
    if (w.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
        return -1;
    unsigned char attribute = static_cast<unsigned char>(w.dwFileAttributes & DOS_BITS);
    if (attribute & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY) & ~fd->mask)
        return -1;
    fd->attribute = attribute;
    // The local time of the C runtime, which also turns the words back into a calendar time.
    pack_dos_time(unix_time(w.ftLastWriteTime), &fd->time, &fd->date);
    fd->size = w.nFileSizeHigh != 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(w.nFileSizeLow);
    memcpy(fd->name, name, strlen(name) + 1);
    return 0;
}

// Looks at `w` and the entries after it until one matches; closes the search when none does,
// and says whether the host ran out of entries (-1) or failed to read them (FIND_CANNOT_SEARCH).
int match_from(find_data *fd, WIN32_FIND_DATAA *w)
{
    do {
        if (take(fd, *w) == 0)
            return 0;
    } while (FindNextFileA(static_cast<HANDLE>(fd->handle), w));
    DWORD error = GetLastError();
    find_close(fd);
    if (error == ERROR_NO_MORE_FILES)
        return -1;
    host_failure_keep(static_cast<long>(error));
    return FIND_CANNOT_SEARCH;
}

}  // namespace

int find_first(const char *pattern, unsigned mask, find_data *fd)
{
    char dir[HOST_PATHSIZE];
    long dir_len = start_search(pattern, mask, fd, dir, sizeof dir - 1);
    if (dir_len < 0)
        return FIND_NONE;
    // The directory part with "*": every entry, to be matched here.
    dir[dir_len] = '*';
    dir[dir_len + 1] = '\0';

    char search_path[HOST_PATHSIZE];
    if (host_path(dir, search_path, sizeof search_path) == nullptr) {
        host_failure_keep(ERROR_FILENAME_EXCED_RANGE);
        return FIND_CANNOT_SEARCH;
    }
    WIN32_FIND_DATAA w;
    HANDLE h = FindFirstFileA(search_path, &w);
    // "*" finds nothing only in an empty root; a missing directory says so with another error.
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return FIND_NONE;
        host_failure_keep(static_cast<long>(error));
        return FIND_CANNOT_SEARCH;
    }
    // The host gives "." and ".." for subdirectories only, as DOS does; a drive given as c: alone
    // is that drive's current directory.
    fd->at_root = 0;
    fd->handle = h;
    return match_from(fd, &w);
}

int find_next(find_data *fd)
{
    if (fd->handle == nullptr)
        return -1;
    WIN32_FIND_DATAA w;
    if (!FindNextFileA(static_cast<HANDLE>(fd->handle), &w)) {
        DWORD error = GetLastError();
        find_close(fd);
        if (error == ERROR_NO_MORE_FILES)
            return -1;
        host_failure_keep(static_cast<long>(error));
        return FIND_CANNOT_SEARCH;
    }
    return match_from(fd, &w);
}

int find_name(const char *path, unsigned mask, find_data *fd)
{
    char dir[HOST_PATHSIZE], host[HOST_PATHSIZE];
    if (start_search(path, mask, fd, dir, sizeof dir) < 0 || host_path(path, host, sizeof host) == nullptr)
        return FIND_NONE;
    WIN32_FIND_DATAA w;
    HANDLE h = FindFirstFileA(host, &w);
    if (h == INVALID_HANDLE_VALUE)
        return FIND_NONE;
    FindClose(h);
    return take(fd, w) == 0 ? 0 : FIND_NONE;
}

void find_close(find_data *fd)
{
    if (fd->handle != nullptr) {
        FindClose(static_cast<HANDLE>(fd->handle));
        fd->handle = nullptr;
    }
}
