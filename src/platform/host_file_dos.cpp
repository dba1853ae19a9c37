// Host files on DOS: handles of DOS itself, and paths handed to it as they are.
#include "platform/host_file.h"
#include "platform/dos/dos_calls.h"

int host_open(const char *path, int writing)
{
    return writing ? dos_create(path) : dos_open(path);
}

long host_read(int fd, char *buf, size_t size)
{
    return dos_read(fd, buf, size);
}

long host_write(int fd, const char *buf, size_t size)
{
    return dos_write(fd, buf, size);
}

int host_close(int fd)
{
    return dos_close(fd);
}

int host_remove(const char *path)
{
    // DOS deletes only files: a directory, a device or a read-only file stays.
    return dos_delete(path);
}

void host_files_reset()
{
}
