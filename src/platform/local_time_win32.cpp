// Local-time conversions on a Windows host, through the C runtime, which reads the zone from TZ
// when it is set and from the system settings otherwise.
#include "platform/local_time.h"

time_t local_mktime(dos_tm *dt)
{
    struct tm tm = {};
    tm.tm_sec = dt->tm_sec;
    tm.tm_min = dt->tm_min;
    tm.tm_hour = dt->tm_hour;
    tm.tm_mday = dt->tm_mday;
    tm.tm_mon = dt->tm_mon;
    tm.tm_year = dt->tm_year;
    tm.tm_isdst = dt->tm_isdst;
    time_t t = mktime(&tm);
    if (t == static_cast<time_t>(-1))
        return t;
    dt->tm_sec = static_cast<short>(tm.tm_sec);
    dt->tm_min = static_cast<short>(tm.tm_min);
    dt->tm_hour = static_cast<short>(tm.tm_hour);
    dt->tm_mday = static_cast<short>(tm.tm_mday);
    dt->tm_mon = static_cast<short>(tm.tm_mon);
    dt->tm_year = static_cast<short>(tm.tm_year);
    dt->tm_wday = static_cast<short>(tm.tm_wday);
    dt->tm_yday = static_cast<short>(tm.tm_yday);
    dt->tm_isdst = static_cast<short>(tm.tm_isdst);
    return t;
}

// Nothing is remembered between conversions here: the runtime's mktime keeps the zone it read
// from TZ until the next _tzset.
void local_time_reset()
{
}

void pack_dos_time(time_t t, unsigned short *time_word, unsigned short *date_word)
{
    struct tm tm;
    // The runtime has no local time before 1970; such times are before 1980 all the same.
    if (localtime_s(&tm, &t) != 0 || tm.tm_year < 80) {
        *time_word = 0;
        *date_word = (1 << 5) | 1;
        return;
    }
    if (tm.tm_year > 80 + 127) {
        *time_word = static_cast<unsigned short>((23 << 11) | (59 << 5) | 29);
        *date_word = static_cast<unsigned short>((127 << 9) | (12 << 5) | 31);
        return;
    }
    *time_word = static_cast<unsigned short>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    *date_word = static_cast<unsigned short>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}
