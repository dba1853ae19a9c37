// Local time on DOS: the DOS clock and the directory entries already hold local time, and the
// program keeps no zone rules, so calendar time counts the local seconds since 1970 as they are
// and daylight saving is never in force. Fields out of range are carried over as mktime does.
#include "platform/local_time.h"
#include "platform/dos/dos_calls.h"
#include "platform/local_time_parts.h"

namespace {

const long DAY = 86400;

// The days from 1970-01-01 to the civil date (month 1 to 12) of the proleptic Gregorian
// calendar; negative before it.
long days_from_civil(long year, long month, long day)
{
    year -= month <= 2;
    long era = (year >= 0 ? year : year - 399) / 400;
    long yoe = year - era * 400;
    long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// The civil date of day `days` after 1970-01-01.
void civil_from_days(long days, long *year, int *month, int *day)
{
    days += 719468;
    long era = (days >= 0 ? days : days - 146096) / 146097;
    long doe = days - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (*month <= 2);
}

// Floor division, so that a negative field borrows from the next larger one.
long floor_div(long a, long b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

}  // namespace

time_t local_mktime(dos_tm *tm)
{
    long months = tm->tm_year * 12L + tm->tm_mon;
    long year = floor_div(months, 12) + 1900;
    long month = months - floor_div(months, 12) * 12 + 1;
    long seconds = tm->tm_sec + tm->tm_min * 60L + tm->tm_hour * 3600L;
    long days = days_from_civil(year, month, 1) + tm->tm_mday - 1 + floor_div(seconds, DAY);
    seconds -= floor_div(seconds, DAY) * DAY;
    int m, d;
    civil_from_days(days, &year, &m, &d);
    tm->tm_year = static_cast<short>(year - 1900);
    tm->tm_mon = static_cast<short>(m - 1);
    tm->tm_mday = static_cast<short>(d);
    tm->tm_hour = static_cast<short>(seconds / 3600);
    tm->tm_min = static_cast<short>(seconds / 60 % 60);
    tm->tm_sec = static_cast<short>(seconds % 60);
    tm->tm_wday = static_cast<short>((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
    tm->tm_yday = static_cast<short>(days - days_from_civil(year, 1, 1));
    tm->tm_isdst = 0;
    return static_cast<time_t>(static_cast<unsigned long>(days) * DAY + static_cast<unsigned long>(seconds));
}

void pack_dos_time(time_t t, unsigned short *time_word, unsigned short *date_word)
{
    long days = floor_div(t, DAY), seconds = t - days * DAY;
    long year;
    int month, day;
    civil_from_days(days, &year, &month, &day);
    struct tm tm = {};
    tm.tm_year = year < 1900 ? -1 : year > 1900 + 300 ? 300 : static_cast<int>(year - 1900);
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = static_cast<int>(seconds / 3600);
    tm.tm_min = static_cast<int>(seconds / 60 % 60);
    tm.tm_sec = static_cast<int>(seconds % 60);
    pack_host_tm(&tm, time_word, date_word);
}

void local_clock(unsigned short *time_word, unsigned short *date_word)
{
    // DOS's own clock, which keeps local time as the directory entries do.
    dos_regs date = {0x2A00, 0, 0, 0}, time = {0x2C00, 0, 0, 0};
    dos_int21(&date);
    dos_int21(&time);
    *date_word = static_cast<unsigned short>(((date.cx - 1980) << 9) | ((date.dx >> 8 & 0xFF) << 5) | (date.dx & 0xFF));
    *time_word = static_cast<unsigned short>(((time.cx >> 8 & 0xFF) << 11) | ((time.cx & 0xFF) << 5) | ((time.dx >> 8 & 0xFF) / 2));
}
