// Local-time conversions on a Windows host, through the C runtime, which reads the zone from TZ
// when it is set and from the system settings otherwise.
#include "platform/local_time_parts.h"

time_t local_mktime(dos_tm *dt)
{
    struct tm tm;
    host_tm_from_dos(dt, &tm);
    time_t t = mktime(&tm);
    if (t != static_cast<time_t>(-1))
        dos_from_host_tm(&tm, dt);
    return t;
}

// Nothing is remembered between conversions here: the runtime's mktime keeps the zone it read
// from TZ until the next _tzset.
void local_time_reset()
{
}

void pack_dos_time(time_t t, unsigned short *time_word, unsigned short *date_word)
{
    // The runtime has no local time before 1970; such times are before 1980 all the same.
    struct tm tm;
    pack_host_tm(localtime_s(&tm, &t) == 0 ? &tm : nullptr, time_word, date_word);
}
