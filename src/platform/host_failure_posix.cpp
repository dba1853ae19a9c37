// The reason of the last failure on a POSIX host: errno, in the C library's words.
#include "platform/host_failure.h"

#include <errno.h>
#include <string.h>

namespace {

long kept = 0;

}  // namespace

void host_failure_keep(long code)
{
    kept = code;
}

const char *host_failure_text()
{
    if (kept == FAILURE_NOT_A_FILE)
        return "Not a regular file";
    return kept == 0 ? "reason not known" : strerror(static_cast<int>(kept));
}

host_failure_kind host_failure_kind_of()
{
    if (kept == ENOENT)
        return FAILURE_MISSING;
    if (kept == EACCES || kept == EPERM || kept == EROFS)
        return FAILURE_DENIED;
    return kept == ENOTDIR ? FAILURE_NOT_DIRECTORY : FAILURE_OTHER;
}
