// The local-time conversion on the threaded hosts: their C libraries' mktime, with its zone
// rules. glibc reads TZ again on every call; the Windows runtime keeps the zone it read until
// the next _tzset.
#include "platform/local_time_parts.h"

#include <time.h>

time_t local_mktime(dos_tm *dt)
{
    struct tm tm;
    host_tm_from_dos(dt, &tm);
    time_t t = mktime(&tm);
    if (t != static_cast<time_t>(-1))
        dos_from_host_tm(&tm, dt);
    return t;
}
