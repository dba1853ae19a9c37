// The reason of the last failure on DOS: its error code, in DOS's own words for the few codes
// that its file calls give; any other is shown by its number.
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
    if (kept == DOS_FILE_NOT_FOUND)
        return "File not found";
    if (kept == DOS_PATH_NOT_FOUND)
        return "Path not found";
    if (kept == DOS_ACCESS_DENIED)
        return "Access denied";
    snprintf(other, sizeof other, "DOS error %u", static_cast<unsigned>(kept));
    return other;
}

host_failure_kind host_failure_kind_of()
{
    if (kept == DOS_FILE_NOT_FOUND || kept == DOS_PATH_NOT_FOUND)
        return FAILURE_MISSING;
    return kept == DOS_ACCESS_DENIED ? FAILURE_DENIED : FAILURE_OTHER;
}
