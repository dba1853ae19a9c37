// Local-time conversions on a POSIX host, through the C library's zone rules.
//
// mktime looks the zone up again on every call (with TZ unset, glibc takes the status of
// /etc/localtime each time), which a scan of tens of thousands of entries would pay per entry.
// localtime_r does not, so a conversion first tries the UTC offset of the previous one and checks
// the answer with localtime_r; mktime is called only when the offset differs, the fields are
// not already normalized, or a zone transition lies within a day of the answer, where a local
// time may have two readings and mktime's choice is kept.
#include "platform/local_time_parts.h"

#include <time.h>

namespace {

const long DAY = 86400;

bool offset_known = false;
long last_offset = 0;  // seconds east of UTC of the last mktime answer

// Days from 1970-01-01 to the given civil date of the proleptic Gregorian calendar.
long days_from_civil(long year, long month, long day)
{
    year -= month <= 2;
    long era = (year >= 0 ? year : year - 399) / 400;
    long yoe = year - era * 400;
    long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

long offset_at(time_t t)
{
    struct tm tm;
    return localtime_r(&t, &tm) != nullptr ? tm.tm_gmtoff : last_offset + 1;
}

// Returns 1 with the answer in `*t` and `*out` when the last offset gives `dt` unambiguously.
int convert_with_last_offset(const dos_tm *dt, time_t *t, struct tm *out)
{
    if (!offset_known || dt->tm_isdst != -1)
        return 0;
    long local = days_from_civil(dt->tm_year + 1900L, dt->tm_mon + 1L, dt->tm_mday) * DAY + dt->tm_hour * 3600L +
                 dt->tm_min * 60L + dt->tm_sec;
    time_t guess = static_cast<time_t>(local - last_offset);
    if (localtime_r(&guess, out) == nullptr || out->tm_gmtoff != last_offset)
        return 0;
    if (out->tm_sec != dt->tm_sec || out->tm_min != dt->tm_min || out->tm_hour != dt->tm_hour ||
        out->tm_mday != dt->tm_mday || out->tm_mon != dt->tm_mon || out->tm_year != dt->tm_year)
        return 0;
    if (offset_at(guess - DAY) != last_offset || offset_at(guess + DAY) != last_offset)
        return 0;
    *t = guess;
    return 1;
}

}  // namespace

time_t local_mktime(dos_tm *dt)
{
    struct tm tm = {};
    time_t t;
    if (convert_with_last_offset(dt, &t, &tm)) {
        dos_from_host_tm(&tm, dt);
        return t;
    }
    host_tm_from_dos(dt, &tm);
    t = mktime(&tm);
    if (t == static_cast<time_t>(-1))
        return t;
    dos_from_host_tm(&tm, dt);
    last_offset = tm.tm_gmtoff;
    offset_known = true;
    return t;
}

void local_time_reset()
{
    offset_known = false;
    last_offset = 0;
}

void pack_dos_time(time_t t, unsigned short *time_word, unsigned short *date_word)
{
    struct tm tm;
    pack_host_tm(localtime_r(&t, &tm), time_word, date_word);
}
