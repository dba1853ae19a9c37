// Host files on a Windows host, through the C runtime's descriptors in binary mode: the DOS
// rules are applied above, so that this host reads and writes exactly the bytes the POSIX one
// does (text mode, for one, turns a CR LF written as such into CR CR LF). Its file calls already
// ignore case and refuse to open a directory as a file. A file is written as a new file beside
// the old one, moved over it when it is kept, so that a kill leaves the old file or the new one
// (the close that does so, and the buffers, are in host_file_rename.cpp).
#include "platform/host_file.h"
#include "platform/host_failure.h"
#include "platform/host_path.h"
#include "platform/replacement.h"

#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace {

const int WRITE_FLAGS = _O_BINARY | _O_NOINHERIT | _O_WRONLY | _O_CREAT | _O_TRUNC;

int open_to_replace(const char *path)
{
    replacement *r = replacement_slot();
    _doserrno = r == nullptr ? ERROR_TOO_MANY_OPEN_FILES : ERROR_PATH_NOT_FOUND;
    if (r == nullptr || host_path_to_write(path, r->target) == nullptr)
        return -1;
    DWORD attributes = GetFileAttributesA(r->target);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        _doserrno = ERROR_ACCESS_DENIED;
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
            return -1;
        // A device is written where it is; there is nothing to replace.
        if (attributes & FILE_ATTRIBUTE_DEVICE)
            return _open(r->target, WRITE_FLAGS, _S_IREAD | _S_IWRITE);
    }
    _doserrno = ERROR_FILENAME_EXCED_RANGE;
    if (name_replacement(r) < 0)
        return -1;
    DeleteFileA(r->temp);
    int fd = _open(r->temp, WRITE_FLAGS | _O_EXCL, _S_IREAD | _S_IWRITE);
    if (fd >= 0)
        r->fd = fd;
    return fd;
}

// Opens `path` to read as host_open says.
int open_to_read(const char *path)
{
    char host[HOST_PATHSIZE];
    _doserrno = ERROR_FILENAME_EXCED_RANGE;
    if (host_path(path, host, sizeof host) == nullptr)
        return -1;
    int fd = _open(host, _O_BINARY | _O_NOINHERIT | _O_RDONLY);
    if (fd >= 0)
        return fd;
    if (errno == ENOENT)
        return HOST_GONE;
    // Windows refuses to open a directory (EACCES), as it does a file it may not read.
    DWORD attributes = GetFileAttributesA(host);
    int directory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    return directory ? HOST_NOT_A_FILE : -1;
}

}  // namespace

int host_open(const char *path, int mode)
{
    // The C runtime leaves the system's own error code in _doserrno, and a refusal of the body's
    // own says it there too.
    _doserrno = 0;
    int fd = mode == HOST_REPLACE ? open_to_replace(path) : open_to_read(path);
    if (fd < 0)
        host_failure_keep(static_cast<long>(_doserrno));
    return fd;
}

long host_read(int fd, char *buf, size_t size)
{
    return _read(fd, buf, static_cast<unsigned>(size));
}

long host_write(int fd, const char *buf, size_t size)
{
    return _write(fd, buf, static_cast<unsigned>(size));
}

int host_close_descriptor(int fd)
{
    return _close(fd);
}

int host_move_over(const char *from, const char *to)
{
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) ? 0 : -1;
}

void host_delete_new(const char *path)
{
    DeleteFileA(path);
}

int host_remove(const char *path)
{
    char host[HOST_PATHSIZE];
    if (host_path(path, host, sizeof host) == nullptr)
        return -1;
    DWORD attributes = GetFileAttributesA(host);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return -1;
    return DeleteFileA(host) ? 0 : -1;
}

int host_can_replace(const char *path)
{
    char host[HOST_PATHSIZE];
    if (host_path_to_write(path, host) == nullptr)
        return 0;
    DWORD attributes = GetFileAttributesA(host);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
               ? 0
               : 1;
}

int host_not_a_file(const char *path)
{
    char host[HOST_PATHSIZE];
    if (host_path_to_write(path, host) == nullptr)
        return 0;
    DWORD attributes = GetFileAttributesA(host);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
               ? 1
               : 0;
}

void host_files_reset()
{
    drop_replacements();
}

const char host_line_end[] = "\r\n";
