// The reason of the last failure on DOS: its error code, told for the few codes that its file
// calls give in the words a POSIX host uses for them, so that a message reads alike on both
// (DOS's own "path not found" is a missing file to the admin as well); any other by its number.
#include "platform/host_failure.h"
#include "platform/dos/dos_errors.h"

#include <stdio.h>

namespace {

long kept = 0;
char other[16];

}  // namespace

void host_failure_keep(long code)
{
    kept = code;
}

const char *host_failure_text()
{
    if (kept == DOS_FILE_NOT_FOUND || kept == DOS_PATH_NOT_FOUND)
        return "No such file or directory";
    if (kept == DOS_ACCESS_DENIED)
        return "Permission denied";
    snprintf(other, sizeof other, "DOS error %u", static_cast<unsigned>(kept));
    return other;
}

host_failure_kind host_failure_kind_of()
{
    if (kept == DOS_FILE_NOT_FOUND || kept == DOS_PATH_NOT_FOUND)
        return FAILURE_MISSING;
    return kept == DOS_ACCESS_DENIED ? FAILURE_DENIED : FAILURE_OTHER;
}
