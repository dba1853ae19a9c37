// The last failure kept, and what every host says of it alike; a host's own codes are told by
// its body (host_failure_host.h).
#include "platform/host_failure.h"
#include "platform/host_failure_host.h"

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
    return kept == 0 ? "reason not known" : host_failure_words(kept);
}

host_failure_kind host_failure_kind_of()
{
    return kept == 0 || kept == FAILURE_NOT_A_FILE ? FAILURE_OTHER : host_failure_kind_of_code(kept);
}
