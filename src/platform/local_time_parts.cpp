// The parts of the local-time conversion that every host shares.
#include "platform/local_time_parts.h"

long days_from_civil(long year, long month, long day)
{
    year -= month <= 2;
    long era = (year >= 0 ? year : year - 399) / 400;
    long yoe = year - era * 400;
    long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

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

void pack_host_tm(const struct tm *tm, unsigned short *time_word, unsigned short *date_word)
{
    if (tm == nullptr || tm->tm_year < 80) {
        *time_word = 0;
        *date_word = (1 << 5) | 1;
        return;
    }
    if (tm->tm_year > 80 + 127) {
        *time_word = static_cast<unsigned short>((23 << 11) | (59 << 5) | 29);
        *date_word = static_cast<unsigned short>((127 << 9) | (12 << 5) | 31);
        return;
    }
    *time_word = static_cast<unsigned short>((tm->tm_hour << 11) | (tm->tm_min << 5) | (tm->tm_sec / 2));
    *date_word = static_cast<unsigned short>(((tm->tm_year - 80) << 9) | ((tm->tm_mon + 1) << 5) | tm->tm_mday);
}
