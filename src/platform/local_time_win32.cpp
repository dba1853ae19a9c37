// Local time on a Windows host, through the C runtime, which reads the zone from TZ when it is
// set and from the system settings otherwise (local_mktime is in local_time_libc.cpp).
#include "platform/local_time_parts.h"

void pack_dos_time(time_t t, unsigned short *time_word, unsigned short *date_word)
{
    // The runtime has no local time before 1970; such times are before 1980 all the same.
    struct tm tm;
    pack_host_tm(localtime_s(&tm, &t) == 0 ? &tm : nullptr, time_word, date_word);
}
