// Local-time conversions on a POSIX host, through the C library's zone rules.
//
// mktime looks the zone up again on every call (with TZ unset, glibc takes the status of
// /etc/localtime each time), which a scan of tens of thousands of entries would pay per entry.
// localtime_r does not. So each answer also notes a stretch of time around it, four days wide,
// over which the zone's offset from UTC is the same at the middle and both ends (read with
// localtime_r); a later time whose fields are already normalized and that falls well inside such
// a stretch, or inside a new one that a known offset gives it, is converted by plain calendar
// arithmetic. A time near a zone change, where a local time may have two readings, and every
// time with fields out of range or a daylight flag of its own go to mktime. The zone is taken to
// stay the same for the whole process, as it does for a run.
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

// One stretch for standard time and one for daylight-saving time, so that a spool of articles
// from both halves of the year, listed in no order, needs no mktime per article.
stretch known[2];

int days_in_month(long year, int month)
{
    static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 1 && leap ? 29 : DAYS[month];
}

// Returns 1 when the fields of `dt` are already normalized and ask mktime to decide daylight
// saving, with the day number and the local seconds since 1970 of `dt`.
int plain_fields(const dos_tm *dt, long *days, long *local)
{
    long year = dt->tm_year + 1900L;
    if (dt->tm_isdst != -1 || dt->tm_sec < 0 || dt->tm_sec > 59 || dt->tm_min < 0 || dt->tm_min > 59 ||
        dt->tm_hour < 0 || dt->tm_hour > 23 || dt->tm_mon < 0 || dt->tm_mon > 11 || dt->tm_mday < 1 ||
        dt->tm_mday > days_in_month(year, dt->tm_mon))
        return 0;
    *days = days_from_civil(year, dt->tm_mon + 1L, dt->tm_mday);
    *local = *days * DAY + dt->tm_hour * 3600L + dt->tm_min * 60L + dt->tm_sec;
    return 1;
}

// Returns the stretch that holds `local` well inside it, read with its own offset, or null.
const stretch *stretch_of(long local, time_t *t)
{
    for (const stretch &s : known) {
        time_t guess = static_cast<time_t>(local - s.offset);
        if (s.known && guess >= s.lo + DAY && guess <= s.hi - DAY) {
            *t = guess;
            return &s;
        }
    }
    return nullptr;
}

// Notes the stretch of two days either side of `t`, when the offset and daylight flag there and
// at both ends are `offset` and `isdst`; joins it to the known stretch of that flag when they
// meet. Returns 1 when noted.
int note_stretch(time_t t, long offset, int isdst)
{
    time_t lo = t - 2 * DAY, hi = t + 2 * DAY;
    const time_t points[3] = {lo, t, hi};
    for (time_t p : points) {
        struct tm tm;
        if (localtime_r(&p, &tm) == nullptr || tm.tm_gmtoff != offset || tm.tm_isdst != isdst)
            return 0;
    }
    stretch &s = known[isdst > 0 ? 1 : 0];
    if (s.known && s.offset == offset && lo <= s.hi && hi >= s.lo) {
        s.lo = lo < s.lo ? lo : s.lo;
        s.hi = hi > s.hi ? hi : s.hi;
    } else {
        s = {true, lo, hi, offset, isdst};
    }
    return 1;
}

// Converts `dt` by arithmetic when a known stretch holds it, or when one of the known offsets
// read at a new place gives a new stretch; returns 1 with the answer, else 0.
int convert_by_arithmetic(dos_tm *dt, time_t *t)
{
    long days, local;
    if (!plain_fields(dt, &days, &local))
        return 0;
    const stretch *s = stretch_of(local, t);
    for (int i = 0; s == nullptr && i < 2; ++i) {
        stretch k = known[i];
        if (k.known && note_stretch(static_cast<time_t>(local - k.offset), k.offset, k.isdst))
            s = stretch_of(local, t);
    }
    if (s == nullptr)
        return 0;
    dt->tm_wday = static_cast<short>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    dt->tm_yday = static_cast<short>(days - days_from_civil(dt->tm_year + 1900L, 1, 1));
    dt->tm_isdst = static_cast<short>(s->isdst);
    return 1;
}

}  // namespace

time_t local_mktime(dos_tm *dt)
{
    time_t t;
    if (convert_by_arithmetic(dt, &t))
        return t;
    struct tm tm;
    host_tm_from_dos(dt, &tm);
    t = mktime(&tm);
    if (t == static_cast<time_t>(-1))
        return t;
    dos_from_host_tm(&tm, dt);
    note_stretch(t, tm.tm_gmtoff, tm.tm_isdst);
    return t;
}

void local_time_reset()
{
    known[0] = known[1] = {false, 0, 0, 0, 0};
}

void pack_dos_time(time_t t, unsigned short *time_word, unsigned short *date_word)
{
    struct tm tm;
    pack_host_tm(localtime_r(&t, &tm), time_word, date_word);
}
