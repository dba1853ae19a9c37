// The reason of a failure on DOS: its error code, told for the few codes that its file calls give
// in the words a POSIX host uses for them, so that a message reads alike on both (DOS's own "path
// not found" is a missing file to the admin as well); any other by its number.
#include "platform/host_failure_host.h"
#include "platform/dos/dos_errors.h"

#include <stdio.h>

namespace {

char other[16];

}  // namespace

const char *host_failure_words(long code)
{
    host_failure_kind kind = host_failure_kind_of_code(code);
    if (kind == FAILURE_MISSING)
        return "No such file or directory";
    if (kind == FAILURE_DENIED)
        return "Permission denied";
    snprintf(other, sizeof other, "DOS error %u", static_cast<unsigned>(code));
    return other;
}

host_failure_kind host_failure_kind_of_code(long code)
{
    if (code == DOS_FILE_NOT_FOUND || code == DOS_PATH_NOT_FOUND)
        return FAILURE_MISSING;
    return code == DOS_ACCESS_DENIED ? FAILURE_DENIED : FAILURE_OTHER;
}
