// The local-time conversion and the clock where the C library has local time: its mktime, with
// its zone rules, and its time packed as local time. glibc reads TZ again on every call; the
// Windows runtime keeps the zone it read until the next _tzset.
#include "platform/local_time_parts.h"

#include <time.h>

namespace {

// Fills the host's broken-down time from `dt` (day of week and day of year left 0).
void host_tm_from_dos(const dos_tm *dt, struct tm *tm)
{
    *tm = {};
    tm->tm_sec = dt->tm_sec;
    tm->tm_min = dt->tm_min;
    tm->tm_hour = dt->tm_hour;
    tm->tm_mday = dt->tm_mday;
    tm->tm_mon = dt->tm_mon;
    tm->tm_year = dt->tm_year;
    tm->tm_isdst = dt->tm_isdst;
}

// Rewrites `dt` with every field of the host's broken-down time `tm`.
void dos_from_host_tm(const struct tm *tm, dos_tm *dt)
{
    dt->tm_sec = static_cast<short>(tm->tm_sec);
    dt->tm_min = static_cast<short>(tm->tm_min);
    dt->tm_hour = static_cast<short>(tm->tm_hour);
    dt->tm_mday = static_cast<short>(tm->tm_mday);
    dt->tm_mon = static_cast<short>(tm->tm_mon);
    dt->tm_year = static_cast<short>(tm->tm_year);
    dt->tm_wday = static_cast<short>(tm->tm_wday);
    dt->tm_yday = static_cast<short>(tm->tm_yday);
    dt->tm_isdst = static_cast<short>(tm->tm_isdst);
}

}  // namespace

time_t local_mktime(dos_tm *dt)
{
    struct tm tm;
    host_tm_from_dos(dt, &tm);
    time_t t = mktime(&tm);
    if (t != static_cast<time_t>(-1))
        dos_from_host_tm(&tm, dt);
    return t;
}

void local_clock(unsigned short *time_word, unsigned short *date_word)
{
    pack_dos_time(time(nullptr), time_word, date_word);
}
