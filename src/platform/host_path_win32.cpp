// Paths on a Windows host. Its file calls already ignore case and read a drive such as c: as the
// drive itself, so a path as the program names it needs only its separators made '\'.
#include "platform/host_path.h"

#include <windows.h>

#include <string.h>

char *host_path(const char *path, char *out, size_t size)
{
    size_t len = strlen(path);
    if (len >= size)
        return nullptr;
    for (size_t i = 0; i <= len; ++i)
        out[i] = path[i] == '/' ? '\\' : path[i];
    return out;
}

char *host_path_folded(const char *path, char *out, size_t size)
{
    // The file system has already tried every case: the path exists as it is or not at all.
    if (host_path(path, out, size) == nullptr || GetFileAttributesA(out) == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    return out;
}

char *host_path_to_write(const char *path, char *out)
{
    return host_path(path, out, HOST_PATHSIZE);
}

char *host_path_shared(const char *path, char *out, size_t size)
{
    return path_copy(path, out, size);
}

void host_path_reset()
{
}
