// Host files on DOS: handles of DOS itself, and paths handed to it as they are. A file is
// written in place: DOS has no rename over an existing file, and one process at a time runs, so
// there is nobody to see it half written.
#include "platform/host_file.h"
#include "platform/host_failure.h"
#include "platform/dir_search.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_errors.h"

int host_open(const char *path, int mode)
{
    int h = mode == HOST_REPLACE ? dos_create(path) : dos_open(path);
    if (h >= 0)
        return h;
    host_failure_keep(-h);
    if (mode == HOST_REPLACE)
        return -1;
    if (h == -DOS_FILE_NOT_FOUND || h == -DOS_PATH_NOT_FOUND)
        return HOST_GONE;
    // DOS refuses to open a directory as it refuses a file it may not read.
    int attributes = h == -DOS_ACCESS_DENIED ? dos_attributes(path) : -1;
    return attributes >= 0 && (attributes & ATTR_DIRECTORY) ? HOST_NOT_A_FILE : -1;
}

long host_read(int fd, char *buf, size_t size)
{
    return dos_read(fd, buf, size);
}

long host_write(int fd, const char *buf, size_t size)
{
    return dos_write(fd, buf, size);
}

int host_close(int fd, int)
{
    return dos_close(fd);
}

int host_remove(const char *path)
{
    // DOS deletes only files: a directory, a device or a read-only file stays.
    return dos_delete(path);
}

int host_can_replace(const char *path)
{
    // What DOS tells of a name without writing: a directory or a read-only file is not written.
    // A folder that is missing is found only by writing.
    int attributes = dos_attributes(path);
    return attributes >= 0 && (attributes & (ATTR_DIRECTORY | ATTR_READONLY)) ? 0 : 1;
}

namespace {

// Zero-filled, so that the buffers take no room in the program file. One sector each: the
// segment's heap holds the configuration's strings, and DOS keeps sectors in buffers of its own.
char buffers[HOST_BUFFERS][512];

}  // namespace

const size_t host_buffer_size = sizeof buffers[0];

char *host_buffer(int slot)
{
    return buffers[slot];
}

int host_replaces_whole()
{
    return 0;
}

void host_files_reset()
{
}

const char host_line_end[] = "\r\n";
