// Copying and lengthening host paths within their buffers, for the hosts' bodies.
#include "platform/host_path.h"

#include <string.h>

char *path_copy(const char *path, char *out, size_t size)
{
    size_t len = strlen(path);
    if (len >= size)
        return nullptr;
    memcpy(out, path, len + 1);
    return out;
}

char *path_with_suffix(const char *path, const char *suffix, char *out, size_t size)
{
    size_t len = strlen(path), extra = strlen(suffix);
    if (len + extra >= size)
        return nullptr;
    memmove(out, path, len);
    memcpy(out + len, suffix, extra + 1);
    return out;
}
