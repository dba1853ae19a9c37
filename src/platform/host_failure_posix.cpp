// The reason of a failure on a POSIX host: errno, in the C library's words.
#include "platform/host_failure_host.h"

#include <errno.h>
#include <string.h>

const char *host_failure_words(long code)
{
    return strerror(static_cast<int>(code));
}

host_failure_kind host_failure_kind_of_code(long code)
{
    if (code == ENOENT)
        return FAILURE_MISSING;
    if (code == EACCES || code == EPERM || code == EROFS)
        return FAILURE_DENIED;
    return code == ENOTDIR ? FAILURE_NOT_DIRECTORY : FAILURE_OTHER;
}
