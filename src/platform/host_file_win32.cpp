// Host files on a Windows host, through the C runtime's descriptors in binary mode: the DOS
// rules are applied above, so that this host reads and writes exactly the bytes the POSIX one
// does (text mode, for one, turns a CR LF written as such into CR CR LF). Its file calls already
// ignore case and refuse to open a directory as a file.
#include "platform/host_file.h"
#include "platform/host_path.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

int host_open(const char *path, int writing)
{
    int flags = _O_BINARY | _O_NOINHERIT | (writing ? _O_WRONLY | _O_CREAT | _O_TRUNC : _O_RDONLY);
    char host[HOST_PATHSIZE];
    return host_path(path, host, sizeof host) != nullptr ? _open(host, flags, _S_IREAD | _S_IWRITE) : -1;
}

long host_read(int fd, char *buf, size_t size)
{
    return _read(fd, buf, static_cast<unsigned>(size));
}

long host_write(int fd, const char *buf, size_t size)
{
    return _write(fd, buf, static_cast<unsigned>(size));
}

int host_close(int fd)
{
    return _close(fd);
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

void host_files_reset()
{
}
