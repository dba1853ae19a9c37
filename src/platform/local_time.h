// The local-time calendar conversion of a broken-down time, and the packing of a calendar time
// into DOS time and date words, and the host's clock in those words. An entry's age against the
// clock is read this way, and the scanner gives a record the entry's modification time so when asked for it.
#ifndef ARTSIFT_PLATFORM_LOCAL_TIME_H
#define ARTSIFT_PLATFORM_LOCAL_TIME_H

#include <time.h>

// Broken-down time in nine 16-bit fields, as a DOS C runtime keeps it.
struct dos_tm {
    short tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
};

// Reads `tm` as local time in the zone TZ sets (deciding daylight saving when tm_isdst is -1),
// rewrites it normalized with its day of week, day of year and daylight flag, and returns the
// calendar time; returns (time_t)-1 when the time cannot be represented.
time_t local_mktime(dos_tm *tm);

// Writes the host's clock, in local time, as DOS time and date words.
void local_clock(unsigned short *time_word, unsigned short *date_word);

// Packs the local time of `t` into DOS time and date words (1980 to 2107; earlier times give
// 1980-01-01 00:00:00, later ones the last representable time).
void pack_dos_time(time_t t, unsigned short *time_word, unsigned short *date_word);

#endif
