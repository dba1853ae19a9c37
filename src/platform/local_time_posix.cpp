// Local-time conversions on a POSIX host, through the C library's zone rules.
//
// mktime looks the zone up again on every call (with TZ unset, glibc takes the status of
// /etc/localtime each time), which a scan of tens of thousands of entries would pay per entry.
// So each mktime answer also notes a stretch of time around it over which the zone's offset from
// UTC is the same at both ends, four days wide; a later time whose fields are already normalized
// and that falls well inside such a stretch is converted by plain calendar arithmetic. A time
// near the ends, where a zone change could give a local time two readings, and every time with
// fields out of range or a daylight flag of its own go to mktime. The zone is taken to stay the
// same for the whole process, as it does for a run.
#include "platform/local_time_parts.h"

#include <time.h>

namespace {

const long DAY = 86400;

// The stretch of one offset: offset and daylight flag hold from lo to hi.
struct stretch {
    bool known;
    time_t lo, hi;
    long offset;     // seconds east of UTC
    int isdst;
};

stretch known = {false, 0, 0, 0, 0};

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

int days_in_month(long year, int month)
{
    static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 1 && leap ? 29 : DAYS[month];
}

// Returns 1 with the answer when `dt` can be converted by arithmetic within the known stretch.
int convert_in_stretch(dos_tm *dt, time_t *t)
{
    long year = dt->tm_year + 1900L;
    if (!known.known || dt->tm_isdst != -1 || dt->tm_sec < 0 || dt->tm_sec > 59 || dt->tm_min < 0 ||
        dt->tm_min > 59 || dt->tm_hour < 0 || dt->tm_hour > 23 || dt->tm_mon < 0 || dt->tm_mon > 11 ||
        dt->tm_mday < 1 || dt->tm_mday > days_in_month(year, dt->tm_mon))
        return 0;
    long days = days_from_civil(year, dt->tm_mon + 1L, dt->tm_mday);
    time_t guess = static_cast<time_t>(days * DAY + dt->tm_hour * 3600L + dt->tm_min * 60L + dt->tm_sec - known.offset);
    if (guess < known.lo + DAY || guess > known.hi - DAY)
        return 0;
    dt->tm_wday = static_cast<short>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    dt->tm_yday = static_cast<short>(days - days_from_civil(year, 1, 1));
    dt->tm_isdst = static_cast<short>(known.isdst);
    *t = guess;
    return 1;
}

// Notes the stretch of two days either side of the mktime answer `t` with offset `offset`, when
// the offset is the same at both ends; joins it to the known stretch when they meet.
void note_stretch(time_t t, const struct tm &tm)
{
    struct tm before, after;
    time_t lo = t - 2 * DAY, hi = t + 2 * DAY;
    if (localtime_r(&lo, &before) == nullptr || localtime_r(&hi, &after) == nullptr ||
        before.tm_gmtoff != tm.tm_gmtoff || after.tm_gmtoff != tm.tm_gmtoff || before.tm_isdst != tm.tm_isdst ||
        after.tm_isdst != tm.tm_isdst)
        return;
    if (known.known && known.offset == tm.tm_gmtoff && known.isdst == tm.tm_isdst && lo <= known.hi &&
        hi >= known.lo) {
        known.lo = lo < known.lo ? lo : known.lo;
        known.hi = hi > known.hi ? hi : known.hi;
        return;
    }
    known = {true, lo, hi, tm.tm_gmtoff, tm.tm_isdst};
}

}  // namespace

time_t local_mktime(dos_tm *dt)
{
    time_t t;
    if (convert_in_stretch(dt, &t))
        return t;
    struct tm tm;
    host_tm_from_dos(dt, &tm);
    t = mktime(&tm);
    if (t == static_cast<time_t>(-1))
        return t;
    dos_from_host_tm(&tm, dt);
    note_stretch(t, tm);
    return t;
}

void local_time_reset()
{
    known = {false, 0, 0, 0, 0};
}

void pack_dos_time(time_t t, unsigned short *time_word, unsigned short *date_word)
{
    struct tm tm;
    pack_host_tm(localtime_r(&t, &tm), time_word, date_word);
}
